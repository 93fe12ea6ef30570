// Slides kept between the frames of a transition. While two still slides
// cross-fade, wipe or roll, only the effect's time moves: drawing both
// slides' pictures again every frame costs several full-screen passes of
// fill for pixels that come out the same. So each slide's rendering (into
// a work target, or onto the screen over the cleared background) is copied
// aside as it is made, and while the drawer is told that the slides draw
// as in the last frame, the copy is put back instead of drawing the slide.
//
// A copy is bound to everything that made its pixels: the slide, the
// rectangle it covers, the canvas, the edge repetition and the device
// texture it lives in. A frame whose slides may differ forgets them all;
// a copy not used in a frame is given back to the pool at its end.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/geometry.h"
#include "render/custom_texture.h"

namespace zel {

class T3DScreen;
class T3DSurface;
class TDrawItem;

// Where a kept slide was drawn: into a work target (cleared to transparent
// grey, edges repeated or not), or onto the current target over what the
// frame drew before it.
enum class TSnapshotPlace : uint8_t { WorkTarget, EdgeRepeatedTarget, Screen };

struct TSnapshotKey {
  const TDrawItem* Slide = nullptr;
  TSnapshotPlace Place = TSnapshotPlace::WorkTarget;
  TRect Area;    // the pixels copied, in the surface's own pixels
  TRect Covers;  // the screen pixels the surface covers
  TRect Bounds;  // the canvas the slide was laid out in
  bool operator==(const TSnapshotKey&) const = default;
};

class TSlideSnapshots {
 public:
  TSlideSnapshots(T3DScreen* screen, TRenderTargetManager* pool) : fScreen(screen), fPool(pool) {}

  // At the begin of every frame: false forgets every copy; else the copies
  // of the changed slides go.
  void BeginFrame(bool slidesAsLastFrame, std::span<const TDrawItem* const> changed = {});
  // At the end of every frame: copies this frame did not use go back.
  void EndFrame();
  void Forget() {
    fEntries.clear();
    ++fGeneration;
  }

  // Copies the kept pixels of the key into the surface at the key's area;
  // false (nothing done) when there is no valid copy.
  bool Restore(const TSnapshotKey& key, T3DSurface& dest);
  // Keeps a copy of the surface's pixels at the key's area.
  void Keep(const TSnapshotKey& key, T3DSurface& source);
  // Whether a valid copy of the key is held; it then counts as used in
  // this frame without being put back (its pixels are not needed now).
  bool Touch(const TSnapshotKey& key);

  int Count() const { return static_cast<int>(fEntries.size()); }
  // Moves whenever a copy is made or the copies are forgotten: while it
  // stays, every copy put back holds the pixels it held before.
  uint64_t Generation() const { return fGeneration; }
  // How many restores and keeps took place (for checks).
  int Restores() const { return fRestores; }
  int Keeps() const { return fKeeps; }

 private:
  struct TEntry {
    TSnapshotKey Key;
    TPooledRenderTarget Target;
    T3DTexture* Device = nullptr;  // the device texture the pixels are in
    bool Used = false;
  };
  TEntry* Find(const TSnapshotKey& key);
  // The entry of the key, when its copy may be put back in this frame.
  TEntry* Valid(const TSnapshotKey& key);
  bool Copy(T3DSurface& source, T3DSurface& dest, const TRect& area);

  T3DScreen* fScreen;
  TRenderTargetManager* fPool;
  bool fValid = false;
  std::vector<TEntry> fEntries;
  int fRestores = 0;
  int fKeeps = 0;
  uint64_t fGeneration = 0;
};

}  // namespace zel
