// Our export switches taken out of the command line: what each sets, what
// stays for the show's own switches, and the combinations refused.
#include <gtest/gtest.h>

#include <sstream>

#include "player/frame_export.h"

namespace zel {
namespace {

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

struct TTaken {
  bool ok = false;
  bool requested = false;
  std::string error;
  TExportOptions options;
  std::vector<std::string> kept;
};

TTaken Take(const std::string& line) {
  TTaken taken;
  taken.kept = Words(line);
  taken.ok = TakeExportSwitches(taken.kept, taken.options, taken.requested, taken.error);
  return taken;
}

TEST(ExportSwitches, TheSoundGoesWithTheVideoUnlessNoAudioSaysNot) {
  const TTaken video = Take("-log --export-video show.mp4 --fps 25 -slide 2");
  ASSERT_TRUE(video.ok) << video.error;
  EXPECT_TRUE(video.requested);
  EXPECT_EQ(video.options.videoFile, "show.mp4");
  EXPECT_FALSE(video.options.noAudio);
  EXPECT_EQ(video.options.audioFile, "");
  EXPECT_EQ(video.kept, Words("-log -slide 2"));

  const TTaken silent = Take("--no-audio -log --export-video show.mp4");
  ASSERT_TRUE(silent.ok) << silent.error;
  EXPECT_TRUE(silent.options.noAudio);
  // The flag takes no value: -log stays for the show's switches.
  EXPECT_EQ(silent.kept, Words("-log"));
}

TEST(ExportSwitches, TheSoundAloneGoesWithEitherExportOrWithNone) {
  const TTaken withVideo = Take("--export-video show.mp4 --export-audio show.wav --no-audio");
  ASSERT_TRUE(withVideo.ok) << withVideo.error;
  EXPECT_EQ(withVideo.options.audioFile, "show.wav");
  EXPECT_TRUE(withVideo.options.noAudio);

  const TTaken withFrames = Take("--export-frames out --export-audio show.wav");
  ASSERT_TRUE(withFrames.ok) << withFrames.error;
  EXPECT_EQ(withFrames.options.directory, "out");
  EXPECT_EQ(withFrames.options.audioFile, "show.wav");

  // Alone it is an export too, and the switches of a range go with it.
  const TTaken alone = Take("-filename Show.zel --export-audio show.wav --from 500 --to 1500 --fps 24");
  ASSERT_TRUE(alone.ok) << alone.error;
  EXPECT_TRUE(alone.requested);
  EXPECT_EQ(alone.options.audioFile, "show.wav");
  EXPECT_EQ(alone.options.from, 500);
  EXPECT_EQ(alone.options.to, 1500);
  EXPECT_EQ(alone.options.fps, 24);
  EXPECT_EQ(alone.kept, Words("-filename Show.zel"));
}

TEST(ExportSwitches, CombinationsThatCannotWorkAreRefusedWithAReason) {
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
      {"--no-audio", "--no-audio goes with --export-video FILE"},
      {"--export-frames out --no-audio", "--no-audio goes with --export-video FILE"},
      {"--export-audio show.wav --no-audio", "--no-audio goes with --export-video FILE"},
      {"--export-audio", "--export-audio needs a value"},
      {"--export-video same.mp4 --export-audio same.mp4",
       "--export-audio FILE and --export-video FILE must name two files"},
      {"--export-audio show.wav --crf 20", "--crf goes with --export-video FILE"},
      {"--to 1000", "--from, --to, --fps, --frame and --hold go with --export-frames DIR, --export-video FILE or "
                    "--export-audio FILE"},
      {"--export-frames out --export-video show.mp4 --export-audio show.wav",
       "--export-frames DIR and --export-video FILE exclude each other: give one of them"},
  };
  for (const auto& c : cases) {
    const TTaken taken = Take(c.line);
    EXPECT_FALSE(taken.ok) << c.line;
    EXPECT_EQ(taken.error, c.error) << c.line;
  }
}

}  // namespace
}  // namespace zel
