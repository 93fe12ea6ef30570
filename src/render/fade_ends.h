// A cross-fade between two slides that stand still is, pixel for pixel,
// the mix of its two ends: the screen with the arriving slide laid over
// the leaving one at alpha 0, and at alpha 255. Blending is linear in the
// alpha, so
//   frame(alpha) = end0 + (end255 - end0) x alpha / 255
// up to rounding. An export reads both ends back once per fade and makes
// every other frame of it by mixing them, without reading a frame back;
// it need not even be drawn, unless something is drawn over the fade.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/geometry.h"
#include "imaging/bitmap.h"

namespace zel {

class T3DScreen;

// What the ends were read for: the kept slides (TSlideSnapshots'
// generation) and where the arriving slide is laid over the screen.
struct TFadeKey {
  uint64_t Generation = 0;
  TRect Dest;
  bool operator==(const TFadeKey&) const = default;
};

// The frame drawn so far, as the mix of the ends at Alpha. Ends changes
// whenever other ends are read.
struct TFadeFrame {
  const TBitmap* From = nullptr;
  const TBitmap* To = nullptr;
  uint64_t Ends = 0;
  uint8_t Alpha = 0;
};

class TFadeEnds {
 public:
  enum class TEnd : uint8_t { From, To };

  // Only an export asks for the ends; nothing is read otherwise.
  void SetWanted(bool wanted);
  bool Wanted() const { return fWanted; }
  // At the begin of every frame: no mix was drawn in it yet.
  void BeginFrame() {
    fMixed.reset();
    fIncomplete = false;
  }

  bool Holds(const TFadeKey& key) const { return fHeld && fHeldKey == key; }
  // Reads the screen's back buffer, as drawn so far, as one end for the
  // key; from comes first. False (nothing held) when the frame is not being
  // drawn onto the back buffer or the device cannot read it.
  bool Read(T3DScreen& screen, TEnd end, const TFadeKey& key);
  // Whether the mix of the key's ends may be left undrawn now: they are
  // held, the frame is drawn onto the back buffer, and no frame of theirs
  // had anything drawn after the mix.
  bool MayLeaveUndrawn(T3DScreen& screen, const TFadeKey& key) const;
  // The mix of the key's ends at alpha was just drawn onto the back
  // buffer, or (drawn false) left undrawn.
  void Mixed(T3DScreen& screen, const TFadeKey& key, uint8_t alpha, bool drawn = true);
  // The frame drawn so far, when the mix was the last thing drawn and its
  // ends are held; none otherwise.
  std::optional<TFadeFrame> Frame(T3DScreen& screen);
  // After Frame: the mix was left undrawn, yet something was drawn after
  // it. The back buffer lacks the fade; the frame must be drawn again, and
  // the mixes of these ends are drawn from now on.
  bool Incomplete() const { return fIncomplete; }

 private:
  struct TMix {
    TFadeKey Key;
    uint64_t DrawsAfter = 0;
    uint8_t Alpha = 0;
    bool Drawn = true;
  };
  static bool DrawingOnBackBuffer(T3DScreen& screen);

  bool fWanted = false;
  std::unique_ptr<TDirectBitmap> fFrom, fTo;
  TFadeKey fReadKey;  // the key of the from end read last
  TFadeKey fHeldKey;
  bool fHeld = false;
  uint64_t fEnds = 0;
  std::optional<TMix> fMixed;
  bool fDrawsFollow = false;  // something was drawn after a mix of the held ends
  bool fIncomplete = false;
};

}  // namespace zel
