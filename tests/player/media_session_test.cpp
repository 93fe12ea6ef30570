// The player as the desktop's media player, against the null bus: what the
// media player object shows for the viewer's state (the show's title, the
// slide's number and track id, the position in the round, the status), what
// is announced when it changes, and which of the window's actions each
// client request becomes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "ini/ini_document.h"
#include "player/media_session.h"
#include "show/show_project_support.h"
#include "show/zel_source.h"

namespace zel {
namespace {

// Three slides of 10 s without transitions: 30 s a round.
std::unique_ptr<TZelSource> Show(bool repeat, const std::string& mainLines = "") {
  // Sync positions are the cumulative ends of the slides in ms (10000, 20000, 30000), so slide 2
  // covers 10000 to 20000 and a round lasts the 30000 ms that the view reports as the length.
  std::string text = "[Main]\nopt_slidescount=3\nopt_synchpos1=10000\nopt_synchpos2=20000\nopt_synchpos3=30000\n";
  text += repeat ? "opt_repeat=repeat\n" : "opt_repeat=stop\n";
  text += mainLines + "[Slide1]\n[Slide2]\n[Slide3]\n";
  return std::make_unique<TZelSource>(nullptr, false, show_testing::ParseProject(text).release(), true, u"zelplayer");
}

// The fixture wires a TMediaSession to a null bus, whose state, announcements and seeks the tests
// read back, while the controls record what the session asks of the window.
class MediaSession : public ::testing::Test {
 protected:
  // Each test must call Make first; it builds the show, hands the bus to the session and keeps
  // only a raw pointer for reading it back.
  void Make(bool repeat) {
    fSource = Show(repeat);
    auto bus = std::make_unique<TNullSessionBus>();
    // After the move the session owns the bus, so fBus is valid only while fSession lives.
    fBus = bus.get();
    TMediaSession::TControls controls;
    // The view reads the fixture's fields at each call, so a test sets fPosition or fPaused and
    // then calls Refresh or sends a request for the session to see the change.
    controls.view = [this] { return TMediaSession::TView{fSource.get(), fPosition, 30000, fPaused}; };
    controls.run = [this](const TZelActionInfo& action) {
      fRun.push_back(action);
      // The window's stop goes back to the start, paused.
      if (action.kind == TActionKind::Stop) fPosition = 0, fPaused = true;
    };
    // Play and pause go through setPaused rather than run, which is why those requests leave fRun
    // empty.
    controls.setPaused = [this](bool paused) { fPaused = paused; };
    controls.quit = [this] { ++fQuits; };
    fSession = std::make_unique<TMediaSession>(std::move(bus), std::move(controls));
    fSession->SetTitle(u"Harbour Lights");
  }
  // A request arrives as a client sends it over the bus: a command, an amount in microseconds and
  // a track id.
  void Ask(TMediaCommand command, int64_t us = 0, const std::string& track = {}) {
    fBus->Request({command, us, track});
  }
  std::vector<TActionKind> Kinds() const {
    std::vector<TActionKind> kinds;
    for (const TZelActionInfo& action : fRun) kinds.push_back(action.kind);
    return kinds;
  }

