// SIGINT, SIGTERM and SIGHUP once the process watches them: the first goes
// to the close receiver when one is set, otherwise (and the next time) the
// cleanups run and the signal ends the process; signals that other code
// handles or ignores are left alone; a forked child's signals stay its own.
#include "platform/termination_signals.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/forked_child.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::TForkedChild;

// A cleanup is a plain function: it leaves a file whose name the child set.
char gMarker[512];
void MakeMarker() { close(open(gMarker, O_WRONLY | O_CREAT, 0600)); }

std::string MarkerPath(int signal) {
  return (fs::temp_directory_path() / ("zel_termination_" + std::to_string(getpid()) + "_" + std::to_string(signal)))
      .string();
}

// The child reports one byte: that it is watching, or what it received.
void Report(int fd, char what) { [[maybe_unused]] ssize_t n = write(fd, &what, 1); }

class EachSignal : public testing::TestWithParam<int> {};

TEST_P(EachSignal, WithoutAReceiverCleansUpAndEndsTheProcess) {
  const int signal = GetParam();
  const std::string marker = MarkerPath(signal);
  fs::remove(marker);
  TForkedChild child([&](int report) {
    std::strncpy(gMarker, marker.c_str(), sizeof gMarker - 1);
    AddTerminationCleanup(MakeMarker);
    AddTerminationCleanup(MakeMarker);  // kept once
    WatchTerminationSignals();
    Report(report, 'w');
    for (;;) pause();
    return 0;
  });
  ASSERT_EQ(child.Read(1), "w");
  child.Signal(signal);
  const auto status = child.Wait(5000);
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFSIGNALED(*status)) << *status;
  EXPECT_EQ(WTERMSIG(*status), signal);
  EXPECT_TRUE(fs::exists(marker));
  fs::remove(marker);
}

TEST_P(EachSignal, TheFirstGoesToTheReceiverAndTheNextEndsTheProcess) {
  const int signal = GetParam();
  TForkedChild child([&](int report) {
    WatchTerminationSignals();
    SetCloseReceiver([report](int received) { Report(report, static_cast<char>(received)); });
    Report(report, 'w');
    for (;;) pause();
    return 0;
  });
  ASSERT_EQ(child.Read(1), "w");
  child.Signal(signal);
  EXPECT_EQ(child.Read(1), std::string(1, static_cast<char>(signal)));
  EXPECT_FALSE(child.Wait(100).has_value()) << "the first signal ended the process";
  child.Signal(signal);
  const auto status = child.Wait(5000);
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFSIGNALED(*status)) << *status;
  EXPECT_EQ(WTERMSIG(*status), signal);
}

INSTANTIATE_TEST_SUITE_P(TerminationSignals, EachSignal, testing::ValuesIn(kTerminationSignals),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(TerminationSignalName(info.param)).substr(3);
                         });

TEST(TerminationSignals, AReceiverLetsTheProgramCloseInOrder) {
  TForkedChild child([](int report) {
    static std::atomic<bool> closing{false};
    WatchTerminationSignals();
    SetCloseReceiver([](int) { closing = true; });
    Report(report, 'w');
    while (!closing) usleep(1000);
    // Replacing the receiver waits for none, the call having returned.
    SetCloseReceiver(nullptr);
    return 7;
  });
  ASSERT_EQ(child.Read(1), "w");
  child.Signal(SIGTERM);
  const auto status = child.Wait(5000);
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status)) << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 7);
}

TEST(TerminationSignals, ANewReceiverGetsTheFirstSignalAgain) {
  // A program that opens its loop a second time closes in order again.
  TForkedChild child([](int report) {
    static std::atomic<int> first{0};
    WatchTerminationSignals();
    SetCloseReceiver([report](int) {
      first = 1;
      Report(report, 'a');
    });
    Report(report, 'w');
    while (!first) usleep(1000);
    SetCloseReceiver([report](int) { Report(report, 'b'); });
    Report(report, 'n');
    for (;;) pause();
    return 0;
  });
  ASSERT_EQ(child.Read(1), "w");
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Read(1), "a");
  EXPECT_EQ(child.Read(1), "n");
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Read(1), "b");
  EXPECT_FALSE(child.Wait(100).has_value()) << "the second receiver's signal ended the process";
}

