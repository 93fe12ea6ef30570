// A play list: entries that play one after another on the list's own time
// line, optionally repeating. The main music of a show and a slide's own
// music are each one play list.
#pragma once

#include <cstdint>
#include <vector>

#include "core/strings.h"

namespace zel {

// One entry of a play list, times in ms.
struct TMusicItemInfo {
  // A file of the show, "LoadFromDisk:" and a disk name, or a composite
  // description.
  TString FileName;
  double StartTime = 0;  // where the entry begins on the list's time line
  double Offset = 0;     // where playing begins inside the file
  double Duration = 0;   // how long the entry plays

  bool operator==(const TMusicItemInfo&) const = default;
};

class TPlayList {
 public:
  // Appends an entry that begins where the list ends now.
  void Add(TStringView fileName, double duration);

  int32_t Count() const noexcept { return static_cast<int32_t>(fItems.size()); }
  // The largest StartTime + Duration of the entries.
  double TotalLength() const noexcept { return fTotalLength; }
  bool Repeat() const noexcept { return fRepeat; }
  void SetRepeat(bool repeat) noexcept { fRepeat = repeat; }

  // Entry k; past the last entry the list counts on into later rounds,
  // each one TotalLength later (whether or not the list repeats: the
  // player asks only when it does). An empty list, or a negative k, gives
  // an empty entry.
  TMusicItemInfo Item(int64_t k) const;
  const std::vector<TMusicItemInfo>& Items() const noexcept { return fItems; }

 private:
  std::vector<TMusicItemInfo> fItems;
  double fTotalLength = 0;
  bool fRepeat = false;
};

}  // namespace zel
