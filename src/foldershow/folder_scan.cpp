/*
 * Collects the pictures and music of a folder show. The named inputs are expanded into file names,
 * folders read one level deep in natural name order, and split by extension. Each picture is then
 * opened, read for its date and orientation and decoded at a small level, and each music file is
 * identified for its duration. Files that fail go with a reason to the optional skipped callback,
 * and progress is reported after each picture; pictures are sorted only after all are tried, since
 * their dates come from that trial.
 */
#include "foldershow/folder_scan.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include "audio/media_info_extractor.h"
#include "audio/stream_gate.h"
#include "core/streams.h"
#include "imaging/image_loader.h"
#include "imaging/picture_metadata.h"

namespace zel {

namespace fs = std::filesystem;

namespace {

// The level decoded to tell a picture that decodes from one that does
// not: small, so that JPEG and WebP decode at a reduced size.
constexpr int kProbeSide = 96;

bool IsHidden(const fs::path& path) {
  const std::string name = path.filename().string();
  // An empty file name counts as not hidden.
  return !name.empty() && name.front() == '.';
}

bool IsHeifName(const std::string& name) {
  const TString lower = LowerCase(Utf8ToString(fs::path(name).extension().string()));
  return lower == u".heic" || lower == u".heif" || lower == u".hif" || lower == u".avif";
}

struct TNamedFiles {
  std::vector<std::string> pictures;
  std::vector<std::string> music;
};

void TakeFile(const std::string& path, TNamedFiles& files, const TScanReport& report) {
  if (IsPictureFileName(path)) {
    files.pictures.push_back(path);
  } else if (IsMusicFileName(path)) {
    files.music.push_back(path);
  } else if (report.skipped) {
    report.skipped(path, "not a picture or music file");
  }
}

void TakeFolder(const std::string& folder, TNamedFiles& files, const TScanReport& report) {
  std::vector<std::string> names;
  std::error_code error;
  // A folder that fails to open yields no entries; any error set is reported after the loop.
  for (const auto& entry : fs::directory_iterator(folder, fs::directory_options::skip_permission_denied, error)) {
    std::error_code typeError;
    // An entry whose type cannot be read is left out without a report; is_regular_file follows
    // links, so a link to a file is taken.
    if (IsHidden(entry.path()) || !entry.is_regular_file(typeError)) continue;
    names.push_back(entry.path().string());
  }
  if (error && report.skipped) report.skipped(folder, "the folder cannot be read: " + error.message());
  // Sorted before classifying, so both lists and the skip reports follow the natural name order.
  std::sort(names.begin(), names.end(), NaturalLess);
  for (const std::string& name : names) TakeFile(name, files, report);
}

TNamedFiles NamedFiles(const TFolderShowOptions& options, const TScanReport& report) {
  TNamedFiles files;
  for (const std::string& input : options.inputs) {
    std::error_code error;
    if (fs::is_directory(input, error)) {
      TakeFolder(input, files, report);
    } else if (fs::is_regular_file(input, error)) {
      TakeFile(input, files, report);
    } else if (report.skipped) {
      report.skipped(input, "no such file or folder");
    }
  }
  // The --music files are added without an extension check; MusicDuration weeds out those it
  // cannot read.
  for (const std::string& music : options.music) files.music.push_back(music);
  return files;
}

// Why a picture cannot be shown, or nothing when it can.
std::string TryPicture(TPictureEntry& entry) {
  std::unique_ptr<TFileStream> file;
  try {
    file = TFileStream::OpenRead(entry.path);
  } catch (const std::exception&) {
    return "cannot be opened";
  }
  if (!file || !file->IsOpen()) return "cannot be opened";
  if (file->GetSize() == 0) return "empty file";
  const TPictureMetadata metadata = ReadPictureMetadata(*file);
  // Date and orientation are set before decoding so the loader gets the turn; HEIF names keep 1
  // whatever the metadata says.
  entry.dateTime = metadata.PhotoDateTime();
  entry.orientation = IsHeifName(entry.path) ? 1 : TurnForOrientation(metadata.Orientation);
  TLoadParams params;
  params.Orientation = entry.orientation;
  try {
    std::unique_ptr<TImage> image = LoadImageFile(entry.path, params);
    if (!image) return "not a picture this player decodes";
    entry.width = image->Width();
    entry.height = image->Height();
    // A zero-width probe level is treated as a failed decode even though the full size was read.
    TBitmap* small = image->GetMipLevel(LevelForSize(entry.width, entry.height, kProbeSide, kProbeSide));
    if (!small || small->Width() <= 0) return "its picture data cannot be decoded";
  } catch (const std::exception& e) {
    return std::string("its picture data cannot be decoded (") + e.what() + ")";
  }
  return {};
}

int64_t MusicDuration(const std::string& path) {
  try {
    const TString name = Utf8ToString(path);
    std::unique_ptr<TStream> stream = StreamWrapper().Open(name);
    TMediaInfo info;
    const bool identified = TMediaInfoExtractor().Identify(*stream, name, info);
    StreamWrapper().Close(std::move(stream));
    // An unidentified or throwing file gives 0, which the caller reports as unreadable.
    return identified ? info.Duration : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

// The position of the first digit run's end from i.
size_t DigitsEnd(const std::string& text, size_t i) {
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return i;
}

}  // namespace

// 4 gives 3, 5 gives 6 and 7 gives 8; 2 and anything outside 1 to 8 give 1.
int TurnForOrientation(int exifOrientation) {
  switch (exifOrientation) {
    case 3:
    case 4: return 3;
    case 5:
    case 6: return 6;
    case 7:
    case 8: return 8;
    default: return 1;
  }
}

bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digitA = a[i] >= '0' && a[i] <= '9', digitB = b[j] >= '0' && b[j] <= '9';
    if (digitA && digitB) {
      const size_t endA = DigitsEnd(a, i), endB = DigitsEnd(b, j);
      // A run of zeros keeps its last zero, so "0" and "000" both compare as "0".
      size_t startA = i, startB = j;
      while (startA + 1 < endA && a[startA] == '0') ++startA;  // leading zeros do not count
      while (startB + 1 < endB && b[startB] == '0') ++startB;
      // "IMG_2" against "IMG_10" meets runs of 1 and 2 digits, so the shorter run is smaller
      // without comparing digits.
      if (endA - startA != endB - startB) return endA - startA < endB - startB;
      const int order = a.compare(startA, endA - startA, b, startB, endB - startB);
      if (order != 0) return order < 0;
      i = endA;
      j = endB;
      continue;
    }
    // Outside digit runs, and where a digit meets a non-digit, characters compare by their
    // lowercase codes.
    const auto ca = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(a[i])));
    const auto cb = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(b[j])));
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  // After a common prefix, the name with less left sorts first.
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  return a < b;  // the same but for case or zeros: a fixed order all the same
}

