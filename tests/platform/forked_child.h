// Signal tests run in a forked child: what a signal does reaches the whole
// process, and may end it. The child reports through its exit status and a
// pipe; nothing it asserts would reach GoogleTest.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace zel::testing_support {

class TForkedChild {
 public:
  // Runs body in a child, which ends with _exit(body(reportFd)); the child
  // writes to reportFd what the parent reads with Read.
  explicit TForkedChild(const std::function<int(int reportFd)>& body) {
    int fds[2];
    if (pipe(fds) != 0) return;
    fPid = fork();
    if (fPid == 0) {
      close(fds[0]);
      _exit(body(fds[1]));
    }
    close(fds[1]);
    fReport = fds[0];
  }
  ~TForkedChild() {
    if (fPid > 0 && !fStatus) {
      kill(fPid, SIGKILL);
      waitpid(fPid, nullptr, 0);
    }
    if (fReport >= 0) close(fReport);
  }
  TForkedChild(const TForkedChild&) = delete;
  TForkedChild& operator=(const TForkedChild&) = delete;

  pid_t Pid() const { return fPid; }
  // Up to size bytes the child wrote, once it wrote any; empty when it closed
  // the pipe (or ended) first.
  std::string Read(size_t size) {
    std::string text(size, '\0');
    const ssize_t n = read(fReport, text.data(), size);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
  }
  void Signal(int signal) const { kill(fPid, signal); }
  // The child's wait status once it ended within timeoutMs, else nothing.
  std::optional<int> Wait(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!fStatus) {
      int status = 0;
      if (waitpid(fPid, &status, WNOHANG) == fPid) {
        fStatus = status;
      } else if (std::chrono::steady_clock::now() >= end) {
        break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    return fStatus;
  }

 private:
  pid_t fPid = -1;
  int fReport = -1;
  std::optional<int> fStatus;
};

}  // namespace zel::testing_support
