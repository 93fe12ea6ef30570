#include "player/print_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>

extern char** environ;

namespace zel {

namespace {

class TPipe {
 public:
  TPipe() { fOk = pipe2(fEnds.data(), O_CLOEXEC) == 0; }
  ~TPipe() {
    CloseRead();
    CloseWrite();
  }
  TPipe(const TPipe&) = delete;
  TPipe& operator=(const TPipe&) = delete;
  bool Ok() const { return fOk; }
  int Read() const { return fEnds[0]; }
  int Write() const { return fEnds[1]; }
  void CloseRead() { Close(fEnds[0]); }
  void CloseWrite() { Close(fEnds[1]); }

 private:
  static void Close(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  std::array<int, 2> fEnds{-1, -1};
  bool fOk = false;
};

// A write to a program that ended early raises SIGPIPE: blocked on this
// thread while feeding it, and a pending one taken away afterwards, so the
// player sees EPIPE instead of being ended.
class TPipeSignalBlock {
 public:
  TPipeSignalBlock() {
    sigemptyset(&fPipe);
    sigaddset(&fPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &fPipe, &fPrevious);
  }
  ~TPipeSignalBlock() {
    const timespec now{0, 0};
    while (sigtimedwait(&fPipe, nullptr, &now) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &fPrevious, nullptr);
  }
  TPipeSignalBlock(const TPipeSignalBlock&) = delete;
  TPipeSignalBlock& operator=(const TPipeSignalBlock&) = delete;

 private:
  sigset_t fPipe;
  sigset_t fPrevious;
};

pid_t Spawn(const std::vector<std::string>& command, TPipe& input, TPipe& output) {
  std::vector<char*> argv;
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, input.Read(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output.Write(), STDOUT_FILENO);
  // The child gets default signals and an empty mask, whatever this thread blocks.
  sigset_t mask;
  sigemptyset(&mask);
  posix_spawnattr_setsigmask(&attributes, &mask);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = -1;
  if (posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ) != 0) child = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return child;
}

// Feeds the input and collects the output together, so that neither side
// waits on a full pipe; returns once the input is all sent (or refused) and
// the output has ended.
void Exchange(TPipe& input, TPipe& output, std::span<const uint8_t> bytes, std::string& collected) {
  fcntl(input.Write(), F_SETFL, O_NONBLOCK);
  size_t sent = 0;
  if (bytes.empty()) input.CloseWrite();
  while (input.Write() >= 0 || output.Read() >= 0) {
    std::array<pollfd, 2> fds{pollfd{output.Read(), POLLIN, 0}, pollfd{input.Write(), POLLOUT, 0}};
    // A negative descriptor is skipped by poll.
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) {
      const ssize_t n = write(input.Write(), bytes.data() + sent, bytes.size() - sent);
      if (n > 0) sent += static_cast<size_t>(n);
      // Done, or the program stopped reading.
      if (sent == bytes.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) input.CloseWrite();
    }
    if (fds[0].revents != 0) {
      std::array<char, 4096> buffer{};
      const ssize_t n = read(output.Read(), buffer.data(), buffer.size());
      if (n > 0)
        collected.append(buffer.data(), static_cast<size_t>(n));
      else if (n == 0 || errno != EINTR)
        output.CloseRead();
    }
  }
}

}  // namespace

TCommandRun RunCommand(const std::vector<std::string>& command, std::span<const uint8_t> input) {
  TCommandRun run;
  if (command.empty()) return run;
  TPipe in, out;
  if (!in.Ok() || !out.Ok()) return run;
  TPipeSignalBlock block;
  const pid_t child = Spawn(command, in, out);
  if (child < 0) return run;
  in.CloseRead();
  out.CloseWrite();
  Exchange(in, out, input, run.output);
  in.CloseWrite();
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.status = run.exitCode == 0 ? TCommandStatus::Succeeded : TCommandStatus::Failed;
  return run;
}

}  // namespace zel
