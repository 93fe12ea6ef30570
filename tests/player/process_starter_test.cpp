// The system starter with real processes, all of them scripts the tests
// write: programs with their arguments and working folder, documents and
// addresses through a stand-in opener, and the bound on running programs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "launch_test_support.h"
#include "log_capture.h"
#include "player/process_starter.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::LinesSoon;
using testing_support::ReadText;
using testing_support::TLaunchFolder;
using testing_support::TLogCapture;
using testing_support::WriteScript;

TLaunchTarget Program(const std::string& path, std::vector<std::string> arguments = {},
                      const std::string& folder = {}) {
  return {TTargetKind::Program, path, std::move(arguments), folder};
}

TEST(SystemStarter, StartsAProgramWithItsArgumentsInItsFolder) {
  TLaunchFolder temp;
  ASSERT_FALSE(temp.path.empty());
  const std::string marker = temp.File("marker");
  WriteScript(temp.File("tool.sh"), "printf '%s|%s|%s|%s\\n' \"$PWD\" \"$#\" \"$1\" \"$2\" >> '" + marker + "'\n");
  fs::create_directories(temp.path / "work");
  auto starter = MakeSystemStarter();
  EXPECT_EQ(starter->Start(Program(temp.File("tool.sh"), {"a b", ""}, temp.File("work"))), TLaunchResult::Started);
  ASSERT_TRUE(LinesSoon(marker));
  EXPECT_EQ(ReadText(marker), fs::canonical(temp.path / "work").string() + "|2|a b|\n");
  EXPECT_EQ(starter->Start(Program(temp.File("missing.sh"))), TLaunchResult::FileNotFound);
}

// Documents and addresses go to xdg-open; a stand-in on PATH writes down
// what it was given.
TEST(SystemStarter, DocumentsAndAddressesGoToTheOpenerAsItsOneArgument) {
  TLaunchFolder temp;
  ASSERT_FALSE(temp.path.empty());
  fs::create_directories(temp.path / "bin");
  const std::string opened = temp.File("opened");
  WriteScript(temp.File("bin/xdg-open"), "printf '%s|%s\\n' \"$#\" \"$1\" >> '" + opened + "'\n");
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (temp.File("bin") + ":" + saved).c_str(), 1);
  auto starter = MakeSystemStarter();
  const TLaunchResult document = starter->Start({TTargetKind::Document, temp.File("notes.txt"), {"ignored"}, {}});
  ASSERT_TRUE(LinesSoon(opened, 1));
  const TLaunchResult address = starter->Start({TTargetKind::Address, "mailto:me@example.org", {}, {}});
  ASSERT_TRUE(LinesSoon(opened, 2));
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(document, TLaunchResult::Started);
  EXPECT_EQ(address, TLaunchResult::Started);
  EXPECT_EQ(ReadText(opened), "1|" + temp.File("notes.txt") + "\n1|mailto:me@example.org\n");
}

TEST(SystemStarter, AtMostEightStartedProgramsRunAtOnce) {
  TLogCapture log;
  TLaunchFolder temp;
  ASSERT_FALSE(temp.path.empty());
  // Each one says it runs, then waits (20 s at most) until it is let go.
  const std::string running = temp.File("running");
  const std::string release = temp.File("release");
  WriteScript(temp.File("wait.sh"), "echo x >> '" + running + "'\ni=0\nwhile [ ! -e '" + release +
                                        "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n");
  auto starter = MakeSystemStarter();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(starter->Start(Program(temp.File("wait.sh"), {std::to_string(i)})), TLaunchResult::Started) << i;
  }
  ASSERT_TRUE(LinesSoon(running, 8));
  EXPECT_EQ(starter->Start(Program(temp.File("wait.sh"), {"ninth"})), TLaunchResult::Refused);
  EXPECT_EQ(starter->Start({TTargetKind::Address, "https://example.org", {}, {}}), TLaunchResult::Refused);
  EXPECT_EQ(log.Containing("8 started programs still run"), 2);
  // Once they ended, they are collected and new ones may start.
  testing_support::WriteText(release, "");
  TLaunchResult again = TLaunchResult::Refused;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (again == TLaunchResult::Refused && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    again = starter->Start(Program(temp.File("wait.sh"), {"after"}));
  }
  EXPECT_EQ(again, TLaunchResult::Started);
  EXPECT_TRUE(LinesSoon(running, 9));
}

}  // namespace
}  // namespace zel
