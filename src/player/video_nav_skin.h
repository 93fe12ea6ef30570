// The video bar's skin: its sizes ("Pixel positions") and pictures — the
// background and track-line nine-patches, the handle, and the strips of
// seven button cells for the normal, hover and pressed looks.
#pragma once

#include <array>
#include <optional>

#include "player/nav_skin.h"
#include "player/video_nav_layout.h"

namespace zel {

// The cells of the button strips.
enum class TVideoNavCell : uint8_t { Play = 0, Pause, SoundOn, SoundOff, Backward, Forward, Exit };

struct TVideoNavSkin {
  TVideoNavMetrics metrics;
  TNavPicture background, line, handle;
  int32_t backLeft = 0, backRight = 0;  // the background's caps
  int32_t lineLeft = 0, lineRight = 0;  // the track line's caps
  std::array<TNavPicture, kNavLookCount> strips;
};

// The skin, or none when its folder does not end with a path delimiter
// (logged). An empty folder is the package's top level.
std::optional<TVideoNavSkin> ReadVideoNavSkin(const TIniStorage& document, TStringView folder,
                                              const TNavPictureLoader& load);

}  // namespace zel
