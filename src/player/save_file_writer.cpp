/*
 * Saves bytes by writing them to a temporary file made with mkstemp in the target's folder,
 * setting its mode, syncing it and renaming it over the target, so the target name only ever holds
 * a complete file. A target that already exists is first put to the replace question. Each failure
 * is logged with the system error text, and a temporary file left by a failed write, close or
 * rename is unlinked.
 */
#include "player/save_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <vector>

#include "core/log.h"

namespace zel {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // A bare name lies in the current folder, and "/x.png" has "/" as its folder rather than an
  // empty string.
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    // A write interrupted by a signal is retried; a short write advances the span and loops for
    // the rest.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(written));
  }
  return true;
}

TSaveOutcome Fail(const std::string& what, const std::string& path, int error) {
  Log().Write("Saving the picture failed (" + what + " " + path + "): " + std::strerror(error));
  return TSaveOutcome::Failed;
}

// A replaced file keeps its permissions; a new one is readable by others as
// files made by other programs are (mkstemp's own are private).
mode_t ModeFor(const std::string& path, bool exists) {
  struct stat info {};
  if (exists && ::stat(path.c_str(), &info) == 0) return info.st_mode & 07777;
  return 0644;
}

}  // namespace

TSaveOutcome WriteSavedFile(const std::string& path, std::span<const uint8_t> bytes,
                            const TReplaceQuestion& mayReplace) {
  struct stat existing {};
  const bool exists = ::lstat(path.c_str(), &existing) == 0;
  // lstat examines a symbolic link itself, so a link at the target counts as existing even when it
  // points nowhere.
  if (exists && (!mayReplace || !mayReplace(path))) return TSaveOutcome::Declined;
  std::string pattern = FolderOf(path) + "/.zelplayer-save-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return Fail("creating a file beside", path, errno);
  const std::string temporary(name.data());
  const bool written = WriteAll(fd, bytes) && ::fchmod(fd, ModeFor(path, exists)) == 0 && ::fsync(fd) == 0;
  // errno is captured before close can overwrite it, so a failed write, fchmod or fsync reports
  // its own cause.
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
    // When writing and closing succeeded, the failure was rename's, and errno still holds its
    // error.
    const int error = written && closed ? errno : writeError;
    ::unlink(temporary.c_str());
    return Fail("writing", path, error);
  }
  Log().Write("Picture saved: " + path);
  return TSaveOutcome::Written;
}

}  // namespace zel
