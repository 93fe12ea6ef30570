/*
 * Opens the "-filelog" log beside the player, or else in a zelplayer folder under the state
 * folder, and sets a note for the user only when it had to fall back.
 */
#include "player/player_log_file.h"

#include <filesystem>
#include <system_error>

#include "platform/paths.h"

namespace zel {

std::unique_ptr<TFileLog> OpenPlayerFileLog(const std::string& playerPath, const std::string& stateFolder,
                                            std::string& note) {
  note.clear();
  const std::string beside = LogFileNameFor(playerPath);
  auto log = std::make_unique<TFileLog>(beside);
  // A log opened beside the player leaves note empty.
  if (log->IsOpen()) return log;
  const std::string folder = JoinPath(stateFolder, "zelplayer");
  std::error_code ignored;  // a folder that cannot be made shows as a log that cannot be opened
  std::filesystem::create_directories(folder, ignored);
  const std::string fallback = JoinPath(folder, ExtractFileName(beside));
  log = std::make_unique<TFileLog>(fallback);
  note = log->IsOpen() ? "cannot write " + beside + "; the log goes to " + fallback
                       : "cannot write the log: neither " + beside + " nor " + fallback;
  // Returned even when neither place could be opened; note then names both paths, and the caller
  // has to check IsOpen.
  return log;
}

}  // namespace zel
