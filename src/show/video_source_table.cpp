#include "show/video_source_table.h"

#include <utility>

namespace zel {

TString VideoSourceKey(int64_t slideInstance, TStringView clipOrObjectGuid) {
  return IntToStr(slideInstance) + u":" + TString(clipOrObjectGuid);
}

TVideoSourceLease::TVideoSourceLease(TVideoSourceLease&& other) noexcept
    : fTable(std::move(other.fTable)), fKey(std::move(other.fKey)), fSource(std::move(other.fSource)) {}

TVideoSourceLease& TVideoSourceLease::operator=(TVideoSourceLease&& other) noexcept {
  if (this == &other) return *this;
  Reset();
  fTable = std::move(other.fTable);
  fKey = std::move(other.fKey);
  fSource = std::move(other.fSource);
  return *this;
}

void TVideoSourceLease::Reset() {
  // The lease's own reference goes first, so that the table's is the last.
  fSource = nullptr;
  if (const TRef<TVideoSourceTable> table = std::move(fTable)) table->Release(fKey);
  fKey.clear();
}

TVideoSourceLease TVideoSourceTable::Acquire(const TString& key) {
  TVideoSourceLease lease;
  std::lock_guard lock(fLock);
  auto found = fEntries.find(key);
  if (found == fEntries.end()) {
    // Made under the lock: two objects asking at once get one source.
    TRef<TVideoFrameSource> source;
    if (const TVideoSourceFactory factory = gVideoSourceFactory.Get()) source = factory(key, fFiles);
    if (!source) return lease;
    found = fEntries.emplace(key, TEntry{std::move(source), 0}).first;
  }
  ++found->second.users;
  lease.fTable = TRef<TVideoSourceTable>(this);
  lease.fKey = key;
  lease.fSource = found->second.source;
  return lease;
}

int32_t TVideoSourceTable::Users(const TString& key) const {
  std::lock_guard lock(fLock);
  const auto found = fEntries.find(key);
  return found == fEntries.end() ? 0 : found->second.users;
}

void TVideoSourceTable::Release(const TString& key) {
  TRef<TVideoFrameSource> last;
  {
    std::lock_guard lock(fLock);
    const auto found = fEntries.find(key);
    if (found == fEntries.end() || --found->second.users > 0) return;
    last = std::move(found->second.source);
    fEntries.erase(found);
  }
  // The source (and the extractor behind it) stops outside the lock.
}

}  // namespace zel
