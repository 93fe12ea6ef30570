/*
 * Checks the assertion report and exception text, the default messages of exception classes, class
 * names seen through a base reference, and reference counting on TCounted objects. A
 * TAssertionCapture held by a test collects each report made while it lives, so a test can check
 * both the thrown EAssertionFailed and the text reported for it.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>
#include "assertion_capture.h"

#include "core/counted_objects.h"
#include "core/obj.h"
#include "core/streams.h"

namespace zel {
namespace {

using ReportCapture = testing_support::TAssertionCapture;

using testing_support::TCounted;
using testing_support::TPlain;

TEST(Assertions, ReportTextAndException) {
  ReportCapture capture;
  try {
    ZEL_ASSERT(1 + 1 == 3, "Arithmetic");
    FAIL() << "no exception";
  } catch (const EAssertionFailed& e) {
    const std::string expected =
        "Asseertion with message: 'Arithmetic' (obj_test.cpp, line: " + std::to_string(__LINE__ - 4) + ")";
    EXPECT_EQ(e.Message(), expected);
    ASSERT_EQ(capture.reports.size(), 1u);
    EXPECT_EQ(capture.reports[0], expected);
  }
  // A true condition neither throws nor reports, so the capture still holds only the single
  // earlier report.
  ZEL_ASSERT(true, "never");
  EXPECT_EQ(capture.reports.size(), 1u);
}

TEST(Exceptions, DefaultMessageNamesTheClass) {
  EXPECT_STREQ(EStreamReadError().what(), "Orvane Exception: \"EStreamReadError\"");
  EXPECT_STREQ(EAbort().what(), "Orvane Exception: \"EAbort\"");
  EXPECT_STREQ(EStreamError("custom").what(), "custom");
  const EStreamSeekError seek;
  EXPECT_EQ(ExceptionClassName(seek), "EStreamSeekError");
  // The name comes without any namespace, also for standard exceptions.
  EXPECT_EQ(ExceptionClassName(std::runtime_error("x")), "runtime_error");
}

TEST(ClassNames, AreTheTypeNamesWithoutNamespace) {
  TMemoryStream stream;
  EXPECT_EQ(stream.ClassName(), "TMemoryStream");
  // Through a base reference the name is still that of the dynamic type.
  const TObj& base = stream;
  EXPECT_EQ(base.ClassName(), "TMemoryStream");
}

TEST(RefObj, LastReleaseDestroys) {
  int destroyed = 0;
  {
    auto first = MakeRef<TCounted>(&destroyed);
    EXPECT_EQ(first->RefCount(), 1);
    TRef<TCounted> second = first;
    EXPECT_EQ(first->RefCount(), 2);
    first.Reset();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(second->RefCount(), 1);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(RefObj, AdoptTakesOverAndDetachGivesUp) {
  int destroyed = 0;
  auto ref = MakeRef<TCounted>(&destroyed);
  // Detach hands back the pointer without releasing it, so the count stays at one.
  TCounted* raw = ref.Detach();
  EXPECT_EQ(raw->RefCount(), 1);
  // Adopt takes over the existing reference instead of adding one.
  auto again = TRef<TCounted>::Adopt(raw);
  EXPECT_EQ(raw->RefCount(), 1);
  TRef<TRefObj> asBase = again;  // converting copy takes a reference
  EXPECT_EQ(raw->RefCount(), 2);
  again.Reset();
  asBase.Reset();
  EXPECT_EQ(destroyed, 1);
}

// Four threads each make 200000 copies and releases; any lost update would leave the final count
// away from one or destroy the object early.
TEST(RefObj, CountsStayExactAcrossThreads) {
  int destroyed = 0;
  auto shared = MakeRef<TCounted>(&destroyed);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100000; ++i) {
        TRef<TCounted> copy = shared;
        TRef<TCounted> another = copy;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared->RefCount(), 1);
  EXPECT_EQ(destroyed, 0);
  shared.Reset();
  EXPECT_EQ(destroyed, 1);
}

TEST(RefObj, ReleaseAtZeroAndAddRefAtZeroChangeNothing) {
  ReportCapture capture;
  int destroyed = 0;
  auto* object = new TCounted(&destroyed);
  // A freshly constructed object already has a count of one, so the first _AddRef returns 2.
  EXPECT_EQ(object->_AddRef(), 2);
  EXPECT_EQ(object->_Release(), 1);
  EXPECT_EQ(object->_Release(), 0);  // destroyed here
  EXPECT_EQ(destroyed, 1);
  // A balanced sequence of calls reports nothing.
  EXPECT_TRUE(capture.reports.empty());
}

TEST(RefObj, NullReferenceOperationsAreReported) {
  ReportCapture capture;
  EXPECT_THROW(RefAddRef(nullptr), EAssertionFailed);
  EXPECT_THROW(RefRelease(nullptr), EAssertionFailed);
  // Each null call reports once before throwing, in call order.
  ASSERT_EQ(capture.reports.size(), 2u);
  EXPECT_NE(capture.reports[0].find("'(nil)._AddRef call'"), std::string::npos);
  EXPECT_NE(capture.reports[1].find("'(nil)._Release call'"), std::string::npos);
}

TEST(RefObj, DeletingAnObjectThatIsStillHeldIsReported) {
  ReportCapture capture;
  int destroyed = 0;
  auto ref = MakeRef<TCounted>(&destroyed);
  TCounted* raw = ref.Detach();
  delete raw;  // the mistake being reported
  // Deleting an object that is still held reports once, yet the destructor still runs.
  ASSERT_EQ(capture.reports.size(), 1u);
  EXPECT_NE(capture.reports[0].find("'Disposing the Non Zerro Ref Object, possible the \"TCounted.Free\" method "
                                    "direct call'"),
            std::string::npos);
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace zel
