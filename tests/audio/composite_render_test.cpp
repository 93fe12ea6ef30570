// Composite sounds rendered offline through the composite decoder, compared
// frame by frame with what their members and envelopes must give.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "audio/composite_converter.h"
#include "audio/composite_sound.h"
#include "composite_members.h"
#include "log_capture.h"

namespace zel {
namespace {

using testing::ConstantWav;
using testing::FrameNumber;
using testing::Frames;
using testing::TStereoFrame;

// Fixture that builds a composite description in fParams and renders it through the member files
// held by fFiles, whose counters (Opens, Closes, Attempts, MostOpen) the tests check afterwards.
class CompositeRender : public ::testing::Test {
 protected:
  // Appends an item and returns it so a test can attach envelopes to it; begin is the offset into
  // the member file, timeLine where it sounds in the composite.
  TCompositeItem& Add(TStringView name, int32_t timeLine, int32_t begin, int32_t duration) {
    TCompositeItem& item = fParams.AddItem();
    item.FileName = name;
    item.TimeLine = timeLine;
    item.BeginTime = begin;
    item.Duration = duration;
    return item;
  }

  // Makes second a part of 2,000 ms holding c.wav for its first 1,000 ms.
  static void MakeSecondPart(TCompositeParams& second) {
    second.Duration = 2000;
    TCompositeItem& item = second.AddItem();
    item.FileName = u"c.wav";
    item.Duration = 1000;
  }

  // The description is written afresh on each call, so changes made to fParams between two
  // renders, as the silence-threshold test does, take effect.
  std::vector<TStereoFrame> Render(int64_t fromMs, int64_t toMs) {
    std::vector<int16_t> samples;
    const TString text = WriteCompositeDescription(fParams);
    EXPECT_TRUE(RenderComposite(text, fFiles.Owner(), fromMs, toMs, samples));
    // Two bytes per int16 sample: the rendered samples must fill exactly the byte span between the
    // two positions, with nothing missing or left over.
    EXPECT_EQ(static_cast<int64_t>(samples.size()) * 2, CompositeBytePos(toMs) - CompositeBytePos(fromMs));
    return Frames(samples);
  }

