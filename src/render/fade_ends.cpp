/*
 * Holds the two read-back ends of a cross-fade and decides, frame by frame, whether the frame
 * drawn so far is exactly their mix. Read captures the from end, then the to end, for one key;
 * only the second makes the pair held. Mixed records the renderer's draw count just after a mix,
 * and Frame compares it with the count at the end to see whether anything was drawn after the mix.
 * The order within a frame is BeginFrame, Read or MayLeaveUndrawn, Mixed, then Frame.
 */
#include "render/fade_ends.h"

#include "imaging/pixel_format.h"
#include "render/renderer_3d.h"
#include "render/screen.h"
#include "render/vertex_buffer.h"

namespace zel {

void TFadeEnds::SetWanted(bool wanted) {
  fWanted = wanted;
  if (wanted) return;
  // Turning the ends off drops both bitmaps and the held pair, so a later export reads them again.
  fHeld = false;
  fFrom.reset();
  fTo.reset();
}

bool TFadeEnds::DrawingOnBackBuffer(T3DScreen& screen) {
  T3DRenderer* renderer = screen.Renderer();
  // Ends are read only while the render target is the back buffer itself, since the read-back
  // copies from the back buffer.
  return renderer && renderer->GetBackBuffer() && renderer->GetRenderTarget() == renderer->GetBackBuffer();
}

bool TFadeEnds::Read(T3DScreen& screen, TEnd end, const TFadeKey& key) {
  fHeld = false;
  if (!fWanted || !DrawingOnBackBuffer(screen)) return false;
  // Reading the second end requires the first, read for the same key.
  if (end == TEnd::To && !(fFrom && fReadKey == key)) return false;
  const TRect& bounds = screen.Bounds();
  std::unique_ptr<TDirectBitmap>& bitmap = end == TEnd::From ? fFrom : fTo;
  // A bitmap is kept across fades and made again only when the screen size changed; a 1920x1080
  // end is reused by the next fade on a 1920x1080 screen.
  if (!bitmap || bitmap->Width() != bounds.Width() || bitmap->Height() != bounds.Height())
    bitmap = std::make_unique<TDirectBitmap>(bounds.Width(), bounds.Height(), FormatA8R8G8B8(), false);
  // What the batcher still holds belongs to the end.
  screen.Batcher().Flush();
  if (!screen.Renderer()->GetBackBuffer()->CopyToBitmap(*bitmap)) {
    // A failed copy drops the bitmap, so a stale end is never paired with a new one.
    bitmap.reset();
    return false;
  }
  if (end == TEnd::From) {
    fReadKey = key;
    return true;
  }
  // Only the to end makes the pair held. fEnds counts pairs so that a TFadeFrame user can tell its
  // ends changed, and fDrawsFollow starts false for the new pair.
  fHeldKey = key;
  fHeld = true;
  fDrawsFollow = false;
  ++fEnds;
  return true;
}

bool TFadeEnds::MayLeaveUndrawn(T3DScreen& screen, const TFadeKey& key) const {
  return fWanted && Holds(key) && !fDrawsFollow && DrawingOnBackBuffer(screen);
}

void TFadeEnds::Mixed(T3DScreen& screen, const TFadeKey& key, uint8_t alpha, bool drawn) {
  fMixed.reset();
  if (!Holds(key) || !DrawingOnBackBuffer(screen)) return;
  screen.Batcher().Flush();
  // DrawsSent after the flush is the baseline that Frame compares against: any draw sent later
  // means the mix was not the last thing drawn.
  fMixed = TMix{key, screen.Renderer()->DrawsSent(), alpha, drawn};
}

std::optional<TFadeFrame> TFadeEnds::Frame(T3DScreen& screen) {
  fIncomplete = false;
  if (!fMixed || !Holds(fMixed->Key) || !screen.Renderer()) return std::nullopt;
  screen.Batcher().Flush();
  // Anything drawn after the mix (a logo, a sharpened frame) is in no end.
  if (screen.Renderer()->DrawsSent() != fMixed->DrawsAfter) {
    fDrawsFollow = true;
    // A mix left undrawn with draws after it leaves the back buffer without the fade, hence
    // Incomplete. Setting fDrawsFollow makes MayLeaveUndrawn refuse for this pair from now on.
    fIncomplete = !fMixed->Drawn;
    return std::nullopt;
  }
  return TFadeFrame{fFrom.get(), fTo.get(), fEnds, fMixed->Alpha};
}

}  // namespace zel
