/*
 * Supplies names for playback, loop and media-command values, and a comparison that lists which
 * published player properties differ between two states. TNullSessionBus records what would be
 * published instead of sending it, and replays requests to a stored handler. Each of its members
 * takes fLock, so publishers, requesters and the read-back accessors may run on different threads.
 * The accessors return copies.
 */
#include "platform/session_bus.h"

#include <utility>

namespace zel {

const char* PlaybackStatusName(TPlaybackStatus status) {
  switch (status) {
    case TPlaybackStatus::Playing: return "Playing";
    case TPlaybackStatus::Paused: return "Paused";
    case TPlaybackStatus::Stopped: break;
  }
  // Reached for Stopped and for any value outside the enumerators. The same fallback pattern
  // appears in the two functions below.
  return "Stopped";
}

const char* LoopStatusName(TLoopStatus status) {
  switch (status) {
    case TLoopStatus::Track: return "Track";
    case TLoopStatus::Playlist: return "Playlist";
    case TLoopStatus::None: break;
  }
  return "None";
}

const char* MediaCommandName(TMediaCommand command) {
  switch (command) {
    case TMediaCommand::Next: return "Next";
    case TMediaCommand::Previous: return "Previous";
    case TMediaCommand::Pause: return "Pause";
    case TMediaCommand::PlayPause: return "PlayPause";
    case TMediaCommand::Stop: return "Stop";
    case TMediaCommand::Play: return "Play";
    case TMediaCommand::Seek: return "Seek";
    case TMediaCommand::SetPosition: return "SetPosition";
    case TMediaCommand::Raise: return "Raise";
    case TMediaCommand::Quit: break;
  }
  return "Quit";
}

// Names come out in a fixed order, and four track fields share the one name Metadata. For example,
// a changed title plus a flipped canSeek gives {"Metadata", "CanSeek"}.
std::vector<std::string> ChangedPlayerProperties(const TMediaPlayerState& before, const TMediaPlayerState& after) {
  std::vector<std::string> names;
  const auto add = [&names](bool changed, const char* name) {
    if (changed) names.emplace_back(name);
  };
  add(before.status != after.status, "PlaybackStatus");
  add(before.loop != after.loop, "LoopStatus");
  add(before.trackId != after.trackId || before.title != after.title || before.trackNumber != after.trackNumber ||
          before.lengthUs != after.lengthUs,
      "Metadata");
  add(before.canGoNext != after.canGoNext, "CanGoNext");
  add(before.canGoPrevious != after.canGoPrevious, "CanGoPrevious");
  add(before.canPlay != after.canPlay, "CanPlay");
  add(before.canPause != after.canPause, "CanPause");
  add(before.canSeek != after.canSeek, "CanSeek");
  return names;
}

// --- TNullSessionBus ----------------------------------------------------------

void TNullSessionBus::SetRequestHandler(TMediaRequestHandler handler) {
  std::lock_guard lock(fLock);
  fHandler = std::move(handler);
}

void TNullSessionBus::PublishPlayer(const TMediaPlayerState& state) {
  std::lock_guard lock(fLock);
  // The diff is taken against the stored state before it is replaced. The first call compares
  // against a default-constructed state, and a publish that changes nothing records no entry.
  std::vector<std::string> changed = ChangedPlayerProperties(fState, state);
  fState = state;
  if (!changed.empty()) fAnnounced.push_back(std::move(changed));
}

void TNullSessionBus::AnnounceSeeked(int64_t positionUs) {
  std::lock_guard lock(fLock);
  fSeeked.push_back(positionUs);
}

// The reason text is ignored; only the latest flag is kept.
void TNullSessionBus::InhibitIdle(bool inhibit, const std::string&) {
  std::lock_guard lock(fLock);
  fInhibited = inhibit;
}

void TNullSessionBus::Request(const TMediaRequest& request) {
  TMediaRequestHandler handler;
  {
    std::lock_guard lock(fLock);
    // The handler is copied under the lock and called outside it. A handler that calls back into
    // the bus therefore does not block on fLock, and replacing the handler meanwhile does not
    // destroy the one running.
    handler = fHandler;
  }
  // With no handler set, the request is dropped.
  if (handler) handler(request);
}

TMediaPlayerState TNullSessionBus::State() {
  std::lock_guard lock(fLock);
  return fState;
}

std::vector<std::vector<std::string>> TNullSessionBus::Announced() {
  std::lock_guard lock(fLock);
  // Each inner list is one publication's changed names, oldest first.
  return fAnnounced;
}

std::vector<int64_t> TNullSessionBus::Seeked() {
  std::lock_guard lock(fLock);
  return fSeeked;
}

bool TNullSessionBus::IdleInhibited() {
  std::lock_guard lock(fLock);
  return fInhibited;
}

}  // namespace zel
