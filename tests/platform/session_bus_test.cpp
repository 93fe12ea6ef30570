// The session bus's media player object and idle inhibitor, on a private
// bus of the test's own (a dbus-daemon started for each case, skipped
// without one): what a client such as playerctl calls and reads, the
// signals it gets, the name a second player takes, and the inhibitor as a
// desktop's screen saver sees it. And what is announced when the state
// changes, and the null bus that stands in without a session.
#include <gtest/gtest.h>
#include <signal.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "platform/session_bus.h"

namespace zel {
namespace {

using testing_support::TLogCapture;
using namespace std::chrono_literals;

// The bus name the first player opened in a process takes; a second one open at the same time
// takes this name plus ".instance" and the process id, and every TClient call and property read
// goes to this name.
constexpr const char* kName = "org.mpris.MediaPlayer2.zelplayer";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

// Only fields that differ between the two states yield names, and the result is compared as an
// ordered list.
TEST(PlayerProperties, OnlyWhatChangedIsAnnouncedAndThePositionNever) {
  TMediaPlayerState a;
  TMediaPlayerState b = a;
  b.positionUs = 5000000;
  // Five seconds of position is the only difference here, yet no name is listed.
  EXPECT_TRUE(ChangedPlayerProperties(a, b).empty());
  b.status = TPlaybackStatus::Playing;
  b.trackNumber = 2;
  b.canGoNext = true;
  // Three fields changed give three names: the track number is announced as Metadata, not under a
  // name of its own.
  EXPECT_EQ(ChangedPlayerProperties(a, b), (std::vector<std::string>{"PlaybackStatus", "Metadata", "CanGoNext"}));
  TMediaPlayerState c = a;
  c.title = "Harbour";
  EXPECT_EQ(ChangedPlayerProperties(a, c), std::vector<std::string>{"Metadata"});
  c = a;
  c.loop = TLoopStatus::Playlist;
  c.canSeek = true;
  EXPECT_EQ(ChangedPlayerProperties(a, c), (std::vector<std::string>{"LoopStatus", "CanSeek"}));
}

TEST(NullSessionBus, KeepsWhatItIsToldAndHandsRequestsOn) {
  TNullSessionBus bus;
  EXPECT_FALSE(bus.Connected());
  std::vector<TMediaCommand> got;
  bus.SetRequestHandler([&got](const TMediaRequest& request) { got.push_back(request.command); });
  // The handler set just above gets this request before the call returns, since got is checked
  // below with no wait.
  bus.Request({TMediaCommand::Next, 0, {}});
  TMediaPlayerState state;
  state.title = "T";
  bus.PublishPlayer(state);
  // The same state published twice leaves a single entry in Announced, as the size check below
  // shows.
  bus.PublishPlayer(state);
  bus.InhibitIdle(true, "why");
  EXPECT_EQ(got, std::vector<TMediaCommand>{TMediaCommand::Next});
  EXPECT_EQ(bus.Announced().size(), 1u);
  EXPECT_EQ(bus.State().title, "T");
  EXPECT_TRUE(bus.IdleInhibited());
}

TEST(SessionBusOpening, WithoutABusThePlayerGetsTheNullBusAndALogLine) {
  TLogCapture log;
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // The value is copied because setenv may overwrite the storage getenv's pointer refers to.
  const std::string before = saved ? saved : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zel-no-bus", 1);
  std::unique_ptr<TSessionBus> bus = OpenSessionBus({});
  // Restored before any assertion, since a failing ASSERT returns from the test and would leave
  // the unusable address for later tests.
  if (saved) {
    setenv("DBUS_SESSION_BUS_ADDRESS", before.c_str(), 1);
  } else {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  ASSERT_NE(bus, nullptr);
  EXPECT_FALSE(bus->Connected());
  // Publishing and inhibiting must still work on the returned bus while nothing is connected.
  bus->PublishPlayer({});
  bus->InhibitIdle(true, "no bus");
  bool said = false;
  for (const std::string& line : log.Lines()) said |= line.find("Session bus: none") != std::string::npos;
  EXPECT_TRUE(said);
}

// A dbus-daemon of the test's own; the process's session bus while it lives.
class TPrivateBus {
 public:
  TPrivateBus() {
    // With --fork the daemon runs on after popen's shell ends; it prints its address, then its
    // pid, a line each, which is what the two fgets calls read.
    FILE* out = popen("dbus-daemon --session --fork --nosyslog --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (!out) return;
    char address[512] = {};
    char pid[64] = {};
    const bool read = fgets(address, sizeof address, out) && fgets(pid, sizeof pid, out);
    pclose(out);
    // Any failure leaves fPid at 0, so Running is false and the fixture skips the case.
    if (!read) return;
    fAddress = address;
    while (!fAddress.empty() && (fAddress.back() == '\n' || fAddress.back() == '\r')) fAddress.pop_back();
    fPid = std::atoi(pid);
    // The previous address, or its absence, is remembered so the destructor can put it back
    // exactly.
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (saved) fSaved = saved;
    setenv("DBUS_SESSION_BUS_ADDRESS", fAddress.c_str(), 1);
  }
  // The daemon is a forked process of its own, so it is ended by its pid rather than through
  // popen.
  ~TPrivateBus() {
    if (fPid > 0) kill(fPid, SIGTERM);
    if (fSaved) {
      setenv("DBUS_SESSION_BUS_ADDRESS", fSaved->c_str(), 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }
  bool Running() const { return fPid > 0 && !fAddress.empty(); }

 private:
  std::string fAddress;
  pid_t fPid = 0;
  std::optional<std::string> fSaved;
};

// A client of the bus, as playerctl is; every call waits for its answer.
class TClient {
 public:
  TClient() { EXPECT_GE(sd_bus_open_user(&fBus), 0); }
  // Flushing first sends anything still queued before the connection closes.
  ~TClient() { sd_bus_flush_close_unref(fBus); }
  sd_bus* Bus() { return fBus; }

  // Three argument shapes: none when types is null, a path then x when a path is given, otherwise
  // x alone; true only when the method answered without error.
  bool Call(const char* interface, const char* member, const char* types = nullptr, int64_t x = 0,
            const char* path = nullptr, const char* destination = kName) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r = 0;
    if (!types) {
      r = sd_bus_call_method(fBus, destination, kPath, interface, member, &error, &reply, "");
    } else if (path) {
      r = sd_bus_call_method(fBus, destination, kPath, interface, member, &error, &reply, types, path, x);
    } else {
      r = sd_bus_call_method(fBus, destination, kPath, interface, member, &error, &reply, types, x);
    }
    // The error and the reply are released on every path, success or failure.
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return r >= 0;
  }
  std::string String(const char* property, const char* interface = kPlayer) {
    char* value = nullptr;
    sd_bus_get_property_string(fBus, kName, kPath, interface, property, nullptr, &value);
    std::string text = value ? value : "";
    // sd-bus hands the string over in memory the caller frees with free.
    free(value);
    return text;
  }
  int64_t Int64(const char* property) {
    // Starting at -1 keeps a failed read from passing for a real position.
    int64_t value = -1;
    sd_bus_get_property_trivial(fBus, kName, kPath, kPlayer, property, nullptr, 'x', &value);
    return value;
  }
  bool Flag(const char* property, const char* interface = kPlayer) {
    // D-Bus booleans are read into an int; only exactly 1 counts as true, so a failed read gives
    // false.
    int value = -1;
    sd_bus_get_property_trivial(fBus, kName, kPath, interface, property, nullptr, 'b', &value);
    return value == 1;
  }
  // The metadata's title, track number and track id.
  void Metadata(std::string& title, int32_t& track, std::string& trackId) {
    sd_bus_message* reply = nullptr;
    ASSERT_GE(sd_bus_get_property(fBus, kName, kPath, kPlayer, "Metadata", nullptr, &reply, "a{sv}"), 0);
    ASSERT_GE(sd_bus_message_enter_container(reply, 'a', "{sv}"), 0);
    // Each dict entry holds a key and a variant; entries with other keys are skipped, so the order
    // of keys does not matter.
    while (sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
      const char* key = nullptr;
      sd_bus_message_read(reply, "s", &key);
      const std::string name = key;
      if (name == "xesam:title") {
        const char* value = nullptr;
        sd_bus_message_read(reply, "v", "s", &value);
        title = value;
      } else if (name == "xesam:trackNumber") {
        // The track id has D-Bus type o, an object path, not a plain string.
        sd_bus_message_read(reply, "v", "i", &track);
      } else if (name == "mpris:trackid") {
        const char* value = nullptr;
        sd_bus_message_read(reply, "v", "o", &value);
        trackId = value;
      } else {
        sd_bus_message_skip(reply, "v");
      }
      sd_bus_message_exit_container(reply);
    }
    sd_bus_message_unref(reply);
  }
  // Processes the connection until the condition holds, up to 5 s.
  bool Until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // When no message is pending, waits at most 20000 microseconds for one; signal callbacks run
      // inside sd_bus_process on this thread, so the data they fill needs no lock.
      if (sd_bus_process(fBus, nullptr) == 0) sd_bus_wait(fBus, 20000);
    }
    return true;
  }

 private:
  sd_bus* fBus = nullptr;
};

// Requests as the player's handler gets them, on the bus's thread.
struct TReceived {
  std::mutex lock;
  std::vector<TMediaRequest> requests;
  size_t Count() {
    std::lock_guard guard(lock);
    return requests.size();
  }
};

class SessionBus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fDaemon.Running()) GTEST_SKIP() << "no dbus-daemon here (scripts/install-deps)";
    fBus = OpenSessionBus(fSettings);
    ASSERT_TRUE(fBus->Connected());
    // The tests read the requests right after each call returns, without waiting; the lock guards
    // against the bus thread pushing at the same time.
    fBus->SetRequestHandler([this](const TMediaRequest& request) {
      std::lock_guard guard(fReceived.lock);
      fReceived.requests.push_back(request);
    });
  }
  // fReceived is declared after fBus and so destroyed before it; resetting the bus here ends the
  // handler before the vector it writes into goes away.
  void TearDown() override { fBus.reset(); }

