// Sound comments and the sound of video objects: how long a comment plays,
// where its fades lie, which video objects sound and for how long.
#include <gtest/gtest.h>

#include "audio/music_options_reader.h"
#include "audio/video_sounds.h"
#include "music_plan_support.h"

namespace zel {
namespace {

using music_testing::Described;
using music_testing::Envelopes;
using music_testing::ParseProject;
using music_testing::PlanOf;
using music_testing::TPoints;

// Builds a "music" object holding one sound comment, so that it can be placed in the main section
// or in a slide. Each ';' in keys becomes a line break, so "FileName=c.wav;Duration=3000" yields
// two key lines. The two closing "end" lines close C and then music.
std::string Comment(const std::string& keys) {
  std::string text = "object music: tmusic\nobject C: tsoundcomment\n";
  for (char c : keys) text += c == ';' ? '\n' : c;
  return text + "\nend\nend\n";
}

// Three slides: 0-3,000, 3,000-6,000 and 6,000-20,000 ms.
std::string Show(const std::string& slide1, const std::string& slide2 = "", const std::string& slide3 = "",
                 const std::string& main = "") {
  // The synchpos values are slide ends, so three of them give the three slides above. The main
  // keys come before the main music object, and each slide's text follows its own section header.
  return "[main]\nopt_slidescount=3\nopt_synchpos1=3000\nopt_synchpos2=6000\nopt_synchpos3=20000\nopt_repeat=stop\n" +
         main + "object music: tmusic\nend\n[Slide1]\n" + slide1 + "[Slide2]\n" + slide2 + "[Slide3]\n" + slide3;
}

TEST(SoundComments, PauseDelaysTheSoundAndTheFadeEndsWithIt) {
  // The comment sits in the main section, so no slide bounds it and its full length is kept.
  auto document = ParseProject("[main]\n" + Comment("FileName=c.wav;Duration=3000;Pause=1000;FadeOut=500"));
  TMusicOptionsReader reader;
  reader.Compile(FindMusicObject(*document->FindSection(u"main")), {}, 0);
  // The pause adds to the sound: 1000 + 3000 = 4000.
  EXPECT_EQ(reader.CommentLength(), 4000);
  const auto comment = Described(reader.CommentText());
  EXPECT_EQ(comment->Duration, 4000);
  ASSERT_EQ(comment->Items.size(), 1u);
  // TimeLine is where the item starts inside the comment, which is the pause. The item's Duration
  // stays the file's 3000.
  EXPECT_EQ(comment->Items[0]->TimeLine, 1000);
  EXPECT_EQ(comment->Items[0]->Duration, 3000);
  // Heard from 1,000 ms, at 0 at 4,000.
  EXPECT_EQ(Envelopes(*comment->Items[0]), (std::vector<TPoints>{{{2500, 1000}, {3000, 0}}}));
}

TEST(SoundComments, CutToTheSlideUnlessFullyPlayed) {
  const std::string comment = Comment("FileName=c.wav;Duration=5000;FadeOut=1000");
  const auto fitted = PlanOf(Show(comment));
  // Without opt_fullyplaysound, slide 1's 0–3,000 ms bounds the 5,000 ms comment to 3,000.
  EXPECT_TRUE(fitted.music->FitSoundToSlide());
  EXPECT_EQ(fitted.music->SlideMusicInfo(0).CommentLength, 3000);
  // Described unpacks the description that CommentFile holds, giving its items.
  const auto cut = Described(fitted.music->SlideMusicInfo(0).CommentFile);
  ASSERT_EQ(cut->Items.size(), 1u);
  EXPECT_EQ(cut->Items[0]->Duration, 3000);
  // The fade comes at the end of what is heard.
  EXPECT_EQ(Envelopes(*cut->Items[0]), (std::vector<TPoints>{{{2000, 1000}, {3000, 0}}}));

  // opt_fullyplaysound=1 in the main keys keeps the whole 5,000 ms.
  const auto full = PlanOf(Show(comment, "", "", "opt_fullyplaysound=1\n"));
  EXPECT_FALSE(full.music->FitSoundToSlide());
  EXPECT_EQ(full.music->SlideMusicInfo(0).CommentLength, 5000);
  // The comment is not repeated on slide 2, which has none of its own.
  EXPECT_TRUE(full.music->SlideMusicInfo(1).CommentFile.empty());
}

TEST(SoundComments, FullyPlayedCommentEndsWhereTheNextCommentBegins) {
  const std::string longComment = Comment("FileName=c.wav;Duration=30000");
  // A comment on slide 3 lets slide 1's run to the end of slide 2.
  const auto toSlide2 = PlanOf(Show(longComment, "", Comment("FileName=d.wav;Duration=100"), "opt_fullyplaysound=1\n"));
  // The next comment is on slide 3, which starts at 6,000, so the length is measured from slide
  // 1's start at 0.
  EXPECT_EQ(toSlide2.music->SlideMusicInfo(0).CommentLength, 6000);
  // None later: to the end of the show.
  const auto toEnd = PlanOf(Show(longComment, "", "", "opt_fullyplaysound=1\n"));
  EXPECT_EQ(toEnd.music->SlideMusicInfo(0).CommentLength, 20000);
  // A comment naming no file ("error") is none, and ends nothing.
  const auto lost = PlanOf(Show(longComment, Comment("FileName=ERROR;Duration=100"), "", "opt_fullyplaysound=1\n"));
  EXPECT_TRUE(lost.music->SlideMusicInfo(1).CommentFile.empty());
  // With the slide 2 comment dropped, no later comment exists, so slide 1's comment runs to the
  // show's end at 20,000.
  EXPECT_EQ(lost.music->SlideMusicInfo(0).CommentLength, 20000);
}

TEST(SoundComments, SlideRecordsCarryTimesAndNumbers) {
  const auto plan = PlanOf(Show(""));
  ASSERT_EQ(plan.music->SlideCount(), 3);
  EXPECT_EQ(plan.music->SlideMusicInfo(0).SlideNumber, 1);
  EXPECT_EQ(plan.music->SlideMusicInfo(1).SlideNumber, 2);
  // The last slide gets number 0, while the others carry their 1-based numbers.
  EXPECT_EQ(plan.music->SlideMusicInfo(2).SlideNumber, 0);
  // Slide 2's times come from opt_synchpos1 and opt_synchpos2.
  EXPECT_EQ(plan.music->SlideMusicInfo(1).Timing.start, 3000);
  EXPECT_EQ(plan.music->SlideMusicInfo(1).Timing.end, 6000);
  EXPECT_TRUE(plan.music->SlideMusicInfo(0).CommentFile.empty());
}

// The video sounds of a slide section of a project.
TExtraMusicItemArray VideoSoundsOf(const std::string& project, TStringView section) {
  auto document = ParseProject(project);
  // Passes both the main section and the chosen slide section to CollectVideoSounds.
  return CollectVideoSounds(*document, *document->FindSection(u"main"), *document->FindSection(section));
}
TExtraMusicItemArray VideoSoundsOf(const std::string& project, int number) {
  // Numbered slides are looked up by the section name "Slide" followed by the number.
  return VideoSoundsOf(project, u"Slide" + IntToStr(number));
}

// Slides end at 4,000, 8,000 and 12,000 ms. Transitions are on, last 500 ms, and effect list 1 is
// not empty.
const char kTimes[] =
    "[main]\nopt_synchpos1=4000\nopt_synchpos2=8000\nopt_synchpos3=12000\nopt_fx_enable=1\n"
    "opt_fx_time=500\nopt_fx_eff1=1\n";

TEST(VideoSounds, InlineVideoSoundsUntilTheTransitionOutOfItsSlideEnds) {
  const std::string project = std::string(kTimes) +
                              "[Slide2]\nobject V: Video\nFileName=v.mp4\nStartZELTime=1000\nStartVideoTime=2000\n"
                              "Duration=10000\nend\n[Slide3]\n";
  const auto sounds = VideoSoundsOf(project, 2);
  // The window: 4,000 ms of slide and 500 of transition.
  ASSERT_EQ(sounds.size(), 1u);
  // Slide 2 runs from 4,000 to 8,000 and is followed by a 500 ms transition. A video starting
  // 1,000 ms into the slide has 4,000 + 500 − 1,000 = 3,500 ms left, so its 10,000 ms Duration is
  // cut to that. BeginTime comes from StartVideoTime.
  EXPECT_EQ(sounds[0], (TExtraMusicItem{u"v.mp4", 1000, 2000, 3500, 1.0}));
}

TEST(VideoSounds, OnlyAudibleVideosAtNormalSpeed) {
  const std::string project =
      std::string(kTimes) +
      "[Slide1]\n"
      "object Fast: Video\nFileName=fast.mp4\nDuration=1000\nFPSMultiplier=2\nend\n"
      "object Quiet: MainVideo\nFileName=quiet.mp4\nDuration=1000\nMute=1\nend\n"
      "object Box: Box\n  object Disk: mainvideo\nFileName=d.mp4\nDuration=1000\nLoadFromDisk=1\nend\nend\n"
      "object K: KeyPoint\n  object Hidden: Video\nFileName=h.mp4\nDuration=1000\nend\nend\n"
      "object Still: Video\nFileName=s.mp4\nDuration=0\nend\n";
  // Fast plays at double speed, Quiet is muted, Hidden is inside a KeyPoint and Still has no
  // duration. Only Disk sounds, even inside a Box and with its type in lower case.
  const auto sounds = VideoSoundsOf(project, 1);
  ASSERT_EQ(sounds.size(), 1u);
  // LoadFromDisk=1 puts the "LoadFromDisk:" prefix on the file name.
  EXPECT_EQ(sounds[0].FileName, u"LoadFromDisk:d.mp4");
  EXPECT_EQ(sounds[0].Duration, 1000);
}

TEST(VideoSounds, ClipSoundsOnceOnTheSlideWhereItStarts) {
  const std::string project =
      std::string(kTimes) +
      "object tracks: TTracks\n"
      "  object A: videoclip\nClipGUID={A}\nFileName=clip.mp4\nStartSlideIdx=1\nStartZELTime=500\n"
      "StartVideoTime=100\nDuration=9000\nend\n"
      "  object B: VideoClip\nClipGUID={B}\nFileName=b.mp4\nStartZELTime=5000\nDuration=1000\nend\n"
      "  object F: videoclip\nClipGUID={F}\nFileName=f.mp4\nDuration=1000\nFPSMultiplier=2\nend\n"
      "end\n"
      "[Slide2]\nobject V1: Video\nClipGUID={A}\nend\nobject V2: Video\nClipGUID={A}\nend\n"
      "object V3: Video\nClipGUID={B}\nend\nobject V4: Video\nClipGUID={F}\nFileName=own.mp4\nDuration=50\nend\n"
      "[Slide3]\nobject V: Video\nClipGUID={A}\nend\n";
  // Slide videos name clips of the main TTracks object by ClipGUID. V2 repeats A without a second
  // sound, and F at double speed is dropped, even though V4 has its own file.
  const auto second = VideoSoundsOf(project, 2);
  ASSERT_EQ(second.size(), 2u);
  // The clip's times count from the start of slide 2 (its base, 4,000).
  EXPECT_EQ(second[0], (TExtraMusicItem{u"clip.mp4", 500, 100, 9000, 1.0}));
  // Its times count from the show's start: 5,000 is 1,000 into slide 2.
  EXPECT_EQ(second[1], (TExtraMusicItem{u"b.mp4", 1000, 0, 1000, 1.0}));
  // Started on slide 2: it does not start again on slide 3.
  EXPECT_TRUE(VideoSoundsOf(project, 3).empty());
}

TEST(VideoSounds, TransitionIntoTheNextSlideWidensTheWindow) {
  const std::string video = "object V: Video\nFileName=v.mp4\nDuration=60000\nend\n";
  // Returns -1 when no sound is found, so that a missing sound cannot pass for a length. Slide 2
  // spans 4,000 ms, and any amount over that is the transition into slide 3.
  const auto durationWith = [&video](const std::string& main, const std::string& next) {
    const auto sounds =
        VideoSoundsOf("[main]\nopt_synchpos1=4000\nopt_synchpos2=8000\n" + main + "[Slide2]\n" + video + next, 2);
    return sounds.empty() ? -1 : sounds[0].Duration;
  };
  const std::string on = "opt_fx_time=500\nopt_fx_eff1=\nopt_fx_eff2=12\n";
  // An effect list with an entry (opt_fx_eff2) switches the 500 ms transition on, even though list
  // 1 is empty.
  EXPECT_EQ(durationWith(on, "[Slide3]\n"), 4500);
  EXPECT_EQ(durationWith(on, ""), 4000);                                           // no next slide
  EXPECT_EQ(durationWith("opt_fx_time=500\nopt_fx_eff1=\n", "[Slide3]\n"), 4000);  // every list empty
  EXPECT_EQ(durationWith(on + "opt_fx_enable=0\n", "[Slide3]\n"), 4000);
  // Slide 3's own effect replaces the main time: 4,000 + 700.
  EXPECT_EQ(durationWith(on, "[Slide3]\nPers_Effect=1\nEffect_Class=3\nEffectTime=700\n"), 4700);
  // A personal effect of class 0 gives no transition at all.
  EXPECT_EQ(durationWith(on, "[Slide3]\nPers_Effect=1\nEffect_Class=0\nEffectTime=700\n"), 4000);
  // Class -1 with transitions off in the main keys also adds nothing.
  EXPECT_EQ(durationWith("opt_fx_enable=0\n", "[Slide3]\nPers_Effect=1\nEffect_Class=-1\nEffectTime=700\n"), 4000);
  // A slide that ends before it starts has only its transition.
  EXPECT_EQ(
      VideoSoundsOf("[main]\nopt_synchpos1=9000\nopt_synchpos2=8000\nopt_fx_enable=0\n[Slide2]\n" + video, 2).size(),
      0u);
  // A slide whose number does not read has no end.
  const auto open = VideoSoundsOf("[main]\nopt_synchpos1=10\n[SlideX]\n" + video, u"SlideX");
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].Duration, 60000);
}

