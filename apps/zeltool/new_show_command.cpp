// new-show: a show made from a folder of photographs (or picture files) and
// music, as project text (PROJECT.zel, names relative to it) or as a show
// file with every file in it (SHOW.ZlShow), the same show `zelplayer DIR`
// plays.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/streams.h"
#include "foldershow/folder_scan.h"
#include "foldershow/folder_show_options.h"
#include "foldershow/show_text.h"
#include "package/package_writer.h"
#include "package/show_locator.h"
#include "tool.h"

namespace zel::tool {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCommand = "new-show";
// Entries kept as they are in a package: their data is compressed already.
const std::vector<std::string> kStoredExtensions = {".jpg",  ".jpeg", ".jpe",  ".jfif", ".png", ".gif", ".webp",
                                                    ".heic", ".heif", ".hif",  ".avif", ".ogg", ".oga", ".mp3",
                                                    ".m4a",  ".aac",  ".opus", ".flac", ".wma"};

// Lowers each byte through unsigned char, because std::tolower is undefined for negative char
// values; bytes above 127 pass through unchanged, so ".JPG" matches ".jpg" and "SHOW.ZEL" picks
// project text.
std::string LowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Tells on stderr how far a long job has come, every two seconds.
class TProgressLine {
 public:
  explicit TProgressLine(std::string what) : fWhat(std::move(what)) {}
  // Prints only when two seconds have passed since construction or the last print, so a job
  // shorter than two seconds stays silent and the final "N of N" may never appear.
  void operator()(size_t done, size_t total) {
    const auto now = std::chrono::steady_clock::now();
    if (now - fLast < std::chrono::seconds(2)) return;
    fLast = now;
    std::fprintf(stderr, "zeltool new-show: %s: %zu of %zu\n", fWhat.c_str(), done, total);
  }

 private:
  std::string fWhat;
  // Starts at construction, which holds back the first report for two seconds.
  std::chrono::steady_clock::time_point fLast = std::chrono::steady_clock::now();
};

// The arguments: the switches of a folder show, "--out FILE", the inputs.
bool ParseNewShow(TArguments arguments, TFolderShowOptions& options, std::string& out, std::string& error) {
  std::vector<std::string> rest(arguments.begin(), arguments.end());
  // The folder-show switches are taken out first, so whatever still starts with '-' below is
  // unknown.
  if (!TakeFolderShowSwitches(rest, options, error)) return false;
  for (size_t i = 0; i < rest.size(); ++i) {
    // "--out" as the last argument has no value and falls through to the unknown-switch branch; a
    // later "--out" replaces an earlier one.
    if (rest[i] == "--out" && i + 1 < rest.size()) {
      out = AbsoluteFromCurrentFolder(rest[++i]);
    } else if (!rest[i].empty() && rest[i][0] == '-') {
      error = "unknown switch " + rest[i];
      return false;
    } else {
      options.inputs.push_back(AbsoluteFromCurrentFolder(rest[i]));
    }
  }
  // The message begins with "needs", which RunNewShow turns into a usage error rather than a
  // failure.
  if (out.empty() || options.inputs.empty()) error = "needs --out and a folder or pictures";
  return error.empty();
}

// Writes to "PATH.part" and renames it over the path only once writing finished, so an existing
// file is never left half-written; on any exception the part file is removed and the exception
// goes on.
void WriteFileAtomically(const std::string& path, const std::function<void(TStream&)>& write) {
  const std::string part = path + ".part";
  try {
    {
      // The inner block closes the stream before the rename below.
      TFileStream file(part, TFileCreation::CreateAlways, fsRead, faReadWrite);
      write(file);
    }
    fs::rename(part, path);
  } catch (...) {
    std::error_code ignored;
    fs::remove(part, ignored);
    throw;
  }
}

// The project text goes in first, always deflated, then every file under its package name; files
// whose lower-cased extension is listed in kStoredExtensions are stored and the rest deflated.
void WritePackage(const std::string& out, const TFolderShowProject& project) {
  WriteFileAtomically(out, [&](TStream& file) {
    TZelPackWriter writer(file);
    TStringStream text(project.text);
    writer.AddEntry(kProjectEntryName, text, pmDeflated);
    TProgressLine progress("packing");
    for (size_t i = 0; i < project.files.size(); ++i) {
      const auto& [name, path] = project.files[i];
      auto content = TFileStream::OpenRead(path);
      const std::string extension = LowerAscii(fs::path(path).extension().string());
      const bool stored =
          std::find(kStoredExtensions.begin(), kStoredExtensions.end(), extension) != kStoredExtensions.end();
      writer.AddEntry(name, *content, stored ? pmStored : pmDeflated);
      // Counts the file just added, so the i-th report reads "i+1 of total".
      progress(i + 1, project.files.size());
    }
    writer.Finish(false, false, AsciiToString(FolderShowVersion()));
  });
}

}  // namespace

int RunNewShow(TArguments arguments) {
  TFolderShowOptions options;
  std::string out, error;
  if (!ParseNewShow(arguments, options, out, error)) {
    // An empty error or one starting with "needs" shows the usage; any other error names the
    // problem.
    if (!error.empty() && error.rfind("needs", 0) != 0) return Fail(kCommand, error);
    return UsageError(kCommand);
  }
  try {
    TScanReport report;
    report.skipped = [](const std::string& path, const std::string& reason) {
      std::fprintf(stderr, "zeltool new-show: skipped %s: %s\n", path.c_str(), reason.c_str());
    };
    report.progress = TProgressLine("reading pictures");
    const TFolderShowFiles files = ScanFolderShow(options, report);
    // Fails before anything is written when the scan found no pictures.
    if (files.pictures.empty()) return Fail(kCommand, "no pictures to show");
    // Any-case ".zel" writes project text; every other extension writes a package.
    const bool projectText = LowerAscii(fs::path(out).extension().string()) == ".zel";
    TPackageNaming packed;
    TFolderShowText text;
    text.caption = fs::path(out).stem().string();
    // One input is the origin itself; with several, the folder holding the first input is.
    text.origin =
        options.inputs.size() == 1 ? options.inputs.front() : fs::path(options.inputs.front()).parent_path().string();
    if (projectText) {
      // Project text names each file relative to the folder that will hold the output.
      text.pictureNaming = text.musicNaming = RelativeNaming(fs::path(out).parent_path().string());
    } else {
      text.exeName = fs::path(out).stem().string();
      // Both lambdas refer to packed, which lives through BuildFolderShowProject; the flag tells
      // music from pictures when NameFor chooses a name.
      text.pictureNaming = [&packed](const std::string& path) { return packed.NameFor(path, false); };
      text.musicNaming = [&packed](const std::string& path) { return packed.NameFor(path, true); };
    }
    const TFolderShowProject project = BuildFolderShowProject(files, options, text);
    if (projectText) {
      WriteFileAtomically(out, [&](TStream& file) {
        file.Write(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(project.text.data()), project.text.size()));
      });
    } else {
      WritePackage(out, project);
    }
    std::printf("made %s: %zu slides, %zu music files, %lld ms\n", out.c_str(), project.slideCount, files.music.size(),
                static_cast<long long>(project.lengthMs));
    return 0;
  } catch (const EFileError& e) {
    return Fail(kCommand, "cannot open " + e.Message());
  } catch (const std::exception& e) {
    return Fail(kCommand, e.what());
  }
}

}  // namespace zel::tool
