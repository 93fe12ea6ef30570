/*
 * Lays out and draws the standard navigation bar and runs its pointer rules. SetButtons puts
 * buttons into the skin's slots, Layout works out cell sizes and button rectangles, and Redraw
 * paints everything into fPicture and bumps fVersion. Layout has to run before Redraw, because
 * Redraw reads the column and row sizes that Layout fills. Pointer events are hit-tested against
 * the button rectangles in picture pixels and change looks through ShowLooks, which redraws only
 * on a change; a button fires only when the press and the release land on it.
 */
#include "player/nav_bar.h"

#include <numeric>

namespace zel {

TNavBar::TNavBar(TNavSkin skin, bool showBackground, int32_t hue)
    : fSkin(std::move(skin)), fShowBackground(showBackground), fHue(hue) {
  // Lays out and draws with no buttons, so the size vectors and the picture exist before any
  // outside call.
  SetButtons({});
}

void TNavBar::SetButtons(const std::vector<TString>& names) {
  fButtons.clear();
  for (const TString& name : names) {
    // Each kept button takes the next free slot. A name the skin has no button for uses no slot,
    // and once the slots run out the remaining names are dropped.
    if (fButtons.size() >= fSkin.slots.size()) break;
    if (const TNavSkinButton* button = fSkin.Button(name))
      fButtons.push_back({button, fSkin.slots[fButtons.size()], {}});
  }
  // A press in progress holds an index into the old list, so it is forgotten.
  fPressed.reset();
  Layout();
  Redraw();
}

void TNavBar::SetPlaying(bool playing) {
  // Returning on an unchanged value spares a redraw and a version bump.
  if (playing == fPlaying) return;
  fPlaying = playing;
  Redraw();
}

// The button cell grows to hold the slots; its column and row take its
// size, the other cells keep their pieces' sizes.
void TNavBar::Layout() {
  const int32_t columns = fSkin.columns, rows = fSkin.rows;
  int32_t cellWidth = fSkin.leftOffset + fSkin.rightOffset;
  // Buttons are sized by their first look's background. Each adds its slot's space, the last one
  // included.
  for (const TPlaced& button : fButtons) cellWidth += button.skin->looks[0].background.width + button.slot.space;
  // The button row takes the first button's height; with no buttons only the offsets remain.
  const int32_t firstHeight = fButtons.empty() ? 0 : fButtons[0].skin->looks[0].background.height;
  const int32_t cellHeight = fSkin.topOffset + fSkin.bottomOffset + firstHeight;
  // There is one entry per cell, indexed row × columns + column. Only the cells of the button
  // column and row get the computed sizes; the others keep the skin's.
  fColumnWidths.assign(fSkin.cells.size(), 0);
  fRowHeights.assign(fSkin.cells.size(), 0);
  for (int32_t row = 0; row < rows; ++row)
    for (int32_t column = 0; column < columns; ++column) {
      const size_t i = static_cast<size_t>(row * columns + column);
      // Example: offsets 4 and 4 and two buttons 20 wide with space 2 give the button column a
      // width of 4 + 4 + 22 + 22 = 52.
      fColumnWidths[i] = column == fSkin.buttonColumn ? cellWidth : fSkin.cells[i].width;
      fRowHeights[i] = row == fSkin.buttonRow ? cellHeight : fSkin.cells[i].height;
    }
  // The first button starts at the offsets, plus the widths of the columns left of the button
  // column (read along the button row) and the heights of the rows above it (read down the button
  // column).
  int32_t x = fSkin.leftOffset, y = fSkin.topOffset;
  if (columns > 0 && rows > 0) {
    for (int32_t c = 0; c < fSkin.buttonColumn; ++c)
      x += fColumnWidths[static_cast<size_t>(fSkin.buttonRow * columns + c)];
    for (int32_t r = 0; r < fSkin.buttonRow; ++r)
      y += fRowHeights[static_cast<size_t>(r * columns + fSkin.buttonColumn)];
  }
  for (TPlaced& button : fButtons) {
    const TNavPicture& background = button.skin->looks[0].background;
    button.rect = TRect::FromSize(x, y, background.width, background.height);
    x += background.width + button.slot.space;
  }
}

void TNavBar::Redraw() {
  int32_t width = 0, height = 0;
  // The bar's size is the first row's widths and the first column's heights summed. The guards
  // keep an empty grid from reading the empty vectors.
  for (int32_t c = 0; c < fSkin.columns && fSkin.rows > 0; ++c) width += fColumnWidths[static_cast<size_t>(c)];
  for (int32_t r = 0; r < fSkin.rows && fSkin.columns > 0; ++r)
    height += fRowHeights[static_cast<size_t>(r * fSkin.columns)];
  // Offsets and spaces come from the skin as written; a bar no screen
  // could show is not made at all rather than allocated.
  if (width > kMaxSide || height > kMaxSide) width = height = 0;
  fPicture = TNavPicture(width, height);
  if (fShowBackground) DrawCells();
  for (const TPlaced& button : fButtons) DrawButton(button);
  // The hue turn runs last, over the whole picture, so cells and faces turn alike.
  if (fHue != 0) RotateHue(fPicture, fHue);
  ++fVersion;
}

void TNavBar::DrawCells() {
  int32_t y = 0;
  for (int32_t row = 0; row < fSkin.rows; ++row) {
    int32_t x = 0;
    for (int32_t column = 0; column < fSkin.columns; ++column) {
      const size_t i = static_cast<size_t>(row * fSkin.columns + column);
      TilePicture(fPicture, fSkin.cells[i], TRect::FromSize(x, y, fColumnWidths[i], fRowHeights[i]));
      x += fColumnWidths[i];
    }
    // Rows advance by their first cell's height, the same one Redraw summed.
    y += fRowHeights[static_cast<size_t>(row * fSkin.columns)];
  }
}

void TNavBar::DrawButton(const TPlaced& button) {
  const TNavButtonLook& look = button.skin->looks[static_cast<size_t>(button.look)];
  CopyPicture(fPicture, look.background, button.rect.Left, button.rect.Top);
  // The play face is used only while the show is not playing and the look has one; otherwise the
  // ordinary face is drawn.
  const bool play = !fPlaying && !look.facePlay.Empty();
  TNavPicture face = play ? look.facePlay : look.face;
  // The face is a copy, so graying it leaves the skin's picture untouched.
  if (button.look == TNavLook::Normal && button.slot.grayNormal) MakeGray(face);
  // Halves taken toward zero, as a face larger than its slot overhangs it
  // evenly on both sides.
  int32_t x = button.rect.Left + (button.rect.Width() - face.width) / 2;
  int32_t y = button.rect.Top + (button.rect.Height() - face.height) / 2;
  // A pressed face moves down and right by the slot's shift.
  if (button.look == TNavLook::Pressed) {
    x += button.slot.shiftPressed;
    y += button.slot.shiftPressed;
  }
  BlendPicture(fPicture, face, x, y);
}

int32_t TNavBar::ButtonAt(int32_t x, int32_t y) const {
  for (size_t i = 0; i < fButtons.size(); ++i) {
    const TRect& r = fButtons[i].rect;
    // Rectangles are half-open, and the first match in list order wins.
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return static_cast<int32_t>(i);
  }
  return -1;
}

void TNavBar::ShowLooks(int32_t under, TNavLook lookUnder) {
  bool changed = false;
  for (size_t i = 0; i < fButtons.size(); ++i) {
    const TNavLook look = static_cast<int32_t>(i) == under ? lookUnder : TNavLook::Normal;
    changed |= fButtons[i].look != look;
    fButtons[i].look = look;
  }
  if (changed) Redraw();
}

std::optional<TString> TNavBar::Pointer(TNavPointerEvent event, int32_t x, int32_t y, bool leftButton) {
  // Inside is tested against the whole picture, not the buttons, so a press between buttons still
  // counts as on the bar.
  const bool inside = x >= 0 && y >= 0 && x < fPicture.width && y < fPicture.height;
  const int32_t under = inside ? ButtonAt(x, y) : -1;
  switch (event) {
    case TNavPointerEvent::Press:
      if (!leftButton || !inside) return std::nullopt;
      fPressOnBar = true;
      // A press between buttons leaves fPressed empty but sets fPressOnBar, so a drag from there
      // shows hover looks instead of being ignored.
      fPressed = under >= 0 ? std::optional<int32_t>(under) : std::nullopt;
      ShowLooks(under, TNavLook::Pressed);
      return std::nullopt;
    case TNavPointerEvent::Move:
      // A drag that began elsewhere is none of the bar's business.
      if (leftButton && !fPressOnBar) return std::nullopt;
      if (!inside)
        ShowLooks(-1, TNavLook::Normal);
      else if (fPressed)
        ShowLooks(under == *fPressed ? under : -1, TNavLook::Pressed);
      else
        ShowLooks(under, TNavLook::Hover);
      return std::nullopt;
    case TNavPointerEvent::Release: {
      if (!leftButton) return std::nullopt;
      // The pressed index is copied first because the state is cleared before deciding whether to
      // fire.
      const std::optional<int32_t> pressed = fPressed;
      fPressed.reset();
      fPressOnBar = false;
      ShowLooks(under, TNavLook::Hover);
      // Example: press on button 2, drag off and back, release over 2: button 2's name is
      // returned; a release over button 3 returns nothing.
      if (pressed && under == *pressed) return ButtonName(under);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace zel