  // Constructed first, so log lines from opening the bus are captured too.
  TLogCapture fLog;
  // Declared before fBus, so the daemon outlives the bus connection when the fixture is destroyed.
  TPrivateBus fDaemon;
  TSessionBusSettings fSettings;
  std::unique_ptr<TSessionBus> fBus;
  TReceived fReceived;
};

TEST_F(SessionBus, TheMediaPlayerTakesItsNameAndASecondOneAnInstanceName) {
  EXPECT_EQ(fBus->PlayerBusName(), kName);
  // Opened while fBus still holds kName, so it gets the instance name checked below.
  std::unique_ptr<TSessionBus> second = OpenSessionBus({});
  ASSERT_TRUE(second->Connected());
  EXPECT_EQ(second->PlayerBusName(), std::string(kName) + ".instance" + std::to_string(getpid()));
  TClient client;
  EXPECT_EQ(client.String("Identity", "org.mpris.MediaPlayer2"), "zelplayer");
  EXPECT_TRUE(client.Flag("CanQuit", "org.mpris.MediaPlayer2"));
  EXPECT_TRUE(client.Flag("CanControl"));
}

TEST_F(SessionBus, ClientsCallsReachTheHandlerWithTheirArguments) {
  TClient client;
  ASSERT_TRUE(client.Call(kPlayer, "Next"));
  ASSERT_TRUE(client.Call(kPlayer, "PlayPause"));
  // Seek takes a relative offset in microseconds, here two seconds back.
  ASSERT_TRUE(client.Call(kPlayer, "Seek", "x", -2000000));
  // SetPosition names the track by its object path and gives an absolute position, seven seconds.
  ASSERT_TRUE(client.Call(kPlayer, "SetPosition", "ox", 7000000, "/org/zelplayer/slide/2"));
  ASSERT_TRUE(client.Call("org.mpris.MediaPlayer2", "Quit"));
  // With a path given, the s type takes the uri from the path argument and x goes unread; OpenUri
  // is expected to be refused and not reach the handler.
  EXPECT_FALSE(client.Call(kPlayer, "OpenUri", "s", 0, "file:///x"));
  std::lock_guard guard(fReceived.lock);
  ASSERT_EQ(fReceived.requests.size(), 5u);
  EXPECT_EQ(fReceived.requests[0].command, TMediaCommand::Next);
  EXPECT_EQ(fReceived.requests[1].command, TMediaCommand::PlayPause);
  EXPECT_EQ(fReceived.requests[2].command, TMediaCommand::Seek);
  EXPECT_EQ(fReceived.requests[2].us, -2000000);
  EXPECT_EQ(fReceived.requests[3].command, TMediaCommand::SetPosition);
  EXPECT_EQ(fReceived.requests[3].us, 7000000);
  EXPECT_EQ(fReceived.requests[3].trackId, "/org/zelplayer/slide/2");
  EXPECT_EQ(fReceived.requests[4].command, TMediaCommand::Quit);
}

