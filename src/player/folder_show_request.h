// The player's plain arguments (those that are neither a switch nor a
// switch's value): `zelplayer FILE.ZlShow` opens a show package as
// "-exename" does, `zelplayer PROJECT.zel` a project as "-filename" does,
// and `zelplayer DIR` or `zelplayer PICTURE...` a folder show, made here
// as project text in memory and opened as any project. Plain arguments
// are relative to the current folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foldershow/folder_show_options.h"
#include "player/show_opening.h"

namespace zel {

// Takes the plain arguments out of the arguments (after our own double-dash
// switches have been taken): every one that does not begin with "-" and is
// not "/s" or the value of "-filename", "-exename", "-slide", "-time",
// "-display" or "-ownerwnd".
std::vector<std::string> TakePlainArguments(std::vector<std::string>& arguments);

// A plain argument as an absolute file name: relative to the current
// folder, or a local "file://" address (percent escapes undone).
std::string PlainArgumentPath(const std::string& argument);

// What the plain arguments ask for; nothing when there are none. A folder
// show's pictures are tried here: skipped files are reported on stderr
// (one line each) and in the log, with progress on stderr for long
// folders. False with a message when they ask for nothing playable.
bool ShowRequestFromPlain(const std::vector<std::string>& plain, const TFolderShowOptions& options,
                          std::optional<TShowRequest>& request, std::string& error);

// The name a folder show is opened under: a project named after the
// folder (or the first picture's folder), inside it.
std::string FolderShowProjectName(const std::vector<std::string>& inputs);

}  // namespace zel
