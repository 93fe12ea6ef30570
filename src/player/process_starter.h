// Starts what the guarded launcher let through: a program by its path with
// its arguments, a document or an address through the desktop's opener.
// An interface, so that tests see what would start without starting it.
#pragma once

#include <cstddef>
#include <memory>

#include "player/child_processes.h"
#include "player/launch_target.h"

namespace zel {

class TProcessStarter {
 public:
  virtual ~TProcessStarter() = default;
  // Started, Failed (logged), FileNotFound or PathNotFound from the
  // system, or Refused when too many started processes still run.
  virtual TLaunchResult Start(const TLaunchTarget& target) = 0;
};

// Starts processes without a shell and without waiting for them: each in
// a session of its own, with default signals, no input and none of the
// player's other files; documents and addresses go to xdg-open as its one
// argument. At most childLimit of them live at once.
std::unique_ptr<TProcessStarter> MakeSystemStarter(size_t childLimit = TChildProcesses::kDefaultLimit);

}  // namespace zel
