// The tracks of a "music" object placed on one time line: joints,
// cross-fades, links to slides, fades and volumes, read from project text
// through the music options reader.
#include <gtest/gtest.h>

#include "audio/music_options_reader.h"
#include "log_capture.h"
#include "music_plan_support.h"

namespace zel {
namespace {

using music_testing::Described;
using music_testing::Envelopes;
using music_testing::ParseProject;
using music_testing::PlanOf;
using music_testing::TPoints;

// "KEY=V;KEY=V" as the lines of an object.
std::string Object(const std::string& type, const std::string& keys, const std::string& children = "") {
  // Builds the object's text with keys split on ';', one indented line each, and the children
  // placed just before "end".
  std::string text = "object O: " + type + "\n";
  size_t from = 0;
  while (from < keys.size()) {
    // When no ';' remains, find returns npos and min clamps it to the size, so the last key is
    // taken whole. from then passes the size and the loop ends; an empty keys string adds no
    // lines.
    const size_t end = std::min(keys.find(';', from), keys.size());
    text += "  " + keys.substr(from, end - from) + "\n";
    from = end + 1;
  }
  return text + children + "end\n";
}
std::string Item(const std::string& keys) { return Object("tmusicitem", keys); }
std::string Track(const std::string& items, const std::string& keys = "") { return Object("tmusictrack", keys, items); }

// A show of three slides (starting at 0, 4,000 and 8,000 ms) whose main
// "music" object holds the given children.
std::string Project(const std::string& music, const std::string& slides = "[Slide1]\n[Slide2]\n[Slide3]\n") {
  // The children are closed with "end" after the music object, and the slide sections follow.
  return "[main]\nopt_slidescount=3\nopt_synchpos1=4000\nopt_synchpos2=8000\nopt_synchpos3=20000\n"
         "object music: tmusic\n" +
         music + "end\n" + slides;
}

// The reader's results for the main "music" object.
struct TCompiled {
  std::unique_ptr<TIniFile> document;
  TMusicOptionsReader reader;
  std::unique_ptr<TCompositeParams> music;
};
// The reader compiles the music object found in main. music stays null when the reader produces no
// text, which is why some tests assert it before use.
std::unique_ptr<TCompiled> Compile(const std::string& projectText) {
  auto compiled = std::make_unique<TCompiled>();
  compiled->document = ParseProject(projectText);
  const TIniSection& main = *compiled->document->FindSection(u"main");
  compiled->reader = TMusicOptionsReader(*compiled->document, main);
  compiled->reader.Compile(FindMusicObject(main), {}, 0);
  if (!compiled->reader.MusicText().empty()) compiled->music = Described(compiled->reader.MusicText());
  return compiled;
}

// Goes through the player's music source rather than the reader. The main play list holds one
// composite entry whose FileName is the description text, read back with Described. The numbers
// match the tool test: b starts at 3,000 and the entry lasts 9,000.
TEST(MusicTracks, CrossFadeOverlapsAndFadesBothItems) {
  const auto plan = PlanOf(Project(
      Track(Item("FileName=a.mp3;Duration=5000") + Item("FileName=b.mp3;Duration=6000;CrossMode=0;Cross=2000"))));
  const TPlayList& main = plan.music->MainPlayList();
  ASSERT_EQ(main.Count(), 1);
  EXPECT_EQ(main.Item(0).Duration, 9000);
  EXPECT_EQ(main.TotalLength(), 9000);
  const auto music = Described(main.Item(0).FileName);
  EXPECT_EQ(music->Duration, 9000);
  ASSERT_EQ(music->Items.size(), 2u);
  EXPECT_EQ(music->Items[0]->FileName, u"a.mp3");
  EXPECT_EQ(music->Items[0]->TimeLine, 0);
  EXPECT_EQ(music->Items[0]->Duration, 5000);
  EXPECT_EQ(Envelopes(*music->Items[0]), (std::vector<TPoints>{{{3000, 1000}, {5000, 0}}}));
  EXPECT_EQ(music->Items[1]->TimeLine, 3000);
  EXPECT_EQ(music->Items[1]->Duration, 6000);
  EXPECT_EQ(Envelopes(*music->Items[1]), (std::vector<TPoints>{{{0, 0}, {2000, 1000}}}));
}

// Slide 3 lists {B} among its LinkedAudio, so b (GUID {B}) starts at slide 3's 8,000 and a is cut
// to 8,000. The length is 8,000 + 3,000 = 11,000, and b gets no fade envelope.
TEST(MusicTracks, ItemLinkedToASlideStartsWithItAndCutsTheOneBefore) {
  // The running cursor (10,000) is past slide 3's start (8,000).
  const auto c =
      Compile(Project(Track(Item("FileName=a.mp3;Duration=10000") + Item("FileName=b.mp3;Duration=3000;GUID={B}")),
                      "[Slide1]\n[Slide2]\n[Slide3]\nLinkedAudio={X}{B}\n"));
  ASSERT_TRUE(c->music);
  ASSERT_EQ(c->music->Items.size(), 2u);
  EXPECT_EQ(c->music->Items[0]->Duration, 8000);
  EXPECT_EQ(c->music->Items[1]->TimeLine, 8000);
  EXPECT_TRUE(c->music->Items[1]->Volumes.Envelopes.empty());
  EXPECT_EQ(c->reader.MusicLength(), 11000);
}

// Slide 2 starts at 6,000. Slide 3's value of 2,000 would be earlier, so it is held at 6,000. b's
// pause of 500 puts it at 6,500, and a is cut there.
TEST(MusicTracks, LinkedItemKeepsItsOwnJointAndSlideStartsNeverGoBack) {
  // opt_synchpos2 below opt_synchpos1: slide 3 starts where slide 2 does.
  const std::string project =
      "[main]\nopt_slidescount=3\nopt_synchpos1=6000\nopt_synchpos2=2000\n"
      "object music: tmusic\n" +
      Track(Item("FileName=a.mp3;Duration=9000") +
            Item("FileName=b.mp3;Duration=1000;CrossMode=1;Pause=500;GUID={B}")) +
      "end\n[Slide1]\n[Slide2]\n[Slide3]\nLinkedAudio={B}\n";
  const auto c = Compile(project);
  ASSERT_EQ(c->music->Items.size(), 2u);
  EXPECT_EQ(c->music->Items[0]->Duration, 6500);
  EXPECT_EQ(c->music->Items[1]->TimeLine, 6500);
}

// The muted track's 60,000 ms item is dropped entirely, so the length is a's 2,000 only.
TEST(MusicTracks, MutedTrackContributesNothing) {
  const auto c = Compile(Project(Track(Item("FileName=long.mp3;Duration=60000"), "IsMute=1") +
                                 Track(Item("FileName=a.mp3;Duration=2000"))));
  ASSERT_EQ(c->music->Items.size(), 1u);
  EXPECT_EQ(c->music->Items[0]->FileName, u"a.mp3");
  EXPECT_EQ(c->reader.MusicLength(), 2000);
}

// The Volume=0 item fills 0–3,000 and the unnamed one 3,000–4,000 without being listed. b
// therefore starts at 4,000 and ends at 6,000.
TEST(MusicTracks, SilentOrUnnamedItemsTakeTheirTimeWithoutPlaying) {
  const auto c = Compile(Project(Track(Item("FileName=quiet.mp3;Duration=3000;Volume=0") +
                                       Item("FileName=;Duration=1000") + Item("FileName=b.mp3;Duration=2000"))));
  ASSERT_EQ(c->music->Items.size(), 1u);
  EXPECT_EQ(c->music->Items[0]->FileName, u"b.mp3");
  EXPECT_EQ(c->music->Items[0]->TimeLine, 4000);
  EXPECT_EQ(c->reader.MusicLength(), 6000);
}

// With no item before it, the cross cannot move the item earlier, but it still becomes a fade in
// from 0 to full over 1,000 ms.
TEST(MusicTracks, FirstItemFadesInOverItsCrossButStaysAtZero) {
  const auto c = Compile(Project(Track(Item("FileName=a.mp3;Duration=4000;CrossMode=0;Cross=1000"))));
  ASSERT_EQ(c->music->Items.size(), 1u);
  EXPECT_EQ(c->music->Items[0]->TimeLine, 0);
  EXPECT_EQ(Envelopes(*c->music->Items[0]), (std::vector<TPoints>{{{0, 0}, {1000, 1000}}}));
  EXPECT_EQ(c->reader.MusicLength(), 4000);
}

// Full level is 1000, so Volume=50 gives 500 and Volume=80 gives 800. A fade out of 1,000 in a
// 4,000 ms item begins at 3,000. An item at full volume with no fade in gets only its fade-out
// points.
TEST(MusicTracks, FadesAndVolumeMakeOneEnvelope) {
  const auto c = Compile(Project(Track(Item("FileName=a.mp3;Duration=4000;FadeIn=500;FadeOut=1000;Volume=50")) +
                                 Track(Item("FileName=b.mp3;Duration=4000;Volume=80")) +
                                 Track(Item("FileName=c.mp3;Duration=4000;FadeOut=1000"))));
  ASSERT_EQ(c->music->Items.size(), 3u);
  EXPECT_EQ(Envelopes(*c->music->Items[0]), (std::vector<TPoints>{{{0, 0}, {500, 500}, {3000, 500}, {4000, 0}}}));
  EXPECT_EQ(Envelopes(*c->music->Items[1]), (std::vector<TPoints>{{{0, 800}, {4000, 800}}}));
  EXPECT_EQ(Envelopes(*c->music->Items[2]), (std::vector<TPoints>{{{3000, 1000}, {4000, 0}}}));
}

// b's pause puts it at 1,000 + 1,500 = 2,500. c, in CrossMode 2, starts at 3,500, exactly where b
// ends, taking neither its cross of 700 nor its pause of 900. The total is 4,500.
TEST(MusicTracks, PauseAndButtJoints) {
  const auto c = Compile(
      Project(Track(Item("FileName=a.mp3;Duration=1000") + Item("FileName=b.mp3;Duration=1000;CrossMode=1;Pause=1500") +
                    Item("FileName=c.mp3;Duration=1000;CrossMode=2;Cross=700;Pause=900"))));
  ASSERT_EQ(c->music->Items.size(), 3u);
  EXPECT_EQ(c->music->Items[1]->TimeLine, 2500);
  EXPECT_EQ(c->music->Items[2]->TimeLine, 3500);
  EXPECT_EQ(c->reader.MusicLength(), 4500);
}

// The 3,000 ms cross is cut to a's 1,000, so b starts at 0 and both fades span 0–1,000. The length
// is b's 5,000.
TEST(MusicTracks, CrossLongerThanTheItemBeforeIsCutToIt) {
  const auto c =
      Compile(Project(Track(Item("FileName=a.mp3;Duration=1000") + Item("FileName=b.mp3;Duration=5000;Cross=3000"))));
  ASSERT_EQ(c->music->Items.size(), 2u);
  EXPECT_EQ(Envelopes(*c->music->Items[0]), (std::vector<TPoints>{{{0, 1000}, {1000, 0}}}));
  EXPECT_EQ(c->music->Items[1]->TimeLine, 0);
  EXPECT_EQ(Envelopes(*c->music->Items[1]), (std::vector<TPoints>{{{0, 0}, {1000, 1000}}}));
  EXPECT_EQ(c->reader.MusicLength(), 5000);
}

// b becomes 0 ms with a cross of 0, so it neither plays nor fades a. c becomes silent and only
// takes 2,000–3,000. d's pause becomes 0, so it plays 3,000–4,000.
TEST(MusicTracks, NegativeValuesAreReadAsZero) {
  const auto c =
      Compile(Project(Track(Item("FileName=a.mp3;Duration=2000") + Item("FileName=b.mp3;Duration=-500;Cross=-1000") +
                            Item("FileName=c.mp3;Duration=1000;Volume=-50;FadeIn=-5") +
                            Item("FileName=d.mp3;Duration=1000;CrossMode=1;Pause=-300"))));
  ASSERT_EQ(c->music->Items.size(), 2u);
  EXPECT_EQ(c->music->Items[1]->FileName, u"d.mp3");
  EXPECT_EQ(c->music->Items[1]->TimeLine, 3000);
  EXPECT_TRUE(c->music->Items[0]->Volumes.Envelopes.empty());
  EXPECT_EQ(c->reader.MusicLength(), 4000);
}

// Points are sample:level pairs. 44,100 samples is 1,000 ms and 88,200 is 2,000 ms; level 65536 is
// full (1000) and 32768 is 500. For a, the times are shifted back by StartTime 500, giving 500 and
// 1,500. Across all three items exactly one "!!! " line is logged, and c keeps the point read
// before "x2".
TEST(MusicTracks, VolumeParamsEnvelopeCountsFromTheStartInTheFile) {
  testing_support::TLogCapture log;
  const auto c =
      Compile(Project(Track(Item("FileName=a.mp3;Duration=3000;StartTime=500;VolumeParams=44100:32768,88200:65536")) +
                      Track(Item("FileName=b.mp3;Duration=3000;VolumeParams=44100:loud")) +
                      Track(Item("FileName=c.mp3;Duration=3000;VolumeParams=44100:65536,x2"))));
  ASSERT_EQ(c->music->Items.size(), 3u);
  EXPECT_EQ(Envelopes(*c->music->Items[0]), (std::vector<TPoints>{{{500, 500}, {1500, 1000}}}));
  // Text that does not read costs its envelope, never the music.
  EXPECT_TRUE(c->music->Items[1]->Volumes.Envelopes.empty());
  EXPECT_EQ(log.Starting("!!! ").size(), 1u);
  EXPECT_EQ(Envelopes(*c->music->Items[2]), (std::vector<TPoints>{{{1000, 1000}}}));
}

// Worked times: a, b and c each begin a track at 0. d follows c's track at 500, e follows d at 500
// + 700 = 1,200, and the muted track is skipped. The length is b's end at 2,000.
TEST(MusicTracks, TrackObjectsSplitTheItemsWhereverTheyStand) {
  // Loose items make a track of their own; a track inside a track starts a
  // new one; items after a muted track go on with the track before it.
  const std::string nested = Item("FileName=b.mp3;Duration=2000") + Track(Item("FileName=c.mp3;Duration=500"));
  const auto c =
      Compile(Project(Item("FileName=a.mp3;Duration=1000") + Track(nested) + Item("FileName=d.mp3;Duration=700") +
                      Track(Item("FileName=m.mp3;Duration=9000"), "IsMute=1") + Item("FileName=e.mp3;Duration=300")));
  ASSERT_EQ(c->music->Items.size(), 5u);
  const int32_t timeLines[] = {0, 0, 0, 500, 1200};
  const char16_t* names[] = {u"a.mp3", u"b.mp3", u"c.mp3", u"d.mp3", u"e.mp3"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(c->music->Items[i]->FileName, names[i]);
    EXPECT_EQ(c->music->Items[i]->TimeLine, timeLines[i]) << i;
  }
  EXPECT_EQ(c->reader.MusicLength(), 2000);
}

// The reader's length reaches 4,000,000,000, beyond the int32 range. The description's duration
// stops at 2,147,483,647, so only a (0–2,000,000,000) is described. An options object alone sets
// Repeat but leaves no music text.
TEST(MusicTracks, OptionsSetRepeatAndTracksEndWhereDescriptionsDo) {
  // No sum wraps round: the track stops at the longest time a description
  // holds, and what lies beyond is not played.
  const auto c = Compile(Project(Object("tmusicoptions", "IsRepeat=1") +
                                 Track(Item("FileName=a.mp3;Duration=2000000000") +
                                       Item("FileName=b.mp3;Duration=2000000000;CrossMode=1;Pause=2000000000") +
                                       Item("FileName=c.mp3;Duration=2000000000"))));
  EXPECT_TRUE(c->reader.Repeat());
  EXPECT_EQ(c->reader.MusicLength(), 4000000000);
  EXPECT_EQ(c->music->Duration, 2147483647);
  ASSERT_EQ(c->music->Items.size(), 1u);
  EXPECT_EQ(c->music->Items[0]->Duration, 2000000000);
  const auto none = Compile(Project(Object("tmusicoptions", "IsRepeat=0")));
  EXPECT_FALSE(none->reader.Repeat());
  EXPECT_TRUE(none->reader.MusicText().empty());
}

}  // namespace
}  // namespace zel