TEST(VideoSounds, PlayWithTheSlidesCommentInOneDescription) {
  // The comment text follows the video, so it lands in slide 2, which spans 4,000–9,000 ms with
  // transitions off.
  const auto plan = PlanOf(
      "[main]\nopt_slidescount=2\nopt_synchpos1=4000\nopt_synchpos2=9000\nopt_fx_enable=0\nobject music: tmusic\nend\n"
      "[Slide1]\n[Slide2]\nobject V: Video\nFileName=v.mp4\nStartZELTime=-500\nDuration=8000\nend\n" +
      Comment("FileName=c.wav;Duration=1000"));
  const TSlideMusicInfo& slide = plan.music->SlideMusicInfo(1);
  // The length is the slide's 5,000 ms rather than the comment's 1,000, because the video item in
  // the same description runs for 5,000.
  EXPECT_EQ(slide.CommentLength, 5000);
  const auto comment = Described(slide.CommentFile);
  ASSERT_EQ(comment->Items.size(), 2u);
  EXPECT_EQ(comment->Items[0]->FileName, u"c.wav");
  // A video that starts before its slide sounds from the slide's start.
  EXPECT_EQ(comment->Items[1]->FileName, u"v.mp4");
  EXPECT_EQ(comment->Items[1]->TimeLine, 0);
  // Starting 500 ms before the slide, the video is entered 500 ms in. Its 8,000 ms are cut to the
  // slide's 5,000.
  EXPECT_EQ(comment->Items[1]->BeginTime, 500);
  EXPECT_EQ(comment->Items[1]->Duration, 5000);
}

}  // namespace
}  // namespace zel
