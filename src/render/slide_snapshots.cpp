/*
 * Keeps pooled copies of slide renderings between frames. BeginFrame decides whether copies may be
 * put back and drops those of changed slides; Keep and Restore copy pixels with the renderer's
 * StretchRects after flushing the batcher. EndFrame drops every entry that Keep, Restore or Touch
 * did not use in the frame. An entry is put back only while its pooled target still holds the
 * device texture the copy was made in.
 */
#include "render/slide_snapshots.h"

#include <algorithm>

#include "render/renderer_3d.h"
#include "render/screen.h"
#include "render/vertex_buffer.h"

namespace zel {

void TSlideSnapshots::BeginFrame(bool slidesAsLastFrame, std::span<const TDrawItem* const> changed) {
  fValid = slidesAsLastFrame;
  if (!fValid) Forget();
  // Runs even after Forget, where it finds nothing; used flags are then reset so EndFrame can tell
  // which entries this frame used.
  const auto erased = std::erase_if(fEntries, [&](const TEntry& entry) {
    return std::find(changed.begin(), changed.end(), entry.Key.Slide) != changed.end();
  });
  // The generation moves only when a copy was actually dropped.
  if (erased > 0) ++fGeneration;
  for (TEntry& entry : fEntries) entry.Used = false;
}

void TSlideSnapshots::EndFrame() {
  std::erase_if(fEntries, [](const TEntry& entry) { return !entry.Used; });
}

TSlideSnapshots::TEntry* TSlideSnapshots::Find(const TSnapshotKey& key) {
  for (TEntry& entry : fEntries)
    if (entry.Key == key) return &entry;
  return nullptr;
}

bool TSlideSnapshots::Copy(T3DSurface& source, T3DSurface& dest, const TRect& area) {
  T3DRenderer* renderer = fScreen->Renderer();
  if (!renderer) return false;
  // What the batcher still holds belongs to the pixels being copied.
  fScreen->Batcher().Flush();
  const TRect rects[1] = {area};
  return renderer->StretchRects(source, dest, rects, rects);
}

TSlideSnapshots::TEntry* TSlideSnapshots::Valid(const TSnapshotKey& key) {
  if (!fValid || !key.Slide) return nullptr;
  TEntry* entry = Find(key);
  if (!entry || !entry->Target) return nullptr;
  T3DTexture* device = entry->Target->GetTexture();
  // A device texture made again (the device was lost) holds nothing.
  if (!device || device != entry->Device || !device->GetSurface(0)) return nullptr;
  return entry;
}

bool TSlideSnapshots::Touch(const TSnapshotKey& key) {
  TEntry* entry = Valid(key);
  if (entry) entry->Used = true;
  return entry != nullptr;
}

bool TSlideSnapshots::Restore(const TSnapshotKey& key, T3DSurface& dest) {
  TEntry* entry = Valid(key);
  if (!entry) return false;
  if (!Copy(*entry->Device->GetSurface(0), dest, key.Area)) return false;
  entry->Used = true;
  ++fRestores;
  return true;
}

void TSlideSnapshots::Keep(const TSnapshotKey& key, T3DSurface& source) {
  if (!key.Slide || key.Area.IsEmpty()) return;
  TEntry* entry = Find(key);
  if (!entry) {
    // The new entry's pointer is taken after push_back, so a reallocation cannot leave it
    // dangling.
    fEntries.push_back({key, fPool->Acquire(fScreen, true), nullptr, false});
    entry = &fEntries.back();
  }
  entry->Used = true;
  ++fGeneration;
  T3DTexture* device = entry->Target ? entry->Target->GetTexture() : nullptr;
  const T3DSize size = entry->Target ? entry->Target->Size() : T3DSize{};
  // For example, an area (0, 0, 1920, 1080) in a 1024x1024 pooled target does not fit; the entry
  // stays used with no device, and the generation has still moved.
  const bool fits =
      key.Area.Left >= 0 && key.Area.Top >= 0 && key.Area.Right <= size.Width && key.Area.Bottom <= size.Height;
  if (!device || !fits || !device->GetSurface(0) || !Copy(source, *device->GetSurface(0), key.Area)) {
    // Kept nowhere: drawn again next frame.
    entry->Device = nullptr;
    return;
  }
  entry->Device = device;
  ++fKeeps;
}

}  // namespace zel
