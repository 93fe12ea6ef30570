/*
 * Starts programs, documents and addresses with posix_spawn, without a shell and without waiting,
 * and counts the children in a TChildProcesses capped at childLimit. Start refuses while that
 * count is full. It passes a program its own path as argv[0], followed by its arguments, and hands
 * any other target to xdg-open found on the PATH. Spawn sets up the child through PrepareChild and
 * maps spawn errors to launch results. A child is counted only after a successful spawn.
 */
#include "player/process_starter.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"

// Passed to posix_spawn so that the child gets the player's environment as it stands.
extern char** environ;

namespace zel {

namespace {

// The child starts in its own session with default signal handling and an
// empty signal mask (whatever the player's threads block), reads nothing
// from the player's input and inherits none of its other files.
void PrepareChild(posix_spawn_file_actions_t& actions, posix_spawnattr_t& attributes, const std::string& folder) {
  // The child changes into the folder before the program runs; an empty folder keeps the player's
  // working folder.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Closes every descriptor above standard error in the child. This step exists only with glibc
  // 2.34 or later; elsewhere it is left out.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
  sigset_t mask;
  sigemptyset(&mask);
  posix_spawnattr_setsigmask(&attributes, &mask);
  sigset_t defaults;
  sigemptyset(&defaults);
  // A signal the player ignores would stay ignored across exec; listing these here resets each of
  // them to its default in the child.
  for (int signal : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2}) {
    sigaddset(&defaults, signal);
  }
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
  // Where the platform defines the flag, the child leads a new session, so a hangup or terminal
  // signal aimed at the player's session does not reach it.
  flags |= POSIX_SPAWN_SETSID;
#endif
  posix_spawnattr_setflags(&attributes, flags);
}

class TSystemStarter final : public TProcessStarter {
 public:
  explicit TSystemStarter(size_t childLimit) : fChildren(childLimit) {}

  TLaunchResult Start(const TLaunchTarget& target) override {
    if (fChildren.Full()) {
      Log().Write("Launcher: refused " + QuoteShowText(target.path) + ": " + std::to_string(fChildren.Limit()) +
                  " started programs still run");
      return TLaunchResult::Refused;
    }
    if (target.kind == TTargetKind::Program) {
      std::vector<std::string> arguments{target.path};
      arguments.insert(arguments.end(), target.arguments.begin(), target.arguments.end());
      return Spawn(target.path, std::move(arguments), target.folder);
    }
    // Documents and addresses go to the desktop's opener, which takes the
    // one target and nothing else.
    const std::string opener = FindOnPath("xdg-open");
    if (opener.empty()) {
      Log().Write("Launcher: xdg-open not found, cannot open " + QuoteShowText(target.path));
      return TLaunchResult::Failed;
    }
    if (!target.arguments.empty()) Log().Write("Launcher: parameters for a document are ignored");
    // xdg-open gets its own name as argv[0] and the target as its one argument; any parameters
    // were dropped after the log line above.
    return Spawn(opener, {"xdg-open", target.path}, target.folder);
  }

 private:
  TLaunchResult Spawn(const std::string& path, std::vector<std::string> arguments, const std::string& folder) {
    std::vector<char*> argv;
    // argv points into the local arguments vector, which is taken by value so that it outlives the
    // posix_spawn call.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    PrepareChild(actions, attributes, folder);
    pid_t child = 0;
    const int error = posix_spawn(&child, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      Log().Write("Launcher: cannot start " + QuoteShowText(path) + ": " + std::strerror(error));
      // ENOENT gives FileNotFound, ENOTDIR gives PathNotFound, and any other error gives Failed; a
      // child that failed to start is never counted.
      if (error == ENOENT) return TLaunchResult::FileNotFound;
      return error == ENOTDIR ? TLaunchResult::PathNotFound : TLaunchResult::Failed;
    }
    fChildren.Add(child);
    return TLaunchResult::Started;
  }

  TChildProcesses fChildren;
};

}  // namespace

std::unique_ptr<TProcessStarter> MakeSystemStarter(size_t childLimit) {
  return std::make_unique<TSystemStarter>(childLimit);
}

}  // namespace zel
