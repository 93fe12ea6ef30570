// Composite descriptions as text: writing, reading back, the one-line
// escapes, concatenated parts and what malformed or hostile text gives.
#include <gtest/gtest.h>

#include "audio/composite_params.h"
#include "log_capture.h"

namespace zel {
namespace {

// A TString copy of the marker, so tests can concatenate it and take substrings of it.
const TString kGuid = kCompositeGuid;

// A description from raw INI lines (each line ends in "/n").
TString Description(const std::vector<std::u16string>& lines) {
  // This builds the one-line form the writer produces: the marker, then every INI line ended by
  // the two-character "/n" escape rather than a real newline.
  TString text = kGuid;
  for (const auto& line : lines) text += line + u"/n";
  return text;
}

// Only the four timing and name fields are set; the item's envelopes stay empty.
void AddItem(TCompositeParams& params, TStringView name, int32_t timeLine, int32_t begin, int32_t duration) {
  TCompositeItem& item = params.AddItem();
  item.FileName = name;
  item.TimeLine = timeLine;
  item.BeginTime = begin;
  item.Duration = duration;
}

// The output format is 44100 Hz stereo 16-bit, 4 bytes per frame. For 10 ms, 441 frames are 1764
// bytes; for 1000 ms, 44100 frames are 176400 bytes.
TEST(CompositeBytePos, IsWholeFramesOfTheOutputFormatIn64Bits) {
  EXPECT_EQ(CompositeBytePos(0), 0);
  EXPECT_EQ(CompositeBytePos(1), 176);  // 44.1 frames: 44 whole ones
  EXPECT_EQ(CompositeBytePos(10), 1764);
  EXPECT_EQ(CompositeBytePos(1000), 176400);
  EXPECT_EQ(CompositeBytePos(-1000), -176400);
  // 30 days: beyond 32 bits.
  EXPECT_EQ(CompositeBytePos(2592000000LL), 457228800000LL);
}

TEST(CompositeDescription, IsRecognisedOnlyByTheGuidAtTheStart) {
  EXPECT_TRUE(IsCompositeDescription(kGuid));
  EXPECT_TRUE(IsCompositeDescription(kGuid + u"[Main]"));
  EXPECT_FALSE(IsCompositeDescription(u""));
  EXPECT_FALSE(IsCompositeDescription(u"music.mp3"));
  EXPECT_FALSE(IsCompositeDescription(u" " + kGuid));
  // Only the first 35 characters of the marker are not enough, and neither is the marker after a
  // leading space.
  EXPECT_FALSE(IsCompositeDescription(kGuid.substr(0, 35)));
}

// The test covers backslashes, spaces and non-ASCII names, a fade-out on item 0, a fade-in on item
// 1, and one point in the mix envelope. The text must come back as the same values.
TEST(CompositeDescription, RoundTripKeepsItemsEnvelopesAndTheMainEnvelope) {
  TCompositeParams params;
  params.Duration = 9000;
  AddItem(params, u"LoadFromDisk:C:\\music\\a b.mp3", 0, 250, 5000);
  AddItem(params, u"Ünïcode ♪.ogg", 3000, 0, 6000);
  TVolumeParams& fadeOut = params.Items[0]->Volumes.AddEnvelope();
  fadeOut.Add(3000, 1000);
  fadeOut.Add(5000, 0);
  params.Items[1]->Volumes.AddEnvelope().Add(0, 0);
  params.Items[1]->Volumes[0].Add(2000, 1000);
  params.MainVolumes().AddEnvelope().Add(100, 700);

  const TString text = WriteCompositeDescription(params);
  ASSERT_TRUE(IsCompositeDescription(text));
  // Neither a line feed nor a carriage return may appear, since the description must stay on one
  // line.
  EXPECT_EQ(text.find(u'\n'), TString::npos);
  EXPECT_EQ(text.find(u'\r'), TString::npos);

  TCompositeParams back;
  ASSERT_TRUE(ReadCompositeDescription(text, back));
  EXPECT_EQ(back.Duration, 9000);
  ASSERT_EQ(back.Items.size(), 2u);
  EXPECT_EQ(back.Items[0]->FileName, u"LoadFromDisk:C:\\music\\a b.mp3");
  EXPECT_EQ(back.Items[0]->BeginTime, 250);
  EXPECT_EQ(back.Items[0]->Duration, 5000);
  EXPECT_EQ(back.Items[1]->FileName, u"Ünïcode ♪.ogg");
  EXPECT_EQ(back.Items[1]->TimeLine, 3000);
  ASSERT_EQ(back.Items[0]->Volumes.Count(), 1u);
  EXPECT_EQ(back.Items[0]->Volumes[0].Items, (std::vector<TVolumeItem>{{3000, 1000}, {5000, 0}}));
  EXPECT_EQ(back.Items[1]->Volumes[0].Items, (std::vector<TVolumeItem>{{0, 0}, {2000, 1000}}));
  ASSERT_TRUE(back.MainVolume);
  ASSERT_EQ(back.MainVolume->Count(), 1u);
  EXPECT_EQ(back.MainVolume->operator[](0).Items, (std::vector<TVolumeItem>{{100, 700}}));
  // Envelopes read from text are plain stored ones, not marked as automatic fades.
  EXPECT_FALSE(back.MainVolume->AutoFades);
}

TEST(CompositeDescription, WritingShiftsTimeLinesAndLeavesOutAutomaticEnvelopes) {
  TCompositeParams params;
  params.Duration = 2000;
  AddItem(params, u"a.wav", 100, 0, 1000);
  // Compile(1000) creates one automatic envelope. The writer omits it, so zero envelopes come back
  // below.
  params.Items[0]->Volumes.Compile(1000);  // adds the automatic edges
  ASSERT_EQ(params.Items[0]->Volumes.Count(), 1u);
  TCompositeParams back;
  // The second argument offsets every time line: 100 + 5000 = 5100.
  ASSERT_TRUE(ReadCompositeDescription(WriteCompositeDescription(params, 5000), back));
  EXPECT_EQ(back.Items[0]->TimeLine, 5100);
  EXPECT_EQ(back.Items[0]->Volumes.Count(), 0u);
  // With no mix envelope written, none is created on reading.
  EXPECT_FALSE(back.MainVolume);
}

TEST(CompositeDescription, SlashesAndSpecialCharactersSurviveTheOneLineForm) {
  // These names contain the escape character, a literal "/n", "=", ";" and "[". For "end/" the
  // slash is doubled and then "/n" follows, giving "end///n", which the reader must split as "//"
  // followed by "/n".
  for (const TString name : {u"a/b.wav", u"//server/share/x.mp3", u"/n.wav", u"x=y.wav", u"; not a comment.wav",
                             u"[brackets].wav", u"end/"}) {
    TCompositeParams params;
    params.Duration = 1000;
    AddItem(params, name, 0, 0, 1000);
    const TString text = WriteCompositeDescription(params);
    TCompositeParams back;
    ASSERT_TRUE(ReadCompositeDescription(text, back)) << StringToUtf8(name);
    EXPECT_EQ(back.Items[0]->FileName, name);
  }
  TCompositeParams params;
  params.Duration = 1;
  AddItem(params, u"a/b", 0, 0, 1);
  // Every "/" doubled, every line ended by "/n".
  EXPECT_NE(WriteCompositeDescription(params).find(u"FileName=a//b/n"), TString::npos);
}

TEST(CompositeDescription, WriterRefusesValuesThatWouldBreakTheDescription) {
  // A name holding the marker anywhere, or a raw line break, makes the writer return an empty
  // string for the whole description, even though the first item is fine.
  for (const TString& name : {kGuid + u".wav", u"x" + kGuid, TString(u"two\nlines.wav"), TString(u"cr\r.wav")}) {
    TCompositeParams params;
    params.Duration = 1000;
    AddItem(params, u"fine.wav", 0, 0, 1000);
    AddItem(params, name, 0, 0, 1000);
    EXPECT_EQ(WriteCompositeDescription(params), u"");
  }
}

TEST(CompositeDescription, MalformedEscapesGiveAnEmptyDescription) {
  const TString good = Description({u"[Main]", u"Duration=1000", u"[0]", u"FileName=a.wav", u"Duration=1000"});
  TCompositeParams params;
  ASSERT_TRUE(ReadCompositeDescription(good, params));
  // The three bad inputs are a trailing lone "/", the unknown escape "/x", and "/t" inserted
  // inside the text.
  for (const TString& bad : {good + u"/", good + u"/x", good.substr(0, 40) + u"/t" + good.substr(40)}) {
    TCompositeParams out;
    AddItem(out, u"stale.wav", 0, 0, 1);  // whatever was there goes
    EXPECT_FALSE(ReadCompositeDescription(bad, out));
    // A failed read also clears what the output held before, so no stale item or duration
    // survives.
    EXPECT_TRUE(out.Items.empty());
    EXPECT_EQ(out.Duration, 0);
  }
  TCompositeParams out;
  // Text without the leading marker is rejected even when its lines are valid.
  EXPECT_FALSE(ReadCompositeDescription(u"[Main]/nDuration=1000/n", out));
}

TEST(CompositeDescription, IsUsableOnlyWithADurationAndAnItem) {
  TCompositeParams out;
  EXPECT_FALSE(ReadCompositeDescription(Description({u"[Main]", u"Duration=1000"}), out));
  // A zero Duration fails the read, yet the item is still filled in, as the check below shows.
  EXPECT_FALSE(ReadCompositeDescription(Description({u"[Main]", u"Duration=0", u"[0]", u"FileName=a.wav"}), out));
  EXPECT_EQ(out.Items.size(), 1u);
  EXPECT_TRUE(ReadCompositeDescription(Description({u"[Main]", u"Duration=5", u"[0]", u"FileName=a.wav"}), out));
}

TEST(CompositeDescription, TheItemListEndsAtTheFirstEmptyOrMissingFileName) {
  TCompositeParams out;
  ASSERT_TRUE(ReadCompositeDescription(Description({u"[Main]", u"Duration=10", u"[0]", u"FileName=a", u"[1]",
                                                    u"FileName=b", u"[2]", u"FileName=", u"[3]", u"FileName=d"}),
                                       out));
  // [2] has an empty FileName, so the list stops at two items and [3] is ignored.
  EXPECT_EQ(out.Items.size(), 2u);
  ASSERT_TRUE(ReadCompositeDescription(
      Description({u"[Main]", u"Duration=10", u"[0]", u"FileName=a", u"[2]", u"FileName=c"}), out));
  // [1] is absent, so [2] is never reached and only [0] is kept.
  EXPECT_EQ(out.Items.size(), 1u);
}

TEST(CompositeDescription, ConcatenatedPartsFollowEachOther) {
  TCompositeParams first, second;
  first.Duration = 3000;
  AddItem(first, u"a.wav", 0, 0, 3000);
  AddItem(first, u"b.wav", 1000, 0, 500);
  second.Duration = 2000;
  AddItem(second, u"c.wav", 250, 0, 2000);
  second.Items[0]->Volumes.AddEnvelope().Add(0, 500);
  second.MainVolumes().AddEnvelope().Add(100, 300);

  TCompositeParams out;
  ASSERT_TRUE(ReadCompositeDescription(WriteCompositeDescription(first) + WriteCompositeDescription(second), out));
  EXPECT_EQ(out.Duration, 5000);
  ASSERT_EQ(out.Items.size(), 3u);
  EXPECT_EQ(out.Items[2]->FileName, u"c.wav");
  EXPECT_EQ(out.Items[2]->TimeLine, 3250);
  // The envelope of the second part's item 0 stays with that item.
  ASSERT_EQ(out.Items[2]->Volumes.Count(), 1u);
  EXPECT_EQ(out.Items[2]->Volumes[0].Items, (std::vector<TVolumeItem>{{0, 500}}));
  EXPECT_EQ(out.Items[0]->Volumes.Count(), 0u);
  // The part's mix envelope is timed from the part's start and kept to the
  // part: unity up to 1 ms before it, its gain at the part's start, its own
  // points, and its last point held to the part's end (the composite's end).
  ASSERT_TRUE(out.MainVolume);
  EXPECT_EQ((*out.MainVolume)[0].Items,
            (std::vector<TVolumeItem>{{2999, 1000}, {3000, 300}, {3100, 300}, {5000, 300}}));
}

TEST(CompositeDescription, EachPartsMixEnvelopesStayInsideThePart) {
  TCompositeParams first, second, third;
  first.Duration = 1000;
  AddItem(first, u"a.wav", 0, 0, 1000);
  // A point before the part's start and one after its end.
  TVolumeParams& a = first.MainVolumes().AddEnvelope();
  // The points are added out of order, and two of them lie outside the part's 0–1000 span.
  a.Add(-1000, 0);
  a.Add(500, 600);
  a.Add(2000, 1000);
  a.Add(800, 0);
  second.Duration = 2000;
  AddItem(second, u"b.wav", 0, 0, 2000);
  third.Duration = 500;
  AddItem(third, u"c.wav", 0, 0, 500);
  TVolumeParams& c = third.MainVolumes().AddEnvelope();
  c.Add(-500, 0);
  c.Add(500, 1000);
  TCompositeParams out;
  ASSERT_TRUE(ReadCompositeDescription(
      WriteCompositeDescription(first) + WriteCompositeDescription(second) + WriteCompositeDescription(third), out));
  ASSERT_EQ(out.Duration, 3500);
  ASSERT_TRUE(out.MainVolume);
  // The second part has no mix envelope and adds none. The third part's points shift by 3000 to
  // 2500:0 and 3500:1000.
  ASSERT_EQ(out.MainVolume->Count(), 2u);
  // The first part: its gain at 0 (a third of the way from -1000 to 500),
  // its points inside it, its last stored point at its end, unity 1 ms on.
  EXPECT_EQ((*out.MainVolume)[0].Items,
            (std::vector<TVolumeItem>{{0, 400}, {500, 600}, {800, 0}, {1000, 0}, {1001, 1000}}));
  // The third part starts at 3000 half way up its ramp.
  EXPECT_EQ((*out.MainVolume)[1].Items, (std::vector<TVolumeItem>{{2999, 1000}, {3000, 500}, {3500, 1000}}));
  // A description of one part keeps its envelopes as they are.
  TCompositeParams alone;
  ASSERT_TRUE(ReadCompositeDescription(WriteCompositeDescription(first), alone));
  // With one part there is no clipping or reordering, so even the out-of-range and unsorted points
  // come back as stored.
  EXPECT_EQ((*alone.MainVolume)[0].Items, a.Items);
}

TEST(CompositeDescription, AnOwnerKeepsAtMostSoManyEnvelopes) {
  // FadeCount 1000 is set high so that it cannot be the limit. Every envelope e gets a section
  // named Vol_owner_e_0 holding the single point (e, 500 + e), for items 0 and 1 and for the mix
  // envelope.
  std::vector<std::u16string> lines = {u"[Main]",         u"Duration=10",   u"[0]",        u"FileName=a",
                                       u"FadeCount=1000", u"[1]",           u"FileName=b", u"FadeCount=1000",
                                       u"[MainVolume]",   u"FadeCount=1000"};
  for (int e = 0; e < 200; ++e) {
    for (const std::u16string owner : {u"0", u"1", u"MainVolume"}) {
      lines.push_back(u"[Vol_" + owner + u"_" + IntToStr(e) + u"_0]");
      lines.push_back(u"0=" + IntToStr(e));
      lines.push_back(u"1=" + IntToStr(500 + e));
    }
  }
  testing_support::TLogCapture log;
  TCompositeParams out;
  // The log capture is created first so that it sees the message about the cut envelopes.
  ASSERT_TRUE(ReadCompositeDescription(Description(lines), out));
  ASSERT_EQ(out.Items[0]->Volumes.Count(), kMaxEnvelopesPerOwner);
  EXPECT_EQ(out.Items[1]->Volumes.Count(), kMaxEnvelopesPerOwner);
  EXPECT_EQ(out.MainVolume->Count(), kMaxEnvelopesPerOwner);
  // The first ones are kept, in order.
  EXPECT_EQ(out.Items[0]->Volumes[kMaxEnvelopesPerOwner - 1].Items,
            (std::vector<TVolumeItem>{{static_cast<int32_t>(kMaxEnvelopesPerOwner) - 1,
                                       500 + static_cast<int32_t>(kMaxEnvelopesPerOwner) - 1}}));
  // One line for the whole description, however many owners were cut.
  EXPECT_EQ(log.Containing("envelopes"), 1);
  // Parts add up to the same limit.
  TCompositeParams part;
  part.Duration = 100;
  AddItem(part, u"a.wav", 0, 0, 100);
  // Two copies of a part with one envelope fewer than the limit hold 2 * (kMaxEnvelopesPerOwner -
  // 1) in total, which the read cuts back to the limit.
  for (size_t e = 0; e < kMaxEnvelopesPerOwner - 1; ++e) part.MainVolumes().AddEnvelope().Add(0, 500);
  const TString text = WriteCompositeDescription(part);
  ASSERT_TRUE(ReadCompositeDescription(text + text, out));
  EXPECT_EQ(out.MainVolume->Count(), kMaxEnvelopesPerOwner);
}

TEST(CompositeDescription, ConcatenationSumsInSixtyFourBits) {
  TCompositeParams part;
  // 2,000,000,000 twice is 4,000,000,000, and the second part's item would start at 3,900,000,000.
  // Both exceed INT32_MAX, which is 2,147,483,647.
  part.Duration = 2000000000;
  AddItem(part, u"a.wav", 1900000000, 0, 100000000);
  const TString one = WriteCompositeDescription(part);
  TCompositeParams out;
  ASSERT_TRUE(ReadCompositeDescription(one + one, out));
  // 4,000,000,000 does not fit: clamped, never wrapped to a negative time.
  EXPECT_EQ(out.Duration, INT32_MAX);
  EXPECT_EQ(out.Items[1]->TimeLine, INT32_MAX);
  // The clamped value stays above item 0's 1,900,000,000, so the order of the items survives.
  EXPECT_GT(out.Items[1]->TimeLine, out.Items[0]->TimeLine);
}

TEST(CompositeDescription, FadeCountIsCappedAtThePointSectionsPresent) {
  TCompositeParams out;
  ASSERT_TRUE(ReadCompositeDescription(
      Description({u"[Main]", u"Duration=10", u"[0]", u"FileName=a", u"FadeCount=1000000", u"[Vol_0_0_0]",
                   u"0=1",    u"1=500",       u"[1]", u"FileName=b", u"FadeCount=1000001", u"[Vol_1_0_0]",
                   u"0=1",    u"1=500",       u"[2]", u"FileName=c", u"FadeCount=-3",      u"[Vol_2_0_0]",
                   u"0=1",    u"1=500"}),
      out));
  // 1,000,000 is accepted as a FadeCount, but only one envelope section is present, so one
  // envelope is read.
  EXPECT_EQ(out.Items[0]->Volumes.Count(), 1u);  // not a million
  // 1,000,001 and -3 both fall outside the accepted range, so none of the item's envelope sections
  // are read.
  EXPECT_EQ(out.Items[1]->Volumes.Count(), 0u);  // out of range: none
  EXPECT_EQ(out.Items[2]->Volumes.Count(), 0u);
}

TEST(CompositeDescription, PointsAreReadUntilAGainIsMissingOrNegative) {
  TCompositeParams out;
  // Envelope 0 reads 0:0 and 10:1000. The gain -1 in point 2 ends it, so point 3 is never read
  // even though it is valid.
  ASSERT_TRUE(ReadCompositeDescription(
      Description({u"[Main]",      u"Duration=10", u"[0]",    u"FileName=a",  u"FadeCount=2", u"[Vol_0_0_0]", u"0=0",
                   u"1=0",         u"[Vol_0_0_1]", u"0=10",   u"1=1000",      u"[Vol_0_0_2]", u"0=20",        u"1=-1",
                   u"[Vol_0_0_3]", u"0=30",        u"1=1000", u"[Vol_0_1_0]", u"0=5",         u"1=x"}),
      out));
  // Envelope 1 has no readable point: it would change nothing.
  ASSERT_EQ(out.Items[0]->Volumes.Count(), 1u);
  EXPECT_EQ(out.Items[0]->Volumes[0].Items, (std::vector<TVolumeItem>{{0, 0}, {10, 1000}}));
}

TEST(CompositeDescription, EnvelopeNumbersMayHaveGapsButNeverExceedFadeCount) {
  TCompositeParams out;
  ASSERT_TRUE(ReadCompositeDescription(
      Description({u"[Main]", u"Duration=10", u"[0]", u"FileName=a", u"FadeCount=3", u"[Vol_0_2_0]", u"0=0", u"1=200",
                   u"[Vol_0_3_0]", u"0=0", u"1=300", u"[vol_0_0_0]", u"0=0", u"1=100"}),
      out));
  // FadeCount 3 admits envelope numbers 0 to 2, so [Vol_0_3_0] is dropped. The lower-case section
  // is still read as envelope 0, and envelope 1 is simply absent.
  ASSERT_EQ(out.Items[0]->Volumes.Count(), 2u);
  EXPECT_EQ(out.Items[0]->Volumes[0].Items, (std::vector<TVolumeItem>{{0, 100}}));
  EXPECT_EQ(out.Items[0]->Volumes[1].Items, (std::vector<TVolumeItem>{{0, 200}}));
}

TEST(VolumeParamsText, PairsBecomePointsFromTheBeginTime) {
  TVolumeParams envelope;
  // Each pair is a sample position at 44100 Hz and a gain where 65536 becomes 1000. Times are in
  // ms less the begin time: 44100 becomes 1000 - 500 = 500, 88200 becomes 1500, and 132300 becomes
  // 2500.
  ASSERT_TRUE(ParseVolumeParamsText(u"44100:65536, 88200:32768,132300:0", 500, envelope));
  EXPECT_EQ(envelope.Items, (std::vector<TVolumeItem>{{500, 1000}, {1500, 500}, {2500, 0}}));
}

TEST(VolumeParamsText, RoundsAndKeepsTimesRising) {
  TVolumeParams envelope;
  // 22 samples = 0.4989 ms -> 0; equal and earlier times move past the
  // point before; a pair without ":" is skipped.
  ASSERT_TRUE(ParseVolumeParamsText(u"22:100,0:65535,junk,,44:-65536,44100:98304", 0, envelope));
  // The gains are 100 * 1000 / 65536 = 1.53, which rounds to 2; 65535 rounds to 1000; -65536 gives
  // -1000; and 98304 gives 1500. The time 0 equals the one before and moves to 1, 44 samples round
  // to 1 and move to 2, and 44100 gives 1000.
  EXPECT_EQ(envelope.Items, (std::vector<TVolumeItem>{{0, 2}, {1, 1000}, {2, -1000}, {1000, 1500}}));
}

TEST(VolumeParamsText, TimesBeyondTheRangeEndTheEnvelopeStillRising) {
  TVolumeParams envelope;
  // 887,975,820,000 samples is past the largest time: it becomes that time,
  // and the points after it, which could not rise any more, are left out.
  ASSERT_TRUE(ParseVolumeParamsText(u"0:26,887975820000:655536,,2:2", 0, envelope));
  // 887,975,820,000 / 44.1 is about 20.1 billion ms and is clamped to 2147483647. Its gain is
  // 655536 * 1000 / 65536 = 10002.7, which rounds to 10003. The first pair's 26 gives 0.4, which
  // rounds to 0.
  EXPECT_EQ(envelope.Items, (std::vector<TVolumeItem>{{0, 0}, {2147483647, 10003}}));
}

TEST(VolumeParamsText, ANonNumericPairDropsTheWholeEnvelope) {
  TVolumeParams envelope;
  envelope.Add(7, 700);
  EXPECT_FALSE(ParseVolumeParamsText(u"44100:65536,abc:65536", 0, envelope));
  EXPECT_FALSE(ParseVolumeParamsText(u"44100:6x", 0, envelope));
  // A failed parse leaves the envelope exactly as it was, while empty text succeeds.
  EXPECT_EQ(envelope.Items, (std::vector<TVolumeItem>{{7, 700}}));
  EXPECT_TRUE(ParseVolumeParamsText(u"", 0, envelope));
}

}  // namespace
}  // namespace zel
