// The files of a folder show: the pictures and music of the folders and
// files named, each picture tried by the decoders (those that do not
// decode are skipped with their reason), read for its EXIF date and
// orientation, and put in show order; each music file identified and
// measured.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/strings.h"
#include "foldershow/folder_show_options.h"

namespace zel {

struct TPictureEntry {
  std::string path;  // absolute
  // The size as shown: turned upright by the orientation.
  int width = 0;
  int height = 0;
  // The turn the picture needs (1 none, 3, 6 or 8, as "RotationState"
  // records it): the EXIF orientation of a JPEG, PNG or WebP photograph,
  // its mirrored forms taken as the nearest turn; HEIF pictures turn
  // themselves. 1 when there is none.
  int orientation = 1;
  TString dateTime;  // when it was taken, "YYYY:MM:DD HH:MM:SS", or empty
};

struct TMusicEntry {
  std::string path;  // absolute
  int64_t durationMs = 0;
};

struct TFolderShowFiles {
  std::vector<TPictureEntry> pictures;  // in show order
  std::vector<TMusicEntry> music;       // in playing order
};

struct TScanReport {
  // A file left out, with why, once each.
  std::function<void(const std::string& path, const std::string& reason)> skipped;
  // After each picture tried: how many of how many.
  std::function<void(size_t done, size_t total)> progress;
};

// The folders' files in name order (hidden files and subfolders left
// out) and the files named, then the "--music" files. A file that is
// neither a picture nor music is skipped with a report.
TFolderShowFiles ScanFolderShow(const TFolderShowOptions& options, const TScanReport& report = {});

// Show order: pictures with a date by their date, then those without one;
// the same date, or none, by name, numbers inside names compared as
// numbers ("IMG_2" before "IMG_10").
void SortPictures(std::vector<TPictureEntry>& pictures);
bool NaturalLess(const std::string& a, const std::string& b);

// The turn "RotationState" can record for an EXIF orientation (1 to 8):
// 3, 6 or 8, the mirrored forms as the nearest turn, else 1.
int TurnForOrientation(int exifOrientation);

}  // namespace zel
