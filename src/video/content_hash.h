// SHA-256 of a stream of bytes, for recognising files by their content. The
// interface knows no library; the backend (FFmpeg's libavutil) lives in
// video/ffmpeg/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zel {

class TContentHash {
 public:
  virtual ~TContentHash() = default;
  virtual void Update(const uint8_t* bytes, size_t count) = 0;
  // The digest in lower-case hex; the hash takes nothing more afterwards.
  virtual std::string FinishHex() = 0;
};

// None when the backend cannot make one.
std::unique_ptr<TContentHash> CreateSha256();

}  // namespace zel
