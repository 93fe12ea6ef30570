// Temporary folders: GUID names, removal on request, at exit and when a
// signal ends the process or closes it in order, and a forked child that
// leaves its parent's folders alone.
#include "platform/temp_folders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/forked_child.h"
#include "platform/termination_signals.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::TForkedChild;

TEST(TemporaryFolders, AreNamedByAGuidAndRemovedOnRequest) {
  const std::string a = MakeTemporaryFolder();
  const std::string b = MakeTemporaryFolder(false);
  EXPECT_NE(a, b + "/");
  EXPECT_EQ(a.back(), '/');
  EXPECT_EQ(a.rfind(TemporaryRoot(), 0), 0u);
  const std::string name = a.substr(TemporaryRoot().size());
  ASSERT_EQ(name.size(), 2u + 36u + 1u);  // "[" GUID "]" "/"
  EXPECT_EQ(name.front(), '[');
  EXPECT_EQ(name[37], ']');
  EXPECT_TRUE(fs::is_directory(a));
  std::ofstream(a + "inside.txt") << "x";
  fs::create_directories(b + "/deeper/still");
  RemoveTemporaryFolders();
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
}

TEST(TemporaryFolders, GuidTextHasTheUsualForm) {
  const std::string guid = NewGuidText();
  ASSERT_EQ(guid.size(), 36u);
  for (size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(guid[i], '-');
  EXPECT_EQ(guid[14], '4');
  EXPECT_EQ(guid.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
  EXPECT_NE(NewGuidText(), guid);
}

// The name of the folder a child made, as ReportFolder wrote it.
std::string ChildFolder(TForkedChild& child) { return child.Read(512); }

// Makes a folder, then reports its name: from then on the parent may signal.
int ReportFolder(int report, const std::function<void()>& beforeReport = nullptr) {
  const std::string folder = MakeTemporaryFolder(false);
  if (beforeReport) beforeReport();
  [[maybe_unused]] auto n = write(report, folder.c_str(), folder.size());
  return 0;
}

class TemporaryFoldersOnSignal : public testing::TestWithParam<int> {};

TEST_P(TemporaryFoldersOnSignal, AreGoneWhenTheSignalEndsTheProcess) {
  TForkedChild child([](int report) {
    ReportFolder(report);
    for (;;) pause();
    return 0;
  });
  const std::string folder = ChildFolder(child);
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::is_directory(folder));
  child.Signal(GetParam());
  const auto status = child.Wait(5000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status));
  EXPECT_EQ(WTERMSIG(*status), GetParam());
  EXPECT_FALSE(fs::exists(folder));
}

TEST_P(TemporaryFoldersOnSignal, AreGoneWhenTheSignalClosesTheProgramInOrder) {
  // A playing show closes as asked and leaves through its normal exit.
  TForkedChild child([](int report) -> int {
    static std::atomic<bool> closing{false};
    ReportFolder(report, [] { SetCloseReceiver([](int) { closing = true; }); });
    while (!closing) usleep(1000);
    SetCloseReceiver(nullptr);
    std::exit(0);
  });
  const std::string folder = ChildFolder(child);
  ASSERT_FALSE(folder.empty());
  child.Signal(GetParam());
  const auto status = child.Wait(5000);
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status)) << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_FALSE(fs::exists(folder));
}

INSTANTIATE_TEST_SUITE_P(TemporaryFolders, TemporaryFoldersOnSignal, testing::ValuesIn(kTerminationSignals),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(TerminationSignalName(info.param)).substr(3);
                         });

TEST(TemporaryFolders, AForkedChildLeavesItsParentsFoldersAlone) {
  const std::string mine = MakeTemporaryFolder(false);
  for (const int signal : {0, SIGTERM}) {
    // The child ends normally (its exit handlers run), or by a signal.
    TForkedChild child([signal](int report) {
      if (signal == 0) std::exit(0);
      ReportFolder(report);
      for (;;) pause();
      return 0;
    });
    std::string childs;
    if (signal != 0) {
      childs = ChildFolder(child);
      child.Signal(signal);
    }
    ASSERT_TRUE(child.Wait(5000).has_value());
    EXPECT_TRUE(fs::is_directory(mine)) << "signal " << signal;
    if (!childs.empty()) {
      EXPECT_FALSE(fs::exists(childs));
    }
  }
  RemoveTemporaryFolders();
  EXPECT_FALSE(fs::exists(mine));
}

}  // namespace
}  // namespace zel
