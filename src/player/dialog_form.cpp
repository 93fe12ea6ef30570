/*
 * Models a dialog without any display. Controls are appended to a vector and addressed by their
 * index. Handle routes each input to typing, key handling or click handling, and it returns a
 * result only when that input ends the dialog. One focus index is shared by typing, Backspace,
 * Enter and the painter. Tab and clicks skip labels. Press turns an optional button index into
 * that button's result, or into nothing.
 */
#include "player/dialog_form.h"

#include <utility>

namespace zel {

namespace {

// The dialog font's average character width and line height in pixels.
constexpr int kCharWidth = 6;
constexpr int kLineHeight = 13;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

bool Inside(const TRect& r, int32_t x, int32_t y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

}  // namespace

TRect DialogUnitsToPixels(const TRect& units) {
  // Example: 4 units across is 4*6/4 = 6 pixels and 8 units down is 8*13/8 = 13; integer division
  // truncates, so 1 unit across is 1 pixel.
  return {units.Left * kCharWidth / 4, units.Top * kLineHeight / 8, units.Right * kCharWidth / 4,
          units.Bottom * kLineHeight / 8};
}

TWindowSize DialogUnitsToPixels(TWindowSize units) {
  return {units.width * kCharWidth / 4, units.height * kLineHeight / 8};
}

size_t TDialogForm::Add(TDialogControl control) {
  fControls.push_back(std::move(control));
  return fControls.size() - 1;
}

size_t TDialogForm::AddLabel(TString text, const TRect& bounds) {
  return Add({TDialogControlKind::Label, bounds, std::move(text), 0, false});
}

size_t TDialogForm::AddEdit(const TRect& bounds, bool masked) {
  return Add({TDialogControlKind::Edit, bounds, TString(), 0, masked});
}

size_t TDialogForm::AddButton(TString text, const TRect& bounds, int result) {
  return Add({TDialogControlKind::Button, bounds, std::move(text), result, false});
}

size_t TDialogForm::AddCheckBox(TString text, const TRect& bounds, bool checked) {
  return Add({TDialogControlKind::CheckBox, bounds, std::move(text), 0, false, checked});
}

std::optional<int> TDialogForm::Handle(const TDialogInput& input) {
  switch (input.kind) {
    // Text arrives as UTF-8 and is converted to UTF-16 before it reaches the focused field.
    case TDialogInputKind::Text: Type(Utf8ToString(input.text)); return std::nullopt;
    case TDialogInputKind::Key: return HandleKey(input.key);
    case TDialogInputKind::Click: return HandleClick(input.x, input.y);
    case TDialogInputKind::Close: break;
  }
  // Closing the window is cancelling; a dialog without a cancel button
  // still ends, with no result of its buttons.
  return fCancel ? Press(fCancel) : std::optional<int>(0);
}

std::optional<int> TDialogForm::HandleKey(TDialogKey key) {
  switch (key) {
    // With no focused button and no default set, Enter ends nothing.
    case TDialogKey::Enter: return Press(ActiveButton());
    case TDialogKey::Escape: return Press(fCancel);
    case TDialogKey::Tab:
    case TDialogKey::BackTab: MoveFocus(key == TDialogKey::Tab); return std::nullopt;
    case TDialogKey::Backspace: Erase(); return std::nullopt;
  }
  return std::nullopt;
}

std::optional<int> TDialogForm::HandleClick(int32_t x, int32_t y) {
  for (size_t i = 0; i < fControls.size(); ++i) {
    // The first focusable control under the point wins, in the order they were added; a click on a
    // label or on empty space changes nothing.
    if (!Focusable(i) || !Inside(fControls[i].bounds, x, y)) continue;
    fFocus = i;
    if (fControls[i].kind == TDialogControlKind::Button) return fControls[i].result;
    if (fControls[i].kind == TDialogControlKind::CheckBox) fControls[i].checked = !fControls[i].checked;
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<int> TDialogForm::Press(std::optional<size_t> button) const {
  if (!button) return std::nullopt;
  return fControls[*button].result;
}

std::optional<size_t> TDialogForm::ActiveButton() const {
  // The range check covers an empty form, where the focus starts at zero.
  if (fFocus < fControls.size() && fControls[fFocus].kind == TDialogControlKind::Button) return fFocus;
  return fDefault;
}

TDialogControl* TDialogForm::FocusedEdit() {
  if (fFocus >= fControls.size() || fControls[fFocus].kind != TDialogControlKind::Edit) return nullptr;
  return &fControls[fFocus];
}

void TDialogForm::Type(const TString& text) {
  TDialogControl* edit = FocusedEdit();
  if (!edit) return;
  // Control characters come as keys, never as text.
  for (char16_t c : text)
    if (c >= 0x20 && c != 0x7F) edit->text.push_back(c);
}

void TDialogForm::Erase() {
  TDialogControl* edit = FocusedEdit();
  if (!edit || edit->text.empty()) return;
  // A character outside the basic plane goes as a whole.
  const bool pair =
      edit->text.size() >= 2 && IsLowSurrogate(edit->text.back()) && IsHighSurrogate(edit->text[edit->text.size() - 2]);
  // Example: text ending in a surrogate pair loses both units, while a lone low surrogate loses
  // only one.
  edit->text.resize(edit->text.size() - (pair ? 2 : 1));
}

void TDialogForm::MoveFocus(bool forward) {
  const size_t count = fControls.size();
  for (size_t step = 1; step <= count; ++step) {
    // Going backward adds count before subtracting, so the unsigned index never wraps. For
    // example, with count 3, focus 0 and step 1, the result is (0+3-1)%3 = 2. If no control is
    // focusable, the focus stays where it is.
    const size_t next = forward ? (fFocus + step) % count : (fFocus + count - step % count) % count;
    if (Focusable(next)) {
      fFocus = next;
      return;
    }
  }
}

TString TDialogForm::Shown(size_t control) const {
  const TDialogControl& c = fControls[control];
  if (!c.masked) return c.text;
  size_t characters = 0;
  for (char16_t unit : c.text)
    if (!IsLowSurrogate(unit)) ++characters;
  return TString(characters, kMaskBullet);
}

}  // namespace zel
