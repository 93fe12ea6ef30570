// Scripts of show-time events for a show's sound in virtual time, such as
// "seek 11500; run; at 20000 pause; wait 3000; run; at 40000 end": what a
// viewer does to a playing show, replayed exactly.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

class TShowSoundSession;

enum class TSoundScriptKind : uint8_t {
  Seek = 0,   // seek MS: the show goes to MS, paused
  Run = 1,    // run: waits until the sounds at the position are ready, then plays
  Pause = 2,  // pause
  Wait = 3,   // wait MS: virtual time goes on by MS
  At = 4,     // at MS: time goes on until the show reaches MS
  End = 5,    // end: the script stops here
};

struct TSoundScriptStep {
  TSoundScriptKind Kind = TSoundScriptKind::End;
  double Value = 0;
};

// Steps are separated by ";"; "at MS" may be followed by the step it
// introduces ("at 20000 pause"). False with the reason for a malformed one.
bool ParseSoundScript(std::string_view text, std::vector<TSoundScriptStep>& steps, std::string& error);

// Runs the steps on the session. clockLog, when given, is told the device
// time and the show time every 10 ms. False with the reason when a step
// cannot complete (a show that never becomes ready, an "at" the paused show
// never reaches).
bool RunSoundScript(TShowSoundSession& session, const std::vector<TSoundScriptStep>& steps,
                    const std::function<void(uint64_t deviceMs, double showMs)>& clockLog, std::string& error);

}  // namespace zel
