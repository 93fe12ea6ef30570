// Key-point lists: ordering, anchors, interpolation of every group, eased
// intervals, perspective correction and the speed texts of an object.
#include <gtest/gtest.h>

#include <cmath>

#include "ini/ini_document.h"
#include "ini/ini_parser.h"
#include "show/key_points.h"

namespace zel {
namespace {

// Adds a key point at `offset` after the slide's begin with the given
// value of one parameter (others from the current values).
TKeyPoint& AddAt(TKeyPointList& list, double offset, TKeyValue which, float value,
                 TKeyPointAnchor anchor = TKeyPointAnchor::SlideBegin) {
  // Every other value comes from the current values, so each key point also takes whatever earlier
  // calls left there. In a list without a slide every anchor lies at 0, so offset is the time.
  list.SetCurrentValue(which, value);
  return list.AddKeyPoint(anchor, offset);
}

// Replaces the group's intervals with one running from the first to the last key point, with ease
// values a and b. The list needs at least one key point, because the last index is Count() - 1.
void MakeEased(TKeyPointList& list, TSpeedGroup group, long double a, long double b) {
  TSpeedStorage& storage = list.SpeedStorage(group);
  storage.ClearIntervals();
  TInterval& interval = storage.AddInterval(0, list.Count() - 1);
  interval.a = a;
  interval.b = b;
}

TEST(KeyPointInterpolation, NoKeyPointsLeaveTheCurrentValues) {
  TKeyPointList list;
  list.SetCurrentValue(TKeyValue::Opacity, 42);
  list.SetTime(1234);
  // With no key points, SetTime only records the time and leaves the current values as they were
  // set.
  EXPECT_EQ(list.Time(), 1234);
  EXPECT_EQ(list.Current().Opacity(), 42);
}

TEST(KeyPointInterpolation, OneKeyPointHoldsAtEveryTime) {
  TKeyPointList list;
  list.SetCurrentValue(TKeyValue::PositionX, 12);
  list.SetCurrentColor({1, 2, 3});
  AddAt(list, 700, TKeyValue::Opacity, 55);
  const TKeyPointValues expected = list.KeyPoint(0).Values();
  for (double t : {-1e9, -1.0, 0.0, 699.9, 700.0, 700.1, 5000.0, 1e12}) {
    // SetTime overwrites the current values from the key points, so this -1 never shows.
    list.SetCurrentValue(TKeyValue::Opacity, -1);
    list.SetTime(t);
    EXPECT_EQ(list.Current(), expected) << t;
  }
}

TEST(KeyPointInterpolation, OpacityBetweenTwoKeyPoints) {
  TKeyPointList list;
  AddAt(list, 0, TKeyValue::Opacity, 0);
  AddAt(list, 1000, TKeyValue::Opacity, 100);
  list.SetTime(250);
  // Linear: 250 of 1,000 ms gives a quarter of the way from 0 to 100. Before the first key point
  // the value holds the first one's, and from the last key point on it holds the last one's.
  EXPECT_FLOAT_EQ(list.Current().Opacity(), 25);
  list.SetTime(-5);
  EXPECT_EQ(list.Current().Opacity(), 0);
  list.SetTime(2000);
  EXPECT_EQ(list.Current().Opacity(), 100);
  list.SetTime(1000);
  EXPECT_EQ(list.Current().Opacity(), 100);
  list.SetTime(999);
  EXPECT_FLOAT_EQ(list.Current().Opacity(), 99.9f);
}

TEST(KeyPointInterpolation, EveryGroupIsLinearWithoutSpeedStorages) {
  TKeyPointList list;
  TKeyPointValues a, b;
  const TKeyValue linear[] = {TKeyValue::Opacity,    TKeyValue::Angle,     TKeyValue::ScaleX, TKeyValue::ScaleY,
                              TKeyValue::PositionX,  TKeyValue::PositionY, TKeyValue::Depth,  TKeyValue::CenterX,
                              TKeyValue::CenterY,    TKeyValue::AngleX,    TKeyValue::AngleY, TKeyValue::Blur,
                              TKeyValue::ColorDegree};
  float v = 1;
  for (TKeyValue which : linear) {
    // Each parameter moves from v to 3v + 10 with its own v, so a mixed-up group would show. At
    // 100 of 400 ms every value lies a quarter of the way: Opacity goes from 1 to 13, so it gives
    // 4.
    a.Set(which, v);
    b.Set(which, v * 3 + 10);
    v += 1;
  }
  list.SetCurrentValues(a);
  list.AddKeyPoint(TKeyPointAnchor::SlideBegin, 0);
  list.SetCurrentValues(b);
  list.AddKeyPoint(TKeyPointAnchor::SlideBegin, 400);
  list.SetTime(100);
  for (TKeyValue which : linear)
    EXPECT_FLOAT_EQ(list.Current().Get(which), a.Get(which) + (b.Get(which) - a.Get(which)) * 0.25f)
        << static_cast<int>(which);
}

TEST(KeyPointInterpolation, ColourChannelsRoundToTheNearest) {
  TKeyPointList list;
  list.SetCurrentColor({0, 255, 10});
  list.AddKeyPoint(TKeyPointAnchor::SlideBegin, 0);
  list.SetCurrentColor({255, 0, 13});
  list.AddKeyPoint(TKeyPointAnchor::SlideBegin, 1000);
  list.SetTime(500);
  // Halfway, red and green both reach 127.5 and round to 128, and blue reaches 11.5 and rounds to
  // 12. Halves round up whichever way the channel moves.
  EXPECT_EQ(list.Current().Color(), (TKeyPointColor{128, 128, 12}));
  list.SetTime(100);
  // 25.5 -> 26, 229.5 -> 230, 10.3 -> 10
  EXPECT_EQ(list.Current().Color(), (TKeyPointColor{26, 230, 10}));
}

TEST(KeyPointInterpolation, CarriedValuesAreNotInterpolated) {
  TKeyPointList list;
  list.SetCurrentValue(TKeyValue::Extra1, 5);
  list.AddKeyPoint(TKeyPointAnchor::SlideBegin, 0);
  list.SetCurrentValue(TKeyValue::Extra1, 9);
  list.AddKeyPoint(TKeyPointAnchor::SlideBegin, 1000);
  list.SetTime(-1);
  // A carried value is the one at the last key point at or before the time, or the first key
  // point's before that; so 500 ms still gives 5.
  EXPECT_EQ(list.Current().Get(TKeyValue::Extra1), 5);
  list.SetTime(500);
  EXPECT_EQ(list.Current().Get(TKeyValue::Extra1), 5);
  list.SetTime(1500);
  EXPECT_EQ(list.Current().Get(TKeyValue::Extra1), 9);
}

TEST(KeyPointOrder, SortedByTimeWhateverTheOrderOfAdding) {
  TSlideAnchorTimes slide(1000, 5000, 500, 1000);
  TKeyPoints list(&slide);
  AddAt(list, -500, TKeyValue::Opacity, 4, TKeyPointAnchor::SlideEnd);        // 5,500
  AddAt(list, 0, TKeyValue::Opacity, 1, TKeyPointAnchor::SlideBegin);         // 1,000
  AddAt(list, 100, TKeyValue::Opacity, 3, TKeyPointAnchor::NextEffectBegin);  // 5,100
  AddAt(list, 0, TKeyValue::Opacity, 2, TKeyPointAnchor::PrevEffectEnd);      // 1,500
  ASSERT_EQ(list.Count(), 4);
  // Whatever the order of adding, the list is sorted by time, so opacities 1 to 4 come out in
  // order.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list.KeyPoint(i).Values().Opacity(), i + 1) << i;
  EXPECT_EQ(list.KeyPointTime(0), 1000);
  EXPECT_EQ(list.KeyPointTime(1), 1500);
  EXPECT_EQ(list.KeyPointTime(2), 5100);
  EXPECT_EQ(list.KeyPointTime(3), 5500);
}

TEST(KeyPointOrder, EqualTimesKeepTheirOrderAndTheLaterWins) {
  TKeyPointList list;
  AddAt(list, 0, TKeyValue::Opacity, 0);
  AddAt(list, 500, TKeyValue::Opacity, 10);
  AddAt(list, 500, TKeyValue::Opacity, 20);
  AddAt(list, 1000, TKeyValue::Opacity, 30);
  AddAt(list, 500, TKeyValue::Opacity, 15);
  // The 15, added last at 500 ms, goes after the two already there, not before them.
  EXPECT_EQ(list.KeyPoint(1).Values().Opacity(), 10);
  EXPECT_EQ(list.KeyPoint(2).Values().Opacity(), 20);
  EXPECT_EQ(list.KeyPoint(3).Values().Opacity(), 15);
  list.Sort();
  // Sort keeps key points with equal times in their order.
  EXPECT_EQ(list.KeyPoint(2).Values().Opacity(), 20);
  // Just before 500 ms the first segment ends at the first of them; from
  // 500 ms on the motion continues from the last of them.
  list.SetTime(499.99);
  EXPECT_NEAR(list.Current().Opacity(), 10, 1e-3);
  list.SetTime(500);
  EXPECT_EQ(list.Current().Opacity(), 15);
  list.SetTime(750);
  // From 15 at 500 ms to 30 at 1,000 ms, 750 ms gives 22.5.
  EXPECT_FLOAT_EQ(list.Current().Opacity(), 22.5f);
}

TEST(KeyPointOrder, SortFollowsMovedSlideTimes) {
  TSlideAnchorTimes slide(0, 4000, 0, 0);
  TKeyPoints list(&slide);
  AddAt(list, 0, TKeyValue::Opacity, 1, TKeyPointAnchor::NextEffectBegin);  // 4,000
  AddAt(list, 3000, TKeyValue::Opacity, 2, TKeyPointAnchor::SlideBegin);    // 3,000
  EXPECT_EQ(list.KeyPoint(0).Values().Opacity(), 2);
  slide.Set(0, 2000, 0, 0);
  list.Sort();
  // Moving the slide's end to 2,000 puts the NextEffectBegin point before the 3,000 ms one, and
  // after Sort it comes first.
  EXPECT_EQ(list.KeyPoint(0).Values().Opacity(), 1);
  EXPECT_EQ(list.KeyPointTime(1), 3000);
}

TEST(KeyPointAnchorsInLists, SlideEndAnchorLiesBeforeTheEndOfTheLeavingTransition) {
  // The slide runs 2,000-6,000 ms and its transition out lasts 1,000 ms.
  TSlideAnchorTimes slide(2000, 6000, 800, 1000);
  TKeyPoints list(&slide);
  AddAt(list, 0, TKeyValue::PositionX, 0, TKeyPointAnchor::SlideBegin);
  AddAt(list, -500, TKeyValue::PositionX, 100, TKeyPointAnchor::SlideEnd);
  // SlideEnd is 6,000 + 1,000 = 7,000, so the offset -500 gives 6,500. Halfway from 2,000 to 6,500
  // is 4,250, which gives the value 50.
  EXPECT_EQ(list.KeyPointTime(1), 6500);
  list.SetTime(6500);
  EXPECT_EQ(list.Current().PositionX(), 100);
  list.SetTime(4250);
  EXPECT_FLOAT_EQ(list.Current().PositionX(), 50);
}

TEST(KeyPointAnchorsInLists, ActiveBetweenSlideBeginAndSlideEnd) {
  TSlideAnchorTimes slide(1000, 3000, 200, 500);
  TKeyPoints list(&slide);
  // The list is active from SlideBegin (1,000) to SlideEnd (3,000 + 500 = 3,500), both ends
  // included.
  list.SetTime(999);
  EXPECT_FALSE(list.Active());
  list.SetTime(1000);
  EXPECT_TRUE(list.Active());
  list.SetTime(3500);
  EXPECT_TRUE(list.Active());
  list.SetTime(3500.5);
  EXPECT_FALSE(list.Active());
  // An ownerless list has all anchors at 0.
  TKeyPoints free;
  free.SetTime(0);
  EXPECT_TRUE(free.Active());
  free.SetTime(1);
  EXPECT_FALSE(free.Active());
}

TEST(KeyPointCreation, NewKeyPointsTakeTheCurrentValues) {
  TKeyPointList list;
  list.SetCurrentValue(TKeyValue::Blur, 3);
  list.SetCurrentColor({9, 8, 7});
  TKeyPoint& point = list.AddKeyPoint(TKeyPointAnchor::PrevEffectEnd, 250);
  EXPECT_EQ(point.Anchor(), TKeyPointAnchor::PrevEffectEnd);
  EXPECT_EQ(point.Offset(), 250);
  EXPECT_EQ(point.Values(), list.Current());
  // A new key point copies the current values and starts without a change mark.
  EXPECT_FALSE(point.Changed());
}

TEST(KeyPointCreation, ChangeMarksOfTheList) {
  TKeyPointList list;
  EXPECT_FALSE(list.KeyPointsChanged());
  list.AddKeyPoint(TKeyPointAnchor::SlideBegin, 0);
  list.AddKeyPoint(TKeyPointAnchor::SlideBegin, 100);
  EXPECT_TRUE(list.KeyPointsChanged());
  list.ResetChangeMarks();
  EXPECT_FALSE(list.KeyPointsChanged());
  // A change below the fourth decimal does not mark the list.
  list.KeyPoint(1).SetValue(TKeyValue::Opacity, 100.00001f);
  EXPECT_FALSE(list.KeyPointsChanged());
  list.KeyPoint(1).SetValue(TKeyValue::Opacity, 50);
  EXPECT_TRUE(list.KeyPointsChanged());
  list.ResetChangeMarks();
  EXPECT_FALSE(list.KeyPoint(1).Changed());
  list.DeleteKeyPoint(0);
  EXPECT_TRUE(list.KeyPointsChanged());
  // After the delete only index 0 is left, so indexes 1 and -1 both fail with EAssertionFailed.
  EXPECT_THROW(list.KeyPoint(1), EAssertionFailed);
  EXPECT_THROW(list.DeleteKeyPoint(-1), EAssertionFailed);
}

TEST(EasedIntervals, HalfAccelerationHalfDecelerationPan) {
  TKeyPointList list;
  AddAt(list, 0, TKeyValue::PositionX, 0);
  AddAt(list, 1000, TKeyValue::PositionX, 100);
  MakeEased(list, TSpeedGroup::Pan, 0.5L, 0.5L);
  list.SetTime(250);
  // With a = b = 0.5 the first half accelerates and the second half decelerates. So 250 ms gives
  // 12.5 instead of 25, 500 ms gives the midpoint, and 750 ms mirrors 12.5 as 87.5.
  EXPECT_FLOAT_EQ(list.Current().PositionX(), 12.5f);
  list.SetTime(500);
  EXPECT_FLOAT_EQ(list.Current().PositionX(), 50);
  list.SetTime(750);
  EXPECT_FLOAT_EQ(list.Current().PositionX(), 87.5f);
  // Only the pan group is eased.
  list.SetCurrentValue(TKeyValue::Opacity, 0);
  // Key point 0 now has opacity 0 and key point 1 keeps the default 100; the current value set
  // just before takes no part.
  list.KeyPoint(0).SetValue(TKeyValue::Opacity, 0);
  list.SetTime(250);
  EXPECT_FLOAT_EQ(list.Current().Opacity(), 25);
}

TEST(EasedIntervals, EachGroupFollowsItsOwnStorage) {
  TKeyPointList list;
  TKeyPointValues a, b;
  for (TKeyValue v : {TKeyValue::PositionY, TKeyValue::Depth, TKeyValue::ScaleX, TKeyValue::ScaleY, TKeyValue::Angle,
                      TKeyValue::AngleX, TKeyValue::AngleY}) {
    a.Set(v, 100);
    b.Set(v, 200);
  }
  list.SetCurrentValues(a);
  list.AddKeyPoint(TKeyPointAnchor::SlideBegin, 0);
  list.SetCurrentValues(b);
  list.AddKeyPoint(TKeyPointAnchor::SlideBegin, 1000);
  MakeEased(list, TSpeedGroup::Zoom, 0.5L, 0.5L);
  MakeEased(list, TSpeedGroup::Rotation, 0.5L, 0.5L);
  list.SetTime(250);
  // Zoom and Rotation values are eased to 112.5, while PositionY and Depth, in neither group, stay
  // linear at 125.
  EXPECT_FLOAT_EQ(list.Current().ScaleX(), 112.5f);
  EXPECT_FLOAT_EQ(list.Current().ScaleY(), 112.5f);
  EXPECT_FLOAT_EQ(list.Current().Angle(), 112.5f);
  EXPECT_FLOAT_EQ(list.Current().AngleX(), 112.5f);
  EXPECT_FLOAT_EQ(list.Current().AngleY(), 112.5f);
  EXPECT_FLOAT_EQ(list.Current().PositionY(), 125);
  EXPECT_FLOAT_EQ(list.Current().Depth(), 125);
}

TEST(EasedIntervals, IntervalSpansKeyPointsInside) {
  // Three key points 0, 500 (value 90), 1000; an eased interval over all
  // of them ignores the middle one.
  TKeyPointList list;
  AddAt(list, 0, TKeyValue::PositionX, 0);
  AddAt(list, 500, TKeyValue::PositionX, 90);
  AddAt(list, 1000, TKeyValue::PositionX, 100);
  MakeEased(list, TSpeedGroup::Pan, 0.5L, 0.5L);
  list.SetTime(500);
  // 500 ms gives 50, the eased midpoint between 0 and 100, not the middle key point's 90.
  EXPECT_FLOAT_EQ(list.Current().PositionX(), 50);
  list.SetTime(750);
  EXPECT_FLOAT_EQ(list.Current().PositionX(), 87.5f);
}

TEST(EasedIntervals, LinearIntervalsAndTinyEasesAreNotEased) {
  TKeyPointList list;
  AddAt(list, 0, TKeyValue::PositionX, 0);
  AddAt(list, 1000, TKeyValue::PositionX, 100);
  // 0.4 % of ease rounds to nothing.
  MakeEased(list, TSpeedGroup::Pan, 0.004L, 0.996L);
  list.SetTime(2);
  EXPECT_FLOAT_EQ(list.Current().PositionX(), 0.2f);
  // 0.6 % of ease-in does ease: the value is below the linear one.
  MakeEased(list, TSpeedGroup::Pan, 0.006L, 1);
  list.SetTime(2);
  // The linear value would be 0.2; an eased start stays below half of it.
  EXPECT_LT(list.Current().PositionX(), 0.1f);
  // An ease-out alone counts too.
  MakeEased(list, TSpeedGroup::Pan, 0, 0.9L);
  list.SetTime(999);
  // Linear motion would give 99.9; easing out brings the value nearer to 100 this close to the
  // end.
  EXPECT_GT(list.Current().PositionX(), 99.95f);
}

TEST(EasedIntervals, WalkStopsAtTheFirstIntervalStartingLater) {
  TKeyPointList list;
  AddAt(list, 0, TKeyValue::PositionX, 0);
  AddAt(list, 1000, TKeyValue::PositionX, 100);
  AddAt(list, 2000, TKeyValue::PositionX, 200);
  TSpeedStorage& storage = list.SpeedStorage(TSpeedGroup::Pan);
  storage.ClearIntervals();
  // Intervals are walked in the order they were added, and the walk stops at the first one that
  // starts after the current key point.
  storage.AddInterval({1, 2, 0.5L, 0.5L});
  storage.AddInterval({0, 1, 0.5L, 0.5L});
  list.SetTime(250);  // the interval [0,1] is never reached
  EXPECT_FLOAT_EQ(list.Current().PositionX(), 25);
  list.SetTime(1250);
  // 1,250 ms is a quarter of the way into the eased interval from key point 1 to 2, so the value
  // is 100 + 12.5.
  EXPECT_FLOAT_EQ(list.Current().PositionX(), 112.5f);
}

TEST(EasedIntervals, IntervalsNamingMissingKeyPointsAreIgnored) {
  TKeyPointList list;
  AddAt(list, 0, TKeyValue::PositionX, 0);
  AddAt(list, 1000, TKeyValue::PositionX, 100);
  TSpeedStorage& storage = list.SpeedStorage(TSpeedGroup::Pan);
  // ReadText accepts this text, yet none of its intervals takes effect on the two key points, so
  // 250 ms stays at the linear 25.
  ASSERT_TRUE(storage.ReadText(u"2;0;1000;3;-1;1;0.5;0.5;0;7;0.5;0.5;1;0;0.5;0.5;"));
  list.SetTime(250);
  EXPECT_FLOAT_EQ(list.Current().PositionX(), 25);
}

TEST(EasedIntervals, EaseValuesOutOfOrderStayBetweenTheEnds) {
  TKeyPointList list;
  AddAt(list, 0, TKeyValue::PositionX, 0);
  AddAt(list, 1000, TKeyValue::PositionX, 100);
  MakeEased(list, TSpeedGroup::Pan, 0.9L, 0.1L);  // behaves as A = B = 0.9
  // Sampled every 10 ms, the value must never leave the range 0 to 100.
  for (double t = 0; t <= 1000; t += 10) {
    list.SetTime(t);
    EXPECT_GE(list.Current().PositionX(), 0) << t;
    EXPECT_LE(list.Current().PositionX(), 100) << t;
  }
  MakeEased(list, TSpeedGroup::Pan, -3, 7);  // behaves as A = 0, B = 1: linear
  list.SetTime(300);
  // Clamped to 0 and 1, the ease disappears, so 300 ms gives 30.
  EXPECT_FLOAT_EQ(list.Current().PositionX(), 30);
}

TEST(EasedIntervals, IntervalTimesAreRoundedToWholeMilliseconds) {
  TKeyPointList list;
  AddAt(list, 0.4, TKeyValue::PositionX, 0);
  AddAt(list, 1000.4, TKeyValue::PositionX, 100);
  MakeEased(list, TSpeedGroup::Pan, 0.5L, 0.5L);
  // x = 250.4 - 0 (the first time rounded down).
  list.SetTime(250.4);
  // 1,000.4 likewise rounds to 1,000, so this is the plain 0 to 1,000 ease evaluated at 250.4 ms:
  // 0.0002 × 250.4².
  EXPECT_FLOAT_EQ(list.Current().PositionX(), 0.1f * 500 * (250.4f / 500) * (250.4f / 500));
}

TEST(PerspectiveCorrection, LinearZoomAndPanAtHalfTime) {
  TKeyPointList list;
  list.SetPerspectiveCorrection(true);
  list.SetCurrentValue(TKeyValue::ScaleX, 100);
  AddAt(list, 0, TKeyValue::PositionX, 0);
  list.SetCurrentValue(TKeyValue::ScaleX, 200);
  AddAt(list, 1000, TKeyValue::PositionX, 300);
  list.SetTime(500);
  // At half time the scale 133.33 is the value whose reciprocal lies halfway between 1/100 and
  // 1/200. That is a third of the way from 100 to 200, and the position moves the same third, 100
  // of 300.
  EXPECT_FLOAT_EQ(list.Current().PositionX(), 100);
  EXPECT_FLOAT_EQ(list.Current().ScaleX(), 100 + 100.0f / 3);
  // Rotation and plain values are not corrected.
  list.KeyPoint(1).SetValue(TKeyValue::Angle, 2);
  list.KeyPoint(1).SetValue(TKeyValue::Opacity, 0);
  list.SetTime(500);
  EXPECT_FLOAT_EQ(list.Current().Angle(), 1);
  EXPECT_FLOAT_EQ(list.Current().Opacity(), 50);
  // Without the flag the motion is linear.
  list.SetPerspectiveCorrection(false);
  list.SetTime(500);
  EXPECT_FLOAT_EQ(list.Current().PositionX(), 150);
}

TEST(PerspectiveCorrection, EqualScalesChangeNothing) {
  TKeyPointList list;
  list.SetPerspectiveCorrection(true);
  list.SetCurrentValue(TKeyValue::ScaleX, 80);
  AddAt(list, 0, TKeyValue::PositionX, 0);
  AddAt(list, 1000, TKeyValue::PositionX, 100);
  for (double t : {100.0, 333.0, 500.0, 900.0}) {
    list.SetTime(t);
    // With scale 80 at both ends the correction does nothing, so every time t gives t/10.
    EXPECT_NEAR(list.Current().PositionX(), t / 10, 1e-4) << t;
  }
}

TEST(PerspectiveCorrection, EasedPanRunsOnCorrectedTime) {
  TKeyPointList list;
  list.SetPerspectiveCorrection(true);
  list.SetCurrentValue(TKeyValue::ScaleX, 100);
  AddAt(list, 0, TKeyValue::PositionX, 0);
  list.SetCurrentValue(TKeyValue::ScaleX, 200);
  AddAt(list, 1000, TKeyValue::PositionX, 100);
  MakeEased(list, TSpeedGroup::Pan, 0.5L, 0.5L);
  MakeEased(list, TSpeedGroup::Rotation, 0.5L, 0.5L);
  list.KeyPoint(1).SetValue(TKeyValue::Angle, 100);
  list.SetTime(500);
  // Corrected time 1000/3 ms into the acceleration phase.
  const float x = 1000.0f / 3;
  // The corrected time is the same third found for linear zoom; the pan's ease is evaluated there.
  EXPECT_NEAR(list.Current().PositionX(), 0.1f * 500 * (x / 500) * (x / 500), 1e-3);
  // The rotation is eased on the plain time.
  EXPECT_FLOAT_EQ(list.Current().Angle(), 50);
}

TEST(SpeedStoragesOfALists, MadeOnDemandFromTheKeyPoints) {
  TSlideAnchorTimes slide(10000, 20000, 0, 0);
  TKeyPoints list(&slide);
  list.AddKeyPoint(TKeyPointAnchor::SlideBegin, 0.6);
  list.AddKeyPoint(TKeyPointAnchor::SlideBegin, 500);
  list.AddKeyPoint(TKeyPointAnchor::NextEffectBegin, 0);
  EXPECT_EQ(list.FindSpeedStorage(TSpeedGroup::Zoom), nullptr);
  // SpeedText creates the group's storage on demand. The text starts with the key-point count and
  // the times rounded to whole milliseconds: 10,000.6 gives 10001, and NextEffectBegin lies at the
  // slide's end, 20,000.
  EXPECT_EQ(list.SpeedText(TSpeedGroup::Zoom), u"3;10001;10500;20000;1;0;2;0;1;0;1;");
  EXPECT_NE(list.FindSpeedStorage(TSpeedGroup::Zoom), nullptr);
  // Only the group that was asked for is created.
  EXPECT_EQ(list.FindSpeedStorage(TSpeedGroup::Pan), nullptr);
}

TEST(SpeedStoragesOfALists, FollowAddedAndRemovedKeyPoints) {
  TKeyPointList list;
  list.AddKeyPoint(TKeyPointAnchor::SlideBegin, 100);
  list.AddKeyPoint(TKeyPointAnchor::SlideBegin, 200);
  TSpeedStorage& storage = list.SpeedStorage(TSpeedGroup::Rotation);
  list.AddKeyPoint(TKeyPointAnchor::SlideBegin, 300);  // at the end
  // A storage made earlier follows later adds and deletes, so the count and the times in its text
  // grow and shrink with the list.
  EXPECT_EQ(storage.Text(), u"3;100;200;300;1;0;2;0;1;0;1;");
  list.AddKeyPoint(TKeyPointAnchor::SlideBegin, 0);  // at the front
  EXPECT_EQ(storage.Text(), u"4;0;100;200;300;1;1;3;0;1;0;1;");
  list.AddKeyPoint(TKeyPointAnchor::SlideBegin, 150);  // inside
  EXPECT_EQ(storage.Text(), u"5;0;100;150;200;300;1;1;4;0;1;0;1;");
  list.DeleteKeyPoint(4);
  EXPECT_EQ(storage.Text(), u"4;0;100;150;200;1;1;3;0;1;0;1;");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // Clear removes both the key points and the storages.
  EXPECT_EQ(list.FindSpeedStorage(TSpeedGroup::Rotation), nullptr);
}

TEST(SpeedStoragesOfALists, UnreadableTextMakesTheGroupLinear) {
  TKeyPointList list;
  AddAt(list, 0, TKeyValue::PositionX, 0);
  AddAt(list, 1000, TKeyValue::PositionX, 100);
  ASSERT_TRUE(list.ReadSpeedText(TSpeedGroup::Pan, u"2;0;1000;1;0;1;0.5;0.5;"));
  list.SetTime(250);
  // A readable text eases the pan (12.5 at 250 ms). An unreadable one returns false, makes the pan
  // linear again (25) and leaves a fixed text that no longer depends on the key points.
  EXPECT_FLOAT_EQ(list.Current().PositionX(), 12.5f);
  EXPECT_FALSE(list.ReadSpeedText(TSpeedGroup::Pan, u"x;"));
  list.SetTime(250);
  EXPECT_FLOAT_EQ(list.Current().PositionX(), 25);
  EXPECT_EQ(list.SpeedText(TSpeedGroup::Pan), u"1;0;0;0;1;");
}

TEST(SpeedStoragesOfALists, ReadAndWrittenUnderTheObjectKeys) {
  TIniStorage document;
  TIniSection* section = document.FindOrCreateSection(u"Slide1");
  section->FindOrCreateKey(u"panspeed")->SetValue(u"2;0;1000;1;0;1;0.5;0.5;");
  section->FindOrCreateKey(u"RotateSpeed")->SetValue(u"garbage");

  TKeyPointList list;
  AddAt(list, 0, TKeyValue::PositionX, 0);
  AddAt(list, 1000, TKeyValue::PositionX, 100);
  // Keys are found without regard to case: the lower-case panspeed is read for Pan, and the
  // unreadable RotateSpeed turns Rotation linear.
  list.ReadSpeedTexts(*section);
  EXPECT_EQ(list.SpeedText(TSpeedGroup::Pan), u"2;0;1000;1;0;1;0.5;0.5;0;1;");
  // A missing key keeps the storage the key points give.
  EXPECT_EQ(list.SpeedText(TSpeedGroup::Zoom), u"2;0;1000;1;0;1;0;1;0;1;");
  EXPECT_EQ(list.SpeedText(TSpeedGroup::Rotation), u"1;0;0;0;1;");

  TIniStorage out;
  TIniSection* target = out.FindOrCreateSection(u"Slide1");
  // Writes Pan, Zoom and Rotation under PanSpeed, ZoomSpeed and RotateSpeed.
  list.WriteSpeedTexts(*target);
  EXPECT_EQ(target->ReadString(u"PanSpeed", u""), u"2;0;1000;1;0;1;0.5;0.5;0;1;");
  EXPECT_EQ(target->ReadString(u"ZoomSpeed", u""), u"2;0;1000;1;0;1;0;1;0;1;");
  EXPECT_EQ(target->ReadString(u"RotateSpeed", u""), u"1;0;0;0;1;");

  TKeyPointList copy;
  copy.AddKeyPoint(TKeyPointAnchor::SlideBegin, 0);
  copy.AddKeyPoint(TKeyPointAnchor::SlideBegin, 1000);
  // A list with the same number of key points reads the written texts back to the same text in
  // every group.
  copy.ReadSpeedTexts(*target);
  for (int g = 0; g < kSpeedGroupCount; ++g)
    EXPECT_EQ(copy.SpeedText(static_cast<TSpeedGroup>(g)), list.SpeedText(static_cast<TSpeedGroup>(g)));
}

}  // namespace
}  // namespace zel
