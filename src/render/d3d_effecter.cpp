/*
 * Renders slides and scenes into render targets taken lazily from a pool. Snapshots are keyed by
 * slide, place and rectangles, so a slide seen again is restored instead of drawn. RenderScene
 * alternates between two targets on each call. After rendering, the content's last column and row
 * are copied outward, once or by doubling strips. All copies go through a 256-pixel scratch target
 * in batches.
 */
#include "render/d3d_effecter.h"

#include <algorithm>

#include "render/renderer_3d.h"
#include "render/screen.h"

namespace zel {

namespace {
constexpr int kScratchSize = 256;
constexpr size_t kMaxPendingStrips = 20;
constexpr TColor kTransparentGrey = 0x00808080;
constexpr TColor kTransparentBlack = 0x00000000;
constexpr int kMaxDoublingStrip = 32;
}  // namespace

TCustomD3DEffecter::TCustomD3DEffecter(T3DScreen* screen, TRenderTargetManager* pool)
    : fScreen(screen), fPool(pool), fTextured(std::make_unique<TVertexBuffer>(screen)),
      fPlain(std::make_unique<TVertexBuffer>(screen)), fSnapshots(screen, pool) {}

TCustomD3DEffecter::~TCustomD3DEffecter() = default;

// Each target is taken only when missing and kept until ReleaseTargets.
void TCustomD3DEffecter::AcquireTargets(bool both) {
  if (!fTarget1) fTarget1 = fPool->Acquire(fScreen, true);
  if (both && !fTarget2) fTarget2 = fPool->Acquire(fScreen, true);
}

void TCustomD3DEffecter::ReleaseTargets() {
  fTarget1.reset();
  fTarget2.reset();
}

// The part of fBounds inside fArea, moved into fArea's coordinates. For example, area left 100 and
// bounds 120 to 300 give 20 to 200.
TRect TCustomD3DEffecter::ContentRect() const {
  const TRect inside = fBounds.Intersect(fArea);
  return {inside.Left - fArea.Left, inside.Top - fArea.Top, inside.Right - fArea.Left, inside.Bottom - fArea.Top};
}

// Returns false, drawing nothing, when there is no texture or the target cannot be pushed.
// Otherwise only bounds within the area are cleared, and the target is popped even if the drawing
// throws.
bool TCustomD3DEffecter::Render(TRenderTargetTexture& target, TColor clearColor, const TDrawCallback& draw) {
  T3DTexture* device = target.GetTexture();
  if (!device || !fScreen->PushRenderTarget(*device, fArea.Left, fArea.Top)) return false;
  fScreen->ClearRect(fBounds.Intersect(fArea), clearColor);
  try {
    draw();
  } catch (...) {
    fScreen->PopRenderTarget();
    throw;
  }
  fScreen->PopRenderTarget();
  return true;
}

// With edge repeat, the kept area grows by the repeated column and row, within the texture.
// Content ending at x 200 in a texture 256 wide keeps up to 201.
TSnapshotKey TCustomD3DEffecter::RenderKey(bool edgeRepeat, const TDrawItem* slide) const {
  const TRect content = ContentRect();
  TSnapshotKey key{slide, edgeRepeat ? TSnapshotPlace::EdgeRepeatedTarget : TSnapshotPlace::WorkTarget, content, fArea,
                   fBounds};
  if (edgeRepeat && fTarget1) {
    // The repeated column and row belong to what is kept.
    const T3DSize size = fTarget1->Size();
    key.Area.Right = std::min(content.Right + 1, size.Width);
    key.Area.Bottom = std::min(content.Bottom + 1, size.Height);
  }
  return key;
}

// Covers the whole current render target.
TSnapshotKey TCustomD3DEffecter::DirectKey(const TDrawItem* slide) const {
  const TRect covers = fScreen->GetTargetRect();
  return {slide, TSnapshotPlace::Screen, TRect::FromSize(0, 0, covers.Width(), covers.Height()), covers, fBounds};
}

// True only when a snapshot was restored; a fresh render gives false. The snapshot is kept after
// the edges are repeated, so a restore brings them back too.
bool TCustomD3DEffecter::RenderSlide(bool edgeRepeat, const TDrawCallback& draw, const TDrawItem* slide) {
  AcquireTargets(false);
  T3DTexture* device = fTarget1->GetTexture();
  T3DSurface* surface = device ? device->GetSurface(0) : nullptr;
  const TSnapshotKey key = RenderKey(edgeRepeat, slide);
  if (surface && fSnapshots.Restore(key, *surface)) return true;
  if (!Render(*fTarget1, kTransparentGrey, draw)) return false;
  if (edgeRepeat) RepeatEdgesOnce(*fTarget1, ContentRect());
  if (surface) fSnapshots.Keep(key, *surface);
  return false;
}

// Without a renderer or a slide, nothing is restored or kept and the slide is just drawn.
bool TCustomD3DEffecter::DrawSlideDirect(const TDrawItem* slide, const TDrawCallback& draw) {
  T3DRenderer* renderer = fScreen->Renderer();
  T3DSurface* current = renderer && slide ? renderer->GetRenderTarget() : nullptr;
  const TSnapshotKey key = DirectKey(slide);
  if (current && fSnapshots.Restore(key, *current)) return true;
  draw();
  if (current) fSnapshots.Keep(key, *current);
  return false;
}

// The targets are needed because RenderKey reads the first target's size. The second key is
// touched only when the first one was.
bool TCustomD3DEffecter::SlidesKept(const TDrawItem* direct, const TDrawItem* rendered, bool edgeRepeat) {
  AcquireTargets(false);
  return fSnapshots.Touch(DirectKey(direct)) && fSnapshots.Touch(RenderKey(edgeRepeat, rendered));
}

// Alternates targets on each call, even when rendering fails. Edges are repeated only after a
// render that succeeded.
void TCustomD3DEffecter::RenderScene(const TDrawCallback& draw) {
  AcquireTargets(fToggle);
  TRenderTargetTexture& target = fToggle ? *fTarget2 : *fTarget1;
  if (Render(target, kTransparentBlack, draw)) RepeatEdgesDoubling(target, ContentRect());
  fToggle = !fToggle;
}

void TCustomD3DEffecter::RepeatEdgesOnce(TRenderTargetTexture& target, const TRect& content) {
  if (content.IsEmpty()) return;
  const T3DSize size = target.Size();
  // The last column one pixel to the right (when the texture has room),
  // then the last row one pixel down over the widened width: two copies,
  // since the row must see the column's new pixel.
  int right = content.Right;
  if (content.Right < size.Width) {
    CopyStrips(target, {{{content.Right - 1, content.Top, content.Right, content.Bottom},
                         {content.Right, content.Top, content.Right + 1, content.Bottom}}});
    right += 1;
  }
  if (content.Bottom < size.Height) {
    CopyStrips(target, {{{content.Left, content.Bottom - 1, right, content.Bottom},
                         {content.Left, content.Bottom, right, content.Bottom + 1}}});
  }
}

// Each copy takes the last strip already filled, so every new column repeats the edge. With
// content right 100 and a texture 140 wide, mx is 32: strips 1, 2, 4, 8 and 16 fill 31 columns,
// and 32 stops because 63 exceeds 32. The rows then use the widened right, so the corner is filled
// too.
void TCustomD3DEffecter::RepeatEdgesDoubling(TRenderTargetTexture& target, const TRect& content) {
  if (content.IsEmpty()) return;
  const T3DSize size = target.Size();
  // Strips of 1, 2, 4, ... pixels, each copying the last filled strip
  // outward, while 2 x strip - 1 stays within m.
  int right = content.Right;
  const int mx = std::min(kMaxDoublingStrip, size.Width - content.Right + 1);
  for (int strip = 1; 2 * strip - 1 <= mx && right + strip <= size.Width; strip *= 2) {
    CopyStrips(target, {{{right - strip, content.Top, right, content.Bottom},
                         {right, content.Top, right + strip, content.Bottom}}});
    right += strip;
  }
  int bottom = content.Bottom;
  const int my = std::min(kMaxDoublingStrip, size.Height - content.Bottom + 1);
  for (int strip = 1; 2 * strip - 1 <= my && bottom + strip <= size.Height; strip *= 2) {
    CopyStrips(target,
               {{{content.Left, bottom - strip, right, bottom}, {content.Left, bottom, right, bottom + strip}}});
    bottom += strip;
  }
}

// The scratch target is made once, at the first copy. Pending batched drawing is flushed so that
// it reaches the work target before pixels are copied.
void TCustomD3DEffecter::CopyStrips(TRenderTargetTexture& target, std::vector<TStrip> strips) {
  T3DRenderer* renderer = fScreen->Renderer();
  T3DTexture* work = target.GetTexture();
  if (!renderer || !work || strips.empty()) return;
  if (!fScratch) {
    fScratch = std::make_unique<TRenderTargetTexture>(fScreen);
    fScratch->SetSize(kScratchSize, kScratchSize);
  }
  T3DTexture* scratch = fScratch->GetTexture();
  if (!scratch || !work->GetSurface(0) || !scratch->GetSurface(0)) return;
  fScreen->Batcher().Flush();
  // Strips longer than the scratch target are cut into pieces.
  std::vector<TStrip> pieces;
  for (const TStrip& strip : strips) {
    // A strip 1 by 600 becomes pieces 256, 256 and 88 pixels high.
    for (int y = 0; y < strip.Source.Height(); y += kScratchSize) {
      for (int x = 0; x < strip.Source.Width(); x += kScratchSize) {
        const int w = std::min(kScratchSize, strip.Source.Width() - x);
        const int h = std::min(kScratchSize, strip.Source.Height() - y);
        pieces.push_back({TRect::FromSize(strip.Source.Left + x, strip.Source.Top + y, w, h),
                          TRect::FromSize(strip.Dest.Left + x, strip.Dest.Top + y, w, h)});
      }
    }
  }
  // Packed into the scratch target in rows; a full batch or a piece that
  // does not fit sends what is pending.
  std::vector<TStrip> batch;
  std::vector<TRect> places;
  int x = 0, y = 0, rowHeight = 0;
  for (const TStrip& piece : pieces) {
    const int w = piece.Source.Width(), h = piece.Source.Height();
    // Pieces fill rows left to right. A piece too wide for the row starts a new row below the
    // tallest piece so far.
    if (x + w > kScratchSize) x = 0, y += rowHeight, rowHeight = 0;
    // Sends the batch when it holds kMaxPendingStrips pieces or the next piece would run past the
    // scratch target's bottom, then starts again at the corner.
    if (batch.size() >= kMaxPendingStrips || y + h > kScratchSize) {
      FlushStrips(*work->GetSurface(0), *scratch->GetSurface(0), batch, places);
      x = 0, y = 0, rowHeight = 0;
    }
    batch.push_back(piece);
    places.push_back(TRect::FromSize(x, y, w, h));
    x += w;
    rowHeight = std::max(rowHeight, h);
  }
  // Sends what is left.
  FlushStrips(*work->GetSurface(0), *scratch->GetSurface(0), batch, places);
}

// All sources are copied into the scratch places before any is written back to its destination. A
// destination may therefore overlap another piece's source. fStripCopies counts the pieces.
void TCustomD3DEffecter::FlushStrips(T3DSurface& work, T3DSurface& scratch, std::vector<TStrip>& batch,
                                     std::vector<TRect>& places) {
  if (batch.empty()) return;
  std::vector<TRect> sources, dests;
  for (const TStrip& strip : batch) {
    sources.push_back(strip.Source);
    dests.push_back(strip.Dest);
  }
  T3DRenderer& renderer = *fScreen->Renderer();
  renderer.StretchRects(work, scratch, sources, places);
  renderer.StretchRects(scratch, work, places, dests);
  fStripCopies += static_cast<int>(batch.size());
  batch.clear();
  places.clear();
}

}  // namespace zel
