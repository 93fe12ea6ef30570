// Process-wide services: installing and putting back, the "installed" flag
// the hot paths read, registries changed in place, and values read while
// another thread replaces them.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/service.h"

namespace zel {
namespace {

// Constant-initialised like the program's own services.
constinit TService<std::function<int()>> gAnswer;
constinit TService<std::map<std::string, int>> gRegistry;

TEST(Service, InstallReturnsWhatWasThereSoATestCanPutItBack) {
  EXPECT_FALSE(gAnswer.Get()) << "nothing installed at first";
  const auto first = gAnswer.Install([] { return 1; });
  EXPECT_FALSE(first);
  const auto second = gAnswer.Install([] { return 2; });
  ASSERT_TRUE(second);
  EXPECT_EQ(second(), 1);
  EXPECT_EQ(gAnswer.Get()(), 2);
  gAnswer.Install(second);
  EXPECT_EQ(gAnswer.Get()(), 1);
  gAnswer.Install(nullptr);
  EXPECT_FALSE(gAnswer.Get());
}

TEST(Service, InstalledFollowsWhetherTheValueIsEmpty) {
  TService<std::function<void()>> hook;
  EXPECT_FALSE(hook.Installed());
  hook.Install([] {});
  EXPECT_TRUE(hook.Installed());
  hook.Install({});
  EXPECT_FALSE(hook.Installed()) << "an empty function is no hook";
  // Values that cannot be empty count as installed once given.
  TService<int> number;
  EXPECT_FALSE(number.Installed());
  EXPECT_EQ(number.Get(), 0);
  number.Install(0);
  EXPECT_TRUE(number.Installed());
}

TEST(Service, AnOverrideLastsItsScope) {
  gAnswer.Install([] { return 7; });
  {
    TServiceOverride override(gAnswer, std::function<int()>([] { return 8; }));
    EXPECT_EQ(gAnswer.Get()(), 8);
    {
      TServiceOverride inner(gAnswer, std::function<int()>());
      EXPECT_FALSE(gAnswer.Get());
    }
    EXPECT_EQ(gAnswer.Get()(), 8);
  }
  EXPECT_EQ(gAnswer.Get()(), 7);
  gAnswer.Install(nullptr);
}

TEST(Service, ARegistryChangesInPlaceAndIsReadWithoutCopying) {
  const int before = gRegistry.Update([](auto& entries) { return std::exchange(entries["ogg"], 6); });
  EXPECT_EQ(before, 0);
  EXPECT_EQ(gRegistry.Update([](auto& entries) { return std::exchange(entries["ogg"], 5); }), 6);
  EXPECT_EQ(gRegistry.Read([](const auto& entries) { return entries.at("ogg"); }), 5);
  EXPECT_EQ(gRegistry.Read([](const auto& entries) { return entries.count("wma"); }), 0u);
  EXPECT_TRUE(gRegistry.Installed());
  gRegistry.Install({});
  EXPECT_EQ(gRegistry.Read([](const auto& entries) { return entries.size(); }), 0u);
}

TEST(Service, AnUpdateThatThrowsLeavesTheServiceUsable) {
  TService<std::vector<int>> list;
  list.Update([](auto& values) { values.push_back(1); });
  EXPECT_THROW(list.Update([](auto& values) -> int {
    values.push_back(2);
    throw std::runtime_error("refused");
  }),
               std::runtime_error);
  // The lock was let go: the next call does not hang, and sees the change made before the throw.
  EXPECT_EQ(list.Get(), (std::vector<int>{1, 2}));
}

TEST(Service, ReadersSeeWholeValuesWhileAnotherThreadReplacesThem) {
  // Each value is a string of one repeated letter: a torn read would mix
  // letters or lengths.
  TService<std::string> text;
  text.Install(std::string(64, 'a'));
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) text.Install(std::string(64 + i % 7, static_cast<char>('a' + i % 26)));
    stop = true;
  });
  int torn = 0;
  int reads = 0;
  while (!stop) {
    const std::string value = text.Get();
    ++reads;
    if (value.size() < 64 || value.find_first_not_of(value[0]) != std::string::npos) ++torn;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
  EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace zel
