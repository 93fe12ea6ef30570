// The shows the viewer answered "Always for this show" for, by content
// hash, one a line in "trusted-shows" in the player's configuration folder
// ($XDG_CONFIG_HOME/zelplayer/, else ~/.config/zelplayer/). The file is
// read at every question, so that another player's answer counts at once.
#pragma once

#include <string>

namespace zel {

class TConsentStore {
 public:
  // folder: where the file lives, with or without a trailing "/"; made
  // (private to the user) when the first show is trusted.
  explicit TConsentStore(std::string folder);

  // The configuration folder of the environment: $XDG_CONFIG_HOME/zelplayer/.
  static std::string DefaultFolder();

  const std::string& FileName() const noexcept { return fFileName; }
  bool Trusted(const std::string& showHash) const;
  // Remembers the show; false (logged) when the file cannot be written.
  bool Trust(const std::string& showHash);

 private:
  std::string fFolder;
  std::string fFileName;
};

}  // namespace zel
