// Where a saved slide picture goes: the name offered for it, the folder the
// dialog starts in, and the path the typed text names. A name that comes
// from the show (a "picture" key such as "..\pics\x.png") is reduced to its
// last component, so that it never points outside the folder chosen.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/strings.h"
#include "player/picture_callback.h"

namespace zel {

// The last component of a name, after either kind of separator.
TString BaseName(TStringView name);

// The name offered: the main picture's own name for its file (kind 2) or
// its decoded picture (kind 0, written as BMP), "Slide" + (index + 1) +
// ".bmp" for the frame, and for a main picture whose name has no usable
// component.
TString ProposedSaveName(TPictureKind kind, int32_t slideIndex, TStringView fileName);

// The name's extension without the dot, "*" when it has none.
TString DefaultSaveExtension(TStringView name);

// What the pictures folder is looked up in; each answers nothing when it
// has no answer.
struct TFolderLookup {
  std::function<std::optional<std::string>(const char* name)> variable;
  std::function<std::optional<std::string>(const std::string& path)> readFile;
  std::function<bool(const std::string& path)> isFolder;
};

// The lookup in the process's environment and the file system.
TFolderLookup SystemFolderLookup();

// "XDG_PICTURES_DIR" from the environment, else from user-dirs.dirs in the
// configuration folder, else ~/Pictures, else the home folder; each only
// when it is a folder. Without a trailing separator; "." when nothing fits.
std::string PicturesFolder(const TFolderLookup& lookup);

// The "XDG_PICTURES_DIR" line of a user-dirs.dirs text, "$HOME" expanded;
// nothing when the text has none or it is neither absolute nor under home.
std::optional<std::string> PicturesDirFromUserDirs(const std::string& text, const std::string& home);

// The file the typed text names: its folder part (relative ones under the
// start folder), and its name reduced to the last component, with the
// default extension added when it has none. Nothing for an empty name, "."
// or "..".
std::optional<std::string> SaveTargetPath(const std::string& startFolder, TStringView typed,
                                          TStringView defaultExtension);

}  // namespace zel
