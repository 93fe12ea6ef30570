// Mixing two spans of samples: every sample against the formula in doubles,
// for every pair of samples and every alpha, and at any start and length.
#include "video/yuv_mix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace zel {
namespace {

uint8_t Expected(int from, int to, int alpha) {
  return static_cast<uint8_t>(std::floor((from * (255.0 - alpha) + to * static_cast<double>(alpha)) / 255.0 + 0.5));
}

TEST(YuvMix, EveryPairOfSamplesAtEveryAlphaRoundsToNearest) {
  // Each call mixes one from-sample, repeated, with every to-sample.
  std::vector<uint8_t> to(256), from(256), out(256);
  std::iota(to.begin(), to.end(), 0);
  int wrong = 0;
  for (int alpha = 0; alpha < 256; ++alpha) {
    for (int f = 0; f < 256; ++f) {
      from.assign(256, static_cast<uint8_t>(f));
      MixSamples(from.data(), to.data(), static_cast<uint8_t>(alpha), out.data(), out.size());
      for (int t = 0; t < 256; ++t) {
        if (out[static_cast<size_t>(t)] == Expected(f, t, alpha)) continue;
        if (++wrong <= 5) ADD_FAILURE() << "from " << f << " to " << t << " alpha " << alpha;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(YuvMix, TheEndsComeOutExactly) {
  std::vector<uint8_t> from(1000), to(1000), out(1000);
  std::mt19937 random(7);
  for (size_t i = 0; i < from.size(); ++i) {
    from[i] = static_cast<uint8_t>(random());
    to[i] = static_cast<uint8_t>(random());
  }
  MixSamples(from.data(), to.data(), 0, out.data(), out.size());
  EXPECT_EQ(out, from);
  MixSamples(from.data(), to.data(), 255, out.data(), out.size());
  EXPECT_EQ(out, to);
}

TEST(YuvMix, AnyStartAndLengthMixesJustThoseSamples) {
  // Spans that start off any alignment and end anywhere, lengths around the
  // block the loop works in: nothing before or after is written.
  std::mt19937 random(11);
  std::vector<uint8_t> from(200), to(200);
  for (size_t i = 0; i < from.size(); ++i) {
    from[i] = static_cast<uint8_t>(random());
    to[i] = static_cast<uint8_t>(random());
  }
  for (size_t start : {0u, 1u, 3u, 7u, 15u}) {
    for (size_t count : {0u, 1u, 15u, 16u, 17u, 31u, 33u, 47u, 100u, 181u}) {
      const uint8_t alpha = static_cast<uint8_t>(random());
      std::vector<uint8_t> out(start + count + 8, 0xEE);
      MixSamples(from.data() + start, to.data() + start, alpha, out.data() + start, count);
      for (size_t i = 0; i < out.size(); ++i) {
        const bool inside = i >= start && i < start + count;
        const uint8_t want = inside ? Expected(from[i], to[i], alpha) : 0xEE;
        ASSERT_EQ(out[i], want) << "start " << start << " count " << count << " at " << i;
      }
    }
  }
  // The result may go over either end.
  std::vector<uint8_t> over = from;
  MixSamples(over.data(), to.data(), 100, over.data(), over.size());
  for (size_t i = 0; i < over.size(); ++i) ASSERT_EQ(over[i], Expected(from[i], to[i], 100)) << i;
  over = to;
  MixSamples(from.data() + 1, over.data() + 1, 200, over.data() + 1, over.size() - 1);
  for (size_t i = 1; i < over.size(); ++i) ASSERT_EQ(over[i], Expected(from[i], to[i], 200)) << i;
}

}  // namespace
}  // namespace zel
