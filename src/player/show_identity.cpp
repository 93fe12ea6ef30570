#include "player/show_identity.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

#include <cstdint>
#include <fstream>
#include <memory>
#include <string_view>
#include <vector>

namespace zel {

namespace {

struct TShaFree {
  void operator()(AVSHA* context) const { av_free(context); }
};

std::string Hex(const uint8_t* bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

}  // namespace

std::string ShowContentHash(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return {};
  const std::unique_ptr<AVSHA, TShaFree> context(av_sha_alloc());
  if (!context || av_sha_init(context.get(), 256) != 0) return {};
  // A label first, so that the hash names a show of this player and
  // nothing else made of the same bytes.
  constexpr std::string_view kLabel = "zelplayer show\n";
  av_sha_update(context.get(), reinterpret_cast<const uint8_t*>(kLabel.data()), kLabel.size());
  std::vector<char> buffer(1 << 20);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize count = in.gcount();
    if (count <= 0) continue;
    av_sha_update(context.get(), reinterpret_cast<const uint8_t*>(buffer.data()), static_cast<size_t>(count));
  }
  if (in.bad()) return {};
  uint8_t digest[32];
  av_sha_final(context.get(), digest);
  return Hex(digest, sizeof digest);
}

}  // namespace zel