TEST(TerminationSignals, IgnoredAndForeignHandlersAreLeftAlone) {
  TForkedChild child([](int report) {
    std::signal(SIGHUP, SIG_IGN);
    static std::atomic<int> foreign{0};
    std::signal(SIGINT, [](int) { foreign = 1; });
    WatchTerminationSignals();
    Report(report, 'w');
    while (!foreign) usleep(1000);
    Report(report, 'f');
    for (;;) pause();
    return 0;
  });
  ASSERT_EQ(child.Read(1), "w");
  child.Signal(SIGHUP);
  child.Signal(SIGINT);
  EXPECT_EQ(child.Read(1), "f");
  EXPECT_FALSE(child.Wait(100).has_value()) << "an ignored or foreign-handled signal ended the process";
  // SIGTERM is still the watcher's.
  child.Signal(SIGTERM);
  const auto status = child.Wait(5000);
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFSIGNALED(*status));
  EXPECT_EQ(WTERMSIG(*status), SIGTERM);
}

// The exit codes of the middle process: what it saw of its own child.
enum class TGrandchildOutcome { Fine = 0, NotEndedBySignal = 1, ReachedTheParent = 2, NoCleanup = 3 };

// A watching process forks; the child's signal ends the child alone, with
// its own cleanups when it watches itself, and never reaches the parent's
// receiver.
TGrandchildOutcome SignalAForkedChild(bool childWatches, const std::string& marker) {
  static std::atomic<int> received{0};
  WatchTerminationSignals();
  SetCloseReceiver([](int) { ++received; });
  int ready[2];
  if (pipe(ready) != 0) return TGrandchildOutcome::NotEndedBySignal;
  const pid_t grandchild = fork();
  if (grandchild == 0) {
    if (childWatches) {
      std::strncpy(gMarker, marker.c_str(), sizeof gMarker - 1);
      AddTerminationCleanup(MakeMarker);
      WatchTerminationSignals();
    }
    Report(ready[1], 'w');
    for (;;) pause();
  }
  char c = 0;
  [[maybe_unused]] ssize_t n = read(ready[0], &c, 1);
  kill(grandchild, SIGTERM);
  int status = 0;
  // A signal that went astray must not leave the grandchild behind. The
  // wait is long: a watching grandchild starts a thread and writes the log
  // before it ends, which under the sanitizers on a loaded machine once took
  // over the 3 s this waited before.
  for (int i = 0; i < 2000 && waitpid(grandchild, &status, WNOHANG) != grandchild; ++i) usleep(10000);
  if (waitpid(grandchild, &status, WNOHANG) == 0) {
    kill(grandchild, SIGKILL);
    waitpid(grandchild, &status, 0);
  }
  usleep(100000);
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGTERM) return TGrandchildOutcome::NotEndedBySignal;
  if (received != 0) return TGrandchildOutcome::ReachedTheParent;
  if (childWatches != fs::exists(marker)) return TGrandchildOutcome::NoCleanup;
  return TGrandchildOutcome::Fine;
}

TEST(TerminationSignals, AForkedChildsSignalsStayItsOwn) {
  for (const bool childWatches : {false, true}) {
    const std::string marker = MarkerPath(childWatches ? 1000 : 1001);
    fs::remove(marker);
    TForkedChild child([&](int) { return static_cast<int>(SignalAForkedChild(childWatches, marker)); });
    const auto status = child.Wait(30000);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_EQ(static_cast<TGrandchildOutcome>(WEXITSTATUS(*status)), TGrandchildOutcome::Fine)
        << "child watches: " << childWatches;
    fs::remove(marker);
  }
}

}  // namespace
}  // namespace zel