void SortPictures(std::vector<TPictureEntry>& pictures) {
  std::stable_sort(pictures.begin(), pictures.end(), [](const TPictureEntry& a, const TPictureEntry& b) {
    // Dated pictures come before undated ones; date strings of the fixed layout sort in time order
    // as text.
    if (a.dateTime.empty() != b.dateTime.empty()) return b.dateTime.empty();
    if (a.dateTime != b.dateTime) return a.dateTime < b.dateTime;
    // Only file names are compared, so pictures from different folders interleave; stable_sort
    // keeps the input order for exact ties.
    return NaturalLess(fs::path(a.path).filename().string(), fs::path(b.path).filename().string());
  });
}

TFolderShowFiles ScanFolderShow(const TFolderShowOptions& options, const TScanReport& report) {
  const TNamedFiles named = NamedFiles(options, report);
  TFolderShowFiles files;
  for (size_t i = 0; i < named.pictures.size(); ++i) {
    TPictureEntry entry;
    entry.path = named.pictures[i];
    const std::string reason = TryPicture(entry);
    if (reason.empty()) {
      files.pictures.push_back(std::move(entry));
    } else if (report.skipped) {
      report.skipped(entry.path, reason);
    }
    // Counted for every picture tried, skipped ones included.
    if (report.progress) report.progress(i + 1, named.pictures.size());
  }
  SortPictures(files.pictures);
  for (const std::string& path : named.music) {
    const int64_t duration = MusicDuration(path);
    if (duration > 0) {
      files.music.push_back({path, duration});
    } else if (report.skipped) {
      report.skipped(path, "not a sound file this player reads");
    }
  }
  return files;
}

}  // namespace zel
