#include "video/yuv_mix.h"

#include <cstring>

namespace zel {

namespace {

// Samples mixed a block at a time: a loop of a fixed length over blocks of
// its own, which cannot overlap, is what the compiler vectorises at -O2
// (its cheapest cost model takes no loop that needs a check for overlapping
// pointers or a scalar remainder). 16 bytes fill one SSE2 register, and
// stay in registers; 32 went through the stack.
constexpr size_t kBlock = 16;

inline uint8_t MixSample(uint16_t from, uint16_t to, uint16_t fromWeight, uint16_t toWeight) {
  // Every step fits in 16 bits, so that the lanes are 16 bits wide: the sum
  // is at most 255 x 255 + 128 = 65153, and with its high byte added 65407.
  // (t + t / 256) / 256 is t / 255 rounded down for these t, and the 128
  // added first makes it round to nearest.
  const uint16_t t = static_cast<uint16_t>(from * fromWeight + to * toWeight + 128);
  return static_cast<uint8_t>(static_cast<uint16_t>(t + (t >> 8)) >> 8);
}

}  // namespace

void MixSamples(const uint8_t* from, const uint8_t* to, uint8_t alpha, uint8_t* out, size_t count) {
  const uint16_t toWeight = alpha, fromWeight = static_cast<uint16_t>(255 - alpha);
  size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    uint8_t a[kBlock], b[kBlock], mixed[kBlock];
    std::memcpy(a, from + i, kBlock);
    std::memcpy(b, to + i, kBlock);
    for (size_t k = 0; k < kBlock; ++k) mixed[k] = MixSample(a[k], b[k], fromWeight, toWeight);
    std::memcpy(out + i, mixed, kBlock);
  }
  for (; i < count; ++i) out[i] = MixSample(from[i], to[i], fromWeight, toWeight);
}

}  // namespace zel
