// The log file of "-filelog": beside the player, named after it with the
// extension ".log". An installed player's folder (/usr/bin) cannot be
// written by its users, and a log asked for must not be silently missing,
// so there the log goes under the user's state folder instead
// ($XDG_STATE_HOME/zelplayer/, else ~/.local/state/zelplayer/).
#pragma once

#include <memory>
#include <string>

#include "core/log.h"

namespace zel {

// The log for the player at the path; stateFolder is where the fallback
// folder "zelplayer" is made. note tells the user where the log went when
// it is not beside the player (empty otherwise).
std::unique_ptr<TFileLog> OpenPlayerFileLog(const std::string& playerPath, const std::string& stateFolder,
                                            std::string& note);

}  // namespace zel
