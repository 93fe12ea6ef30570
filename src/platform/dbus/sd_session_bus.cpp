// The session bus through sd-bus (libsystemd): the media player object
// (MPRIS 2: org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player at
// /org/mpris/MediaPlayer2) and the idle inhibitor
// (org.freedesktop.ScreenSaver).
//
// An sd-bus connection may be used by one thread at a time. After Start it
// belongs to the bus thread, which waits in poll() on the connection and on
// an eventfd that the other threads write to when they left work for it
// (properties to announce, Seeked, inhibiting or not); what they hand over
// waits under fLock. Clients' questions are answered from the last state
// published, under the same lock.
#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

#include "core/log.h"
#include "platform/session_bus.h"

namespace zel {

namespace {

constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kBusNamePrefix = "org.mpris.MediaPlayer2.";
constexpr const char* kScreenSaverService = "org.freedesktop.ScreenSaver";
// Desktops differ in where the object lives: the first one first.
constexpr const char* kScreenSaverPaths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};
// The application name sent as the first argument of Inhibit.
constexpr const char* kApplicationName = "zelplayer";

// sd-bus reports failures as negative errno values, so the sign is flipped before strerror.
std::string ErrorText(int result) { return std::strerror(-result); }

// On the same clock and in the same microseconds as the deadline sd_bus_get_timeout returns, which
// Wait compares against.
uint64_t MonotonicUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

// OpenUri is listed in the player vtable but not here, so calls to it are answered with
// NotSupported.
bool CommandOf(std::string_view member, TMediaCommand& command) {
  static constexpr TMediaCommand kAll[] = {TMediaCommand::Next,      TMediaCommand::Previous,    TMediaCommand::Pause,
                                           TMediaCommand::PlayPause, TMediaCommand::Stop,        TMediaCommand::Play,
                                           TMediaCommand::Seek,      TMediaCommand::SetPosition, TMediaCommand::Raise,
                                           TMediaCommand::Quit};
  for (const TMediaCommand c : kAll) {
    if (member == MediaCommandName(c)) {
      command = c;
      return true;
    }
  }
  return false;
}

// The track id is always sent; title, track number and length only when set. The first failing
// call's negative result is returned, and later appends are skipped.
int AppendMetadata(sd_bus_message* reply, const TMediaPlayerState& state) {
  int r = sd_bus_message_open_container(reply, 'a', "{sv}");
  if (r >= 0) r = sd_bus_message_append(reply, "{sv}", "mpris:trackid", "o", state.trackId.c_str());
  if (r >= 0 && !state.title.empty()) r = sd_bus_message_append(reply, "{sv}", "xesam:title", "s", state.title.c_str());
  if (r >= 0 && state.trackNumber > 0)
    r = sd_bus_message_append(reply, "{sv}", "xesam:trackNumber", "i", state.trackNumber);
  if (r >= 0 && state.lengthUs > 0) r = sd_bus_message_append(reply, "{sv}", "mpris:length", "x", state.lengthUs);
  if (r >= 0) r = sd_bus_message_close_container(reply);
  return r;
}

// Asking means an Inhibit call is on its way; Held means the session gave a cookie that UnInhibit
// must return.
enum class TInhibitState : uint8_t { None, Asking, Held };

// Other threads only hand work over under fLock and wake the bus thread. All sd-bus calls after
// Start happen on that thread, including the vtable callbacks, which sd_bus_process runs.
class TSdSessionBus final : public TSessionBus {
 public:
  // Takes the connection.
  TSdSessionBus(sd_bus* bus, TSessionBusSettings settings) : fBus(bus), fSettings(std::move(settings)) {}
  // Stops and joins the bus thread before freeing the connection it uses.
  ~TSdSessionBus() override;

  // The objects, the name and the thread; false (with the reason) when the
  // bus cannot be used.
  bool Start(std::string& error);

  // fName is set only once TakeName succeeds in Start.
  bool Connected() const override { return !fName.empty(); }
  std::string PlayerBusName() const override { return fName; }
  void SetRequestHandler(TMediaRequestHandler handler) override;
  void PublishPlayer(const TMediaPlayerState& state) override;
  void AnnounceSeeked(int64_t positionUs) override;
  void InhibitIdle(bool inhibit, const std::string& reason) override;

