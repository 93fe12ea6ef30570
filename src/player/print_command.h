// Runs one of the print system's programs (lp, lpstat) and waits for it:
// started directly with its argument vector, never through a shell, so a
// printer's or a title's characters cannot become commands. The caller's
// bytes go to its standard input, its standard output comes back.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace zel {

enum class TCommandStatus : uint8_t {
  // Ran and ended with exit code 0.
  Succeeded,
  // Ran and ended with another code or by a signal.
  Failed,
  // Could not be started (not on PATH, no resources).
  NotStarted,
};

struct TCommandRun {
  TCommandStatus status = TCommandStatus::NotStarted;
  int exitCode = -1;
  std::string output;
};

// command[0] is looked for on PATH.
TCommandRun RunCommand(const std::vector<std::string>& command, std::span<const uint8_t> input);

// RunCommand, or what a test puts in its place.
using TCommandRunner =
    std::function<TCommandRun(const std::vector<std::string>& command, std::span<const uint8_t> input)>;

}  // namespace zel
