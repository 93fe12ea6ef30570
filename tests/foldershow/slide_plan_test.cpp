/*
 * Tests the planning behind a folder show. It covers which fit a picture's aspect gets on a 16:9
 * slide, how far a covering picture may pan at a given scale, and the pan and zoom of each slide.
 * It also covers slide end times with and without fitting to music, how music files are repeated,
 * cut and faded to the show's length, the named transitions, and the parsing of command-line
 * switches and file names.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foldershow/folder_show_options.h"
#include "foldershow/slide_plan.h"

namespace zel {
namespace {

// The slide's aspect, width over height, shared by every test below.
constexpr double kSlide = 16.0 / 9.0;

// Aspects from 4:3 up to 16:9 cover the slide. The portrait, the square, the 3:1 panorama and a
// zero aspect all get the blurred fill instead.
TEST(SlidePlan, PicturesOfTheSlidesShapeCoverOthersKeepTheirWholePicture) {
  EXPECT_EQ(ChooseFit(16.0 / 9.0, kSlide), TSlideFit::Cover);
  EXPECT_EQ(ChooseFit(3.0 / 2.0, kSlide), TSlideFit::Cover);
  EXPECT_EQ(ChooseFit(4.0 / 3.0, kSlide), TSlideFit::Cover);
  EXPECT_EQ(ChooseFit(3.0 / 4.0, kSlide), TSlideFit::BlurredFill);  // a portrait photograph
  EXPECT_EQ(ChooseFit(1.0, kSlide), TSlideFit::BlurredFill);
  EXPECT_EQ(ChooseFit(3.0, kSlide), TSlideFit::BlurredFill);  // a panorama
  EXPECT_EQ(ChooseFit(0, kSlide), TSlideFit::BlurredFill);
}

// Slack is how far the picture may shift on each axis, in percent of half the slide's size on that
// axis.
TEST(SlidePlan, CoverSlackIsTheOverhangInHalfSlides) {
  // A picture of the slide's shape at 110 % overhangs 5 % of the width on
  // each side: 10 % of half the width.
  const auto [x, y] = CoverSlack(110, kSlide, kSlide);
  EXPECT_NEAR(x, 10, 1e-9);
  EXPECT_NEAR(y, 10, 1e-9);
  // A 4:3 picture covering a 16:9 slide is taller than it already.
  const auto [x43, y43] = CoverSlack(100, 4.0 / 3.0, kSlide);
  EXPECT_NEAR(x43, 0, 1e-9);
  EXPECT_NEAR(y43, (kSlide / (4.0 / 3.0) - 1) * 100, 1e-9);
}

// Across twelve positions and four aspects, both ends of each motion stay at scale 100 or more,
// with offsets inside the slack for that scale. The two ends always differ, so every slide moves.
TEST(SlidePlan, MotionNeverShowsAnEdgeOfACoveringPicture) {
  for (const double aspect : {16.0 / 9.0, 3.0 / 2.0, 4.0 / 3.0, 2.2}) {
    for (size_t position = 0; position < 12; ++position) {
      const TMotion motion = PlanMotion(position, TSlideFit::Cover, aspect, kSlide, true);
      for (const TPanZoom& place : {motion.from, motion.to}) {
        const auto [x, y] = CoverSlack(place.scale, aspect, kSlide);
        EXPECT_GE(place.scale, 100);
        EXPECT_LE(std::fabs(place.x), x + 1e-9) << position << " " << aspect;
        EXPECT_LE(std::fabs(place.y), y + 1e-9) << position << " " << aspect;
      }
      const bool moves =
          motion.from.scale != motion.to.scale || motion.from.x != motion.to.x || motion.from.y != motion.to.y;
      EXPECT_TRUE(moves) << position;
    }
  }
}

// With motion off, a covering picture stays at scale 100 and is not offset. A blurred-fill picture
// still changes scale but stays centred.
TEST(SlidePlan, WithoutMotionPicturesStandStill) {
  const TMotion motion = PlanMotion(3, TSlideFit::Cover, kSlide, kSlide, false);
  EXPECT_EQ(motion.from.scale, 100);
  EXPECT_EQ(motion.to.scale, 100);
  EXPECT_EQ(motion.to.x, 0);
  const TMotion fill = PlanMotion(0, TSlideFit::BlurredFill, 0.75, kSlide, true);
  EXPECT_EQ(fill.from.x, 0);
  EXPECT_NE(fill.from.scale, fill.to.scale);
}

TEST(SlidePlan, SlidesLastTheirLengthOrShareTheMusicOut) {
  // With no length given and no fitting, each slide lasts 5000 ms with a 1000 ms transition. A
  // given length of 1200 ms gets a 400 ms transition, and the music length is ignored when fitting
  // is off.
  const TSlideTimesPlan plain = PlanSlideTimes(3, std::nullopt, false, 0);
  EXPECT_EQ(plain.ends, (std::vector<int64_t>{5000, 10000, 15000}));
  EXPECT_EQ(plain.transitionMs, 1000);
  const TSlideTimesPlan given = PlanSlideTimes(2, 1200, false, 99999);
  EXPECT_EQ(given.ends, (std::vector<int64_t>{1200, 2400}));
  EXPECT_EQ(given.transitionMs, 400);
  // 30 slides fitted to 100,001 ms of music: the last ends with the music.
  const TSlideTimesPlan fitted = PlanSlideTimes(30, 5000, true, 100001);
  ASSERT_EQ(fitted.ends.size(), 30u);
  EXPECT_EQ(fitted.ends.back(), 100001);
  for (size_t i = 1; i < fitted.ends.size(); ++i) {
    EXPECT_GE(fitted.ends[i] - fitted.ends[i - 1], 3333);
    EXPECT_LE(fitted.ends[i] - fitted.ends[i - 1], 3334);
  }
  // Too little music for so many slides: each lasts the shortest a slide may.
  const TSlideTimesPlan tooShort = PlanSlideTimes(10, std::nullopt, true, 2000);
  EXPECT_EQ(tooShort.ends.back(), 10 * kMinSlideMs);
}

TEST(SlidePlan, MusicRunsUnderTheWholeShowAndEndsWithIt) {
  // The show is longer than both files: again from the first, the last piece cut and faded.
  const auto pieces = PlanMusic({4000, 6000}, 13000);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].file, 0u);
  EXPECT_EQ(pieces[1].file, 1u);
  EXPECT_EQ(pieces[2].file, 0u);
  EXPECT_EQ(pieces[2].durationMs, 3000);
  EXPECT_EQ(pieces[2].fadeOutMs, 1500);
  EXPECT_EQ(pieces[0].fadeOutMs, 0);
  // Exactly as long: no fade, nothing cut.
  const auto exact = PlanMusic({4000, 6000}, 10000);
  ASSERT_EQ(exact.size(), 2u);
  EXPECT_EQ(exact[1].fadeOutMs, 0);
  // With no files, or only zero-length ones, there is nothing to plan and the list is empty.
  EXPECT_TRUE(PlanMusic({}, 1000).empty());
  EXPECT_TRUE(PlanMusic({0, 0}, 1000).empty());
  // A file begun again for less than the fade is left out.
  const auto tail = PlanMusic({4000}, 5000);
  ASSERT_EQ(tail.size(), 1u);
  EXPECT_EQ(tail[0].durationMs, 4000);
  // The zero-length file 0 is passed over, and file 1 alone covers the 1000 ms show.
  const auto skipped = PlanMusic({0, 2000}, 1000);
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].file, 1u);
}

// Every listed name can be looked up and an unknown name cannot. The rotation starts with
// crossfade and then moves to other transitions. The classes for random transitions run from 1 to
// 17.
TEST(SlidePlan, TransitionsHaveNamesAndTakeTurns) {
  const auto names = TransitionNames();
  EXPECT_GE(names.size(), 15u);
  for (const std::string& name : names) ASSERT_TRUE(FindTransition(name)) << name;
  EXPECT_FALSE(FindTransition("sparkles"));
  EXPECT_EQ(RotationTransition(0).name, "crossfade");
  EXPECT_NE(RotationTransition(1).name, "crossfade");
  EXPECT_NE(RotationTransition(1).name, RotationTransition(3).name);
  const auto classes = RandomTransitionClasses();
  EXPECT_EQ(classes.front(), 1);
  EXPECT_EQ(classes.back(), 17);
}

TEST(FolderShowSwitches, AreTakenOutWithTheirValues) {
  // Each known switch and its value are taken out of the list, leaving the other arguments in
  // order. The transition name is lower-cased, so Push becomes push, and the value of --music goes
  // into the music list.
  std::vector<std::string> arguments = {"--slide",    "4000",    "photos",       "--no-motion", "--transition",
                                        "Push",       "--title", "Holiday 2023", "-log",        "--fit-to-music",
                                        "--captions", "exif",    "--music",      "/tmp/a.ogg"};
  TFolderShowOptions options;
  std::string error;
  ASSERT_TRUE(TakeFolderShowSwitches(arguments, options, error)) << error;
  EXPECT_EQ(arguments, (std::vector<std::string>{"photos", "-log"}));
  EXPECT_EQ(options.slideMs, 4000);
  EXPECT_FALSE(options.motion);
  EXPECT_EQ(options.transition, "push");
  EXPECT_EQ(options.title, "Holiday 2023");
  EXPECT_TRUE(options.fitToMusic);
  EXPECT_EQ(options.captions, TCaptionKind::Exif);
  EXPECT_EQ(options.music, (std::vector<std::string>{"/tmp/a.ogg"}));
}

TEST(FolderShowSwitches, RefuseValuesTheyDoNotTake) {
  // Each bad input fails with a message: a missing value, a slide length of 10, a length with a
  // unit, an unknown transition and an unknown caption kind. "random" is still accepted as a
  // transition.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--slide"},
                                              {"--slide", "10"},
                                              {"--slide", "5s"},
                                              {"--transition", "sparkles"},
                                              {"--captions", "all"}}) {
    std::vector<std::string> arguments = bad;
    TFolderShowOptions options;
    std::string error;
    EXPECT_FALSE(TakeFolderShowSwitches(arguments, options, error)) << bad.front();
    EXPECT_FALSE(error.empty());
  }
  std::vector<std::string> random = {"--transition", "random"};
  TFolderShowOptions options;
  std::string error;
  EXPECT_TRUE(TakeFolderShowSwitches(random, options, error));
  EXPECT_EQ(options.transition, "random");
}

// Extensions match without regard to case. A bare "jpg", a path whose only ".jpg" belongs to a
// folder, and .zel are neither pictures nor music.
TEST(FolderShowSwitches, KnowPicturesAndMusicByTheirExtension) {
  for (const char* name : {"a.jpg", "B.JPEG", "c.png", "d.webp", "e.HEIC", "f.avif", "g.gif", "h.bmp"})
    EXPECT_TRUE(IsPictureFileName(name)) << name;
  for (const char* name : {"a.ogg", "b.MP3", "c.flac", "d.wav"}) EXPECT_TRUE(IsMusicFileName(name)) << name;
  for (const char* name : {"notes.txt", "jpg", "dir.jpg/readme", "a.zel"}) {
    EXPECT_FALSE(IsPictureFileName(name)) << name;
    EXPECT_FALSE(IsMusicFileName(name)) << name;
  }
  // Absolute paths come back unchanged, relative ones are made absolute, and neither a trailing
  // slash nor a trailing "." is left on the result.
  EXPECT_EQ(AbsoluteFromCurrentFolder("/x/y"), "/x/y");
  EXPECT_EQ(AbsoluteFromCurrentFolder("a/../b").front(), '/');
  EXPECT_NE(AbsoluteFromCurrentFolder("photos/").back(), '/');
  EXPECT_NE(AbsoluteFromCurrentFolder(".").back(), '.');
}

}  // namespace
}  // namespace zel
