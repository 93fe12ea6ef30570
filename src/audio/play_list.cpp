/*
 * Keeps entries back to back on one time line, and maps an entry index that runs past the last
 * entry onto them, adding one list length for each round.
 */
#include "audio/play_list.h"

#include <algorithm>

namespace zel {

void TPlayList::Add(TStringView fileName, double duration) {
  // Capacity 1, then 8, then doubling: most lists hold one composite entry.
  if (fItems.size() == fItems.capacity()) fItems.reserve(fItems.empty() ? 1 : std::max<size_t>(8, fItems.size() * 2));
  TMusicItemInfo item;
  item.FileName = TString(fileName);
  item.StartTime = fTotalLength;
  item.Duration = duration;
  // The max stops the length from shrinking when a duration is negative.
  fTotalLength = std::max(fTotalLength, item.StartTime + item.Duration);
  fItems.push_back(std::move(item));
}

TMusicItemInfo TPlayList::Item(int64_t k) const {
  if (fItems.empty() || k < 0) return {};
  const auto count = static_cast<int64_t>(fItems.size());
  // For example, with 3 entries over 9000 ms and k = 7, this gives round 2 and entry 1, whose
  // start moves on by 18000.
  const int64_t cycle = k / count;
  TMusicItemInfo item = fItems[static_cast<size_t>(k % count)];
  item.StartTime += static_cast<double>(cycle) * fTotalLength;
  return item;
}

}  // namespace zel
