/*
 * A comment holds one channel: it starts it once the show is within the start lead of its time,
 * stops it while the show is paused, and ends just before its end time. A sequence walks its play
 * list on its own time line, taken from the show position or, when running free, from the player's
 * clock since it started. ScheduleFrom opens channels up to the horizon, and WatchChannels starts
 * ready ones and drops ended ones. Every channel goes back through the host.
 */
#include "audio/play_items.h"

#include <algorithm>
#include <cmath>

#include "audio/play_list.h"
#include "core/log.h"
#include "core/tick_count.h"

namespace zel {

namespace {

// A file name of the show as log lines quote it.
std::string LogName(const TString& text) { return QuoteShowText(TStringView(text)); }

}  // namespace

// --- TPlayItem ------------------------------------------------------------------

void TPlayItem::ChannelReceived(TZelChannel& channel) {
  // A channel whose owner was cancelled may still arrive.
  ZEL_ASSERT(channel.OwnerId() == fId || channel.OwnerId() == TZelChannel::kCancelled,
             "Channel received by a play item that does not own it");
}

void TPlayItem::Drop(TRef<TZelChannel>& channel) {
  if (!channel) return;
  // A channel not yet playing is cancelled rather than stopped; either way it goes to the host,
  // and the caller's reference is left empty.
  if (channel->Playing()) {
    channel->Stop();
  } else {
    channel->Cancel();
  }
  fHost.ReleaseChannel(std::move(channel));
  channel.Reset();
}

// --- TPlayComment -----------------------------------------------------------------

TPlayComment::TPlayComment(TPlayItemHost& host, TStringView fileName, int32_t filePos, double startTime, double endTime)
    : TPlayItem(host) {
  fChannel = fHost.NewChannel(fId, fileName, filePos, startTime, endTime);
}

void TPlayComment::Stop(bool) {
  fDone = true;
  Drop(fChannel);
}

void TPlayComment::Update(bool running, double x) {
  if (fDone || !ItemReady()) return;
  // For example, an end time of 10000 ends the comment once x reaches 9990.
  if (x >= fChannel->EndTime() - kCommentEndMarginMs) {
    Stop(false);
    return;
  }
  if (fChannel->Playing()) {
    // The comment pauses with the show; it resumes where the show is.
    if (!running) fChannel->Stop();
    return;
  }
  if (!running || x + fHost.StartLeadMs() < fChannel->StartTime()) return;
  const double anchor = std::max(fChannel->StartTime(), x);
  // A late start skips into the file; for example, start 1000, x 1500 and file position 200 begin
  // the file at 700, at the clock of show time 1500.
  fChannel->Start(fChannel->FilePos() + anchor - fChannel->StartTime(), fHost.ClockAtShowTime(anchor));
  fHost.MakeCurrent(*this);
}

void TPlayComment::ForEachChannel(const std::function<void(TZelChannel&)>& fn) const {
  if (fChannel) fn(*fChannel);
}

// --- TPlaySequence ----------------------------------------------------------------

TPlaySequence::TPlaySequence(TPlayItemHost& host, const TPlayList& list, bool freeRunning, double startAt,
                             double offset)
    : TPlayItem(host), fList(list), fFreeRunning(freeRunning), fStartAt(startAt), fOffset(offset) {}

TPlaySequence::~TPlaySequence() { Log().Write("TPlaySequence.Disposed"); }

bool TPlaySequence::ItemReady() const {
  // True when no channel is held yet.
  return std::all_of(fChannels.begin(), fChannels.end(), [](const auto& c) { return c->Ready(); });
}

void TPlaySequence::ForEachChannel(const std::function<void(TZelChannel&)>& fn) const {
  for (const auto& channel : fChannels) fn(*channel);
}

void TPlaySequence::Stop(bool forced) {
  // Running free, a sequence plays on through the show's pauses and
  // repositioning: only a forced stop ends it.
  if (!forced && fFreeRunning) return;
  fDone = true;
  Log().WriteFloat("Finally sequence stop ", fHost.ClockNow() - fClockAtStart);
  for (auto& channel : fChannels) {
    if (channel->Playing()) Log().Write("Stop Channel: " + LogName(channel->FileName()));
    Drop(channel);
  }
  fChannels.clear();
}

double TPlaySequence::ClockAt(double t) {
  // For example, a start clock of 5000, offset 200 and t 1200 give 6000.
  if (fFreeRunning) return fClockAtStart + t - fOffset;
  return fHost.ClockAtShowTime(fStartAt + t - fOffset);
}

void TPlaySequence::Update(bool running, double x) {
  if (fDone) return;
  if (fStarted) {
    if (!running && !fFreeRunning) {
      // A synced sequence is stopped while paused and marked not started, so the next running
      // Update goes through Begin at the new position.
      for (auto& channel : fChannels) channel->Stop();
      fStarted = false;
    } else {
      // For example, a synced list with startAt 10000, offset 0 and x 12500 is at 2500.
      Tick(fFreeRunning ? fHost.ClockNow() - fClockAtStart + fOffset : x - fStartAt + fOffset);
      return;
    }
  }
  // Started a little ahead, so that its first sound is padded to its time.
  if (x + (running ? fHost.StartLeadMs() : 0) >= fStartAt) {
    Begin(running, x);
  } else {
    // fStarted is false here, so this only opens files; nothing is started.
    Tick(fOffset);  // opens the first files ahead of time
  }
}

void TPlaySequence::Begin(bool running, double x) {
  if (running) {
    fStarted = true;
    // A start brought forward by the lead still takes the clock reading of the start time.
    if (fFreeRunning) fClockAtStart = fHost.ClockAtShowTime(std::max(x, fStartAt));
    Log().WriteFloat("Sequence started at abs Time ", x);
  }
  if (running || !fFreeRunning) fHost.MakeCurrent(*this);
  // Checked again, because the host call above can stop items.
  if (fDone) return;
  Tick(fFreeRunning ? (fStarted ? fHost.ClockNow() - fClockAtStart + fOffset : fOffset) : x - fStartAt + fOffset);
}

void TPlaySequence::Tick(double t) {
  // A repeating list without length would schedule for ever.
  if (fList.Repeat() && (fList.Count() == 0 || fList.TotalLength() <= 0)) return;
  // Past the end, a non-repeating list stops with force, even when it is running free.
  if (!fList.Repeat() && t > fList.TotalLength()) {
    Stop(true);
    return;
  }
  ScheduleFrom(t);
  if (fStarted) WatchChannels(t);
}

void TPlaySequence::ScheduleFrom(double t) {
  const int64_t count = fList.Count();
  int64_t k = fNextEntry;
  // Whole rounds that ended before t are stepped over at once.
  if (fList.Repeat() && count > 0) {
    const double behind = t - (fList.Item(k).StartTime + fList.TotalLength());
    // For example, a total length of 60000, an entry start of 0 and t of 150000 give behind 90000,
    // so one round of count entries is skipped.
    if (behind > 0) k += static_cast<int64_t>(std::floor(behind / fList.TotalLength())) * count;
  }
  // A list of many short entries opens at most a few ahead at a time.
  auto ahead = std::count_if(fChannels.begin(), fChannels.end(), [t](const auto& c) { return c->StartTime() > t; });
  // A repeating list leaves this loop only through a break.
  for (; fList.Repeat() || k < count; ++k) {
    const TMusicItemInfo entry = fList.Item(k);
    if (entry.StartTime >= t + kHorizonMs) break;
    if (entry.StartTime > t && ahead >= kMostChannelsAhead) break;
    // An entry that has already ended is stepped over, and k moves past it for good.
    if (entry.StartTime + entry.Duration <= t) continue;
    Log().Write("Preload " + LogName(entry.FileName));
    Log().WriteFloat("Preload to time start ", entry.StartTime);
    const double off = std::max(0.0, t - entry.StartTime);
    if (off > entry.Duration) continue;
    // How far t lies into the entry, plus the entry's own offset, truncated to the int32 range;
    // the channel's start is moved by the same amount.
    const auto filePos = static_cast<int32_t>(std::clamp(std::trunc(off + entry.Offset), 0.0, 2147483647.0));
    fChannels.push_back(
        fHost.NewChannel(fId, entry.FileName, filePos, entry.StartTime + off, entry.StartTime + entry.Duration));
    if (entry.StartTime > t) ++ahead;
  }
  // A break leaves k on the entry that stopped the scan, so it is tried again next time.
  fNextEntry = k;
}

void TPlaySequence::WatchChannels(double t) {
  const uint64_t began = TickCount();
  for (auto it = fChannels.begin(); it != fChannels.end();) {
    TZelChannel& channel = **it;
    if (t < channel.EndTime()) {
      // Only ready channels are started, within the lead of their time, at the file position
      // matching how late they are.
      if (channel.Ready() && !channel.Playing() && channel.StartTime() <= t + fHost.StartLeadMs()) {
        const double anchor = std::max(channel.StartTime(), t);
        channel.Start(channel.FilePos() + anchor - channel.StartTime(), ClockAt(anchor));
        Log().WriteFloat("Start Channel: " + LogName(channel.FileName()) + "   IntTime: ", t);
      }
      ++it;
      continue;
    }
    const uint64_t releaseBegan = TickCount();
    if (channel.Playing()) Log().WriteFloat("Stop Channel: " + LogName(channel.FileName()) + "   IntTime: ", t);
    Drop(*it);
    // An ended channel is released and removed; the erase returns the next iterator.
    it = fChannels.erase(it);
    Log().WriteInt("Release Channel Time ", static_cast<int64_t>(TickCount() - releaseBegan));
  }
  const uint64_t took = TickCount() - began;
  // Logged when one pass took more than 1 TickCount unit.
  if (took > 1) Log().WriteInt("|||||||||||||||||||||||||| Watch Synch Time ", static_cast<int64_t>(took));
}

}  // namespace zel
