// The player as a program and the programs a show starts: scripts of the
// test's own that leave a line in a marker file. Without the viewer's
// consent (no display here, so nobody to ask) nothing runs; with
// --allow-programs a slide's program runs once a visit; a show of two
// slides of a millisecond, each with a program, starts each at most once
// a second.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "integration/run_program.h"
#include "render/gl_required.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;

class PlayerPrograms : public testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("zel_programs_" + std::to_string(getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // A script that adds a line to its marker file, then waits a while.
  void Script(const std::string& name, const std::string& wait = "0") {
    const fs::path path = folder / name;
    std::ofstream(path) << "#!/bin/sh\necho ran >> '" << Marker(name) << "'\nsleep " << wait << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  std::string Marker(const std::string& script) const { return (folder / (script + ".marker")).string(); }
  size_t Lines(const std::string& script) const {
    std::ifstream in(Marker(script));
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    size_t count = 0;
    for (char c : text) count += c == '\n' ? 1 : 0;
    return count;
  }
  // Slides of the given lengths; a slide with a program names it.
  std::string Show(const std::vector<std::pair<int, std::string>>& slides, const std::string& repeat) {
    std::string text = "[Main]\r\nZelVersion=9.5\r\nopt_slidescount=" + std::to_string(slides.size()) + "\r\n";
    int end = 0;
    for (size_t i = 0; i < slides.size(); ++i) {
      end += slides[i].first;
      text += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string(end) + "\r\n";
    }
    text += "opt_scr_full=0\r\nopt_scr_width=160\r\nopt_scr_height=120\r\nopt_pausewheninactive=0\r\n";
    text += "opt_repeat=" + repeat + "\r\n";
    for (size_t i = 0; i < slides.size(); ++i) {
      text += "[Slide" + std::to_string(i + 1) + "]\r\n";
      if (slides[i].second.empty()) continue;
      text += "UsePersonal=1\r\nPers_RunApp=1\r\nRunAppFN=\"" + slides[i].second + "\"\r\n";
    }
    const fs::path path = folder / "show.zel";
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  // Plays the show without a display, with the test's own configuration
  // folder; a limit in seconds ends a show that does not end by itself.
  testing_support::TRunResult Play(const std::string& show, const std::string& switches, const char* limit = "60") {
    const std::string environment =
        "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=offscreen XDG_CONFIG_HOME='" + (folder / "config").string() + "'";
    return RunProgram(std::string("timeout ") + limit + " env " + environment + " '" + ZELPLAYER_PATH +
                      "' -log -filename '" + show + "' " + switches);
  }
  // The player plays only with a render device.
  static bool WithoutGl(const testing_support::TRunResult& run) {
    return run.output.find("OpenGL 3.3 is not available") != std::string::npos;
  }
  // Started scripts run on their own: a moment for them to finish.
  static void LetScriptsFinish() { usleep(500000); }

  fs::path folder;
};

TEST_F(PlayerPrograms, WithoutConsentNothingRuns) {
  Script("tool.sh");
  const std::string show = Show({{400, ""}, {400, "tool.sh"}, {400, ""}}, "close");
  const auto unasked = Play(show, "");
  if (WithoutGl(unasked)) ZEL_NO_GL_HERE();
  EXPECT_EQ(unasked.exitCode, 0) << unasked.output;
  EXPECT_NE(unasked.output.find("Consent: not starting the program " + (folder / "tool.sh").string() +
                                ": nobody can be asked without a display"),
            std::string::npos)
      << unasked.output;
  const auto denied = Play(show, "--deny-programs");
  EXPECT_EQ(denied.exitCode, 0) << denied.output;
  EXPECT_NE(denied.output.find(": --deny-programs"), std::string::npos) << denied.output;
  LetScriptsFinish();
  EXPECT_FALSE(fs::exists(Marker("tool.sh")));
  EXPECT_FALSE(fs::exists(folder / "config"));
  // Both switches at once are a mistake.
  EXPECT_EQ(Play(show, "--allow-programs --deny-programs").exitCode, 1);
}

TEST_F(PlayerPrograms, AllowedASlidesProgramRunsOnceAVisit) {
  Script("tool.sh");
  const auto run = Play(Show({{400, ""}, {400, "tool.sh"}, {400, ""}}, "close"), "--allow-programs");
  if (WithoutGl(run)) ZEL_NO_GL_HERE();
  EXPECT_EQ(run.exitCode, 0) << run.output;
  LetScriptsFinish();
  EXPECT_EQ(Lines("tool.sh"), 1u) << run.output;
}

TEST_F(PlayerPrograms, AStormOfVisitsStartsEachProgramAtMostOnceASecond) {
  // Each lives 2 s, so they also count against the running programs.
  Script("a.sh", "2");
  Script("b.sh", "2");
  const auto run = Play(Show({{1, "a.sh"}, {1, "b.sh"}}, "repeat"), "--allow-programs", "2.5");
  if (WithoutGl(run)) ZEL_NO_GL_HERE();
  LetScriptsFinish();
  // Started at once, and at most after one and two seconds.
  EXPECT_GE(Lines("a.sh"), 1u) << run.output;
  EXPECT_LE(Lines("a.sh"), 3u) << run.output;
  EXPECT_GE(Lines("b.sh"), 1u) << run.output;
  EXPECT_LE(Lines("b.sh"), 3u) << run.output;
  EXPECT_LE(std::count(run.output.begin(), run.output.end(), '\n'), 2000) << "the log is flooded";
}

}  // namespace
}  // namespace zel
