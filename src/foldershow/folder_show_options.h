// What a folder show is made of and how: the pictures and music named on a
// command line, and the switches that change the show. The player
// (`zelplayer DIR`) and `zeltool new-show` read the same switches.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zel {

// What a slide's caption shows.
enum class TCaptionKind : uint8_t {
  None,  // no caption
  Exif,  // the date the photograph was taken (from its EXIF data), when it has one
  Name,  // the file's name without its extension
};

struct TFolderShowOptions {
  // Folders (their pictures and music, not their subfolders) and picture
  // or music files, absolute.
  std::vector<std::string> inputs;
  // Music files given by "--music", played after the music found in the inputs.
  std::vector<std::string> music;
  std::string title;  // shown over the first slide; empty for none
  TCaptionKind captions = TCaptionKind::None;
  // How long a slide lasts, its transition included; without "--slide" the
  // default, or the music's length shared out with "--fit-to-music".
  std::optional<int> slideMs;
  bool fitToMusic = false;
  // "" for the rotation of transitions, "random" for the whole catalogue at
  // random, or one transition's name (see TransitionNames()).
  std::string transition;
  bool motion = true;
};

// The slide length without "--slide" and without music to fit.
inline constexpr int kDefaultSlideMs = 5000;
// The shortest and longest slide a switch or the music's length may ask for.
inline constexpr int kMinSlideMs = 500;
inline constexpr int kMaxSlideMs = 3600000;

// Takes the folder-show switches out of the arguments: "--slide MS",
// "--transition NAME|random", "--no-motion", "--fit-to-music", "--music
// FILE" (relative to the current folder), "--title TEXT" and "--captions
// exif|name|none". False with a message for a switch without its value or
// with a value it does not take.
bool TakeFolderShowSwitches(std::vector<std::string>& arguments, TFolderShowOptions& options, std::string& error);

// The name made absolute against the current folder (kept when it is).
std::string AbsoluteFromCurrentFolder(const std::string& name);

// The kind of file a name is, by its extension (case does not matter).
bool IsPictureFileName(const std::string& name);
bool IsMusicFileName(const std::string& name);

}  // namespace zel