TEST_F(SessionBus, AKioskIsNotQuitFromTheBus) {
  // The first bus is dropped before reopening so kName is free for the new one, which the client
  // calls.
  fBus.reset();
  fSettings.canQuit = false;
  // SetUp opens the bus again with the changed settings and sets the handler anew.
  SetUp();
  TClient client;
  EXPECT_FALSE(client.Flag("CanQuit", "org.mpris.MediaPlayer2"));
  // Quit still answers without error but is not handed on: only the Pause arrives.
  ASSERT_TRUE(client.Call("org.mpris.MediaPlayer2", "Quit"));
  ASSERT_TRUE(client.Call(kPlayer, "Pause"));
  std::lock_guard guard(fReceived.lock);
  ASSERT_EQ(fReceived.requests.size(), 1u);
  EXPECT_EQ(fReceived.requests[0].command, TMediaCommand::Pause);
}

TEST_F(SessionBus, ThePublishedStateIsReadAndItsChangesAnnounced) {
  TClient client;
  struct TSeen {
    std::vector<std::string> changed;
    std::vector<int64_t> seeked;
  } seen;
  const auto onChanged = [](sd_bus_message* m, void* data, sd_bus_error*) {
    auto* s = static_cast<TSeen*>(data);
    const char* interface = nullptr;
    // The interface name comes first in the signal and is not checked here; only the changed names
    // are kept.
    sd_bus_message_read(m, "s", &interface);
    sd_bus_message_enter_container(m, 'a', "{sv}");
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
      const char* name = nullptr;
      sd_bus_message_read(m, "s", &name);
      s->changed.emplace_back(name);
      sd_bus_message_skip(m, "v");
      sd_bus_message_exit_container(m);
    }
    return 0;
  };
  const auto onSeeked = [](sd_bus_message* m, void* data, sd_bus_error*) {
    int64_t position = 0;
    sd_bus_message_read(m, "x", &position);
    static_cast<TSeen*>(data)->seeked.push_back(position);
    return 0;
  };
  // Both matches pass &seen, which the callbacks fill while client.Until processes the connection.
  ASSERT_GE(sd_bus_match_signal(client.Bus(), nullptr, nullptr, kPath, "org.freedesktop.DBus.Properties",
                                "PropertiesChanged", onChanged, &seen),
            0);
  ASSERT_GE(sd_bus_match_signal(client.Bus(), nullptr, nullptr, kPath, kPlayer, "Seeked", onSeeked, &seen), 0);
  // Before anything is published the player reads as Stopped.
  EXPECT_EQ(client.String("PlaybackStatus"), "Stopped");

  TMediaPlayerState state;
  state.status = TPlaybackStatus::Playing;
  state.title = "Harbour Lights";
  state.trackNumber = 2;
  state.trackId = "/org/zelplayer/slide/2";
  state.positionUs = 61000000;
  state.canGoNext = true;
  // The position is set to 61 s but is not among the announced names; clients learn it from Seeked
  // and from reading Position.
  fBus->PublishPlayer(state);
  fBus->AnnounceSeeked(61000000);
  ASSERT_TRUE(client.Until([&] { return !seen.seeked.empty() && seen.changed.size() >= 3; }));
  // Within the signal the names arrive in this order, which differs from the order
  // ChangedPlayerProperties lists them in.
  EXPECT_EQ(seen.changed, (std::vector<std::string>{"CanGoNext", "Metadata", "PlaybackStatus"}));
  EXPECT_EQ(seen.seeked, std::vector<int64_t>{61000000});
  EXPECT_EQ(client.String("PlaybackStatus"), "Playing");
  EXPECT_EQ(client.Int64("Position"), 61000000);
  EXPECT_TRUE(client.Flag("CanGoNext"));
  std::string title, trackId;
  int32_t track = 0;
  client.Metadata(title, track, trackId);
  EXPECT_EQ(title, "Harbour Lights");
  EXPECT_EQ(track, 2);
  EXPECT_EQ(trackId, "/org/zelplayer/slide/2");
}

