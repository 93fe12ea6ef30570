// The standard navigation bar: the skin's grid of cells around a row of
// buttons, drawn into one picture, and the pointer rules that turn a press
// and a release on the same button into that button firing.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "player/nav_picture.h"
#include "player/nav_skin.h"

namespace zel {

enum class TNavPointerEvent : uint8_t { Press, Move, Release };

class TNavBar {
 public:
  // The largest side of the bar's picture.
  static constexpr int32_t kMaxSide = 16384;

  TNavBar(TNavSkin skin, bool showBackground, int32_t hue);

  // The chosen names in order; names the skin has no section for are
  // skipped, and no more buttons are kept than the skin has slots.
  void SetButtons(const std::vector<TString>& names);
  // The pause button shows its "Play" faces while the show does not play.
  void SetPlaying(bool playing);

  // A pointer event in the picture's pixels; leftButton says whether the
  // left button is the one pressed or released (or held, on a move).
  // Returns the name of the button that fired.
  std::optional<TString> Pointer(TNavPointerEvent event, int32_t x, int32_t y, bool leftButton);

  const TNavPicture& Picture() const noexcept { return fPicture; }
  // Counts every redraw, so the panel can tell a new picture.
  uint32_t PictureVersion() const noexcept { return fVersion; }
  int32_t ButtonCount() const noexcept { return static_cast<int32_t>(fButtons.size()); }
  const TString& ButtonName(int32_t i) const { return fButtons[static_cast<size_t>(i)].skin->name; }
  TRect ButtonRect(int32_t i) const { return fButtons[static_cast<size_t>(i)].rect; }
  TNavLook ButtonLook(int32_t i) const { return fButtons[static_cast<size_t>(i)].look; }

 private:
  struct TPlaced {
    const TNavSkinButton* skin;
    TNavSlot slot;
    TRect rect;
    TNavLook look = TNavLook::Normal;
  };

  void Layout();
  void Redraw();
  void DrawCells();
  void DrawButton(const TPlaced& button);
  int32_t ButtonAt(int32_t x, int32_t y) const;
  // Sets every button's look; redraws when one changed.
  void ShowLooks(int32_t under, TNavLook lookUnder);

  TNavSkin fSkin;
  bool fShowBackground;
  int32_t fHue;
  bool fPlaying = true;
  std::vector<TPlaced> fButtons;
  std::vector<int32_t> fColumnWidths;  // of the cells, column + row x columns
  std::vector<int32_t> fRowHeights;
  TNavPicture fPicture;
  uint32_t fVersion = 0;
  std::optional<int32_t> fPressed;  // the button a press began on
  bool fPressOnBar = false;
};

}  // namespace zel
