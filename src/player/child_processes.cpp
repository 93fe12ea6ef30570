#include "player/child_processes.h"

#include <sys/wait.h>

#include <cerrno>

namespace zel {

TChildProcesses::~TChildProcesses() { Reap(); }

size_t TChildProcesses::Live() {
  Reap();
  return fChildren.size();
}

void TChildProcesses::Reap() {
  std::vector<pid_t> running;
  for (pid_t child : fChildren) {
    int status = 0;
    pid_t result = 0;
    do {
      result = waitpid(child, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    // 0: still running. Anything else ended it, or it was collected
    // elsewhere (ECHILD, as when SIGCHLD is ignored).
    if (result == 0) running.push_back(child);
  }
  fChildren = std::move(running);
}

}  // namespace zel
