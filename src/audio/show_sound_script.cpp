/*
 * Turns a ";"-separated script into steps and plays them against a show sound session in virtual
 * time. ParseSoundScript splits the text, and ParseStep reads each part, parsing what follows an
 * "at" time as a step of its own so that it comes right after the At step. RunSoundScript then
 * walks the steps in order. Seek and pause act on the player directly, while run, wait and at go
 * through TScriptRunner, which moves the session's clock and feeds the optional clock log.
 */
#include "audio/show_sound_script.h"

#include <cmath>
#include <sstream>

#include "audio/music_player.h"
#include "audio/show_sound_session.h"

namespace zel {

namespace {

// How long "run" waits for the sounds at the position, in virtual time.
constexpr uint64_t kMostReadyWaitMs = 10000;
// Larger waits and times are refused: they would run for hours.
constexpr double kLongestMs = 30.0 * 24 * 3600 * 1000;
constexpr uint64_t kClockLogStepMs = 10;

bool ParseTime(std::istringstream& in, const std::string& word, double& value, std::string& error) {
  // Rejects values above kLongestMs, so a later wait, rounded to whole ms and added to the session
  // time, stays bounded.
  if (!(in >> value) || !std::isfinite(value) || value < 0 || value > kLongestMs) {
    error = "\"" + word + "\" needs a time in ms from 0 to 30 days";
    return false;
  }
  return true;
}

bool ParseStep(const std::string& text, std::vector<TSoundScriptStep>& steps, std::string& error) {
  std::istringstream in(text);
  std::string word;
  if (!(in >> word)) return true;  // an empty step
  TSoundScriptStep step;
  if (word == "at") {
    step.Kind = TSoundScriptKind::At;
    if (!ParseTime(in, word, step.Value, error)) return false;
    steps.push_back(step);
    std::string rest;
    // The rest of the part is parsed as a further step, so "at 20000 pause" yields At then Pause,
    // while an empty rest adds nothing.
    std::getline(in, rest);
    return ParseStep(rest, steps, error);
  }
  if (word == "seek" || word == "wait") {
    step.Kind = word == "seek" ? TSoundScriptKind::Seek : TSoundScriptKind::Wait;
    if (!ParseTime(in, word, step.Value, error)) return false;
  } else if (word == "run" || word == "pause" || word == "end") {
    step.Kind = word == "run"     ? TSoundScriptKind::Run
                : word == "pause" ? TSoundScriptKind::Pause
                                  : TSoundScriptKind::End;
  } else {
    error = "unknown step \"" + word + "\" (seek MS, run, pause, wait MS, at MS, end)";
    return false;
  }
  // A leftover word is an error, so "run now" is refused rather than read as run.
  std::string extra;
  if (in >> extra) {
    error = "unexpected \"" + extra + "\" after \"" + word + "\"";
    return false;
  }
  steps.push_back(step);
  return true;
}

class TScriptRunner {
 public:
  TScriptRunner(TShowSoundSession& session, const std::function<void(uint64_t, double)>& clockLog)
      : fSession(session), fClockLog(clockLog) {}

  void Advance(uint64_t toMs) {
    fSession.AdvanceTo(toMs, [this](uint64_t now) {
      if (!fClockLog || now < fNextLog) return;
      // The next log time is the next multiple of 10 after now: now = 23 gives 30, and now = 30
      // gives 40.
      fNextLog = now - now % kClockLogStepMs + kClockLogStepMs;
      fClockLog(now, fSession.Player().Position());
    });
  }

  bool Run(std::string& error) {
    TZelMusicPlayer& player = fSession.Player();
    // The readiness wait is bounded in virtual time, 10000 ms from now, and each loop advances one
    // session step.
    const uint64_t deadline = fSession.Now() + kMostReadyWaitMs;
    while (!player.Ready() && fSession.Now() < deadline) Advance(fSession.Now() + TShowSoundSession::kStepMs);
    if (!player.Ready()) {
      error = "the show's sounds were not ready after 10 s";
      return false;
    }
    player.Run(true);
    return true;
  }

  bool At(double showMs, std::string& error) {
    TZelMusicPlayer& player = fSession.Player();
    // A show clock that is not running would never reach showMs, so the runner fails here instead
    // of advancing forever.
    while (player.Position() < showMs) {
      if (!player.ClockRunning()) {
        error = "the show is paused at " + std::to_string(std::llround(player.Position())) + " ms and never reaches " +
                std::to_string(std::llround(showMs));
        return false;
      }
      Advance(fSession.Now() + TShowSoundSession::kStepMs);
    }
    return true;
  }

 private:
  TShowSoundSession& fSession;
  // Held by reference: the function given to RunSoundScript lives through that call, and the
  // runner lives only inside it.
  const std::function<void(uint64_t, double)>& fClockLog;
  uint64_t fNextLog = 0;
};

}  // namespace

bool ParseSoundScript(std::string_view text, std::vector<TSoundScriptStep>& steps, std::string& error) {
  // Because steps is cleared first, a failure leaves it holding the steps parsed before the bad
  // part.
  steps.clear();
  std::string part;
  std::istringstream in{std::string(text)};
  // Empty parts between separators add no step.
  while (std::getline(in, part, ';'))
    if (!ParseStep(part, steps, error)) return false;
  return true;
}

bool RunSoundScript(TShowSoundSession& session, const std::vector<TSoundScriptStep>& steps,
                    const std::function<void(uint64_t deviceMs, double showMs)>& clockLog, std::string& error) {
  TScriptRunner runner(session, clockLog);
  TZelMusicPlayer& player = session.Player();
  for (const TSoundScriptStep& step : steps) {
    switch (step.Kind) {
      case TSoundScriptKind::Seek: player.SetTime(step.Value, -1); break;
      case TSoundScriptKind::Run:
        if (!runner.Run(error)) return false;
        break;
      case TSoundScriptKind::Pause: player.Run(false); break;
      case TSoundScriptKind::Wait:
        runner.Advance(session.Now() + static_cast<uint64_t>(std::llround(step.Value)));
        break;
      case TSoundScriptKind::At:
        if (!runner.At(step.Value, error)) return false;
        break;
      // End returns success at once, and any later steps are not run.
      case TSoundScriptKind::End: return true;
    }
  }
  return true;
}

}  // namespace zel
