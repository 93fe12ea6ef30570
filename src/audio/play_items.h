// The things the music player schedules: a sequence plays a play list (the
// main music or a slide's own), a comment plays one slide's sound comment.
// Each owns the scheduled channels of the files it needs and lives on the
// player's thread from its scheduling until it is done.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "audio/zel_channel.h"
#include "core/obj.h"
#include "core/strings.h"

namespace zel {

class TPlayList;
class TPlayItem;
class TPlaySequence;
class TPlayComment;

// Sounds are started this long before their time and padded to it on the
// device, so that they begin exactly when the show says.
inline constexpr double kStartLeadMs = 30;
// Files are opened this far ahead of their start.
inline constexpr double kHorizonMs = 5000;
// A sequence has at most this many channels opened ahead of their start.
inline constexpr int64_t kMostChannelsAhead = 4;
// A comment ends this long before its end time.
inline constexpr double kCommentEndMarginMs = 10;

// What a play item asks of its player.
class TPlayItemHost {
 public:
  virtual ~TPlayItemHost() = default;
  virtual int32_t NewItemId() = 0;
  // A scheduled channel for the owner, handed to the loader to be opened.
  virtual TRef<TZelChannel> NewChannel(int32_t ownerId, TStringView fileName, int32_t filePos, double startTime,
                                       double endTime) = 0;
  // Hands the item's reference to the loader, which drops it there.
  virtual void ReleaseChannel(TRef<TZelChannel> channel) = 0;
  // The player's clock now, and its reading at a show time while it runs.
  virtual double ClockNow() = 0;
  virtual double ClockAtShowTime(double showTime) = 0;
  // Makes the sequence the current one; the previous one is stopped for good.
  virtual void MakeCurrent(TPlaySequence& sequence) = 0;
  virtual void MakeCurrent(TPlayComment& comment) = 0;
  // How long before their time sounds are started (kStartLeadMs, or 0 when
  // they start as soon as they are due).
  virtual double StartLeadMs() const = 0;
};

class TPlayItem : public TObj {
 public:
  explicit TPlayItem(TPlayItemHost& host) : fHost(host), fId(host.NewItemId()) {}

  int32_t Id() const { return fId; }
  bool Done() const { return fDone; }
  // Every channel it needs has been opened (or given up).
  virtual bool ItemReady() const = 0;

  virtual void Stop(bool forced) = 0;
  // The loader has processed one of its channels.
  virtual void ChannelReceived(TZelChannel& channel);
  virtual void Update(bool running, double position) = 0;
  // Calls fn with every channel it holds.
  virtual void ForEachChannel(const std::function<void(TZelChannel&)>& fn) const = 0;

 protected:
  // Stops or cancels a channel and hands it back.
  void Drop(TRef<TZelChannel>& channel);

  TPlayItemHost& fHost;
  const int32_t fId;
  bool fDone = false;
};

class TPlayComment final : public TPlayItem {
 public:
  // The comment's file from filePos on, sounding from startTime to endTime
  // on the show clock.
  TPlayComment(TPlayItemHost& host, TStringView fileName, int32_t filePos, double startTime, double endTime);

  bool ItemReady() const override { return fChannel && fChannel->Ready(); }
  void Stop(bool forced) override;
  void Update(bool running, double position) override;
  void ForEachChannel(const std::function<void(TZelChannel&)>& fn) const override;
  const TZelChannel* Channel() const { return fChannel.Get(); }

 private:
  TRef<TZelChannel> fChannel;
};

class TPlaySequence final : public TPlayItem {
 public:
  // The list begins to play at show time startAt, from offset on its own
  // time line. Without sync it runs on the player's clock once started,
  // through the show's pauses and repositioning.
  TPlaySequence(TPlayItemHost& host, const TPlayList& list, bool freeRunning, double startAt, double offset);
  ~TPlaySequence() override;

  bool ItemReady() const override;
  void Stop(bool forced) override;
  void Update(bool running, double position) override;
  void ForEachChannel(const std::function<void(TZelChannel&)>& fn) const override;

  bool Started() const { return fStarted; }
  bool FreeRunning() const { return fFreeRunning; }
  double StartAt() const { return fStartAt; }
  double Offset() const { return fOffset; }
  int32_t ChannelCount() const { return static_cast<int32_t>(fChannels.size()); }

 private:
  void Begin(bool running, double position);
  // The list at position t of its own time line.
  void Tick(double t);
  void ScheduleFrom(double t);
  void WatchChannels(double t);
  // The player's clock when the list's time line is at t.
  double ClockAt(double t);

  const TPlayList& fList;
  std::vector<TRef<TZelChannel>> fChannels;
  int64_t fNextEntry = 0;
  bool fStarted = false;
  const bool fFreeRunning;
  double fClockAtStart = 0;
  const double fStartAt;
  const double fOffset;
};

}  // namespace zel
