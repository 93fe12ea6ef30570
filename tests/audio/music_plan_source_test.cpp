// The music source of a show: the two project forms, play lists and their
// repeat rule, slides' own lists, and the failures that stop it.
#include <gtest/gtest.h>

#include <map>

#include "assertion_capture.h"
#include "audio/music_slide_links.h"
#include "audio/play_list.h"
#include "music_plan_support.h"

namespace zel {
namespace {

using music_testing::Described;
using music_testing::ParseProject;
using music_testing::PlanOf;

TEST(PlayLists, EntriesFollowEachOtherAndRoundsCountOn) {
  TPlayList list;
  // An empty list gives a default entry for any index.
  EXPECT_EQ(list.Item(0), TMusicItemInfo{});
  list.Add(u"a.mp3", 30000);
  list.Add(u"b.mp3", 20000);
  EXPECT_EQ(list.TotalLength(), 50000);
  EXPECT_EQ(list.Item(1), (TMusicItemInfo{u"b.mp3", 30000, 0, 20000}));
  // Indexes past the end wrap around, and each full round adds the 50,000 ms total. Index 2 is
  // a.mp3 again, starting at 50,000.
  EXPECT_EQ(list.Item(2), (TMusicItemInfo{u"a.mp3", 50000, 0, 30000}));
  EXPECT_EQ(list.Item(3), (TMusicItemInfo{u"b.mp3", 80000, 0, 20000}));
  EXPECT_EQ(list.Item(-1), TMusicItemInfo{});
  // A negative length does not shorten the list.
  list.Add(u"c.mp3", -100);
  EXPECT_EQ(list.TotalLength(), 50000);
  // The -100 entry adds nothing, so entry 2 still starts after one 50,000 ms round.
  EXPECT_EQ(list.Item(2).StartTime, 50000);
}

// An old-form show of `slides` slides of 10,000 ms each.
std::string OldForm(const std::string& main, int slides = 2, const std::string& slideKeys = "") {
  // Slide i ends at i × 10,000 ms. Only slide 1 receives slideKeys.
  std::string text = "[main]\nopt_usemusic=1\nopt_slidescount=" + std::to_string(slides) + "\n" + main;
  for (int i = 1; i <= slides; ++i) text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * 10000) + "\n";
  for (int i = 1; i <= slides; ++i) text += "[Slide" + std::to_string(i) + "]\n" + (i == 1 ? slideKeys : "");
  return text;
}

TEST(OldFormMusic, MainListRepeatsByDefault) {
  const auto plan = PlanOf(
      OldForm("opt_music_count=2\nopt_music1=a.mp3\nopt_lengthlist1=30000\nopt_music2=b.mp3\nopt_lengthlist2=20000\n"));
  EXPECT_TRUE(plan.music->UseMusic());
  EXPECT_FALSE(plan.music->SyncMode());
  EXPECT_TRUE(plan.music->Repeat());
  const TPlayList& main = plan.music->MainPlayList();
  EXPECT_TRUE(main.Repeat());
  ASSERT_EQ(main.Count(), 2);
  // Index 3 is the second entry of the second round: 50,000 + 30,000 = 80,000.
  EXPECT_EQ(main.Item(3), (TMusicItemInfo{u"b.mp3", 80000, 0, 20000}));
}

TEST(OldFormMusic, WithoutMusicNothingIsBuilt) {
  const auto plan = PlanOf(
      "[main]\nopt_usemusic=0\nopt_music_count=1\nopt_music1=a.mp3\nopt_slidescount=1\n"
      "opt_synchpos1=1000\n");
  // With opt_usemusic=0, neither the main list nor any slide record is built.
  EXPECT_FALSE(plan.music->UseMusic());
  EXPECT_EQ(plan.music->MainPlayList().Count(), 0);
  EXPECT_EQ(plan.music->SlideCount(), 0);
}

TEST(OldFormMusic, ListWithoutLengthsPlaysEachFileAsLongAsItLasts) {
  std::vector<TString> asked;
  // Records each name it is asked about, and reports 4,000 ms for a.mp3 and 0 for any other file.
  const auto lengths = [&asked](const TString& name) -> int64_t {
    asked.push_back(name);
    return name == u"a.mp3" ? 4000 : 0;
  };
  const auto plan = PlanOf(OldForm("opt_music_count=3\nopt_music1=a.mp3\nopt_music2=b.mp3\nopt_lengthlist2=0\n"
                                   "opt_music3=gone.mp3\n"),
                           lengths);
  // Only entries without an opt_lengthlist key are asked about. b.mp3's explicit 0 is taken as
  // given.
  EXPECT_EQ(asked, (std::vector<TString>{u"a.mp3", u"gone.mp3"}));
  const TPlayList& main = plan.music->MainPlayList();
  ASSERT_EQ(main.Count(), 3);
  EXPECT_EQ(main.Item(0).Duration, 4000);
  EXPECT_EQ(main.Item(1).Duration, 0);
  EXPECT_EQ(main.TotalLength(), 4000);
  // The total of 4,000 is above zero, so the list repeats.
  EXPECT_TRUE(main.Repeat());
}

TEST(OldFormMusic, ListOfNoLengthNeverRepeats) {
  const auto plan = PlanOf(OldForm("opt_music_count=1\nopt_music1=a.mp3\nopt_lengthlist1=0\n"));
  // A list whose total is 0 ms does not repeat.
  EXPECT_FALSE(plan.music->Repeat());
  EXPECT_FALSE(plan.music->MainPlayList().Repeat());
  // A count far beyond the keys there are costs no more than the keys.
  const auto huge = PlanOf(OldForm("opt_music_count=2000000000\nopt_music1=a.mp3\nopt_lengthlist1=10\n"));
  // A vast opt_music_count still ends with at most 12 entries.
  EXPECT_LE(huge.music->MainPlayList().Count(), 12);
}

TEST(OldFormMusic, SyncedListRepeatsOnlyWithRoomInTheShow) {
  // One slide: the show lasts 60,000 ms.
  const auto repeatsWith = [](int length) {
    const auto plan = PlanOf(
        "[main]\nopt_usemusic=1\nopt_syncmode=1\nopt_slidescount=1\nopt_synchpos1=60000\n"
        "opt_music_count=1\nopt_music1=a.mp3\nopt_lengthlist1=" +
        std::to_string(length) + "\n[Slide1]\n");
    EXPECT_TRUE(plan.music->SyncMode());
    return plan.music->Repeat();
  };
  // The show lasts 60,000 ms. A list repeats only if it is at most 59,800 ms, which leaves at
  // least 200 ms, so 59,801 does not repeat.
  EXPECT_FALSE(repeatsWith(59801));
  EXPECT_TRUE(repeatsWith(59800));
  EXPECT_TRUE(repeatsWith(59799));
}

TEST(OldFormMusic, SlideCommentsAndOwnLists) {
  const std::string slide1 =
      "Sound=talk.wav\nSoundLength=15000\nUsePersonal=1\nMusicAction=2\nMusicCount=2\n"
      "SubMusic1=x.mp3\nSubMusicLength1=1000\nSubMusic2=y.mp3\nSubMusicLength2=2500\n";
  const auto plan = PlanOf(OldForm("", 3, slide1));
  const TSlideMusicInfo& first = plan.music->SlideMusicInfo(0);
  EXPECT_EQ(first.CommentFile, u"talk.wav");
  // SoundLength 15,000 is cut to slide 1's 10,000.
  EXPECT_EQ(first.CommentLength, 10000);  // cut to the slide
  ASSERT_TRUE(first.OwnPlayList);
  EXPECT_EQ(first.OwnPlayList->Count(), 2);
  // UsePersonal=1 with MusicAction=2 builds the slide's own list. y.mp3 starts after x.mp3's 1,000
  // ms.
  EXPECT_EQ(first.OwnPlayList->Item(1), (TMusicItemInfo{u"y.mp3", 1000, 0, 2500}));
  EXPECT_TRUE(first.OwnPlayList->Repeat());
  EXPECT_FALSE(plan.music->SlideMusicInfo(1).OwnPlayList);

  const auto full = PlanOf(OldForm("opt_fullyplaysound=1\nopt_repeatmusic=0\n", 3, slide1));
  // opt_fullyplaysound keeps the full 15,000, and opt_repeatmusic=0 stops the own list from
  // repeating.
  EXPECT_EQ(full.music->SlideMusicInfo(0).CommentLength, 15000);
  EXPECT_FALSE(full.music->SlideMusicInfo(0).OwnPlayList->Repeat());
  const auto synced = PlanOf(OldForm("opt_syncmode=1\n", 3, slide1));
  // In sync mode, slides get no lists of their own.
  EXPECT_FALSE(synced.music->SlideMusicInfo(0).OwnPlayList);
  // "@" with a negative length gives no comment.
  const auto none = PlanOf(OldForm("", 2, "Sound=@\nSoundLength=-1\n"));
  EXPECT_TRUE(none.music->SlideMusicInfo(0).CommentFile.empty());
}

TEST(OldFormMusic, FaultyProjectsStopTheMusicSource) {
  // Runs PlanOf while capturing assertions and returns the thrown message, or "built" if nothing
  // was thrown.
  const auto failure = [](const std::string& project) -> std::string {
    testing_support::TAssertionCapture assertions;
    try {
      PlanOf(project);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "built";
  };
  // opt_slidescount names two slides, but only the [Slide1] section exists.
  EXPECT_EQ(failure("[main]\nopt_usemusic=1\nopt_slidescount=2\nopt_synchpos1=10\nopt_synchpos2=20\n[Slide1]\n"),
            "Slide not Found");
  // A Sound without a SoundLength is rejected.
  EXPECT_EQ(failure(OldForm("", 1, "Sound=talk.wav\n")), "Incorrect music time");
  const std::string own = "UsePersonal=1\nMusicAction=2\nMusicCount=1\n";
  // A length with no SubMusic name fails, and the message quotes 'unknown name'.
  EXPECT_NE(failure(OldForm("", 1, own + "SubMusicLength1=10\n")).find("'unknown name'"), std::string::npos);
  EXPECT_NE(failure(OldForm("", 1, own + "SubMusic1=a.mp3\nSubMusicLength1=-5\n")).find("'incorrect music time'"),
            std::string::npos);
  // A zero length is accepted, unlike a negative one.
  EXPECT_EQ(failure(OldForm("", 1, own + "SubMusic1=a.mp3\nSubMusicLength1=0\n")), "built");
}

// A current-form show: two slides of 5,000 ms, the main "music" object and
// the first slide's keys.
std::string CurrentForm(const std::string& main, const std::string& music, const std::string& slide1 = "") {
  // The two slides end at 5,000 and 10,000 ms. The music text goes inside the main "music" object.
  return "[main]\nopt_slidescount=2\nopt_synchpos1=5000\nopt_synchpos2=10000\n" + main + "object music: tmusic\n" +
         music + "end\n[Slide1]\n" + slide1 + "[Slide2]\n";
}

// One track holding one 4,000 ms item.
const char kItem[] = "object T: tmusictrack\nobject I: tmusicitem\nFileName=a.mp3\nDuration=4000\nend\nend\n";

TEST(CurrentFormMusic, MainMusicIsOneCompositeEntry) {
  const std::string repeating = std::string(kItem) + "object O: TMusicOptions\nIsRepeat=1\nend\n";
  const auto plan = PlanOf(CurrentForm("opt_usemusic=0\n", repeating));
  // The "music" object turns music on even though opt_usemusic=0.
  EXPECT_TRUE(plan.music->UseMusic());
  EXPECT_TRUE(plan.music->Repeat());
  const TPlayList& main = plan.music->MainPlayList();
  ASSERT_EQ(main.Count(), 1);
  EXPECT_EQ(main.Item(0).Duration, 4000);
  // The whole object becomes a single entry whose FileName is a composite description, with one
  // item here.
  EXPECT_TRUE(IsCompositeDescription(main.Item(0).FileName));
  EXPECT_EQ(Described(main.Item(0).FileName)->Items.size(), 1u);
  // With SyncMode the 4,000 ms list fits the 10,000 ms show and repeats.
  EXPECT_TRUE(PlanOf(CurrentForm("opt_syncmode=1\n", repeating)).music->Repeat());
  // An empty "music" object is music of no length.
  const auto empty = PlanOf(CurrentForm("", ""));
  // An empty object still turns music on, but gives no entries and no repeat.
  EXPECT_TRUE(empty.music->UseMusic());
  EXPECT_EQ(empty.music->MainPlayList().Count(), 0);
  EXPECT_FALSE(empty.music->Repeat());
}

TEST(CurrentFormMusic, SlidesOwnMusic) {
  const std::string own = "UsePersonal=1\nMusicAction=2\nobject music: tmusic\n" + std::string(kItem) +
                          "object O: tmusicoptions\nIsRepeat=1\nend\nend\n";
  const auto plan = PlanOf(CurrentForm("", "", own));
  const TSlideMusicInfo& first = plan.music->SlideMusicInfo(0);
  // A slide's own "music" object becomes its own list, with IsRepeat read from its options.
  ASSERT_TRUE(first.OwnPlayList);
  ASSERT_EQ(first.OwnPlayList->Count(), 1);
  EXPECT_EQ(first.OwnPlayList->Item(0).Duration, 4000);
  EXPECT_TRUE(first.OwnPlayList->Repeat());
  EXPECT_TRUE(first.CommentFile.empty());
  // Without a "music" object of its own the slide still stops the main
  // music with an empty list of its own.
  const auto bare = PlanOf(CurrentForm("", "", "UsePersonal=1\nMusicAction=2\n"));
  ASSERT_TRUE(bare.music->SlideMusicInfo(0).OwnPlayList);
  EXPECT_EQ(bare.music->SlideMusicInfo(0).OwnPlayList->Count(), 0);
  EXPECT_FALSE(PlanOf(CurrentForm("opt_syncmode=1\n", "", own)).music->SlideMusicInfo(0).OwnPlayList);
  // MusicAction=1 builds no list of the slide's own.
  EXPECT_FALSE(PlanOf(CurrentForm("", "", "UsePersonal=1\nMusicAction=1\n")).music->SlideMusicInfo(0).OwnPlayList);
}

TEST(MusicSlideLinks, StartsNeverGoBackAndCountIsBoundedBySections) {
  auto document = ParseProject(
      "[main]\nopt_slidescount=2000000000\nopt_synchpos1=5000\nopt_synchpos2=3000\n"
      "opt_synchpos3=9000\n[Slide1]\nLinkedAudio=x{A} {B}{\n[Slide2]\nLinkedAudio={A}\n"
      "[Slide3]\nLinkedAudio={C}\n");
  const TMusicSlideLinks links(*document, *document->FindSection(u"main"));
  // The huge opt_slidescount is bounded by the four sections: main and three slides.
  EXPECT_EQ(links.Count(), 4);  // four sections
  EXPECT_EQ(links.SlideStart(0), 0);
  EXPECT_EQ(links.SlideStart(1), 5000);
  // Starts come from opt_synchpos1 onward, and slide 3 keeps 5,000 rather than going back to
  // synchpos2's 3,000.
  EXPECT_EQ(links.SlideStart(2), 5000);
  EXPECT_EQ(links.SlideStart(3), 9000);
  // Slides 1 and 2 both name {A}, and the first one wins. The trailing "{" and the "x" in slide
  // 1's value name nothing.
  EXPECT_EQ(links.LinkedSlide(u"{A}"), 0);  // the first slide to name it
  EXPECT_EQ(links.LinkedSlide(u"{B}"), 0);
  EXPECT_EQ(links.LinkedSlide(u"{C}"), 2);
  // Matching is case-sensitive.
  EXPECT_EQ(links.LinkedSlide(u"{a}"), std::nullopt);
  EXPECT_EQ(links.LinkedSlide(u"{"), std::nullopt);
  // A default-constructed instance counts one slide.
  EXPECT_EQ(TMusicSlideLinks().Count(), 1);
  // A group runs from a '{' to the next '}', keeping an inner '{'. The stray '}' between the
  // groups is skipped.
  EXPECT_EQ(BracedGroups(u"{1}}{2{3}"), (std::vector<TString>{u"{1}", u"{2{3}"}));
}

}  // namespace
}  // namespace zel
