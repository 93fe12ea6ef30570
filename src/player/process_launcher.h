// The seam through which a show's commands start anything: a program name
// and its parameters as the show wrote them, in a working folder.
#pragma once

#include <cstdint>

#include "core/strings.h"

namespace zel {

// Refused: found, but not started (the viewer's consent, the rules for
// documents and addresses, a blocked real name, or too many starts).
enum class TLaunchResult : uint8_t { Started = 0, Failed = 1, FileNotFound = 2, PathNotFound = 3, Refused = 4 };

class TProcessLauncher {
 public:
  virtual ~TProcessLauncher() = default;
  // Program and parameters as the shell call has them (a quoted program
  // keeps its quotes, quoted parameters are one quoted text);
  // workingFolder may be empty (the player's own).
  virtual TLaunchResult Launch(const TString& program, const TString& parameters, const TString& workingFolder) = 0;
};

}  // namespace zel
