#include "player/folder_show_request.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

#include "core/log.h"
#include "foldershow/folder_scan.h"
#include "foldershow/show_text.h"

namespace zel {

namespace fs = std::filesystem;

namespace {

// Only the text is folded to lower case, so the suffix must already be lower case.
bool EndsWithFolded(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) != suffix[i]) return false;
  return true;
}

// Tells on stderr how far the pictures are tried, every two seconds.
class TScanProgress {
 public:
  void operator()(size_t done, size_t total) {
    const auto now = std::chrono::steady_clock::now();
    // A line at most every two seconds, but the final count always, and then only if a line was
    // shown before, so short scans stay quiet.
    if (now - fLast < std::chrono::seconds(2) && done < total) return;
    if (done == total && !fShown) return;
    fLast = now;
    fShown = true;
    std::fprintf(stderr, "zelplayer: reading pictures: %zu of %zu\n", done, total);
  }

 private:
  // Counts from construction, so the first line comes two seconds into the scan.
  std::chrono::steady_clock::time_point fLast = std::chrono::steady_clock::now();
  bool fShown = false;
};

bool FolderShowRequest(const TFolderShowOptions& options, std::optional<TShowRequest>& request, std::string& error) {
  TScanReport report;
  report.skipped = [](const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "zelplayer: skipped %s: %s\n", path.c_str(), reason.c_str());
    Log().Write("Folder show: skipped " + path + ": " + reason);
  };
  report.progress = TScanProgress();
  const TFolderShowFiles files = ScanFolderShow(options, report);
  if (files.pictures.empty()) {
    error = "no pictures to show in";
    for (const std::string& input : options.inputs) error += " " + input;
    return false;
  }
  const std::string name = FolderShowProjectName(options.inputs);
  TFolderShowText text;
  text.caption = fs::path(name).stem().string();
  // A single input is its own origin; several take the folder the project is named into.
  text.origin = options.inputs.size() == 1 ? options.inputs.front() : fs::path(name).parent_path().string();
  text.pictureNaming = AbsoluteNaming();
  text.musicNaming = AbsoluteNaming();
  const TFolderShowProject project = BuildFolderShowProject(files, options, text);
  Log().Write("Folder show: " + std::to_string(project.slideCount) + " pictures, " +
              std::to_string(files.music.size()) + " music files, " + std::to_string(project.lengthMs) + " ms");
  TShowRequest made;
  made.isProject = true;
  made.fileName = Utf8ToString(name);
  made.projectText = std::make_shared<const std::string>(project.text);
  request = std::move(made);
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string PlainArgumentPath(const std::string& argument) {
  constexpr std::string_view kScheme = "file://";
  if (argument.compare(0, kScheme.size(), kScheme) != 0) return AbsoluteFromCurrentFolder(argument);
  // A local file's address, as a desktop hands it over: file:///path or
  // file://localhost/path, with %XX escapes.
  std::string rest = argument.substr(kScheme.size());
  if (rest.compare(0, 9, "localhost") == 0) rest.erase(0, 9);
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    // A % needs two more characters after it: %20 becomes a space, while a % without two hex
    // digits stays as it is.
    const int high = rest[i] == '%' && i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(rest[i + 2]) : -1;
    if (low >= 0) {
      path += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return AbsoluteFromCurrentFolder(path);
}

std::vector<std::string> TakePlainArguments(std::vector<std::string>& arguments) {
  static const std::array<std::string, 6> kValued = {"-filename", "-exename", "-slide",
                                                     "-time",     "-display", "-ownerwnd"};
  std::vector<std::string> kept, plain;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (!a.empty() && a.front() == '-') {
      kept.push_back(a);
      std::string lower = a;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const bool valued = std::find(kValued.begin(), kValued.end(), lower) != kValued.end();
      // The value is taken only when one follows; a valued switch at the very end is kept alone.
      if (valued && i + 1 < arguments.size()) kept.push_back(arguments[++i]);
    } else if (a == "/s" || a == "/S") {
      kept.push_back(a);
    } else {
      plain.push_back(a);
    }
  }
  // Only the switches and their values are left, in their order.
  arguments = std::move(kept);
  return plain;
}

std::string FolderShowProjectName(const std::vector<std::string>& inputs) {
  if (inputs.empty()) return "Folder show.zel";
  std::error_code error;
  fs::path folder =
      fs::is_directory(inputs.front(), error) ? fs::path(inputs.front()) : fs::path(inputs.front()).parent_path();
  folder = folder.lexically_normal();
  // A trailing separator leaves an empty file name after normalising; its parent is the folder
  // itself, so its name can be read.
  if (folder.has_filename() == false) folder = folder.parent_path();
  // The root has no name, so / gives /Folder show.zel.
  const std::string stem = folder.filename().empty() ? std::string("Folder show") : folder.filename().string();
  return (folder / (stem + ".zel")).string();
}

bool ShowRequestFromPlain(const std::vector<std::string>& plain, const TFolderShowOptions& options,
                          std::optional<TShowRequest>& request, std::string& error) {
  request.reset();
  if (plain.empty()) return true;
  std::vector<std::string> absolute;
  for (const std::string& name : plain) absolute.push_back(PlainArgumentPath(name));
  const std::string& first = absolute.front();
  std::error_code fsError;
  // Only the first argument decides the kind; later ones go to the folder scan as they are.
  const bool folderShow = fs::is_directory(first, fsError) || IsPictureFileName(first) || IsMusicFileName(first);
  if (!folderShow) {
    if (absolute.size() > 1) {
      // The message shows the arguments as typed, not made absolute.
      error = "one show at a time: " + plain[1] + " follows the show " + plain[0];
      return false;
    }
    TShowRequest named;
    // Any other file opens as a package, while a name ending .zel in any case opens as a project.
    named.isProject = EndsWithFolded(first, ".zel");
    named.fileName = Utf8ToString(first);
    request = std::move(named);
    return true;
  }
  TFolderShowOptions folder = options;
  folder.inputs = absolute;
  return FolderShowRequest(folder, request, error);
}

}  // namespace zel
