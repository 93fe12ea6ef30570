// The sound's export switches taken out of the command line: what they set,
// what stays for the show's own switches, and the combinations refused.
#include <gtest/gtest.h>

#include <sstream>

#include "player/frame_export.h"

namespace zel {
namespace {

struct TTaken {
  bool ok = false, requested = false;
  std::string error;
  TExportOptions options;
  std::vector<std::string> kept;
};

TTaken Take(const std::string& line) {
  TTaken taken;
  std::istringstream in(line);
  for (std::string word; in >> word;) taken.kept.push_back(word);
  taken.ok = TakeExportSwitches(taken.kept, taken.options, taken.requested, taken.error);
  return taken;
}

TEST(ExportSwitches, TheSoundGoesWithAVideoFramesOrAlone) {
  const TTaken video = Take("-log --export-video a.mp4 --no-audio -slide 2");
  ASSERT_TRUE(video.ok) << video.error;
  EXPECT_TRUE(video.options.noAudio);
  EXPECT_EQ(video.options.audioFile, "");
  // --no-audio takes no value: -slide 2 stays for the show.
  EXPECT_EQ(video.kept, (std::vector<std::string>{"-log", "-slide", "2"}));
  EXPECT_FALSE(Take("--export-video a.mp4").options.noAudio);

  const TTaken frames = Take("--export-frames out --export-audio a.wav");
  ASSERT_TRUE(frames.ok) << frames.error;
  EXPECT_EQ(frames.options.audioFile, "a.wav");
  EXPECT_EQ(frames.options.directory, "out");
  // Alone it is an export too, and a range goes with it.
  const TTaken alone = Take("--export-audio a.wav --to 1500 --fps 24");
  ASSERT_TRUE(alone.ok) << alone.error;
  EXPECT_TRUE(alone.requested);
  EXPECT_EQ(alone.options.to, 1500);
  EXPECT_TRUE(alone.kept.empty());
  EXPECT_TRUE(Take("--export-video a.mp4 --export-audio a.wav --no-audio").ok);
}

TEST(ExportSwitches, CombinationsThatCannotWorkAreRefusedWithAReason) {
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
      {"--no-audio", "--no-audio goes with --export-video FILE"},
      {"--export-frames out --no-audio", "--no-audio goes with --export-video FILE"},
      {"--export-audio a.wav --no-audio", "--no-audio goes with --export-video FILE"},
      {"--export-audio", "--export-audio needs a value"},
      {"--export-video a.mp4 --export-audio a.mp4", "--export-audio FILE and --export-video FILE must name two files"},
      {"--export-audio a.wav --crf 20", "--crf goes with --export-video FILE"},
      {"--to 1000",
       "--from, --to, --fps, --frame and --hold go with --export-frames DIR, --export-video FILE or "
       "--export-audio FILE"},
  };
  for (const auto& c : cases) {
    const TTaken taken = Take(c.line);
    EXPECT_FALSE(taken.ok) << c.line;
    EXPECT_EQ(taken.error, c.error) << c.line;
  }
}

}  // namespace
}  // namespace zel
