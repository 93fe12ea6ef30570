// What a small dialog is made of and how it reacts, without a display:
// static labels, text fields (masked ones show bullets), and buttons, each
// ending the dialog with its result. Keys: Enter presses the focused button,
// or the default one when the focus is elsewhere; Escape and closing the
// window press the cancel button; Tab and Shift+Tab move the focus between
// fields, check boxes and buttons; a click on a check box ticks or clears
// it. Typed characters and Backspace go to the focused field.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/geometry.h"
#include "core/strings.h"
#include "platform/dialog_window.h"

namespace zel {

enum class TDialogControlKind : uint8_t { Label, Edit, Button, CheckBox };

struct TDialogControl {
  TDialogControlKind kind = TDialogControlKind::Label;
  // In client pixels.
  TRect bounds;
  // A label's or button's caption; a field's content.
  TString text;
  // The result a button ends the dialog with.
  int result = 0;
  // A field that shows bullets for its characters.
  bool masked = false;
  // A check box's tick.
  bool checked = false;
};

// The bullet a masked field shows for each character.
inline constexpr char16_t kMaskBullet = u'\u2022';

// Dialog units as pixels, for the font the dialogs are drawn with: a unit is
// a quarter of the average character width across and an eighth of the
// line height down.
TRect DialogUnitsToPixels(const TRect& units);
TWindowSize DialogUnitsToPixels(TWindowSize units);

class TDialogForm {
 public:
  TDialogForm(TString caption, TWindowSize clientSize) : fCaption(std::move(caption)), fSize(clientSize) {}

  size_t AddLabel(TString text, const TRect& bounds);
  size_t AddEdit(const TRect& bounds, bool masked);
  size_t AddButton(TString text, const TRect& bounds, int result);
  // A click ticks or clears it; it never ends the dialog.
  size_t AddCheckBox(TString text, const TRect& bounds, bool checked);
  void SetDefaultButton(size_t button) { fDefault = button; }
  void SetCancelButton(size_t button) { fCancel = button; }
  // A field's starting content.
  void SetText(size_t control, TString text) { fControls[control].text = std::move(text); }
  // The control that has the focus at first.
  void SetFocus(size_t control) { fFocus = control; }

  // Applies one input; the dialog's result once the input ends it.
  std::optional<int> Handle(const TDialogInput& input);

  const TString& Caption() const { return fCaption; }
  TWindowSize ClientSize() const { return fSize; }
  const std::vector<TDialogControl>& Controls() const { return fControls; }
  size_t Focus() const { return fFocus; }
  const TString& Text(size_t control) const { return fControls[control].text; }
  bool Checked(size_t control) const { return fControls[control].checked; }
  // What the control shows: a masked field's bullets, else its text.
  TString Shown(size_t control) const;
  // The button Enter would press now.
  std::optional<size_t> ActiveButton() const;

 private:
  size_t Add(TDialogControl control);
  std::optional<int> HandleKey(TDialogKey key);
  std::optional<int> HandleClick(int32_t x, int32_t y);
  std::optional<int> Press(std::optional<size_t> button) const;
  void Type(const TString& text);
  void Erase();
  void MoveFocus(bool forward);
  bool Focusable(size_t control) const { return fControls[control].kind != TDialogControlKind::Label; }
  TDialogControl* FocusedEdit();

  TString fCaption;
  TWindowSize fSize;
  std::vector<TDialogControl> fControls;
  size_t fFocus = 0;
  std::optional<size_t> fDefault;
  std::optional<size_t> fCancel;
};

}  // namespace zel
