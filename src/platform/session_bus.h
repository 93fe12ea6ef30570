// The desktop session's message bus (D-Bus), as far as the player uses it:
//   - a media player object (MPRIS 2, as "org.mpris.MediaPlayer2.zelplayer")
//     that media keys, the desktop's panels and playerctl drive, and
//   - the session's idle inhibitor (org.freedesktop.ScreenSaver Inhibit and
//     UnInhibit), which keeps the screen awake while a show plays.
//
// The real bus is sd-bus's (platform/dbus/), on a thread of its own: the
// interface thread waits inside SDL, which cannot wait on another file
// descriptor. Requests arrive on that thread, and the player's questions
// (Position, Metadata, ...) are answered there from the last state the
// player published, so neither side ever waits for the other. Without a bus
// (none running, no session), or in tests, the null bus stands in: a
// missing bus is a log line, never an error.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zel {

enum class TPlaybackStatus : uint8_t { Playing, Paused, Stopped };
enum class TLoopStatus : uint8_t { None, Track, Playlist };

// "Playing", "Paused", "Stopped"; "None", "Track", "Playlist".
const char* PlaybackStatusName(TPlaybackStatus status);
const char* LoopStatusName(TLoopStatus status);

// The media player object's properties, as the player last published them.
struct TMediaPlayerState {
  TPlaybackStatus status = TPlaybackStatus::Stopped;
  TLoopStatus loop = TLoopStatus::None;
  // Microseconds at the moment of publishing (Position; never announced:
  // it changes all the time, a jump is announced with Seeked).
  int64_t positionUs = 0;
  // Metadata: mpris:trackid (a D-Bus object path), xesam:title,
  // xesam:trackNumber (left out when 0), mpris:length (left out when 0).
  std::string trackId = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
  std::string title;
  int32_t trackNumber = 0;
  int64_t lengthUs = 0;
  bool canGoNext = false;
  bool canGoPrevious = false;
  bool canPlay = false;
  bool canPause = false;
  bool canSeek = false;

  bool operator==(const TMediaPlayerState&) const = default;
};

// The names of the properties of org.mpris.MediaPlayer2.Player whose values
// differ between the two states, in the interface's order (Metadata for any
// of its entries); Position is never among them.
std::vector<std::string> ChangedPlayerProperties(const TMediaPlayerState& before, const TMediaPlayerState& after);

// What a client asked of the media player.
enum class TMediaCommand : uint8_t { Next, Previous, Pause, PlayPause, Stop, Play, Seek, SetPosition, Raise, Quit };

struct TMediaRequest {
  TMediaCommand command = TMediaCommand::Play;
  // Seek: the offset; SetPosition: the position (microseconds).
  int64_t us = 0;
  // SetPosition: the track it is meant for.
  std::string trackId;
};

// "Next", "Previous", ... as the method is named.
const char* MediaCommandName(TMediaCommand command);

using TMediaRequestHandler = std::function<void(const TMediaRequest& request)>;

class TSessionBus {
 public:
  virtual ~TSessionBus() = default;

  // Whether a bus was reached and the player's name taken on it.
  virtual bool Connected() const = 0;
  // The name the media player holds on the bus ("" without one).
  virtual std::string PlayerBusName() const = 0;

  // Where requests go; called on the bus's thread (null: they are dropped).
  virtual void SetRequestHandler(TMediaRequestHandler handler) = 0;
  // The player's state now: kept for the clients' questions, and the
  // properties that changed announced (PropertiesChanged).
  virtual void PublishPlayer(const TMediaPlayerState& state) = 0;
  // The position jumped (a seek, a slide chosen, a show starting over).
  virtual void AnnounceSeeked(int64_t positionUs) = 0;
  // Asks the session to keep the screen awake, or lets it sleep again.
  virtual void InhibitIdle(bool inhibit, const std::string& reason) = 0;
};

struct TSessionBusSettings {
  // The bus name is "org.mpris.MediaPlayer2." and this; when another
  // player holds it, ".instance" and the process id follow.
  std::string playerName = "zelplayer";
  // Identity: the name a desktop shows for the player.
  std::string identity = "zelplayer";
  // CanQuit: whether Quit closes the player (not in a kiosk).
  bool canQuit = true;
};

// The session bus through sd-bus, with the media player object on it; the
// null bus (after a log line) when there is no session bus to reach.
// Defined in platform/dbus/.
std::unique_ptr<TSessionBus> OpenSessionBus(const TSessionBusSettings& settings);

// No bus: keeps what it is told, so tests can look (any thread).
class TNullSessionBus final : public TSessionBus {
 public:
  bool Connected() const override { return false; }
  std::string PlayerBusName() const override { return {}; }
  void SetRequestHandler(TMediaRequestHandler handler) override;
  void PublishPlayer(const TMediaPlayerState& state) override;
  void AnnounceSeeked(int64_t positionUs) override;
  void InhibitIdle(bool inhibit, const std::string& reason) override;

  // What a client would have asked: handed to the handler, if any.
  void Request(const TMediaRequest& request);
  TMediaPlayerState State();
  // Every PropertiesChanged the real bus would have sent, in order.
  std::vector<std::vector<std::string>> Announced();
  std::vector<int64_t> Seeked();
  bool IdleInhibited();

 private:
  std::mutex fLock;
  TMediaRequestHandler fHandler;
  TMediaPlayerState fState;
  std::vector<std::vector<std::string>> fAnnounced;
  std::vector<int64_t> fSeeked;
  bool fInhibited = false;
};

}  // namespace zel
