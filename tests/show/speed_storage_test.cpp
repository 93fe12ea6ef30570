// Speed storages: their texts and how they follow key points coming and going.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "show/speed_storage.h"

namespace zel {
namespace {

// Builds TString arguments from ASCII test literals.
TString U(const char* text) { return AsciiToString(text); }

// The sixteenth decimal is the last one kept, so 1e-17 rounds to zero and its negative also prints
// as "0".
TEST(SpeedTextNumbers, SixteenDecimalsWithoutTrailingZeros) {
  EXPECT_EQ(SpeedTextNumber(0), u"0");
  EXPECT_EQ(SpeedTextNumber(1), u"1");
  EXPECT_EQ(SpeedTextNumber(0.5L), u"0.5");
  EXPECT_EQ(SpeedTextNumber(0.25L), u"0.25");
  EXPECT_EQ(SpeedTextNumber(-0.125L), u"-0.125");
  EXPECT_EQ(SpeedTextNumber(12.0L), u"12");
  EXPECT_EQ(SpeedTextNumber(0.1L), u"0.1");
  EXPECT_EQ(SpeedTextNumber(1e-17L), u"0");
  EXPECT_EQ(SpeedTextNumber(-1e-17L), u"0");
  EXPECT_EQ(SpeedTextNumber(0.0000000000000001L), u"0.0000000000000001");
}

// The text lists the time count, the times, the interval count, each interval's first, last, a and
// b, and then the two defaults, each field followed by ";". Three times give one interval 0 to 2
// with a 0 and b 1, then defaults 0 and 1.
TEST(SpeedTextWriting, DefaultStorageIsOneLinearInterval) {
  const TSpeedStorage storage({0, 1000, 2500});
  EXPECT_EQ(storage.Text(), u"3;0;1000;2500;1;0;2;0;1;0;1;");
  EXPECT_EQ(TSpeedStorage().Text(), u"0;0;0;1;");
}

// A new interval takes its a and b from the current defaults, 0.125 and 0.75. Only a is then
// changed to 0.5 before writing.
TEST(SpeedTextWriting, IntervalsAndDefaults) {
  TSpeedStorage storage({0, 1000});
  storage.ClearIntervals();
  storage.SetDefaults(0.125L, 0.75L);
  TInterval& interval = storage.AddInterval(0, 1);
  EXPECT_EQ(interval.a, 0.125L);
  EXPECT_EQ(interval.b, 0.75L);
  interval.a = 0.5L;
  EXPECT_EQ(storage.Text(), u"2;0;1000;1;0;1;0.5;0.75;0.125;0.75;");
}

TEST(SpeedTextReading, ReadsTimesIntervalsAndDefaults) {
  TSpeedStorage storage;
  // Here the defaults 0.1 and 0.9 follow the two intervals. They are compared as double values
  // widened to long double, not as long double literals.
  ASSERT_TRUE(storage.ReadText(u"3;0;500;1000;2;0;1;0.5;0.5;1;2;0.25;1;0.1;0.9;"));
  EXPECT_EQ(storage.Times(), (std::vector<int64_t>{0, 500, 1000}));
  ASSERT_EQ(storage.Intervals().size(), 2u);
  EXPECT_EQ(storage.Intervals()[0], (TInterval{0, 1, 0.5L, 0.5L}));
  EXPECT_EQ(storage.Intervals()[1], (TInterval{1, 2, 0.25L, 1}));
  EXPECT_EQ(storage.DefaultA(), static_cast<long double>(0.1));
  EXPECT_EQ(storage.DefaultB(), static_cast<long double>(0.9));
}

// When the defaults are left off, the earlier 0.2 and 0.8 survive. "0;0;" is a valid empty
// storage.
TEST(SpeedTextReading, DefaultsAreOptionalAndKeptWhenMissing) {
  TSpeedStorage storage;
  storage.SetDefaults(0.2L, 0.8L);
  ASSERT_TRUE(storage.ReadText(u"2;-100;100;1;0;1;0;1;"));
  EXPECT_EQ(storage.Times(), (std::vector<int64_t>{-100, 100}));
  EXPECT_EQ(storage.DefaultA(), 0.2L);
  EXPECT_EQ(storage.DefaultB(), 0.8L);
  EXPECT_TRUE(storage.ReadText(u"0;0;"));
  EXPECT_TRUE(storage.Times().empty());
  EXPECT_TRUE(storage.Intervals().empty());
}

// With two times, intervals whose first equals last are dropped, leaving only 0 to 1. With a
// single time the one-point interval 0 to 0 is kept.
TEST(SpeedTextReading, SingleKeyPointIntervalsDroppedUnlessOneTime) {
  TSpeedStorage storage;
  ASSERT_TRUE(storage.ReadText(u"2;0;1000;3;0;0;0.5;0.5;0;1;0.5;0.5;1;1;0.5;0.5;"));
  ASSERT_EQ(storage.Intervals().size(), 1u);
  EXPECT_EQ(storage.Intervals()[0].first, 0);
  EXPECT_EQ(storage.Intervals()[0].last, 1);

  ASSERT_TRUE(storage.ReadText(u"1;0;1;0;0;0.5;0.5;"));
  ASSERT_EQ(storage.Intervals().size(), 1u);
  EXPECT_EQ(storage.Intervals()[0].first, 0);
}

// Any rejected text resets the storage to the single time 0 with no intervals, whatever it held
// before, here the times 0, 400 and 800.
TEST(SpeedTextReading, MalformedTextsLeaveOneTimeAndNoIntervals) {
  const char* malformed[] = {
      "x;",                         // not a number
      "",                           // nothing at all
      "2;0;1000",                   // last field without ";"
      "2;0;1000;1;0;1;0.5;0.5",     // interval without its last ";"
      "2;0;1000;1;0;1;0,5;0.5;",    // decimal comma
      "2;0;1000;1;0;1;zero;0.5;",   // non-numeric ease value
      "2;0;1000;2;0;1;0.5;0.5;",    // fewer intervals than counted
      "3;0;1000;",                  // fewer times than counted
      "-1;",                        // negative count
      "10001;",                     // count above 10,000
      "0;10001;",                   // interval count above 10,000
      "1;1.5;0;",                   // fractional time
      "1;0;1;0;99999999999;0;1;",   // index beyond 32 bits
      "1;0;0;0.5;",                 // defaults given only in part
      "1;0;0;0.5;q;",               // second default not a number
      ";;;;",                       // empty fields
      "2;0;1000;1;0;1;1e999;0.5;",  // out of range
  };
  for (const char* text : malformed) {
    TSpeedStorage storage({0, 400, 800});
    EXPECT_FALSE(storage.ReadText(U(text))) << text;
    EXPECT_EQ(storage.Times(), std::vector<int64_t>{0}) << text;
    EXPECT_TRUE(storage.Intervals().empty()) << text;
  }
}

// Exactly 10,000 times is accepted, while 10,001 is among the rejected texts.
TEST(SpeedTextReading, LimitsOfTheCountsAreAccepted) {
  std::string text = "10000;";
  for (int i = 0; i < 10000; ++i) text += std::to_string(i) + ";";
  text += "0;";
  TSpeedStorage storage;
  ASSERT_TRUE(storage.ReadText(U(text.c_str())));
  EXPECT_EQ(storage.Times().size(), 10000u);
  EXPECT_EQ(storage.Times().back(), 9999);
}

// Each interval's last is above its first, so the reader keeps them all. The ease values go
// through decimal text and are compared within 1e-15, while the text itself must come back
// identical.
TEST(SpeedTextReading, RoundTripOfRandomStorages) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int64_t> time(-100000, 10000000);
  std::uniform_int_distribution<int> count(0, 30);
  std::uniform_real_distribution<double> fraction(0, 1);
  for (int round = 0; round < 200; ++round) {
    std::vector<int64_t> times(static_cast<size_t>(count(random)));
    for (int64_t& t : times) t = time(random);
    TSpeedStorage storage(times);
    storage.ClearIntervals();
    storage.SetDefaults(fraction(random), fraction(random));
    const int intervals = count(random);
    for (int i = 0; i < intervals; ++i) {
      // Distinct first and last, so the reader keeps every interval.
      TInterval& interval = storage.AddInterval(i, i + 1 + count(random));
      interval.a = fraction(random);
      interval.b = fraction(random);
    }
    const TString text = storage.Text();
    TSpeedStorage copy;
    ASSERT_TRUE(copy.ReadText(text)) << StringToUtf8(text);
    EXPECT_EQ(copy.Text(), text);
    EXPECT_EQ(copy.Times(), storage.Times());
    ASSERT_EQ(copy.Intervals().size(), storage.Intervals().size());
    for (size_t i = 0; i < copy.Intervals().size(); ++i) {
      EXPECT_EQ(copy.Intervals()[i].first, storage.Intervals()[i].first);
      EXPECT_EQ(copy.Intervals()[i].last, storage.Intervals()[i].last);
      EXPECT_NEAR(static_cast<double>(copy.Intervals()[i].a), static_cast<double>(storage.Intervals()[i].a), 1e-15);
      EXPECT_NEAR(static_cast<double>(copy.Intervals()[i].b), static_cast<double>(storage.Intervals()[i].b), 1e-15);
    }
  }
}

// The alphabet is weighted towards ";" to form many fields. Any accepted text must survive a
// second write and read unchanged, and any rejected one must leave the reset state.
TEST(SpeedTextReading, RandomGarbageNeverCrashes) {
  std::mt19937 random(99);
  const char alphabet[] = "0123456789;;;;.-+ eEx";
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
  std::uniform_int_distribution<int> length(0, 60);
  for (int round = 0; round < 3000; ++round) {
    TString text;
    const int n = length(random);
    for (int i = 0; i < n; ++i) text += static_cast<char16_t>(alphabet[pick(random)]);
    TSpeedStorage storage;
    if (storage.ReadText(text)) {
      // Whatever was accepted is written back in the same form.
      TSpeedStorage copy;
      EXPECT_TRUE(copy.ReadText(storage.Text())) << StringToUtf8(text);
      EXPECT_EQ(copy.Text(), storage.Text());
    } else {
      EXPECT_EQ(storage.Times(), std::vector<int64_t>{0});
      EXPECT_TRUE(storage.Intervals().empty());
    }
  }
}

// The new key point is placed in front of the default interval 0 to 2, which moves to 1 to 3
// without taking in the new point.
TEST(SpeedStorageFollowsKeyPoints, InsertAtFrontShiftsEveryIndex) {
  TSpeedStorage storage({100, 200, 300});
  storage.KeyPointInserted(0, 3, 50);
  EXPECT_EQ(storage.Times(), (std::vector<int64_t>{50, 100, 200, 300}));
  ASSERT_EQ(storage.Intervals().size(), 1u);
  EXPECT_EQ(storage.Intervals()[0].first, 1);
  EXPECT_EQ(storage.Intervals()[0].last, 3);
}

// An interval that ended at the old last key point stretches to the new one. The one ending at 1
// stays.
TEST(SpeedStorageFollowsKeyPoints, InsertAtEndExtendsTheLastInterval) {
  TSpeedStorage storage({100, 200, 300});
  storage.KeyPointInserted(3, 3, 400);
  EXPECT_EQ(storage.Times(), (std::vector<int64_t>{100, 200, 300, 400}));
  EXPECT_EQ(storage.Intervals()[0].first, 0);
  EXPECT_EQ(storage.Intervals()[0].last, 3);

  // An interval that stopped before the end is left as it was.
  TSpeedStorage partial({100, 200, 300});
  partial.ClearIntervals();
  partial.AddInterval(0, 1);
  partial.KeyPointInserted(3, 3, 400);
  EXPECT_EQ(partial.Intervals()[0].last, 1);
}

// Inserting at index 2 lands inside 1 to 3, which grows to 1 to 4, while 0 to 1 lies before the
// insertion and does not move. The eases keep the defaults 0 and 1.
TEST(SpeedStorageFollowsKeyPoints, InsertInsideGrowsTheIntervalAround) {
  TSpeedStorage storage({0, 100, 200, 300});
  storage.ClearIntervals();
  storage.AddInterval(0, 1);
  storage.AddInterval(1, 3);
  storage.KeyPointInserted(2, 4, 150);
  EXPECT_EQ(storage.Times(), (std::vector<int64_t>{0, 100, 150, 200, 300}));
  EXPECT_EQ(storage.Intervals()[0], (TInterval{0, 1, 0, 1}));
  EXPECT_EQ(storage.Intervals()[1], (TInterval{1, 4, 0, 1}));
}

// Removing point 3 pulls 2 to 4 down to 2 to 3. Removing point 1 then leaves 0 to 0 and 1 to 1,
// both dropped, and shifts 2 to 3 to 1 to 2.
TEST(SpeedStorageFollowsKeyPoints, RemovalShrinksDropsAndMerges) {
  TSpeedStorage storage({0, 100, 200, 300, 400});
  storage.ClearIntervals();
  storage.AddInterval(0, 1);
  storage.AddInterval(1, 2);
  storage.AddInterval(2, 4);
  storage.KeyPointRemoved(3);
  EXPECT_EQ(storage.Times(), (std::vector<int64_t>{0, 100, 200, 400}));
  ASSERT_EQ(storage.Intervals().size(), 3u);
  EXPECT_EQ(storage.Intervals()[2].first, 2);
  EXPECT_EQ(storage.Intervals()[2].last, 3);

  // Removing key point 1 leaves [0,0] (dropped), [1,1] (dropped), [1,2].
  storage.KeyPointRemoved(1);
  ASSERT_EQ(storage.Intervals().size(), 1u);
  EXPECT_EQ(storage.Intervals()[0].first, 1);
  EXPECT_EQ(storage.Intervals()[0].last, 2);

  // Two intervals that shrink onto the same key points become one.
  TSpeedStorage twins({0, 100, 200});
  twins.ClearIntervals();
  twins.AddInterval(0, 2).a = 0.3L;
  twins.AddInterval(0, 1).a = 0.6L;
  twins.KeyPointRemoved(2);
  ASSERT_EQ(twins.Intervals().size(), 1u);
  EXPECT_EQ(twins.Intervals()[0].a, 0.3L);
}

}  // namespace
}  // namespace zel