// The desktop's screen saver, as far as the inhibitor goes: what it was
// asked, on a connection (and thread) of its own.
class TFakeScreenSaver {
 public:
  TFakeScreenSaver() {
    EXPECT_GE(sd_bus_open_user(&fBus), 0);
    EXPECT_GE(sd_bus_add_object_vtable(fBus, nullptr, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                                       kVtable, this),
              0);
    // Taking the well-known name is what lets the player's inhibitor find this object; without it
    // the inhibitor logs that none is on the bus.
    EXPECT_GE(sd_bus_request_name(fBus, "org.freedesktop.ScreenSaver", 0), 0);
    // The connection is served on its own thread so the player can wait for answers while the test
    // thread only polls Calls.
    fThread = std::thread([this] {
      while (!fStop) {
        if (sd_bus_process(fBus, nullptr) == 0) sd_bus_wait(fBus, 20000);
      }
    });
  }
  ~TFakeScreenSaver() {
    fStop = true;
    // The loop checks fStop at least every 20 ms, when sd_bus_wait returns, so the join does not
    // hang.
    fThread.join();
    sd_bus_flush_close_unref(fBus);
  }
  std::vector<std::string> Calls() {
    std::lock_guard guard(fLock);
    return fCalls;
  }

 private:
  // Both methods of the vtable land here and are told apart by member name.
  static int OnCall(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* self = static_cast<TFakeScreenSaver*>(data);
    const std::string member = sd_bus_message_get_member(m);
    std::lock_guard guard(self->fLock);
    if (member == "Inhibit") {
      const char* application = nullptr;
      const char* reason = nullptr;
      sd_bus_message_read(m, "ss", &application, &reason);
      self->fCalls.push_back("Inhibit " + std::string(application) + ": " + reason);
      // The fixed cookie 42 lets the test tell that UnInhibit returns the very cookie Inhibit
      // handed out.
      return sd_bus_reply_method_return(m, "u", 42u);
    }
    // Any member other than Inhibit is taken as UnInhibit, the only other method the vtable routes
    // here.
    uint32_t cookie = 0;
    sd_bus_message_read(m, "u", &cookie);
    self->fCalls.push_back("UnInhibit " + std::to_string(cookie));
    return sd_bus_reply_method_return(m, "");
  }
  static const sd_bus_vtable kVtable[];

