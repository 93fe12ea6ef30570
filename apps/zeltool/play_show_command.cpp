// zeltool play-show: a show's sound as the player makes it, under a script
// of show-time events, through the lockstep device in virtual time.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/music_player.h"
#include "audio/show_sound_script.h"
#include "audio/show_sound_session.h"
#include "show/zel_source.h"
#include "tool.h"

namespace zel::tool {

namespace {

struct TPlayShowArguments {
  // The script defaults to "run; at 10000 end" when no "--script" is given.
  std::string show, out, script = "run; at 10000 end", clockLog;
};

// The first argument not starting with "--" is the show; a second one, an unknown switch or a
// switch without a value makes the call return false, as does a missing show or "--out".
bool ReadPlayShowArguments(TArguments arguments, TPlayShowArguments& parsed) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (a == "--out" && hasValue) {
      parsed.out = arguments[++i];
    } else if (a == "--script" && hasValue) {
      parsed.script = arguments[++i];
    } else if (a == "--clock-log" && hasValue) {
      parsed.clockLog = arguments[++i];
    } else if (parsed.show.empty() && a.rfind("--", 0) != 0) {
      parsed.show = a;
    } else {
      return false;
    }
  }
  return !parsed.show.empty() && !parsed.out.empty();
}

// "device_ms,show_ms" lines.
class TClockLog {
 public:
  // An empty path opens nothing, and then Write does nothing.
  explicit TClockLog(const std::string& path) : fFile(path.empty() ? nullptr : std::fopen(path.c_str(), "w")) {
    if (fFile) std::fprintf(fFile, "device_ms,show_ms\n");
  }
  ~TClockLog() {
    if (fFile) std::fclose(fFile);
  }
  // True only when a log was asked for and could not be opened.
  bool Failed(const std::string& path) const { return !path.empty() && !fFile; }
  void Write(uint64_t deviceMs, double showMs) {
    // For example device 1500 and show 1499.5 give "1500,1499.500".
    if (fFile) std::fprintf(fFile, "%llu,%.3f\n", static_cast<unsigned long long>(deviceMs), showMs);
  }

 private:
  std::FILE* fFile;
};

}  // namespace

int RunPlayShow(TArguments arguments) {
  TPlayShowArguments parsed;
  if (!ReadPlayShowArguments(arguments, parsed)) return UsageError("play-show");
  std::vector<TSoundScriptStep> steps;
  std::string error;
  // The script is checked before the show is opened, so a bad script fails without reading the
  // show.
  if (!ParseSoundScript(parsed.script, steps, error)) return Fail("play-show", "--script: " + error);
  TToolShow show;
  if (const int code = OpenToolShow(parsed.show, "play-show", show)) return code;
  TClockLog clockLog(parsed.clockLog);
  if (clockLog.Failed(parsed.clockLog)) return Fail("play-show", "cannot write " + parsed.clockLog);
  int64_t frames = 0;
  try {
    TShowSoundSession session(*show.source, Utf8ToString(parsed.out));
    const bool done = RunSoundScript(
        session, steps, [&clockLog](uint64_t deviceMs, double showMs) { clockLog.Write(deviceMs, showMs); }, error);
    // Finish runs even when the script failed, so the output is complete before it is removed.
    session.Finish();
    frames = session.FramesWritten();
    if (!done) {
      // A failed script leaves no output file behind.
      std::filesystem::remove(parsed.out);
      return Fail("play-show", error);
    }
  } catch (const std::exception& e) {
    std::filesystem::remove(parsed.out);
    return Fail("play-show", e.what());
  }
  // Prints the count of frames written, and only on success.
  std::printf("%lld\n", static_cast<long long>(frames));
  return 0;
}

}  // namespace zel::tool
