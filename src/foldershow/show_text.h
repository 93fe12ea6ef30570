// A folder show as project text: the same syntax the player reads from any
// show (a main section with the show's options and music, a section per
// slide with its picture objects and key points), readable and editable.
// The text is checked by the project parser as it is made and written by
// the project writer (UTF-8 with a byte-order mark, CR LF).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/strings.h"
#include "foldershow/folder_scan.h"
#include "foldershow/folder_show_options.h"

namespace zel {

// The size the slides are laid out at (the show's design size).
inline constexpr int kFolderShowWidth = 1280;
inline constexpr int kFolderShowHeight = 720;

// How the project names a file on disk.
using TProjectNaming = std::function<TString(const std::string& path)>;

// Absolute names: the player's own folder shows.
TProjectNaming AbsoluteNaming();
// Names relative to the project's folder ("\" between folders) for the
// files inside it, absolute ones for the rest.
TProjectNaming RelativeNaming(const std::string& projectFolder);
// Names inside a package: "photos\NAME" and "music\NAME", made unique by a
// number before the extension. Each path gets one name, however often asked.
class TPackageNaming {
 public:
  TString NameFor(const std::string& path, bool music);

 private:
  std::vector<std::pair<std::string, TString>> fNames;
};

struct TFolderShowProject {
  std::string text;  // the project text, as the writer saves it
  // Every file the text names, once: its name there and its path on disk.
  std::vector<std::pair<TString, std::string>> files;
  size_t slideCount = 0;
  int64_t lengthMs = 0;  // the end of the last slide
};

struct TFolderShowText {
  std::string exeName;  // "opt_exefn", for a package; empty for none
  std::string caption;  // the window's title ("opt_scr_caption")
  std::string origin;   // where the pictures came from, for the opening comment
  TProjectNaming pictureNaming;
  TProjectNaming musicNaming;
};

// The project version a folder show states ("ZelVersion"): the player's.
const char* FolderShowVersion();

// The project of a show of the files (at least one picture). Throws
// std::logic_error if the text it made did not parse cleanly (a bug).
TFolderShowProject BuildFolderShowProject(const TFolderShowFiles& files, const TFolderShowOptions& options,
                                          const TFolderShowText& text);

// A text as a "Text" key holds it: in double quotes, on one line, without
// the line-break mark "^&" and the macro opening "<%".
std::string QuotedShowText(const std::string& text);

}  // namespace zel