  sd_bus* fBus = nullptr;
  std::atomic<bool> fStop{false};
  std::thread fThread;
  std::mutex fLock;
  std::vector<std::string> fCalls;
};

const sd_bus_vtable TFakeScreenSaver::kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ss", "u", &TFakeScreenSaver::OnCall, 0),
    SD_BUS_METHOD("UnInhibit", "u", "", &TFakeScreenSaver::OnCall, 0),
    SD_BUS_VTABLE_END,
};

// Unlike TClient::Until this does no bus processing: other threads answer, so it only polls every
// 10 ms, for up to 5 s.
bool Eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST_F(SessionBus, TheScreenSaverIsInhibitedWhileAskedAndLetGoWithItsCookie) {
  TFakeScreenSaver saver;
  // The first call, Inhibit, is answered with cookie 42.
  fBus->InhibitIdle(true, "A slide show is playing");
  ASSERT_TRUE(Eventually([&] { return saver.Calls().size() == 1; }));
  fBus->InhibitIdle(false, "");
  ASSERT_TRUE(Eventually([&] { return saver.Calls().size() == 2; }));
  // The application name the player gives is zelplayer.
  EXPECT_EQ(saver.Calls(), (std::vector<std::string>{"Inhibit zelplayer: A slide show is playing", "UnInhibit 42"}));
  // Held when the player ends: let go then.
  fBus->InhibitIdle(true, "again");
  // A third call, another Inhibit, which the player still holds when it ends.
  ASSERT_TRUE(Eventually([&] { return saver.Calls().size() == 3; }));
  // The log line naming cookie 42 shows the player had the cookie before its bus is closed below.
  ASSERT_TRUE(Eventually([&] {
    for (const std::string& line : fLog.Lines())
      if (line.find("cookie 42") != std::string::npos && line.find("keeps the screen awake") != std::string::npos)
        return true;
    return false;
  }));
  // The saver, a local of this test, is still serving here, so the release on closing can be
  // answered.
  fBus.reset();
  ASSERT_TRUE(Eventually([&] { return saver.Calls().size() == 4; }));
  EXPECT_EQ(saver.Calls().back(), "UnInhibit 42");
}

TEST_F(SessionBus, WithoutAScreenSaverOnTheBusTheInhibitorIsALogLine) {
  // The fixture started no screen saver, so no process on this private bus holds its name.
  fBus->InhibitIdle(true, "A slide show is playing");
  EXPECT_TRUE(Eventually([&] {
    for (const std::string& line : fLog.Lines())
      if (line.find("Idle inhibitor: none on the session bus") != std::string::npos) return true;
    return false;
  }));
  // The media player goes on answering.
  TClient client;
  // A failed inhibitor does not stop the media player from answering calls.
  EXPECT_TRUE(client.Call(kPlayer, "Next"));
}

}  // namespace
}  // namespace zel
