// The music of projects from the fuzz entry point in every test run: the
// committed seed corpus, then random mutations of it.
#include "fuzz_driver.h"

namespace zel::fuzzing {
namespace {

TEST(MusicOptionsFuzz, SeedCorpus) {
  const auto inputs = Corpus(ZEL_MUSIC_CORPUS);
  ASSERT_GE(inputs.size(), 3u);
  for (const auto& input : inputs) EXPECT_EQ(Feed(input), 0);
}

TEST(MusicOptionsFuzz, RandomMutations) {
  FeedMutations(Corpus(ZEL_MUSIC_CORPUS),
                "object end tmusictrack tmusicitem tsoundcomment video videoclip\n=-0123456789{}:,;@LinkedAudio", 1500,
                20261213);
}

}  // namespace
}  // namespace zel::fuzzing
