// Where "-filelog" writes: beside the player, or under the state folder
// when the player's folder cannot be written, never silently nowhere.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "player/player_log_file.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

class PlayerLogFile : public testing::Test {
 protected:
  void SetUp() override {
    fRoot = fs::temp_directory_path() / ("zel_log_file_" + std::to_string(getpid()));
    fs::remove_all(fRoot);
    fs::create_directories(fRoot / "bin");
  }
  void TearDown() override { fs::remove_all(fRoot); }
  static std::string Text(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path fRoot;
};

TEST_F(PlayerLogFile, TheLogLiesBesideAPlayerWhoseFolderCanBeWritten) {
  std::string note = "stale";
  {
    auto log = OpenPlayerFileLog((fRoot / "bin" / "zelplayer").string(), (fRoot / "state").string(), note);
    ASSERT_TRUE(log->IsOpen());
    log->Write("hello beside");
  }
  EXPECT_EQ(note, "");
  EXPECT_NE(Text(fRoot / "bin" / "zelplayer.log").find("hello beside"), std::string::npos);
  EXPECT_FALSE(fs::exists(fRoot / "state"));
}

TEST_F(PlayerLogFile, AFolderThatCannotBeWrittenSendsTheLogToTheStateFolderAndSaysSo) {
  // A folder that does not exist cannot be written, even by root.
  const std::string player = (fRoot / "missing" / "zelplayer").string();
  std::string note;
  {
    auto log = OpenPlayerFileLog(player, (fRoot / "state").string(), note);
    ASSERT_TRUE(log->IsOpen());
    log->Write("hello state");
  }
  const fs::path fallback = fRoot / "state" / "zelplayer" / "zelplayer.log";
  EXPECT_NE(Text(fallback).find("hello state"), std::string::npos);
  EXPECT_NE(note.find((fRoot / "missing" / "zelplayer.log").string()), std::string::npos) << note;
  EXPECT_NE(note.find(fallback.string()), std::string::npos) << note;
}

TEST_F(PlayerLogFile, NeitherPlaceWritableIsSaidAndTheLogStaysClosed) {
  // The state folder lies under a plain file: no folder can be made there.
  std::ofstream(fRoot / "file") << "x";
  std::string note;
  auto log = OpenPlayerFileLog((fRoot / "missing" / "zelplayer").string(), (fRoot / "file").string(), note);
  EXPECT_FALSE(log->IsOpen());
  EXPECT_NE(note.find("cannot write the log"), std::string::npos) << note;
  log->Write("goes nowhere, without a crash");
}

}  // namespace
}  // namespace zel
