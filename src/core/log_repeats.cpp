/*
 * Decides for each log line whether it is written or counted as a repeat, keeping the last written
 * line, when it was written and how many repeats are still unreported.
 */
#include "core/log_repeats.h"

namespace zel {

TLogRepeats::TVerdict TLogRepeats::Take(std::string_view text, uint64_t nowMs) {
  // A clock that went back (another one installed) never counts a line.
  const bool withinWindow = nowMs >= fLastWrittenAt && nowMs - fLastWrittenAt < kWindowMs;
  if (fHasLast && withinWindow && text == fLast) {
    ++fPending;
    return {false, 0};
  }
  // The count belongs to the run being ended, so it is taken before the new line replaces the one
  // later lines are compared with.
  const uint64_t before = TakePending();
  fLast.assign(text);
  fHasLast = true;
  fLastWrittenAt = nowMs;
  return {true, before};
}

uint64_t TLogRepeats::TakePending() {
  const uint64_t pending = fPending;
  fPending = 0;
  return pending;
}

uint64_t TLogRepeats::Break() {
  fHasLast = false;
  fLast.clear();
  return TakePending();
}

std::string TLogRepeats::CountLine(uint64_t repeats) {
  // Exactly 1 takes the singular: "... the previous line repeated 1 time".
  return "... the previous line repeated " + std::to_string(repeats) + (repeats == 1 ? " time" : " times");
}

}  // namespace zel
