// Small crafted projects that claim more than they hold, run through the
// real programs: a slide count far beyond the slide sections, objects
// nested thousands deep, and slide ends that go backwards. None may end by
// a signal; what cannot be played is refused with the player's message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "integration/run_program.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;
using testing_support::TRunResult;

// Holds the shared [Main] lines; each test appends its own slide count and slide ends.
const char* const kMainStart = "[Main]\nopt_scr_width=320\nopt_scr_height=240\nopt_repeat=stop\n";

// Splits on '\n', with no empty entry after a final newline.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Gives each test its own folder under the temp path, named by process id and test name, emptied
// before the test and removed after it.
class CraftedShows : public testing::Test {
 protected:
  void SetUp() override {
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    fRoot = fs::temp_directory_path() / ("zel_crafted_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(fRoot);
    fs::create_directories(fRoot);
  }
  void TearDown() override { fs::remove_all(fRoot); }

  // Writes the text as Show.zel in the test's folder, replacing any earlier one.
  fs::path Project(const std::string& text) {
    const fs::path file = fRoot / "Show.zel";
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  // The player without a display, its messages for the user on stderr.
  TRunResult Player(const fs::path& project, const std::string& switches) {
    // timeout 60 ends a run that hangs, and leak detection is switched off for the run; the
    // project path is single-quoted for the shell.
    return RunProgram("ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=offscreen ZEL_MESSAGE_BOX=stderr timeout 60 " +
                      std::string(ZELPLAYER_PATH) + " -filename '" + project.string() + "' " + switches);
  }
  TRunResult Export(const fs::path& project, const std::string& range) {
    // Frames go to "frames" in the test's folder at 4 a second, so each frame covers 250 ms.
    return Player(project, "--export-frames '" + (fRoot / "frames").string() + "' --fps 4 " + range);
  }
  TRunResult Tool(const std::string& arguments) {
    return RunProgram("ASAN_OPTIONS=detect_leaks=0 timeout 60 " + std::string(ZELTOOL_PATH) + " " + arguments);
  }
  // Returns 0 when the export never made the folder.
  int FrameCount() const {
    if (!fs::exists(fRoot / "frames")) return 0;
    return static_cast<int>(std::distance(fs::directory_iterator(fRoot / "frames"), fs::directory_iterator()));
  }

  fs::path fRoot;
};

TEST_F(CraftedShows, ASlideCountBeyondTheSlidesDescribedPlaysTheSlidesPresent) {
  // 2,147,483,647 slides claimed, two present.
  const fs::path project = Project(std::string(kMainStart) +
                                   "opt_slidescount=2147483647\nopt_synchpos1=500\nopt_synchpos2=1000\n"
                                   "[Slide1]\n[Slide2]\n");
  // The tool lists one row for each slide present and a total, not the claimed count. At 4 frames
  // a second, the 1000 ms total gives 4 frames.
  const TRunResult table = Tool("timetable '" + project.string() + "'");
  EXPECT_EQ(table.exitCode, 0) << table.output;
  EXPECT_EQ(table.output,
            "0 0 500 0 0 500 -\n"
            "1 500 1000 0 0 1000 -\n"
            "TOTAL 1000\n");
  const TRunResult check = Player(project, "--check");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const TRunResult exported = Export(project, "");
  EXPECT_EQ(exported.exitCode, 0) << exported.output;
  EXPECT_EQ(FrameCount(), 4);
}

TEST_F(CraftedShows, ObjectsNestedTwentyThousandDeepAreCutAt256Levels) {
  std::string text = std::string(kMainStart) + "opt_slidescount=1\nopt_synchpos1=1000\n[Slide1]\n";
  // Opens twenty thousand nested boxes, and the next loop closes each of them again.
  for (int i = 0; i < 20000; ++i) text += "object B: Box\n";
  for (int i = 0; i < 20000; ++i) text += "end\n";
  const fs::path project = Project(text);

  const TRunResult slide = Tool("slide '" + project.string() + "' 0 --time 500");
  ASSERT_EQ(slide.exitCode, 0) << slide.output.substr(0, 500);
  // The slide at depth 0, then one box a level.
  const std::vector<std::string> lines = Lines(slide.output);
  ASSERT_EQ(lines.size(), 257u);
  int deepest = -1;
  // The depth is the first space-separated field of each line.
  for (const std::string& line : lines) deepest = std::max(deepest, std::stoi(line.substr(0, line.find(' '))));
  EXPECT_EQ(deepest, 256);

  const TRunResult check = Player(project, "--check");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // From 250 to the end at 1000 is 750 ms, which is three frames of 250 ms.
  const TRunResult exported = Export(project, "--from 250");
  EXPECT_EQ(exported.exitCode, 0) << exported.output.substr(0, 500);
  EXPECT_EQ(FrameCount(), 3);
}

class BackwardsTimes : public CraftedShows {
 protected:
  // The second slide ends at 1000, before the first at 2000.
  fs::path BackwardsProject() {
    return Project(std::string(kMainStart) +
                   "opt_slidescount=2\nopt_synchpos1=2000\nopt_synchpos2=1000\n[Slide1]\n[Slide2]\n");
  }
};

TEST_F(BackwardsTimes, CheckRefusesTheShowWithTheMessage) {
  const TRunResult r = Player(BackwardsProject(), "--check");
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("Slideshow Error"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Incorrect time"), std::string::npos) << r.output;
  // The refusal must come without the word "ready" anywhere in the output.
  EXPECT_EQ(r.output.find("ready"), std::string::npos) << r.output;
}

TEST_F(BackwardsTimes, AnExportEndsWithExitOneAndNoFrames) {
  const TRunResult r = Export(BackwardsProject(), "--to 1000");
  EXPECT_EQ(r.exitCode, 1) << r.output;  // -1 when ended by a signal
  EXPECT_NE(r.output.find("Incorrect time"), std::string::npos) << r.output;
  // No frame may be written before the refusal.
  EXPECT_EQ(FrameCount(), 0);
}

TEST_F(BackwardsTimes, PlayingEndsWithTheMessageAndExitOne) {
  const TRunResult r = Player(BackwardsProject(), "");
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("Slideshow Error"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Incorrect time"), std::string::npos) << r.output;
  // The message alone: the application is finalised on this way out too.
  EXPECT_EQ(r.output.find("Asseertion"), std::string::npos) << r.output;
}

TEST_F(CraftedShows, AShowWithoutSlidesIsRefusedByCheckAndExport) {
  // A show whose slide count is 0 is refused with exit 1 and writes no frames.
  const fs::path project = Project(std::string(kMainStart) + "opt_slidescount=0\n");
  const TRunResult check = Player(project, "--check");
  EXPECT_EQ(check.exitCode, 1) << check.output;
  EXPECT_NE(check.output.find("No Slides in Presentation"), std::string::npos) << check.output;
  const TRunResult exported = Export(project, "--to 1000");
  EXPECT_EQ(exported.exitCode, 1) << exported.output;
  EXPECT_EQ(FrameCount(), 0);
}

}  // namespace
}  // namespace zel
