// The time inside a video at a show time, the limits against the video's
// length, and the framing with widened pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "show/video_framing.h"
#include "show/video_timing.h"

namespace zel {
namespace {

TVideoTiming Timing(double startOnSlide, double startInVideo, double speed, double duration) {
  TVideoTiming timing;
  timing.startOnSlide = startOnSlide;
  timing.startInVideo = startInVideo;
  timing.speed = speed;
  timing.duration = duration;
  return timing;
}

TEST(VideoTime, InlineVideoHoldsPlaysThenHoldsItsLastFrame) {
  // Starts 1 s into the slide at 5 s into the video, twice as fast, for
  // 4 s of video: 2 s of the slide.
  const TVideoTiming timing = Timing(1000, 5000, 2, 4000);
  EXPECT_DOUBLE_EQ(VideoTimeAt(timing, 0, 0, 0), 5000);
  EXPECT_DOUBLE_EQ(VideoTimeAt(timing, 500, 0, 0), 5000);
  EXPECT_DOUBLE_EQ(VideoTimeAt(timing, 1000, 0, 0), 5000);
  EXPECT_DOUBLE_EQ(VideoTimeAt(timing, 1500, 0, 0), 6000);
  EXPECT_DOUBLE_EQ(VideoTimeAt(timing, 2999, 0, 0), 8998);
  EXPECT_DOUBLE_EQ(VideoTimeAt(timing, 3000, 0, 0), 9000);
  EXPECT_DOUBLE_EQ(VideoTimeAt(timing, 60000, 0, 0), 9000);
}

TEST(VideoTime, DeltaTime1LaterThanTheStartHoldsTheFirstFrameThenJumps) {
  const TVideoTiming timing = Timing(1000, 5000, 2, 100000);
  EXPECT_DOUBLE_EQ(VideoTimeAt(timing, 1500, 2000, 0), 5000);
  EXPECT_DOUBLE_EQ(VideoTimeAt(timing, 1999.5, 2000, 0), 5000);
  // v + f x (2000 - 1000): the time the video would have played.
  EXPECT_DOUBLE_EQ(VideoTimeAt(timing, 2000, 2000, 0), 7000);
  EXPECT_DOUBLE_EQ(VideoTimeAt(timing, 2500, 2000, 0), 8000);
}

TEST(VideoTime, ClipStartedOnAnEarlierSlideContinuesWhereItStands) {
  // Base time 5000 (the slide the clip starts on), this slide starts at
  // 9000: the clip has run for 4 s when this slide begins.
  const TVideoTiming timing = Timing(0, 300, 1, 1000000);
  const double clipShift = 9000 - 5000;
  EXPECT_DOUBLE_EQ(VideoTimeAt(timing, 0, 0, clipShift), 300 + 4000);
  EXPECT_DOUBLE_EQ(VideoTimeAt(timing, 250, 0, clipShift), 300 + 4250);
  // On its own slide the clip starts at its start inside the video.
  EXPECT_DOUBLE_EQ(VideoTimeAt(timing, 0, 0, 0), 300);
}

TEST(VideoTime, ClipRunsOutAcrossSlides) {
  // 3 s of clip, 4 s already played on earlier slides: the last frame.
  const TVideoTiming timing = Timing(0, 0, 1, 3000);
  EXPECT_DOUBLE_EQ(VideoTimeAt(timing, 0, 0, 4000), 3000);
}

TEST(VideoTime, ClipWhoseBaseSlideIsLaterStaysAtItsFirstFrame) {
  const TVideoTiming timing = Timing(0, 700, 1, 10000);
  EXPECT_DOUBLE_EQ(VideoTimeAt(timing, 500, 0, -2000), 700);
}

TEST(VideoTime, ZeroDurationShowsTheFirstFrameOnly) {
  const TVideoTiming timing = Timing(0, 1234, 1, 0);
  for (const double x : {0.0, 1.0, 1000.0, 1e9}) EXPECT_DOUBLE_EQ(VideoTimeAt(timing, x, 0, 0), 1234) << x;
}

TEST(VideoTime, SpeedsThatCannotBePlayedCountAsOne) {
  EXPECT_DOUBLE_EQ(PlayingSpeed(0), 1);
  EXPECT_DOUBLE_EQ(PlayingSpeed(-2), 1);
  EXPECT_DOUBLE_EQ(PlayingSpeed(std::numeric_limits<double>::quiet_NaN()), 1);
  EXPECT_DOUBLE_EQ(PlayingSpeed(std::numeric_limits<double>::infinity()), 1);
  EXPECT_DOUBLE_EQ(PlayingSpeed(0.5), 0.5);
  for (const double speed : {0.0, -1.0}) {
    const TVideoTiming timing = Timing(0, 0, speed, 2000);
    EXPECT_DOUBLE_EQ(VideoTimeAt(timing, 1500, 0, 0), 1500) << speed;
    EXPECT_DOUBLE_EQ(VideoTimeAt(timing, 5000, 0, 0), 2000) << speed;
  }
}

TEST(VideoTime, SlowSpeedPlaysLonger) {
  const TVideoTiming timing = Timing(0, 0, 0.5, 1000);
  EXPECT_DOUBLE_EQ(VideoTimeAt(timing, 1000, 0, 0), 500);
  EXPECT_DOUBLE_EQ(VideoTimeAt(timing, 2000, 0, 0), 1000);
  EXPECT_DOUBLE_EQ(VideoTimeAt(timing, 3000, 0, 0), 1000);
}

TEST(VideoLimits, DurationAndStartKeepInsideTheLength) {
  const TVideoTiming inside = Timing(100, 2000, 1, 8000);
  EXPECT_EQ(LimitedToLength(inside, 10000), inside);
  // The ends of the range are inside.
  EXPECT_EQ(LimitedToLength(Timing(0, 10000, 1, 0), 10000), Timing(0, 10000, 1, 0));
  EXPECT_EQ(LimitedToLength(Timing(0, 0, 1, 10000), 10000), Timing(0, 0, 1, 10000));

  EXPECT_DOUBLE_EQ(LimitedToLength(Timing(0, 0, 1, 10001), 10000).duration, 10000);
  EXPECT_DOUBLE_EQ(LimitedToLength(Timing(0, 0, 1, -5), 10000).duration, 10000);
  EXPECT_DOUBLE_EQ(LimitedToLength(Timing(0, 12000, 1, 0), 10000).startInVideo, 0);
  EXPECT_DOUBLE_EQ(LimitedToLength(Timing(0, -1, 1, 0), 10000).startInVideo, 0);
  // The start on the slide and the speed are not the video's.
  const TVideoTiming limited = LimitedToLength(Timing(-300, 20000, 3, 50000), 10000);
  EXPECT_DOUBLE_EQ(limited.startOnSlide, -300);
  EXPECT_DOUBLE_EQ(limited.speed, 3);
}

TEST(VideoLimits, UnknownLengthChangesNothing) {
  const TVideoTiming timing = Timing(0, -50, 1, 1e9);
  EXPECT_EQ(LimitedToLength(timing, 0), timing);
  EXPECT_EQ(LimitedToLength(timing, -1), timing);
  EXPECT_EQ(LimitedToLength(timing, std::numeric_limits<double>::quiet_NaN()), timing);
}

TEST(VideoFraming, PixelScaleFollowsTheDisplayAspect) {
  EXPECT_DOUBLE_EQ(HorizontalPixelScale(720, 576, TVideoDisplayAspect::Unknown), 1);
  EXPECT_DOUBLE_EQ(HorizontalPixelScale(720, 576, TVideoDisplayAspect::Standard), 576 * 4.0 / 3.0 / 720);
  EXPECT_DOUBLE_EQ(HorizontalPixelScale(720, 576, TVideoDisplayAspect::Wide), 576 * 16.0 / 9.0 / 720);
  EXPECT_DOUBLE_EQ(HorizontalPixelScale(1920, 1080, TVideoDisplayAspect::Wide), 1);
  // No size, no ratio to widen to.
  EXPECT_DOUBLE_EQ(HorizontalPixelScale(0, 576, TVideoDisplayAspect::Standard), 1);
  EXPECT_DOUBLE_EQ(HorizontalPixelScale(720, 0, TVideoDisplayAspect::Wide), 1);
}

TEST(VideoFraming, StandardPalFrameIs768Wide) {
  const TVideoFraming framing = FrameVideo(720, 576, TVideoDisplayAspect::Standard, {});
  EXPECT_EQ(framing.width, 768);
  EXPECT_EQ(framing.height, 576);
  EXPECT_FLOAT_EQ(framing.source.right, 720);
  EXPECT_FLOAT_EQ(framing.source.bottom, 576);
  const TVideoFraming wide = FrameVideo(720, 576, TVideoDisplayAspect::Wide, {});
  EXPECT_EQ(wide.width, 1024);
  EXPECT_EQ(wide.height, 576);
  const TVideoFraming square = FrameVideo(720, 576, TVideoDisplayAspect::Unknown, {});
  EXPECT_EQ(square.width, 720);
}

TEST(VideoFraming, BorderIsAddedAfterTheWideningAndCropIsInFramePixels) {
  TBorderParams border;
  border.borderEnabled = true;
  border.borderWidth = 10;  // percent of the framed height: 57.6
  const TVideoFraming framing = FrameVideo(720, 576, TVideoDisplayAspect::Standard, border);
  EXPECT_FLOAT_EQ(framing.border, 57.6f);
  EXPECT_EQ(framing.width, static_cast<int>(std::lround(768 + 2 * 57.6)));
  EXPECT_EQ(framing.height, static_cast<int>(std::lround(576 + 2 * 57.6)));

  TBorderParams crop;
  crop.cropEnabled = true;
  crop.cropPoint[0] = 10;  // 72 frame pixels off the left
  crop.cropPoint[1] = 0;
  const TVideoFraming cropped = FrameVideo(720, 576, TVideoDisplayAspect::Standard, crop);
  EXPECT_FLOAT_EQ(cropped.source.left, 72);
  EXPECT_EQ(cropped.width, static_cast<int>(std::lround(648 * (576 * 4.0 / 3.0 / 720))));
}

TEST(VideoFraming, NoFrameSizeGivesAnEmptyObject) {
  const TVideoFraming framing = FrameVideo(0, 0, TVideoDisplayAspect::Standard, {});
  EXPECT_EQ(framing.width, 0);
  EXPECT_EQ(framing.height, 0);
  EXPECT_DOUBLE_EQ(framing.pixelScale, 1);
}

}  // namespace
}  // namespace zel
