/*
 * Works out where a saved slide picture goes: the name offered, the folder the dialog starts in,
 * and the full path from the text the user typed. Folder lookup goes through a TFolderLookup of
 * three callbacks, so the environment, file reading and folder test can be replaced;
 * SystemFolderLookup supplies the process's own. PicturesFolder tries its sources in a fixed order
 * and keeps the first that is an existing folder. Names from the show and from typing are cut to
 * their last component, so they cannot climb out of the chosen folder.
 */
#include "player/save_naming.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "imaging/image_loader.h"

namespace zel {

namespace {

// Empty, "." and ".." name no file of their own, so callers fall back to another name or give
// nothing.
bool UsableName(TStringView name) { return !name.empty() && name != u"." && name != u".."; }

// A lone "/" is kept, so the root folder never becomes an empty string.
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::optional<std::string> FolderIf(const TFolderLookup& lookup, const std::optional<std::string>& path) {
  if (!path || path->empty()) return std::nullopt;
  std::string folder = WithoutTrailingSlashes(*path);
  if (!lookup.isFolder(folder)) return std::nullopt;
  return folder;
}

// An unset or empty XDG_CONFIG_HOME means home + "/.config"; a missing user-dirs.dirs gives
// nothing.
std::optional<std::string> UserDirsFolder(const TFolderLookup& lookup, const std::string& home) {
  std::optional<std::string> config = lookup.variable("XDG_CONFIG_HOME");
  if (!config || config->empty()) config = home + "/.config";
  const std::optional<std::string> text = lookup.readFile(*config + "/user-dirs.dirs");
  if (!text) return std::nullopt;
  return PicturesDirFromUserDirs(*text, home);
}

}  // namespace

TString BaseName(TStringView name) {
  // Both '\' and '/' separate, so "..\pics\x.png" gives "x.png" and "a/b" gives "b".
  const size_t separator = name.find_last_of(u"\\/");
  return TString(separator == TStringView::npos ? name : name.substr(separator + 1));
}

TString ProposedSaveName(TPictureKind kind, int32_t slideIndex, TStringView fileName) {
  const TString base = BaseName(fileName);
  // The picture file keeps its own name; a decoded picture is offered as BMP under the same base
  // name.
  if (kind == TPictureKind::MainPictureFile && UsableName(base)) return base;
  if (kind == TPictureKind::MainPicture && UsableName(base)) return WithExtension(base, u".bmp");
  // The index is widened to 64 bits before adding one, so slide 0 gives "Slide1.bmp" and the
  // largest int32 index cannot overflow.
  return u"Slide" + IntToStr(int64_t{slideIndex} + 1) + u".bmp";
}

TString DefaultSaveExtension(TStringView name) {
  const TString extension = ExtensionOf(name);
  // ExtensionOf's result starts with the dot, so ".png" gives "png"; a lone "." or no extension
  // gives "*".
  return extension.size() > 1 ? extension.substr(1) : TString(u"*");
}

TFolderLookup SystemFolderLookup() {
  TFolderLookup lookup;
  lookup.variable = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  lookup.readFile = [](const std::string& path) -> std::optional<std::string> {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  lookup.isFolder = [](const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
  };
  return lookup;
}

std::optional<std::string> PicturesDirFromUserDirs(const std::string& text, const std::string& home) {
  std::istringstream lines(text);
  const std::string key = "XDG_PICTURES_DIR=";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    // Quotes around the value are stripped, then a leading $HOME is replaced, so "\"$HOME/Pics\""
    // with home "/home/u" becomes "/home/u/Pics".
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    // Only the first XDG_PICTURES_DIR line counts; a relative value gives nothing rather than
    // searching further.
    if (value.empty() || value.front() != '/') return std::nullopt;
    return value;
  }
  return std::nullopt;
}

std::string PicturesFolder(const TFolderLookup& lookup) {
  // Without HOME, only the environment variable can give a folder before the "." fallback.
  const std::string home = lookup.variable("HOME").value_or("");
  if (auto folder = FolderIf(lookup, lookup.variable("XDG_PICTURES_DIR"))) return *folder;
  if (!home.empty()) {
    if (auto folder = FolderIf(lookup, UserDirsFolder(lookup, home))) return *folder;
    if (auto folder = FolderIf(lookup, home + "/Pictures")) return *folder;
    if (auto folder = FolderIf(lookup, home)) return *folder;
  }
  return ".";
}

std::optional<std::string> SaveTargetPath(const std::string& startFolder, TStringView typed,
                                          TStringView defaultExtension) {
  const std::string text = StringToUtf8(TString(typed));
  const size_t slash = text.find_last_of('/');
  std::string folder = startFolder;
  if (slash != std::string::npos) {
    // The folder part keeps its slash until trimmed: with start "/pics", typing "sub/x" gives
    // "/pics/sub/", which becomes "/pics/sub".
    folder = text.substr(0, slash + 1);
    if (folder.front() != '/') folder = startFolder + "/" + folder;
  }
  folder = WithoutTrailingSlashes(folder);
  // A backslash is a separator in the names shows carry: "..\x" is "x".
  TString name = BaseName(Utf8ToString(slash == std::string::npos ? text : text.substr(slash + 1)));
  if (!UsableName(name)) return std::nullopt;
  // An extension of size 0 or 1 means none or a lone dot, so with default "png" both "x" and "x."
  // become "x.png"; a "*" default leaves the name as typed.
  if (ExtensionOf(name).size() <= 1 && defaultExtension != u"*" && !defaultExtension.empty()) {
    if (name.back() != u'.') name += u".";
    name += TString(defaultExtension);
  }
  // For the root folder the prefix is dropped, giving "/x.png" rather than "//x.png".
  return (folder == "/" ? "" : folder) + "/" + StringToUtf8(name);
}

}  // namespace zel