 private:
  // Each static callback gets this as userdata, as the vtables and the async call register it.
  static int OnMethod(sd_bus_message* message, void* userdata, sd_bus_error* error);
  static int GetRoot(sd_bus* bus, const char* path, const char* interface, const char* property, sd_bus_message* reply,
                     void* userdata, sd_bus_error* error);
  static int GetPlayer(sd_bus* bus, const char* path, const char* interface, const char* property,
                       sd_bus_message* reply, void* userdata, sd_bus_error* error);
  static int OnInhibitReply(sd_bus_message* message, void* userdata, sd_bus_error* error);

  bool TakeName(std::string& error);
  void Deliver(const TMediaRequest& request);
  TMediaPlayerState Snapshot();
  void Wake();
  // The bus thread.
  void Run();
  // The work the other threads left; false once the bus is to stop.
  bool DoPending();
  void Wait();
  void ReconcileInhibit();
  void AskInhibit(size_t pathIndex);
  void ReleaseInhibit();

  // Owned from construction; the destructor flushes, closes and unreferences it even when Start
  // failed.
  sd_bus* fBus;
  const TSessionBusSettings fSettings;
  std::string fName;
  // An eventfd made non-blocking in Start; -1 until then, which Wake checks.
  int fWake = -1;
  std::thread fThread;

  std::mutex fLock;
  // Under fLock.
  TMediaRequestHandler fHandler;
  TMediaPlayerState fState;
  // A set, so a property changed many times before the bus thread runs is announced once.
  std::set<std::string> fChanged;
  // Unlike properties, each Seeked position is kept and sent in order.
  std::vector<int64_t> fSeeked;
  bool fWantInhibit = false;
  std::string fInhibitReason;
  bool fStopping = false;

  // The bus thread's own.
  TInhibitState fInhibit = TInhibitState::None;
  // The session refused (or has no inhibitor): not asked again until the
  // wish is given up and made again.
  bool fInhibitRefused = false;
  // The index into kScreenSaverPaths of the object being asked or held. UnInhibit goes to the same
  // object that gave the cookie.
  size_t fInhibitPath = 0;
  // Meaningful only while fInhibit is Held.
  uint32_t fCookie = 0;