  // The virtual clock starts at 1000 ms and the override makes the session read it, so Advance
  // sets how much time passes between refreshes.
  TVirtualClock fClock{1000};
  TClockOverride fOverride{fClock};
  std::unique_ptr<TZelSource> fSource;
  TNullSessionBus* fBus = nullptr;
  std::unique_ptr<TMediaSession> fSession;
  // The position is in ms from the show's start, and in a repeating show it may lie beyond one
  // round.
  int32_t fPosition = 0;
  bool fPaused = false;
  int fQuits = 0;
  std::vector<TZelActionInfo> fRun;
};

TEST_F(MediaSession, TheShowIsOneTrackWhoseSlideNamesTheMetadata) {
  Make(false);
  fPosition = 12500;
  fSession->Refresh();
  const TMediaPlayerState state = fBus->State();
  EXPECT_EQ(state.status, TPlaybackStatus::Playing);
  EXPECT_EQ(state.title, "Harbour Lights");
  // 12500 ms falls in slide 2 (10000 to 20000), which gives track number 2 and its track id; the
  // position is reported in microseconds.
  EXPECT_EQ(state.trackNumber, 2);
  EXPECT_EQ(state.trackId, "/org/zelplayer/slide/2");
  EXPECT_EQ(state.positionUs, 12500000);
  EXPECT_EQ(state.lengthUs, 30000000);
  EXPECT_EQ(state.loop, TLoopStatus::None);
  EXPECT_TRUE(state.canGoNext && state.canGoPrevious && state.canSeek && state.canPause);
  // On the last slide of a show that stops there is no next one.
  fPosition = 25000;
  fSession->Refresh();
  EXPECT_FALSE(fBus->State().canGoNext);
  EXPECT_EQ(fBus->State().trackNumber, 3);
}

TEST_F(MediaSession, ARepeatingShowCountsItsPositionAndSlidesWithinTheRound) {
  Make(true);
  // 75000 ms is two rounds plus 15000 ms, so within the round the show is 15000 ms in, on slide 2.
  fPosition = 30000 * 2 + 15000;
  fSession->Refresh();
  const TMediaPlayerState state = fBus->State();
  EXPECT_EQ(state.positionUs, 15000000);
  EXPECT_EQ(state.trackNumber, 2);
  EXPECT_EQ(state.loop, TLoopStatus::Playlist);
  fPosition = 30000 * 2 + 25000;
  fSession->Refresh();
  // In a repeating show the last slide still has a next one, unlike the last slide of the stopping
  // show above.
  EXPECT_TRUE(fBus->State().canGoNext);
  // SetPosition is within the round the show is in.
  Ask(TMediaCommand::SetPosition, 5000000, "/org/zelplayer/slide/3");
  ASSERT_EQ(fRun.size(), 1u);
  EXPECT_EQ(fRun[0].kind, TActionKind::Seek);
  // The 5 s asked for is added to 60000 ms, where the current round began, which gives a seek to
  // 65000 ms.
  EXPECT_EQ(fRun[0].number, 60000 + 5000);
}

TEST_F(MediaSession, ASlideChangeAndAPauseAreAnnouncedAndOnlyJumpsAreSeeked) {
  Make(false);
  fPosition = 1000;
  fSession->Refresh();
  const size_t first = fBus->Announced().size();
  // Playing on, 500 ms later: nothing to announce.
  fClock.Advance(500);
  fPosition = 1500;
  fSession->Refresh();
  // The clock and the position both moved 500 ms, so the change counts as playing on, not as a
  // jump.
  EXPECT_EQ(fBus->Announced().size(), first);
  EXPECT_TRUE(fBus->Seeked().empty());
  // The next slide by a jump.
  fPosition = 10001;
  fSession->Refresh();
  EXPECT_EQ(fBus->Announced().back(), std::vector<std::string>{"Metadata"});
  // The jump from 1500 to 10001 ms is seeked with its new position in microseconds.
  EXPECT_EQ(fBus->Seeked(), std::vector<int64_t>{10001000});
  fPaused = true;
  fSession->Refresh();
  EXPECT_EQ(fBus->Announced().back(), std::vector<std::string>{"PlaybackStatus"});
  EXPECT_EQ(fBus->State().status, TPlaybackStatus::Paused);
  // Paused, the position stands: a second later it is no jump.
  fClock.Advance(1000);
  fSession->Refresh();
  // While paused the expected position stays put as the clock moves, so the unchanged 10001 ms
  // adds no second seek.
  EXPECT_EQ(fBus->Seeked().size(), 1u);
}

TEST_F(MediaSession, RequestsBecomeTheWindowsOwnActions) {
  Make(false);
  fPosition = 12000;
  Ask(TMediaCommand::Next);
  Ask(TMediaCommand::Previous);
  Ask(TMediaCommand::PlayPause);
  // Seek is relative: 12000 ms minus 2000 ms gives the seek to 10000 ms checked at the end.
  Ask(TMediaCommand::Seek, -2000000);
  // Past the end of a show that stops: as far as "next" goes.
  Ask(TMediaCommand::Seek, 60000000);
  Ask(TMediaCommand::Stop);
  EXPECT_EQ(Kinds(), (std::vector<TActionKind>{TActionKind::NextSlide, TActionKind::PrevSlide, TActionKind::Pause,
                                               TActionKind::Seek, TActionKind::NextSlide, TActionKind::Stop}));
  EXPECT_EQ(fRun[3].number, 10000);
}

TEST_F(MediaSession, PlayAndPauseOnlyChangeWhatIsNotSoAlready) {
  Make(false);
  Ask(TMediaCommand::Play);
  EXPECT_FALSE(fPaused);
  Ask(TMediaCommand::Pause);
  Ask(TMediaCommand::Pause);
  EXPECT_TRUE(fPaused);
  EXPECT_EQ(fBus->State().status, TPlaybackStatus::Paused);
  Ask(TMediaCommand::Play);
  EXPECT_FALSE(fPaused);
  // Play and pause only set the paused flag, and the second Pause changes nothing.
  EXPECT_TRUE(fRun.empty());
}

TEST_F(MediaSession, StopShowsAsStoppedUntilTheShowPlaysAgain) {
  Make(false);
  fPosition = 5000;
  fSession->Refresh();
  Ask(TMediaCommand::Stop);
  // The run control left the show at position 0 and paused, yet the status reads Stopped, not
  // Paused.
  EXPECT_EQ(fBus->State().status, TPlaybackStatus::Stopped);
  Ask(TMediaCommand::Play);
  EXPECT_EQ(fBus->State().status, TPlaybackStatus::Playing);
}

TEST_F(MediaSession, SetPositionForAnotherSlideOrOutsideTheShowIsIgnored) {
  Make(false);
  fPosition = 12000;
  fSession->Refresh();
  Ask(TMediaCommand::SetPosition, 3000000, "/org/zelplayer/slide/1");
  // The slide 1 request names a slide other than the current one, 31 s lies past the 30 s show,
  // and -1 lies before its start.
  Ask(TMediaCommand::SetPosition, 31000000, "/org/zelplayer/slide/2");
  Ask(TMediaCommand::SetPosition, -1, "/org/zelplayer/slide/2");
  EXPECT_TRUE(fRun.empty());
  Ask(TMediaCommand::SetPosition, 3000000, "/org/zelplayer/slide/2");
  ASSERT_EQ(fRun.size(), 1u);
  // SetPosition is absolute within the round, so 3000000 µs becomes a seek to 3000 ms.
  EXPECT_EQ(fRun[0].number, 3000);
}

TEST_F(MediaSession, QuitAndTheScreenKeptAwakeGoThroughTheirOwnWays) {
  Make(false);
  Ask(TMediaCommand::Quit);
  EXPECT_EQ(fQuits, 1);
  fSession->KeepAwake(true);
  EXPECT_TRUE(fBus->IdleInhibited());
  fSession->KeepAwake(false);
  EXPECT_FALSE(fBus->IdleInhibited());
}

TEST_F(MediaSession, WithoutAShowNothingIsDoneAndNothingIsShown) {
  Make(false);
  fSource.reset();
  // With the source reset the view has no show, so Next runs nothing and Refresh shows a stopped
  // player with track number 0.
  Ask(TMediaCommand::Next);
  fSession->Refresh();
  EXPECT_TRUE(fRun.empty());
  EXPECT_EQ(fBus->State().status, TPlaybackStatus::Stopped);
  EXPECT_EQ(fBus->State().trackNumber, 0);
}

// The title comes from opt_scr_caption if it is set, otherwise from projectname, and otherwise
// from the file name without its directory and extension.
TEST(MediaTitle, TheCaptionThenTheProjectNameThenTheFilesName) {
  const auto main = [](const std::string& lines) {
    return show_testing::ParseProject("[Main]\n" + lines + "[Slide1]\n");
  };
  EXPECT_EQ(MediaTitleOf(*main("opt_scr_caption=Harbour\nprojectname=P\n")->FindSection(u"main"), u"/x/show.zel"),
            u"Harbour");
  EXPECT_EQ(MediaTitleOf(*main("projectname=Lights\n")->FindSection(u"main"), u"/x/show.zel"), u"Lights");
  // Only the last extension is dropped, so the dot inside Summer.Trip stays.
  EXPECT_EQ(MediaTitleOf(*main("")->FindSection(u"main"), u"/x/Summer.Trip.zel"), u"Summer.Trip");
}

}  // namespace
}  // namespace zel
