/*
 * Reads the folder-show switches out of an argument list into options, and classifies file names
 * by extension. Switches without a value set flags directly. The valued ones consume the next
 * argument and are checked by TakeValued, and every other argument is kept in order for the
 * caller.
 */
#include "foldershow/folder_show_options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "foldershow/slide_plan.h"

namespace zel {

namespace {

std::string LowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string ExtensionOf(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  // Only a dot after the last slash starts an extension: "a.d/file" has none, and ".png" alone
  // counts as one.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return LowerAscii(name.substr(dot));
}

bool ParseSlideMs(const std::string& text, int& value) {
  // The whole text must be a number in the inclusive range: "500" passes, "500ms" and "499" do
  // not.
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && value >= kMinSlideMs &&
         value <= kMaxSlideMs;
}

bool TakeCaptions(const std::string& text, TCaptionKind& kind) {
  const std::string word = LowerAscii(text);
  if (word == "exif") {
    kind = TCaptionKind::Exif;
  } else if (word == "name") {
    kind = TCaptionKind::Name;
  } else if (word == "none") {
    kind = TCaptionKind::None;
  } else {
    // The kind is left unchanged when the word is not known.
    return false;
  }
  return true;
}

// One switch with its value; false with the message when it does not take it.
bool TakeValued(const std::string& name, const std::string& value, TFolderShowOptions& options, std::string& error) {
  if (name == "--slide") {
    int ms = 0;
    if (!ParseSlideMs(value, ms)) {
      error = "--slide takes milliseconds from " + std::to_string(kMinSlideMs) + " to " + std::to_string(kMaxSlideMs);
      return false;
    }
    options.slideMs = ms;
  } else if (name == "--transition") {
    const std::string word = LowerAscii(value);
    // Compared and stored in lower case, so "Random" and a capitalised name are accepted.
    if (word != "random" && !FindTransition(word)) {
      error = "--transition takes random or one of:";
      for (const std::string& known : TransitionNames()) error += " " + known;
      return false;
    }
    options.transition = word;
  } else if (name == "--music") {
    options.music.push_back(AbsoluteFromCurrentFolder(value));
  } else if (name == "--title") {
    options.title = value;
  } else if (!TakeCaptions(value, options.captions)) {
    error = "--captions takes exif, name or none";
    return false;
  }
  return true;
}

}  // namespace

bool TakeFolderShowSwitches(std::vector<std::string>& arguments, TFolderShowOptions& options, std::string& error) {
  static const std::array<std::string, 5> kValued = {"--slide", "--transition", "--music", "--title", "--captions"};
  std::vector<std::string> kept;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--no-motion") {
      options.motion = false;
    } else if (a == "--fit-to-music") {
      options.fitToMusic = true;
    } else if (std::find(kValued.begin(), kValued.end(), a) != kValued.end()) {
      if (i + 1 >= arguments.size()) {
        error = a + " needs a value";
        return false;
      }
      // The next argument is taken as the value even when it looks like a switch, so "--title
      // --music" sets the title to "--music".
      if (!TakeValued(a, arguments[++i], options, error)) return false;
    } else {
      kept.push_back(a);
    }
  }
  // On an error the arguments are left as they came, though the options may already be partly set.
  arguments = std::move(kept);
  return true;
}

std::string AbsoluteFromCurrentFolder(const std::string& name) {
  if (name.empty() || name.front() == '/') return name;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(name, error);
  // When the current folder cannot be found, the name is returned as given.
  if (error) return name;
  // "." normalises to the folder with a trailing slash, which the loop below removes; the root "/"
  // keeps its one slash.
  std::string normal = absolute.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();  // "photos/" and "." name the folder
  return normal;
}

bool IsPictureFileName(const std::string& name) {
  static const std::array<std::string, 13> kExtensions = {".jpg",  ".jpeg", ".jpe",  ".jfif", ".png",  ".gif", ".bmp",
                                                          ".webp", ".heic", ".heif", ".hif",  ".avif", ".dib"};
  const std::string extension = ExtensionOf(name);
  return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

bool IsMusicFileName(const std::string& name) {
  static const std::array<std::string, 9> kExtensions = {".ogg", ".oga", ".mp3",  ".wav", ".flac",
                                                         ".m4a", ".aac", ".opus", ".wma"};
  const std::string extension = ExtensionOf(name);
  return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

}  // namespace zel
