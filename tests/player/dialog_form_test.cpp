// The dialog kit without a display: what typing, the keys and clicks do to
// a form with a label, a masked field and two buttons, and what the runner
// shows and returns through a scripted window.
#include <gtest/gtest.h>

#include "platform/dummy/scripted_dialog_window.h"
#include "player/dialog_form.h"
#include "player/dialog_painter.h"
#include "player/dialog_runner.h"

namespace zel {
namespace {

// Distinct results, so a test can tell which button ended the form.
constexpr int kOk = 7;
constexpr int kCancel = 9;

// Members start in declaration order, so the form exists before the Add calls that give the
// control indexes. The field is created with true, and the tests below show it masked.
struct TTestForm {
  TDialogForm form{u"Caption", {300, 120}};
  size_t label = form.AddLabel(u"Label:", {10, 5, 290, 25});
  size_t edit = form.AddEdit({10, 30, 290, 55}, true);
  size_t ok = form.AddButton(u"OK", {60, 70, 140, 100}, kOk);
  size_t cancel = form.AddButton(u"Cancel", {160, 70, 240, 100}, kCancel);
  // Enter in the field goes to OK, and Escape or closing goes to Cancel. Focus starts in the
  // field.
  TTestForm() {
    form.SetDefaultButton(ok);
    form.SetCancelButton(cancel);
    form.SetFocus(edit);
  }
};

int Centre(int a, int b) { return (a + b) / 2; }
// Clicks the middle of the control's bounds, which is inside the control.
TDialogInput ClickOn(const TDialogForm& form, size_t control) {
  const TRect& r = form.Controls()[control].bounds;
  return ClickAt(Centre(r.Left, r.Right), Centre(r.Top, r.Bottom));
}

TEST(DialogForm, TypedCharactersGoToTheFocusedFieldAndShowAsOneBulletEach) {
  TTestForm t;
  // Typing returns no result, so the form stays open.
  EXPECT_EQ(t.form.Handle(TypedText("ab")), std::nullopt);
  // A character outside the basic plane is two UTF-16 units but one bullet.
  EXPECT_EQ(t.form.Handle(TypedText("\xC3\xA9\xF0\x9F\x98\x80")), std::nullopt);
  EXPECT_EQ(t.form.Text(t.edit), u"ab\u00E9\U0001F600");
  // Four characters fill five UTF-16 units, and Shown still gives four bullets: one per character,
  // not per unit.
  EXPECT_EQ(t.form.Shown(t.edit), TString(4, kMaskBullet));
}

TEST(DialogForm, ControlCharactersInTypedTextAreDropped) {
  TTestForm t;
  // Tab, carriage return and DEL are dropped; only "a" and "b" reach the field.
  t.form.Handle(TypedText("a\tb\r\x7F"));
  EXPECT_EQ(t.form.Text(t.edit), u"ab");
}

TEST(DialogForm, BackspaceErasesTheLastCharacterWholeAndStopsAtEmpty) {
  TTestForm t;
  t.form.Handle(TypedText("x\xF0\x9F\x98\x80"));
  // The surrogate pair goes in one Backspace, leaving "x" rather than half a character.
  t.form.Handle(PressedKey(TDialogKey::Backspace));
  EXPECT_EQ(t.form.Text(t.edit), u"x");
  t.form.Handle(PressedKey(TDialogKey::Backspace));
  // A second Backspace on the empty field changes nothing.
  t.form.Handle(PressedKey(TDialogKey::Backspace));
  EXPECT_EQ(t.form.Text(t.edit), u"");
  EXPECT_EQ(t.form.Shown(t.edit), u"");
}

TEST(DialogForm, EnterInTheFieldPressesTheDefaultButton) {
  TTestForm t;
  t.form.Handle(TypedText("pw"));
  EXPECT_EQ(t.form.Handle(PressedKey(TDialogKey::Enter)), kOk);
}

TEST(DialogForm, EscapeAndClosingPressTheCancelButton) {
  TTestForm t;
  EXPECT_EQ(t.form.Handle(PressedKey(TDialogKey::Escape)), kCancel);
  EXPECT_EQ(t.form.Handle(TDialogInput{}), kCancel);
}

// Tab moves field, OK, Cancel and back to the field, and BackTab goes the other way. The label
// never takes focus.
TEST(DialogForm, TabCyclesOverFieldAndButtonsSkippingTheLabel) {
  TTestForm t;
  t.form.Handle(PressedKey(TDialogKey::Tab));
  EXPECT_EQ(t.form.Focus(), t.ok);
  t.form.Handle(PressedKey(TDialogKey::Tab));
  EXPECT_EQ(t.form.Focus(), t.cancel);
  t.form.Handle(PressedKey(TDialogKey::Tab));
  EXPECT_EQ(t.form.Focus(), t.edit);
  t.form.Handle(PressedKey(TDialogKey::BackTab));
  EXPECT_EQ(t.form.Focus(), t.cancel);
  t.form.Handle(PressedKey(TDialogKey::BackTab));
  EXPECT_EQ(t.form.Focus(), t.ok);
}

TEST(DialogForm, EnterPressesAFocusedButtonAndTypingThenGoesNowhere) {
  TTestForm t;
  // From the field, BackTab wraps to Cancel.
  t.form.Handle(PressedKey(TDialogKey::BackTab));
  ASSERT_EQ(t.form.Focus(), t.cancel);
  EXPECT_EQ(t.form.ActiveButton(), t.cancel);
  // With a button focused, typing and Backspace leave the field untouched. Enter then presses the
  // focused button, not the default one.
  t.form.Handle(TypedText("zz"));
  t.form.Handle(PressedKey(TDialogKey::Backspace));
  EXPECT_EQ(t.form.Text(t.edit), u"");
  EXPECT_EQ(t.form.Handle(PressedKey(TDialogKey::Enter)), kCancel);
}

TEST(DialogForm, ClicksOnButtonsEndWithTheirResults) {
  TTestForm t;
  EXPECT_EQ(t.form.Handle(ClickOn(t.form, t.ok)), kOk);
  TTestForm u;
  EXPECT_EQ(u.form.Handle(ClickOn(u.form, u.cancel)), kCancel);
}

TEST(DialogForm, ClicksElsewhereEndNothingAndAClickOnTheFieldFocusesIt) {
  TTestForm t;
  // Focus is moved to OK first. The label click and the click at (295, 115), inside the 300x120
  // form but on no control, must leave it there.
  t.form.Handle(PressedKey(TDialogKey::Tab));
  EXPECT_EQ(t.form.Handle(ClickOn(t.form, t.label)), std::nullopt);
  EXPECT_EQ(t.form.Handle(ClickAt(295, 115)), std::nullopt);
  EXPECT_EQ(t.form.Focus(), t.ok);
  EXPECT_EQ(t.form.Handle(ClickOn(t.form, t.edit)), std::nullopt);
  EXPECT_EQ(t.form.Focus(), t.edit);
}

// Pixels darker than the field's white inside the rectangle: text drawn.
int InkIn(const std::vector<uint32_t>& pixels, int width, const TRect& r) {
  // Counts pixels whose low byte is below 0x80, indexed y*width+x. The 3-pixel inset keeps the
  // field's frame out of the count.
  int ink = 0;
  for (int y = r.Top + 3; y < r.Bottom - 3; ++y)
    for (int x = r.Left + 3; x < r.Right - 3; ++x)
      ink += (pixels[static_cast<size_t>(y * width + x)] & 0xFF) < 0x80 ? 1 : 0;
  return ink;
}

TEST(DialogPainter, TheFieldShowsMoreInkForEveryBullet) {
  TTestForm t;
  const TRect field = t.form.Controls()[t.edit].bounds;
  const int width = t.form.ClientSize().width;
  const int empty = InkIn(PaintDialog(t.form), width, field);
  t.form.Handle(TypedText("a"));
  const int one = InkIn(PaintDialog(t.form), width, field);
  t.form.Handle(TypedText("bc"));
  const int three = InkIn(PaintDialog(t.form), width, field);
  // The empty field has no ink inside the inset, and every added character adds more.
  EXPECT_EQ(empty, 0);
  EXPECT_GT(one, 0);
  EXPECT_GT(three, one);
}

TEST(DialogPainter, AFieldLongerThanItsBoxShowsItsEnd) {
  // Two long texts that differ only in their last characters: the field
  // must show the difference, since that is where typing goes.
  const std::string start(80, 'm');
  // The same form is built twice with an unmasked field, so real glyphs are drawn. The 80 'm's
  // overflow the box, and only the last eight characters differ.
  std::vector<uint32_t> painted[2];
  TRect field;
  int width = 0;
  for (int i = 0; i < 2; ++i) {
    TDialogForm form(u"Caption", {300, 60});
    const size_t edit = form.AddEdit({10, 10, 290, 35}, false);
    form.SetText(edit, Utf8ToString(start + (i == 0 ? "/aaa.bmp" : "/xyz.png")));
    field = form.Controls()[edit].bounds;
    width = form.ClientSize().width;
    painted[i] = PaintDialog(form);
  }
  bool differs = false;
  // Every pixel inside the field box is compared between the two paintings.
  for (int y = field.Top; y < field.Bottom; ++y)
    for (int x = field.Left; x < field.Right; ++x)
      differs |= painted[0][static_cast<size_t>(y * width + x)] != painted[1][static_cast<size_t>(y * width + x)];
  EXPECT_TRUE(differs);
  // Guards against both paintings being blank.
  EXPECT_GT(InkIn(painted[0], width, field), 0);
}

TEST(DialogRunner, ShowsTheFormBeforeEveryInputAndReturnsTheEndingResult) {
  TTestForm t;
  // Each input is read after a present. Enter, the third input, ends the dialog with kOk, so
  // Escape is never read and there are three presents.
  TScriptedDialogWindow window({TypedText("ab"), PressedKey(TDialogKey::Backspace), PressedKey(TDialogKey::Enter),
                                PressedKey(TDialogKey::Escape)});
  EXPECT_EQ(RunDialog(t.form, window), kOk);
  EXPECT_EQ(window.PresentCount(), 3);
  EXPECT_EQ(window.LastSize(), t.form.ClientSize());
  EXPECT_EQ(window.LastPixels().size(), static_cast<size_t>(t.form.ClientSize().width * t.form.ClientSize().height));
  EXPECT_EQ(t.form.Text(t.edit), u"a");
}

TEST(DialogRunner, AWindowThatRunsOutOfInputsCancels) {
  TTestForm t;
  // After "ab" the script is empty, which counts as closing and yields Cancel.
  TScriptedDialogWindow window({TypedText("ab")});
  EXPECT_EQ(RunDialog(t.form, window), kCancel);
}

}  // namespace
}  // namespace zel