 public:
  static const sd_bus_vtable kRootVtable[];
  static const sd_bus_vtable kPlayerVtable[];
};

// The properties that never change are CONST; Position is asked, never
// announced (no flag: sd-bus says so in the introspection).
const sd_bus_vtable TSdSessionBus::kRootVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", &TSdSessionBus::OnMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Quit", "", "", &TSdSessionBus::OnMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("CanQuit", "b", &TSdSessionBus::GetRoot, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanRaise", "b", &TSdSessionBus::GetRoot, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("HasTrackList", "b", &TSdSessionBus::GetRoot, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Identity", "s", &TSdSessionBus::GetRoot, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", &TSdSessionBus::GetRoot, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", &TSdSessionBus::GetRoot, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

// Rate and Volume are fixed at 1.0 and CanControl is always true, so they are CONST. Position has
// no change flag because it is only read on demand.
const sd_bus_vtable TSdSessionBus::kPlayerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", &TSdSessionBus::OnMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Previous", "", "", &TSdSessionBus::OnMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Pause", "", "", &TSdSessionBus::OnMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("PlayPause", "", "", &TSdSessionBus::OnMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Stop", "", "", &TSdSessionBus::OnMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Play", "", "", &TSdSessionBus::OnMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Seek", "x", "", &TSdSessionBus::OnMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetPosition", "ox", "", &TSdSessionBus::OnMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("OpenUri", "s", "", &TSdSessionBus::OnMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", &TSdSessionBus::GetPlayer, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("LoopStatus", "s", &TSdSessionBus::GetPlayer, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Rate", "d", &TSdSessionBus::GetPlayer, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Metadata", "a{sv}", &TSdSessionBus::GetPlayer, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Volume", "d", &TSdSessionBus::GetPlayer, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Position", "x", &TSdSessionBus::GetPlayer, 0, 0),
    SD_BUS_PROPERTY("MinimumRate", "d", &TSdSessionBus::GetPlayer, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("MaximumRate", "d", &TSdSessionBus::GetPlayer, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanGoNext", "b", &TSdSessionBus::GetPlayer, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanGoPrevious", "b", &TSdSessionBus::GetPlayer, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanPlay", "b", &TSdSessionBus::GetPlayer, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanPause", "b", &TSdSessionBus::GetPlayer, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanSeek", "b", &TSdSessionBus::GetPlayer, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanControl", "b", &TSdSessionBus::GetPlayer, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

// Join before freeing: the thread uses fBus until it returns, and it flushes a pending UnInhibit
// on the way out.
TSdSessionBus::~TSdSessionBus() {
  if (fThread.joinable()) {
    {
      std::lock_guard lock(fLock);
      fStopping = true;
    }
    Wake();
    fThread.join();
  }
  // The eventfd is closed only after the join, so a late Wake cannot write to a reused descriptor
  // number.
  sd_bus_flush_close_unref(fBus);
  if (fWake >= 0) close(fWake);
}

bool TSdSessionBus::Start(std::string& error) {
  // Non-blocking, so Wake never stalls when the counter is full and the read in Wait never blocks.
  fWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fWake < 0) {
    error = std::string("eventfd: ") + std::strerror(errno);
    return false;
  }
  // The objects first, so that a client that sees the name finds them.
  int r = sd_bus_add_object_vtable(fBus, nullptr, kObjectPath, kRootInterface, kRootVtable, this);
  if (r >= 0) r = sd_bus_add_object_vtable(fBus, nullptr, kObjectPath, kPlayerInterface, kPlayerVtable, this);
  // On failure the connection is left to the destructor; no thread was started.
  if (r < 0) {
    error = "the media player object: " + ErrorText(r);
    return false;
  }
  // The name is taken before the thread starts, so Connected() is final once Start returns.
  if (!TakeName(error)) return false;
  // From here on only the bus thread touches fBus.
  fThread = std::thread([this] { Run(); });
  return true;
}

bool TSdSessionBus::TakeName(std::string& error) {
  std::string name = kBusNamePrefix + fSettings.playerName;
  // Flags 0 means no queueing for the name: an owned name fails at once with -EEXIST.
  int r = sd_bus_request_name(fBus, name.c_str(), 0);
  if (r == -EEXIST) {
    // Another player holds the plain name: ours is an instance of it, the
    // way MPRIS names a second player of one kind.
    name += ".instance" + std::to_string(getpid());
    // For example, a taken "org.mpris.MediaPlayer2.zel" is followed by a request for
    // "org.mpris.MediaPlayer2.zel.instance1234", where 1234 is the process id.
    r = sd_bus_request_name(fBus, name.c_str(), 0);
  }
  if (r < 0) {
    error = "the name " + name + ": " + ErrorText(r);
    return false;
  }
  fName = name;
  return true;
}

// --- What the other threads hand over --------------------------------------------

void TSdSessionBus::SetRequestHandler(TMediaRequestHandler handler) {
  std::lock_guard lock(fLock);
  fHandler = std::move(handler);
}

// fState is always replaced, so property questions get the new values. The bus thread is woken
// only when a property name was not already waiting to be announced.
void TSdSessionBus::PublishPlayer(const TMediaPlayerState& state) {
  bool wake = false;
  {
    std::lock_guard lock(fLock);
    for (std::string& name : ChangedPlayerProperties(fState, state)) wake |= fChanged.insert(std::move(name)).second;
    fState = state;
  }
  if (wake) Wake();
}

void TSdSessionBus::AnnounceSeeked(int64_t positionUs) {
  {
    std::lock_guard lock(fLock);
    fSeeked.push_back(positionUs);
  }
  Wake();
}

// A repeated wish returns early and keeps the first reason. The reason is read only when an
// Inhibit call is made.
void TSdSessionBus::InhibitIdle(bool inhibit, const std::string& reason) {
  {
    std::lock_guard lock(fLock);
    if (fWantInhibit == inhibit) return;
    fWantInhibit = inhibit;
    fInhibitReason = reason;
  }
  Wake();
}

// A copy, so callers use the state without holding the lock.
TMediaPlayerState TSdSessionBus::Snapshot() {
  std::lock_guard lock(fLock);
  return fState;
}

void TSdSessionBus::Wake() {
  const uint64_t one = 1;
  // EAGAIN means the counter is already full, so a wake-up is pending anyway.
  if (fWake >= 0 && write(fWake, &one, sizeof one) < 0 && errno != EAGAIN) {
    Log().Write(std::string("Session bus: cannot wake the bus thread: ") + std::strerror(errno));
  }
}

// --- The bus thread ------------------------------------------------------------

void TSdSessionBus::Run() {
  for (;;) {
    // Handed-over work is done before each round of sd_bus_process, so announcements and inhibitor
    // changes wait at most one Wait.
    if (!DoPending()) break;
    const int r = sd_bus_process(fBus, nullptr);
    if (r < 0) {
      // Requests and questions go unanswered from now on; the show plays on.
      Log().Write("Session bus: the connection ended: " + ErrorText(r));
      // Leaving here skips the release of a held inhibitor and the final flush.
      return;
    }
    // A positive result means sd-bus may have more queued, so it is processed again without
    // waiting.
    if (r == 0) Wait();
  }
  // Reached only on fStopping. The flush sends a pending UnInhibit before the destructor closes
  // the connection.
  ReleaseInhibit();
  sd_bus_flush(fBus);
}

bool TSdSessionBus::DoPending() {
  std::set<std::string> changed;
  std::vector<int64_t> seeked;
  {
    std::lock_guard lock(fLock);
    if (fStopping) return false;
    // Swapping empties the shared queues under the lock, and the signals are then sent without
    // holding it.
    changed.swap(fChanged);
    seeked.swap(fSeeked);
  }
  if (!changed.empty()) {
    std::vector<char*> names;
    // sd-bus wants a null-terminated char* array. The strings stay alive in changed until the call
    // returns.
    for (const std::string& name : changed) names.push_back(const_cast<char*>(name.c_str()));
    names.push_back(nullptr);
    const int r = sd_bus_emit_properties_changed_strv(fBus, kObjectPath, kPlayerInterface, names.data());
    if (r < 0) Log().Write("Session bus: PropertiesChanged not sent: " + ErrorText(r));
  }
  for (const int64_t position : seeked) {
    const int r = sd_bus_emit_signal(fBus, kObjectPath, kPlayerInterface, "Seeked", "x", position);
    if (r < 0) Log().Write("Session bus: Seeked not sent: " + ErrorText(r));
  }
  ReconcileInhibit();
  return true;
}

void TSdSessionBus::Wait() {
  // Waits on the connection, for the events sd-bus asks for, and on the eventfd the other threads
  // write to.
  pollfd fds[2] = {{sd_bus_get_fd(fBus), static_cast<short>(sd_bus_get_events(fBus)), 0}, {fWake, POLLIN, 0}};
  int timeoutMs = -1;
  uint64_t until = 0;
  // UINT64_MAX means sd-bus has no deadline, so poll waits without a timeout.
  if (sd_bus_get_timeout(fBus, &until) >= 0 && until != std::numeric_limits<uint64_t>::max()) {
    const uint64_t now = MonotonicUs();
    // Rounded up to whole milliseconds and capped at 60 s. For example, 1500 µs left gives (1500 +
    // 999) / 1000 = 2 ms.
    timeoutMs = until <= now ? 0 : static_cast<int>(std::min<uint64_t>((until - now + 999) / 1000, 60000));
  }
  // An interrupted poll just returns, and the loop carries on.
  if (poll(fds, 2, timeoutMs) < 0 && errno != EINTR) {
    Log().Write(std::string("Session bus: poll failed: ") + std::strerror(errno));
    return;
  }
  // Reading resets the eventfd counter, so the next poll blocks again until a new Wake.
  if (fds[1].revents & POLLIN) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t ignored = read(fWake, &count, sizeof count);
  }
}

// --- Clients' calls and questions ----------------------------------------------

int TSdSessionBus::OnMethod(sd_bus_message* message, void* userdata, sd_bus_error*) {
  auto* self = static_cast<TSdSessionBus*>(userdata);
  const char* member = sd_bus_message_get_member(message);
  TMediaRequest request;
  // An unknown member gets an error reply to the caller.
  if (!member || !CommandOf(member, request.command)) {
    return sd_bus_reply_method_errorf(message, SD_BUS_ERROR_NOT_SUPPORTED, "%s is not supported",
                                      member ? member : "?");
  }
  int r = 0;
  if (request.command == TMediaCommand::Seek) {
    // Seek carries a relative offset and SetPosition a track object path plus a position, both in
    // microseconds.
    r = sd_bus_message_read(message, "x", &request.us);
  } else if (request.command == TMediaCommand::SetPosition) {
    const char* track = nullptr;
    r = sd_bus_message_read(message, "ox", &track, &request.us);
    if (track) request.trackId = track;
  }
  // A malformed argument is returned to sd-bus as a negative result instead of a normal reply.
  if (r < 0) return r;
  self->Deliver(request);
  // The empty reply is sent only after the handler has returned.
  return sd_bus_reply_method_return(message, "");
}

void TSdSessionBus::Deliver(const TMediaRequest& request) {
  // The player has no window to raise, and a kiosk is not quit from outside.
  if (request.command == TMediaCommand::Raise) return;
  if (request.command == TMediaCommand::Quit && !fSettings.canQuit) {
    Log().Write("Media player: Quit refused (kiosk)");
    return;
  }
  // The handler is copied under the lock and called outside it, so it may call PublishPlayer or
  // InhibitIdle, which take fLock, without deadlocking.
  TMediaRequestHandler handler;
  {
    std::lock_guard lock(fLock);
    handler = fHandler;
  }
  if (handler) handler(request);
}

int TSdSessionBus::GetRoot(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                           void* userdata, sd_bus_error* error) {
  // Reads only the const settings, so no lock is taken.
  const auto* self = static_cast<const TSdSessionBus*>(userdata);
  const std::string_view name = property;
  if (name == "CanQuit") return sd_bus_message_append(reply, "b", self->fSettings.canQuit ? 1 : 0);
  if (name == "CanRaise" || name == "HasTrackList") return sd_bus_message_append(reply, "b", 0);
  if (name == "Identity") return sd_bus_message_append(reply, "s", self->fSettings.identity.c_str());
  if (name == "SupportedUriSchemes" || name == "SupportedMimeTypes") {
    // An empty string array: no URI schemes or MIME types are offered.
    char* none[] = {nullptr};
    return sd_bus_message_append_strv(reply, none);
  }
  return sd_bus_error_setf(error, SD_BUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
}

int TSdSessionBus::GetPlayer(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                             void* userdata, sd_bus_error* error) {
  // One snapshot per question, taken under the lock so the copy is not torn by PublishPlayer.
  const TMediaPlayerState state = static_cast<TSdSessionBus*>(userdata)->Snapshot();
  const std::string_view name = property;
  const auto flag = [reply](bool value) { return sd_bus_message_append(reply, "b", value ? 1 : 0); };
  if (name == "PlaybackStatus") return sd_bus_message_append(reply, "s", PlaybackStatusName(state.status));
  if (name == "LoopStatus") return sd_bus_message_append(reply, "s", LoopStatusName(state.loop));
  if (name == "Rate" || name == "MinimumRate" || name == "MaximumRate" || name == "Volume") {
    return sd_bus_message_append(reply, "d", 1.0);
  }
  if (name == "Metadata") return AppendMetadata(reply, state);
  if (name == "Position") return sd_bus_message_append(reply, "x", state.positionUs);
  if (name == "CanGoNext") return flag(state.canGoNext);
  if (name == "CanGoPrevious") return flag(state.canGoPrevious);
  if (name == "CanPlay") return flag(state.canPlay);
  if (name == "CanPause") return flag(state.canPause);
  if (name == "CanSeek") return flag(state.canSeek);
  // Always true, matching its CONST flag.
  if (name == "CanControl") return flag(true);
  return sd_bus_error_setf(error, SD_BUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
}

// --- The idle inhibitor ----------------------------------------------------------

void TSdSessionBus::ReconcileInhibit() {
  bool want = false;
  {
    std::lock_guard lock(fLock);
    want = fWantInhibit;
  }
  // Giving up the wish clears an earlier refusal, so wishing again asks the session again.
  if (!want) fInhibitRefused = false;
  // Nothing is asked while a call is on its way; its reply handler re-runs this check.
  if (want && fInhibit == TInhibitState::None && !fInhibitRefused) AskInhibit(0);
  // While Asking, a dropped wish waits for the reply, and the release happens from there.
  if (!want && fInhibit == TInhibitState::Held) ReleaseInhibit();
}

void TSdSessionBus::AskInhibit(size_t pathIndex) {
  std::string reason;
  {
    std::lock_guard lock(fLock);
    // The reason is read under the lock because InhibitIdle writes it from other threads.
    reason = fInhibitReason;
  }
  fInhibitPath = pathIndex;
  // The reply arrives later, on the bus thread, in OnInhibitReply.
  const int r =
      sd_bus_call_method_async(fBus, nullptr, kScreenSaverService, kScreenSaverPaths[pathIndex], kScreenSaverService,
                               "Inhibit", &TSdSessionBus::OnInhibitReply, this, "ss", kApplicationName, reason.c_str());
  if (r < 0) {
    Log().Write("Idle inhibitor: cannot ask the session: " + ErrorText(r));
    // A call that cannot even be sent is treated as a refusal until the wish is dropped and made
    // again.
    fInhibitRefused = true;
    return;
  }
  fInhibit = TInhibitState::Asking;
}

int TSdSessionBus::OnInhibitReply(sd_bus_message* message, void* userdata, sd_bus_error*) {
  auto* self = static_cast<TSdSessionBus*>(userdata);
  // The state is cleared first, so every early return leaves no call counted as on its way.
  self->fInhibit = TInhibitState::None;
  if (sd_bus_message_is_method_error(message, nullptr)) {
    const sd_bus_error* e = sd_bus_message_get_error(message);
    const bool elsewhere =
        sd_bus_error_has_name(e, SD_BUS_ERROR_UNKNOWN_OBJECT) || sd_bus_error_has_name(e, SD_BUS_ERROR_UNKNOWN_METHOD);
    // UnknownObject or UnknownMethod leads to the next path in kScreenSaverPaths. Any other error,
    // or running out of paths, is a refusal.
    if (elsewhere && self->fInhibitPath + 1 < std::size(kScreenSaverPaths)) {
      self->AskInhibit(self->fInhibitPath + 1);
      return 0;
    }
    Log().Write(std::string("Idle inhibitor: none on the session bus (") + (e && e->message ? e->message : "?") +
                "); SDL's screen-saver switch alone keeps the screen awake");
    self->fInhibitRefused = true;
    return 0;
  }
  uint32_t cookie = 0;
  // A reply without a readable cookie leaves the state at None and not refused, so the next
  // DoPending asks again.
  if (sd_bus_message_read(message, "u", &cookie) < 0) return 0;
  self->fInhibit = TInhibitState::Held;
  self->fCookie = cookie;
  Log().Write("Idle inhibitor: the session keeps the screen awake (" +
              std::string(kScreenSaverPaths[self->fInhibitPath]) + ", cookie " + std::to_string(cookie) + ")");
  // The wish may have changed while the answer was on its way.
  self->ReconcileInhibit();
  return 0;
}

void TSdSessionBus::ReleaseInhibit() {
  // Only a held inhibitor is released. An Inhibit still on its way is handled when its reply
  // comes.
  if (fInhibit != TInhibitState::Held) return;
  fInhibit = TInhibitState::None;
  // No answer is waited for: the session also lets go of a client that leaves.
  const int r = sd_bus_call_method_async(fBus, nullptr, kScreenSaverService, kScreenSaverPaths[fInhibitPath],
                                         kScreenSaverService, "UnInhibit", nullptr, nullptr, "u", fCookie);
  if (r < 0) {
    Log().Write("Idle inhibitor: UnInhibit not sent: " + ErrorText(r));
    return;
  }
  Log().Write("Idle inhibitor: released (cookie " + std::to_string(fCookie) + ")");
}

}  // namespace

std::unique_ptr<TSessionBus> OpenSessionBus(const TSessionBusSettings& settings) {
  sd_bus* bus = nullptr;
  // Without a user session bus, a null bus is returned in its place, so callers always get an
  // object.
  const int r = sd_bus_open_user(&bus);
  if (r < 0) {
    Log().Write("Session bus: none (" + ErrorText(r) + "): no media player object, no idle inhibitor");
    return std::make_unique<TNullSessionBus>();
  }
  auto session = std::make_unique<TSdSessionBus>(bus, settings);
  std::string error;
  // On failure the session object is destroyed here. With no thread started, its destructor only
  // frees the connection and the eventfd.
  if (!session->Start(error)) {
    Log().Write("Session bus: not used (" + error + "): no media player object, no idle inhibitor");
    return std::make_unique<TNullSessionBus>();
  }
  Log().Write("Session bus: media player " + session->PlayerBusName());
  return session;
}

}  // namespace zel