  TCompositeParams fParams;
  testing::TMemberFiles fFiles;
};

TEST_F(CompositeRender, AnItemRisesOverItsFirstTenMillisecondsAndFallsToZeroAtItsEnd) {
  fFiles.Files[u"c.wav"] = ConstantWav(2000, 10000);
  fParams.Duration = 1500;
  Add(u"c.wav", 0, 0, 1000);
  const auto frames = Render(0, 1500);
  // 1500 ms at 44100 frames per second gives 66150 frames.
  ASSERT_EQ(frames.size(), 66150u);
  EXPECT_GT(frames[0].Left, 0);
  EXPECT_LT(frames[0].Left, 100);
  // Each frame gets the gain its envelope reaches at the frame's end; a
  // gain within 1% of 1 leaves the samples as they are.
  for (size_t i = 1; i < 441; ++i) {
    // The 10 ms rise covers frames 0 to 440; a frame may equal the previous one only once the gain
    // has reached full and the samples pass unchanged.
    ASSERT_TRUE(frames[i].Left > frames[i - 1].Left || frames[i].Left == 10000) << i;
  }
  EXPECT_LT(frames[430].Left, 10000);
  // Full level holds from 10 ms to 990 ms, frames 440 to 43658, before the fall begins at frame
  // 43659.
  for (size_t i = 440; i < 43659; ++i) ASSERT_EQ(frames[i], (TStereoFrame{10000, 10000})) << i;
  for (size_t i = 43660; i < 44100; ++i) {
    ASSERT_TRUE(frames[i].Left < frames[i - 1].Left || frames[i - 1].Left == 10000) << i;
  }
  EXPECT_LT(frames[43670].Left, 10000);
  EXPECT_LT(frames[44099].Left, 100);
  // From 1000 ms, frame 44100, the item is over and the rest of the composite is silent.
  for (size_t i = 44100; i < frames.size(); ++i) ASSERT_EQ(frames[i], (TStereoFrame{0, 0})) << i;
  // Every stream opened for the render has been closed again.
  EXPECT_EQ(fFiles.Opens, fFiles.Closes);
}

TEST_F(CompositeRender, OverlappingItemsSaturateInsteadOfWrapping) {
  fFiles.Files[u"up.wav"] = ConstantWav(1000, 20000);
  fFiles.Files[u"down.wav"] = ConstantWav(1000, -20000);
  fParams.Duration = 1000;
  Add(u"down.wav", 0, 0, 400);
  Add(u"down.wav", 0, 0, 400);
  Add(u"up.wav", 500, 0, 500);
  Add(u"up.wav", 600, 0, 400);
  const auto frames = Render(0, 1000);
  // Frame 8820 is 200 ms: the two down.wav copies sum to -40000, which is held at -32768.
  EXPECT_EQ(frames[8820], (TStereoFrame{-32768, -32768}));
  // One alone before the second begins.
  EXPECT_EQ(frames[24255], (TStereoFrame{20000, 20000}));
  // Frame 35280 is 800 ms: both up.wav items play, and their 40000 is held at 32767.
  EXPECT_EQ(frames[35280], (TStereoFrame{32767, 32767}));
}

TEST_F(CompositeRender, ASeekStartsTheMemberAtItsBeginTimePlusTheOffset) {
  fFiles.Files[u"tc.wav"] = testing::TimeCodeWav(3 * 44100);
  fParams.Duration = 2000;
  Add(u"tc.wav", 1000, 2000, 1000);
  // Seeking to 1500 ms lands 500 ms into the item, so the member plays from 2000 + 500 = 2500 ms,
  // its frame 110250.
  const auto seeked = Render(1500, 1900);
  for (size_t i = 0; i < seeked.size(); ++i) ASSERT_EQ(FrameNumber(seeked[i]), 110250 + static_cast<int64_t>(i)) << i;
  // Played from the start, the same frames lie at the same times.
  const auto played = Render(0, 1900);
  // Frame 66150 of the full render is 1500 ms, where the seeked render began.
  for (size_t i = 0; i < seeked.size(); ++i) ASSERT_EQ(played[66150 + i], seeked[i]) << i;
  // Frame 44099 is the last one before the item's 1000 ms start.
  EXPECT_EQ(played[44099], (TStereoFrame{0, 0}));
}

TEST_F(CompositeRender, ASeekSetsTheEnvelopesToTheMatchingPoint) {
  fFiles.Files[u"c.wav"] = ConstantWav(3000, 10000);
  fParams.Duration = 3000;
  TCompositeItem& item = Add(u"c.wav", 500, 0, 2500);
  item.Volumes.AddEnvelope().Add(0, 0);
  item.Volumes[0].Add(2000, 1000);
  const auto played = Render(0, 3000);
  // At 1500 ms the item has played 1000 of its 2000 ms ramp from 0 to 1000, which gives the 5000
  // checked below.
  const auto seeked = Render(1500, 3000);
  // Half way up the ramp.
  EXPECT_NEAR(seeked[0].Left, 5000, 3);
  for (size_t i = 0; i < seeked.size(); ++i) ASSERT_NEAR(played[66150 + i].Left, seeked[i].Left, 1) << i;
}

TEST_F(CompositeRender, AMainEnvelopeThatFallsToZeroSilencesTheMix) {
  fFiles.Files[u"c.wav"] = ConstantWav(1000, 10000);
  fParams.Duration = 1000;
  Add(u"c.wav", 0, 0, 1000);
  fParams.MainVolumes().AddEnvelope().Add(0, 1000);
  fParams.MainVolumes()[0].Add(500, 0);
  const auto frames = Render(0, 1000);
  // Frame 11025 is 250 ms, half way down the main ramp: 10000 × 0.5.
  EXPECT_NEAR(frames[11025].Left, 5000, 2);
  // Starts at 442, past the item's own 10 ms rise.
  for (size_t i = 442; i < 22050; ++i) ASSERT_LE(frames[i].Left, frames[i - 1].Left) << i;
  // Below a thousandth the mix is silenced outright.
  EXPECT_GT(frames[22000].Left, 0);
  // At frame 22040 the gain is about 10 / 22050 ≈ 0.00045, below a thousandth, whereas at frame
  // 22000 it is about 50 / 22050 ≈ 0.0023, which still gives a level of around 22.
  EXPECT_EQ(frames[22040].Left, 0);
  for (size_t i = 22050; i < frames.size(); ++i) ASSERT_EQ(frames[i], (TStereoFrame{0, 0})) << i;
}

TEST_F(CompositeRender, AConstantEnvelopeScalesAndRoundsTheSamples) {
  fFiles.Files[u"c.wav"] = ConstantWav(500, 10001);
  fParams.Duration = 500;
  Add(u"c.wav", 0, 0, 500).Volumes.AddEnvelope().Add(0, 500);
  const auto frames = Render(0, 500);
  // 500 / 1000 gives a gain of 0.5, and frame 10000, about 227 ms, lies past the 10 ms rise.
  EXPECT_EQ(frames[10000], (TStereoFrame{5000, 5000}));  // 5000.5 to even
}

TEST_F(CompositeRender, AnEnvelopeWithoutReadablePointsLeavesTheSoundUnchanged) {
  fFiles.Files[u"c.wav"] = ConstantWav(500, 10000);
  const TString text = TString(kCompositeGuid) +
                       u"[Main]/nDuration=500/n[0]/nFileName=c.wav/nDuration=500/nFadeCount=2/n"
                       u"[Vol_0_0_0]/n0=0/n1=x/n[Vol_0_1_0]/n0=0/n/n[MainVolume]/nFadeCount=1/n";
  std::vector<int16_t> samples;
  // A toMs of -1 renders to the end of the composite's duration.
  ASSERT_TRUE(RenderComposite(text, fFiles.Owner(), 0, -1, samples));
  // Frame 11025 is 250 ms, clear of both edge fades.
  EXPECT_EQ(Frames(samples)[11025], (TStereoFrame{10000, 10000}));
}

TEST_F(CompositeRender, ConcatenatedPartsPlayTheSecondAfterTheFirstsDuration) {
  fFiles.Files[u"c.wav"] = ConstantWav(1000, 10000);
  TCompositeParams second;
  MakeSecondPart(second);
  fParams.Duration = 3000;
  Add(u"c.wav", 0, 0, 1000);
  std::vector<int16_t> samples;
  ASSERT_TRUE(RenderComposite(WriteCompositeDescription(fParams) + WriteCompositeDescription(second), fFiles.Owner(), 0,
                              -1, samples));
  const auto frames = Frames(samples);
  // The parts last 3000 ms and 2000 ms, so 5000 ms gives 220500 frames.
  ASSERT_EQ(frames.size(), 220500u);
  // Frame 132300 is 3000 ms, the end of the first part and the start of the second.
  EXPECT_EQ(frames[132299], (TStereoFrame{0, 0}));
  EXPECT_GT(frames[132300].Left, 0);
  EXPECT_EQ(frames[132300 + 441], (TStereoFrame{10000, 10000}));
  // 1000 ms into the second part, the length of its item, the sound has stopped.
  EXPECT_EQ(frames[132300 + 44100], (TStereoFrame{0, 0}));
}

TEST_F(CompositeRender, AMissingMemberNeverKeepsTheOnesAfterItFromPlaying) {
  fFiles.Files[u"c.wav"] = ConstantWav(1000, 10000);
  fParams.Duration = 8000;
  Add(u"c.wav", 0, 0, 1000);
  Add(u"missing.wav", 1000, 0, 1000);
  // Out of the look-ahead's reach while the missing one's start passes.
  Add(u"c.wav", 7000, 0, 1000);
  const auto frames = Render(0, 8000);
  // Frame 22050 is 500 ms, inside the first item.
  EXPECT_EQ(frames[22050], (TStereoFrame{10000, 10000}));
  // Frame 66150 is 1500 ms, where the missing member would have played.
  EXPECT_EQ(frames[66150], (TStereoFrame{0, 0}));
  EXPECT_EQ(frames[7 * 44100 + 22050], (TStereoFrame{10000, 10000}));
  // Only the two c.wav items open; the missing one adds neither an open nor a close.
  EXPECT_EQ(fFiles.Opens, 2);
  EXPECT_EQ(fFiles.Closes, 2);
}

TEST_F(CompositeRender, ItemsThatCannotSoundAreNeverOpened) {
  fFiles.Files[u"c.wav"] = ConstantWav(1000, 10000);
  fParams.Duration = 1000;
  Add(u"c.wav", 0, 0, 0);       // no length
  Add(u"c.wav", 0, 0, -50);     // negative length
  Add(u"c.wav", 1000, 0, 500);  // starts at the end
  Add(u"c.wav", 5000, 0, 500);  // starts after it
  Add(u"c.wav", 500, 0, 10);    // 10 ms: sounds, briefly
  const auto frames = Render(0, 1000);
  EXPECT_EQ(fFiles.Opens, 1);
  int16_t peak = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    // Only the 10 ms item at 500 ms, frames 22050 to 22490, may give any sound.
    if (i < 22050 || i >= 22050 + 441) {
      ASSERT_EQ(frames[i].Left, 0) << i;
    }
    peak = std::max(peak, frames[i].Left);
  }
  // Its 10 ms edges rise to full level at the midpoint and fall again, so its peak still comes
  // close to 10000.
  EXPECT_GT(peak, 9000);
}

TEST_F(CompositeRender, AMemberLongerThanTheCompositeIsCutAtItsEnd) {
  fFiles.Files[u"c.wav"] = ConstantWav(2000, 10000);
  fParams.Duration = 1000;
  // It starts at 500 ms and asks for 2000 ms, while the composite ends at 1000 ms.
  Add(u"c.wav", 500, 0, 2000);
  // Rendering 200 ms past the duration shows that nothing follows the end.
  const auto frames = Render(0, 1200);
  // Its edge falls at the composite's end: 500 ms of it.
  EXPECT_EQ(frames[22050 + 11025], (TStereoFrame{10000, 10000}));
  EXPECT_LT(frames[44099].Left, 100);
  EXPECT_EQ(frames[44100], (TStereoFrame{0, 0}));
}

TEST_F(CompositeRender, MembersOpenFiveSecondsAheadAndNoEarlier) {
  fFiles.Files[u"c.wav"] = ConstantWav(100, 1000);
  fParams.Duration = 20000;
  // 4999 ms lies within 5000 ms of a seek to 0, and 5001 ms lies just beyond it.
  Add(u"c.wav", 4999, 0, 100);
  Add(u"c.wav", 5001, 0, 100);
  TMediaInfo info;
  TCompositeConverter converter(WriteCompositeDescription(fParams), fFiles.Owner());
  ASSERT_TRUE(converter.Open(info));
  EXPECT_EQ(fFiles.Opens, 0);  // the channel's seek opens them, once
  converter.Seek(0);
  EXPECT_EQ(converter.OpenedCount(), 1u);
  EXPECT_EQ(converter.WaitingCount(), 1u);
  // One chunk on, the second lies within reach.
  ASSERT_TRUE(converter.Fill(TCompositeConverter::kMixChunk));
  EXPECT_EQ(converter.OpenedCount(), 2u);
  EXPECT_EQ(converter.WaitingCount(), 0u);
  // A seek past both finishes them and closes every stream.
  converter.Seek(6000);
  EXPECT_EQ(converter.FinishedCount(), 2u);
  EXPECT_EQ(fFiles.Opens, fFiles.Closes);
}

TEST_F(CompositeRender, TheDecoderDeliversTheGlobalFormatUntilTheDurationEnds) {
  fFiles.Files[u"c.wav"] = ConstantWav(100, 1000);
  fParams.Duration = 100;
  Add(u"c.wav", 0, 0, 100);
  TCompositeConverter converter(WriteCompositeDescription(fParams), fFiles.Owner());
  ASSERT_TRUE(converter.Open(TMediaInfo()));
  // The output is always 16-bit stereo at 44100 Hz, whatever the member files hold.
  EXPECT_EQ(converter.OutputFormat(), Pcm16Format(44100, 2));
  // 100 ms = 17640 bytes: two chunks, then nothing more.
  EXPECT_TRUE(converter.Fill(20000));
  converter.Output.Consume(20000);
  // The second fill fails once the 17640 bytes of the duration have been delivered.
  EXPECT_FALSE(converter.Fill(4));
  // Position is the consumed byte count at 176400 bytes per second: 20000 bytes come to about
  // 113.4 ms.
  EXPECT_NEAR(converter.Position, 20000 * 1000.0 / 176400, 1e-9);
}

TEST_F(CompositeRender, UnusableDescriptionsDoNotRender) {
  std::vector<int16_t> samples;
  // Text that is not a description fails to render.
  EXPECT_FALSE(RenderComposite(u"not a description", fFiles.Owner(), 0, -1, samples));
  fParams.Duration = 0;
  Add(u"c.wav", 0, 0, 100);
  // A zero duration is refused, even though it has an item.
  EXPECT_FALSE(RenderComposite(WriteCompositeDescription(fParams), fFiles.Owner(), 0, -1, samples));
  TMediaInfo info;
  EXPECT_FALSE(RecogniseComposite(WriteCompositeDescription(fParams), info));
  fParams.Duration = 1234;
  ASSERT_TRUE(RecogniseComposite(WriteCompositeDescription(fParams), info));
  EXPECT_EQ(info.Kind, TMediaKind::Composite);
  EXPECT_EQ(info.Duration, 1234);
  EXPECT_EQ(info.Format, Pcm16Format(44100, 2));
  // Recognition reads only the description text.
  EXPECT_EQ(fFiles.Opens, 0);  // recognised without opening anything
}

// The frames Output holds, from its start.
std::vector<TStereoFrame> OutputFrames(const TCompositeConverter& converter) {
  // Four bytes per stereo 16-bit frame; the division drops any partial frame at the end.
  std::vector<TStereoFrame> frames(static_cast<size_t>(converter.Output.Length() / 4));
  std::memcpy(frames.data(), converter.Output.Data(), frames.size() * 4);
  return frames;
}

TEST_F(CompositeRender, ManyMissingMembersCostFewOpenAttemptsAndLogLines) {
  fFiles.Files[u"c.wav"] = ConstantWav(1000, 10000);
  constexpr int kMissing = 5000;
  fParams.Duration = 8000;
  // The 5000 missing items start over 1000 to 2999 ms, each of them within reach of the look-ahead
  // for a long stretch.
  for (int i = 0; i < kMissing; ++i) Add(u"missing.wav", 1000 + i % 2000, 0, 500);
  Add(u"c.wav", 7000, 0, 1000);
  testing_support::TLogCapture log;
  const auto frames = Render(0, 8000);
  // Each chunk (and the seek) tries a bounded number of members.
  const int64_t chunks = (CompositeBytePos(8000) + TCompositeConverter::kMixChunk - 1) / TCompositeConverter::kMixChunk;
  // The extra one allows for the attempts made by the seek.
  EXPECT_LE(fFiles.Attempts, (chunks + 1) * static_cast<int64_t>(TCompositeConverter::kMaxOpenAttempts));
  // A few failures are told, then one line says that more are not.
  const int lines = log.Containing("missing.wav");
  EXPECT_GT(lines, 0);
  EXPECT_LE(lines, static_cast<int>(TCompositeConverter::kMaxFailureLines));
  EXPECT_EQ(log.Containing("not logged"), 1);
  // Beyond the failure lines and the single "not logged" line, nothing else is written to the log.
  EXPECT_LE(static_cast<int>(log.Lines().size()), lines + 1);
  // The member after them all still plays.
  EXPECT_EQ(frames[7 * 44100 + 22050], (TStereoFrame{10000, 10000}));
  // Only c.wav, at 7000 ms, ever opens.
  EXPECT_EQ(fFiles.Opens, 1);
}

TEST_F(CompositeRender, AtMostSoManyMembersAreOpenAtOnce) {
  fFiles.Files[u"c.wav"] = ConstantWav(1000, 100);
  fParams.Duration = 1500;
  const int count = 3 * static_cast<int>(TCompositeConverter::kMaxOpenMembers);
  // Items start 1 ms apart and each lasts 1000 ms, so all of them overlap, three times more than
  // may be open at once.
  for (int i = 0; i < count; ++i) Add(u"c.wav", i, 0, 1000);
  const auto frames = Render(0, 1500);
  EXPECT_LE(fFiles.MostOpen, static_cast<int>(TCompositeConverter::kMaxOpenMembers));
  EXPECT_GT(fFiles.Opens, 0);
  EXPECT_EQ(fFiles.Opens, fFiles.Closes);
  EXPECT_GT(frames[22050].Left, 0);
  // Each open member adds at most 100, so the mix at 500 ms cannot exceed 100 times the cap.
  EXPECT_LE(frames[22050].Left, 100 * static_cast<int>(TCompositeConverter::kMaxOpenMembers));
}

TEST_F(CompositeRender, AOneMillisecondItemNeverClicks) {
  fFiles.Files[u"c.wav"] = ConstantWav(1000, 10000);
  fParams.Duration = 1000;
  Add(u"c.wav", 500, 0, 1);
  const auto frames = Render(0, 1000);
  // A 1 ms item has no room for its edges to reach full gain, so it never comes near 10000.
  for (size_t i = 0; i < frames.size(); ++i) ASSERT_LT(std::abs(frames[i].Left), 1000) << i;
}

TEST_F(CompositeRender, AGainAboveTenFollowsThePositionOfEachFrame) {
  // A member gain above 10 sets the envelopes again at the frame being
  // mixed: the ramp stays smooth across each chunk, with no step at chunk
  // starts.
  fFiles.Files[u"c.wav"] = ConstantWav(1000, 1000);
  fParams.Duration = 1000;
  TVolumeParams& ramp = Add(u"c.wav", 0, 0, 1000).Volumes.AddEnvelope();
  ramp.Add(0, 11000);
  ramp.Add(1000, 21000);
  const auto frames = Render(0, 1000);
  for (size_t i = 441; i < 43659; ++i) {
    // The ramp runs from 11 to 21 over 44100 frames; frame i expects 1000 × (11 + 10i/44100),
    // checked past the 10 ms edges at each end.
    const double expected = 1000.0 * (11.0 + 10.0 * static_cast<double>(i) / 44100.0);
    ASSERT_NEAR(frames[i].Left, expected, 1.0) << i;
  }
}

TEST_F(CompositeRender, ConcatenatedPartsKeepTheirMixEnvelopesToThemselves) {
  fFiles.Files[u"c.wav"] = ConstantWav(1000, 10000);
  TCompositeParams second;
  MakeSecondPart(second);
  // The second part rises from silence over its first second.
  second.MainVolumes().AddEnvelope().Add(0, 0);
  second.MainVolumes()[0].Add(1000, 1000);
  fParams.Duration = 3000;
  Add(u"c.wav", 0, 0, 1000);
  // The first part falls to silence at 500 ms.
  fParams.MainVolumes().AddEnvelope().Add(0, 1000);
  fParams.MainVolumes()[0].Add(500, 0);
  std::vector<int16_t> samples;
  ASSERT_TRUE(RenderComposite(WriteCompositeDescription(fParams) + WriteCompositeDescription(second), fFiles.Owner(), 0,
                              -1, samples));
  const auto frames = Frames(samples);
  ASSERT_EQ(frames.size(), 220500u);
  // Each part hears its own envelope only.
  EXPECT_NEAR(frames[11025].Left, 5000, 2);
  // 500 ms: the first part's envelope has reached zero.
  EXPECT_EQ(frames[22050].Left, 0);
  // 500 ms into the second part its ramp stands at 0.5 and 750 ms at 0.75, unaffected by the first
  // part reaching zero.
  EXPECT_NEAR(frames[132300 + 22050].Left, 5000, 2);
  EXPECT_NEAR(frames[132300 + 33075].Left, 7500, 2);
}

TEST_F(CompositeRender, AGainAtOrBelowTheSilenceThresholdContributesNothing) {
  fFiles.Files[u"full.wav"] = ConstantWav(500, 32767);
  fParams.Duration = 500;
  TCompositeItem& item = Add(u"full.wav", 0, 0, 500);
  // 5 thousandths of a thousandth: 0.000005.
  item.Volumes.AddEnvelope().Add(0, 5);
  item.Volumes.AddEnvelope().Add(0, 1);
  // The two envelopes multiply: 0.005 × 0.001 = 0.000005.
  for (const TStereoFrame& frame : Render(0, 500)) ASSERT_EQ(frame, (TStereoFrame{0, 0}));
  // 0.00002, just above it: a full-scale sample gives one step.
  item.Volumes[0].Items = {{0, 20}};
  const auto frames = Render(0, 500);
  // 32767 × 0.00002 ≈ 0.66, which rounds to 1.
  EXPECT_EQ(frames[11025], (TStereoFrame{1, 1}));
}

TEST_F(CompositeRender, AMemberThatAppearsWhileItsStartLiesAheadStillPlays) {
  fParams.Duration = 3000;
  Add(u"late.wav", 2000, 0, 1000);
  TCompositeConverter converter(WriteCompositeDescription(fParams), fFiles.Owner());
  ASSERT_TRUE(converter.Open(TMediaInfo()));
  converter.Seek(0);
  // The item at 2000 ms lies within the look-ahead of a seek to 0, so it waits rather than being
  // given up when it fails to open.
  EXPECT_EQ(converter.WaitingCount(), 1u);
  const int tried = fFiles.Attempts;
  EXPECT_GT(tried, 0);
  ASSERT_TRUE(converter.Fill(CompositeBytePos(1000)));
  // Still missing, tried again while its start lies ahead.
  EXPECT_GT(fFiles.Attempts, tried);
  EXPECT_EQ(converter.WaitingCount(), 1u);
  // The file appears before its start is reached.
  fFiles.Files[u"late.wav"] = ConstantWav(1000, 10000);
  ASSERT_TRUE(converter.Fill(CompositeBytePos(2600)));
  EXPECT_EQ(fFiles.Opens, 1);
  const auto frames = OutputFrames(converter);
  // Frame 88200 is 2000 ms, the item's start; frame 88200 + 4410 is 100 ms in, past its rise.
  EXPECT_EQ(frames[88199], (TStereoFrame{0, 0}));
  EXPECT_GT(frames[88200].Left, 0);
  EXPECT_EQ(frames[88200 + 4410], (TStereoFrame{10000, 10000}));
}

TEST_F(CompositeRender, AnItemStartingExactlyAtAChunksStartPlaysAsFromTheStart) {
  fFiles.Files[u"c.wav"] = ConstantWav(200, 10000);
  fParams.Duration = 100;
  Add(u"c.wav", 0, 0, 100);
  // A reference render of the item starting at time 0.
  const auto alone = Render(0, 100);
  // 1644 ms is 72500 frames: the start of the 30th chunk.
  const int32_t start = 1644;
  // Holds only while the chunk size divides the byte position of 1644 ms.
  ASSERT_EQ(CompositeBytePos(start) % TCompositeConverter::kMixChunk, 0);
  fParams.Items.clear();
  fParams.Duration = 2000;
  Add(u"c.wav", start, 0, 100);
  const auto frames = Render(0, 2000);
  const size_t at = static_cast<size_t>(CompositeBytePos(start) / 4);
  EXPECT_EQ(frames[at - 1], (TStereoFrame{0, 0}));
  // An item starting on a chunk boundary gives exactly the frames the reference gives.
  for (size_t i = 0; i < alone.size(); ++i) ASSERT_EQ(frames[at + i], alone[i]) << i;
  EXPECT_EQ(frames[at + alone.size()], (TStereoFrame{0, 0}));
}

TEST_F(CompositeRender, AnItemStartingFiveSecondsAfterASeekIsOpenedByTheSeek) {
  fFiles.Files[u"c.wav"] = ConstantWav(200, 10000);
  fParams.Duration = 100;
  Add(u"c.wav", 0, 0, 100);
  const auto alone = Render(0, 100);
  fParams.Items.clear();
  fParams.Duration = 8000;
  Add(u"c.wav", 6000, 0, 100);
  // Lies 1 ms beyond the reach of a seek to 1000 ms, while the item at 6000 ms lies exactly 5000
  // ms ahead.
  Add(u"c.wav", 6001, 0, 100);
  {
    TCompositeConverter converter(WriteCompositeDescription(fParams), fFiles.Owner());
    ASSERT_TRUE(converter.Open(TMediaInfo()));
    converter.Seek(1000);
    EXPECT_EQ(converter.OpenedCount(), 1u);
    EXPECT_EQ(converter.WaitingCount(), 1u);
  }
  // With only the 6000 ms item left, its output can be compared with the reference.
  fParams.Items.pop_back();
  const auto frames = Render(1000, 6200);
  const size_t at = static_cast<size_t>((CompositeBytePos(6000) - CompositeBytePos(1000)) / 4);
  EXPECT_EQ(frames[at - 1], (TStereoFrame{0, 0}));
  for (size_t i = 0; i < alone.size(); ++i) ASSERT_EQ(frames[at + i], alone[i]) << i;
}

TEST(CompositeRenderFiles, MembersOnDiskOpenWithoutAnOpener) {
  // The process id keeps the folder apart from those of other runs of the test.
  const auto folder = std::filesystem::temp_directory_path() / ("zel_composite_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto path = folder / "member.wav";
  {
    const auto bytes = ConstantWav(200, 7000);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  TCompositeParams params;
  params.Duration = 200;
  TCompositeItem& item = params.AddItem();
  item.FileName = Utf8ToString(path.string());
  item.Duration = 200;
  std::vector<int16_t> samples;
  // An empty opener makes the converter read the path from disk itself.
  const bool rendered = RenderComposite(WriteCompositeDescription(params), {}, 0, -1, samples);
  // The folder is removed before the assertions, so a failure does not leave it behind.
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(rendered);
  // Frame 4410 is 100 ms, past the rise.
  EXPECT_EQ(Frames(samples)[4410], (TStereoFrame{7000, 7000}));
}

}  // namespace
}  // namespace zel
