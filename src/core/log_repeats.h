// Identical log lines in a burst, counted instead of written.
//
// A show that repeats what it does every millisecond (a refused program on
// two very short slides) would otherwise fill the disk with the same line.
// The first of a run of identical lines is written; the repeats that come
// within a second of the last written one are counted; before the next line
// that is written (a different one, or the same once a second has passed),
// the count is written as a line of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

class TLogRepeats {
 public:
  static constexpr uint64_t kWindowMs = 1000;

  struct TVerdict {
    // Whether the line is written (else it was counted).
    bool write = true;
    // Repeats of the previous line to report before this one (0: none).
    uint64_t repeatsBefore = 0;
  };

  // Takes a line at a time of the millisecond counter.
  TVerdict Take(std::string_view text, uint64_t nowMs);
  // The repeats not yet reported, which are then reported; the line they
  // repeat stays the one later lines are compared with.
  uint64_t TakePending();
  // Forgets the last line (a line that is never counted came between) and
  // returns the repeats not yet reported.
  uint64_t Break();

  // "... the previous line repeated N times".
  static std::string CountLine(uint64_t repeats);

 private:
  std::string fLast;
  bool fHasLast = false;
  uint64_t fLastWrittenAt = 0;
  uint64_t fPending = 0;
};

}  // namespace zel
