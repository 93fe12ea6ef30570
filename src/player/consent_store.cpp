/*
 * Keeps the trusted-show list as a text file of content hashes, one per line. Trusted scans the
 * whole file on every call, so lines that other players append count at once. Trust checks Trusted
 * first, so each hash is written once, creates the folder owner-only when it is new, and then
 * appends the line with a write that retries.
 */
#include "player/consent_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "core/log.h"
#include "platform/special_folders.h"

namespace zel {

namespace {

std::string WithSlash(std::string folder) {
  // An empty folder stays empty, so the file name is then just "trusted-shows", relative to the
  // working directory.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// Writes all of the text, through short writes and interruptions.
bool WriteAll(int file, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(file, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure along with real errors, so the loop cannot spin without
    // progress.
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

TConsentStore::TConsentStore(std::string folder)
    : fFolder(WithSlash(std::move(folder))), fFileName(fFolder + "trusted-shows") {}

std::string TConsentStore::DefaultFolder() { return RoamingAppDataFolder() + "zelplayer/"; }

bool TConsentStore::Trusted(const std::string& showHash) const {
  // An empty hash never matches, so a show without a hash is never trusted.
  if (showHash.empty()) return false;
  std::ifstream in(fFileName);
  std::string line;
  while (std::getline(in, line)) {
    // Lines written with CRLF endings still match.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == showHash) return true;
  }
  return false;
}

bool TConsentStore::Trust(const std::string& showHash) {
  if (showHash.empty()) return false;
  if (Trusted(showHash)) return true;
  std::error_code error;
  namespace fs = std::filesystem;
  // create_directories is true only when it made the folder, so an existing folder keeps its
  // permissions.
  if (fs::create_directories(fFolder, error)) fs::permissions(fFolder, fs::perms::owner_all, error);
  if (error) {
    Log().Write("Consent: cannot make " + fFolder + ": " + error.message());
    return false;
  }
  // Appending a line keeps what other players wrote; only the user reads
  // which shows they trust.
  const int file = open(fFileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (file < 0) {
    Log().Write("Consent: cannot write " + fFileName + ": " + std::strerror(errno));
    return false;
  }
  const bool written = WriteAll(file, showHash + "\n");
  const bool closed = close(file) == 0;
  if (!written || !closed) Log().Write("Consent: cannot write " + fFileName);
  return written && closed;
}

}  // namespace zel
