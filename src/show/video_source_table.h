// The video sources of a show's slides, shared by key: objects that show
// the same clip on the same slide instance hold one source, which is let
// go when the last of them is freed.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "show/video_frame_source.h"

namespace zel {

class TVideoSourceTable;

// One object's hold on a shared source; moving it moves the hold.
class TVideoSourceLease {
 public:
  TVideoSourceLease() = default;
  ~TVideoSourceLease() { Reset(); }
  TVideoSourceLease(TVideoSourceLease&& other) noexcept;
  TVideoSourceLease& operator=(TVideoSourceLease&& other) noexcept;
  TVideoSourceLease(const TVideoSourceLease&) = delete;
  TVideoSourceLease& operator=(const TVideoSourceLease&) = delete;

  // Null when the factory gave no source.
  TVideoFrameSource* Source() const noexcept { return fSource.Get(); }
  const TString& Key() const noexcept { return fKey; }
  void Reset();

 private:
  friend class TVideoSourceTable;
  // Kept alive by the lease: slides may outlive the host that made them.
  TRef<TVideoSourceTable> fTable;
  TString fKey;
  TRef<TVideoFrameSource> fSource;
};

class TVideoSourceTable : public TRefObj {
 public:
  // Sources open their files through the accessor (null: none given).
  explicit TVideoSourceTable(TFileAccessor* files = nullptr) : fFiles(files) {}
  TVideoSourceTable(const TVideoSourceTable&) = delete;
  TVideoSourceTable& operator=(const TVideoSourceTable&) = delete;

  // The source held under the key, made by gVideoSourceFactory when
  // nobody holds it; an empty lease when the factory makes none.
  TVideoSourceLease Acquire(const TString& key);
  // How many leases hold the key's source.
  int32_t Users(const TString& key) const;

 private:
  friend class TVideoSourceLease;
  void Release(const TString& key);

  struct TEntry {
    TRef<TVideoFrameSource> source;
    int32_t users = 0;
  };
  // Slides are built and freed on different threads.
  TFileAccessor* fFiles;
  mutable std::mutex fLock;
  std::map<TString, TEntry> fEntries;
};

}  // namespace zel
