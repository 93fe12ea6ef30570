// Member files for the composite sound tests and the fuzz target: WAV files
// in the output format made in memory, served by name through an owner
// that counts what it opens and closes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/composite_converter.h"
#include "core/stream_errors.h"
#include "core/streams.h"
#include "wav_files.h"

namespace zel::testing {

struct TStereoFrame {
  int16_t Left = 0;
  int16_t Right = 0;
  bool operator==(const TStereoFrame&) const = default;
};

// 44.1 kHz stereo 16-bit WAV of the frames.
inline TBytes StereoWavOf(const std::vector<TStereoFrame>& frames) {
  TBytes data;
  data.reserve(frames.size() * 4);
  for (const TStereoFrame& f : frames) {
    Put16(data, static_cast<uint16_t>(f.Left));
    Put16(data, static_cast<uint16_t>(f.Right));
  }
  return PcmWav(Pcm16Format(44100, 2), data);
}

// ms of one value on both channels.
inline TBytes ConstantWav(int64_t ms, int16_t value) {
  return StereoWavOf(std::vector<TStereoFrame>(static_cast<size_t>(ms * 441 / 10), {value, value}));
}

// Every frame carries its own number: the low 16 bits left, the high right.
inline TStereoFrame TimeCode(int64_t frame) {
  return {static_cast<int16_t>(frame & 0xFFFF), static_cast<int16_t>(frame >> 16)};
}

inline int64_t FrameNumber(const TStereoFrame& frame) {
  return static_cast<uint16_t>(frame.Left) | (static_cast<int64_t>(static_cast<uint16_t>(frame.Right)) << 16);
}

inline TBytes TimeCodeWav(int64_t frames) {
  std::vector<TStereoFrame> all;
  all.reserve(static_cast<size_t>(frames));
  for (int64_t i = 0; i < frames; ++i) all.push_back(TimeCode(i));
  return StereoWavOf(all);
}

// Interleaved samples as frames.
inline std::vector<TStereoFrame> Frames(const std::vector<int16_t>& samples) {
  std::vector<TStereoFrame> frames(samples.size() / 2);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = {samples[2 * i], samples[2 * i + 1]};
  return frames;
}

// Files by name; a missing name raises as a missing file does.
class TMemberFiles {
 public:
  std::map<TString, TBytes> Files;
  int Opens = 0;
  int Closes = 0;
  // Every call of the opener, missing files included.
  int Attempts = 0;
  // The most streams open at one time.
  int MostOpen = 0;

  TCompositeStreamOwner Owner() {
    TCompositeStreamOwner owner;
    owner.Opener = [this](const TString& name) -> std::unique_ptr<TStream> {
      ++Attempts;
      const auto found = Files.find(name);
      if (found == Files.end()) throw EFileError(2, "no such sound");
      ++Opens;
      MostOpen = std::max(MostOpen, Opens - Closes);
      return StreamOf(found->second);
    };
    owner.Closer = [this](std::unique_ptr<TStream> stream) {
      ++Closes;
      stream.reset();
    };
    return owner;
  }
};

}  // namespace zel::testing
