// The password dialog and the check before a show opens, through a
// scripted dialog window.
#include <gtest/gtest.h>

#include "log_capture.h"
#include "platform/dummy/scripted_dialog_window.h"
#include "player/password_check.h"
#include "player/password_dialog.h"

namespace zel {
namespace {

// Writes each pair into the "main" section. An empty list gives a project with no keys at all,
// which the default-text tests rely on.
std::unique_ptr<TIniStorage> Project(std::vector<std::pair<TString, TString>> keys) {
  auto project = std::make_unique<TIniStorage>();
  for (const auto& [key, value] : keys) project->WriteString(u"main", key, value);
  return project;
}

// A window maker that counts its calls and hands out one scripted window.
struct TMaker {
  // The script is handed to each window the maker creates, so every window made by one maker runs
  // the same inputs.
  explicit TMaker(std::deque<TDialogInput> script = {}) : inputs(std::move(script)) {}
  std::deque<TDialogInput> inputs;
  bool fails = false;
  int calls = 0;
  std::string caption;
  TWindowSize size;
  // The lambda captures this, so the maker must outlive every call of the function it returns.
  // Caption and size are stored before the fails check, so a failing maker still records what was
  // asked for.
  TDialogWindowMaker Make() {
    return [this](const std::string& title, TWindowSize client, std::string& error) -> std::unique_ptr<TDialogWindow> {
      ++calls;
      caption = title;
      size = client;
      // A null window with an error text is what CheckShowPassword turns into
      // TPasswordCheck::NoDialog.
      if (fails) {
        error = "none here";
        return nullptr;
      }
      return std::make_unique<TScriptedDialogWindow>(inputs);
    };
  }
};

// The returned window maker refers to the local maker, so it is only valid until this function
// returns.
TPasswordCheck Check(const TIniStorage& project, std::deque<TDialogInput> inputs) {
  TMaker maker(std::move(inputs));
  return CheckShowPassword(project, maker.Make());
}

// The dialog's layout is given in dialog units and converted with DialogUnitsToPixels: a 260 x 98
// client area, and an OK button at (52, 62) sized 75 x 25. The controls come in a fixed order
// (label, masked field, OK, Cancel), and the tests below index them by position.
TEST(PasswordDialog, TextsDefaultWhenTheProjectHasNone) {
  const TIniStorage project;
  TZelPasswordDialog dialog(project);
  const TDialogForm& form = dialog.Form();
  EXPECT_EQ(form.Caption(), u"Password required");
  ASSERT_EQ(form.Controls().size(), 4u);
  EXPECT_EQ(form.Controls()[0].text, u"Enter password:");
  EXPECT_TRUE(form.Controls()[1].masked);
  EXPECT_EQ(form.Controls()[2].text, u"OK");
  EXPECT_EQ(form.Controls()[2].result, kPasswordOk);
  EXPECT_EQ(form.Controls()[3].text, u"Cancel");
  EXPECT_EQ(form.Controls()[3].result, kPasswordCancel);
  EXPECT_EQ(form.ClientSize(), DialogUnitsToPixels(TWindowSize{260, 98}));
  EXPECT_EQ(form.Controls()[2].bounds, DialogUnitsToPixels(TRect::FromSize(52, 62, 75, 25)));
}

// Each opt_lng_ key in "main" replaces its default text; the masked field carries no text and is
// not checked.
TEST(PasswordDialog, TextsComeFromTheProject) {
  const std::unique_ptr<TIniStorage> project = Project({{u"opt_lng_password_caption", u"Kennwort"},
                                                        {u"opt_lng_password_label", u"Kennwort eingeben:"},
                                                        {u"opt_lng_button_ok", u"Gut"},
                                                        {u"opt_lng_button_cancel", u"Abbrechen"}});
  TZelPasswordDialog dialog(*project);
  const TDialogForm& form = dialog.Form();
  EXPECT_EQ(form.Caption(), u"Kennwort");
  EXPECT_EQ(form.Controls()[0].text, u"Kennwort eingeben:");
  EXPECT_EQ(form.Controls()[2].text, u"Gut");
  EXPECT_EQ(form.Controls()[3].text, u"Abbrechen");
}

// Focus starts in the field, so typed text lands there without a click, and Enter picks OK as the
// default button. Shown(1) gives one kMaskBullet for each character typed: three letters, three
// bullets.
TEST(PasswordDialog, StartsInTheFieldWithOkTheDefault) {
  const TIniStorage project;
  TZelPasswordDialog dialog(project);
  TScriptedDialogWindow window({TypedText("abc"), PressedKey(TDialogKey::Enter)});
  EXPECT_EQ(dialog.Execute(window), kPasswordOk);
  EXPECT_EQ(dialog.Entered(), u"abc");
  EXPECT_EQ(dialog.Form().Shown(1), TString(3, kMaskBullet));
}

// A missing opt_usepass and a value of "0" both give NotAsked, and across the two checks the maker
// is never called, so no window is made.
TEST(PasswordCheck, WithoutUsepassNoDialogIsMade) {
  TMaker maker;
  EXPECT_EQ(CheckShowPassword(*Project({{u"opt_pass", u"x"}}), maker.Make()), TPasswordCheck::NotAsked);
  EXPECT_EQ(CheckShowPassword(*Project({{u"opt_usepass", u"0"}}), maker.Make()), TPasswordCheck::NotAsked);
  EXPECT_EQ(maker.calls, 0);
}

// The comparison is exact: a different case, a trailing space and a prefix are all refused. Escape
// refuses even the right text, and a script that ends without Enter also counts as refused.
TEST(PasswordCheck, OnlyTheExactPasswordWithOkOpens) {
  const std::unique_ptr<TIniStorage> project = Project({{u"opt_usepass", u"1"}, {u"opt_pass", u"Secret9"}});
  EXPECT_EQ(Check(*project, {TypedText("Secret9"), PressedKey(TDialogKey::Enter)}), TPasswordCheck::Accepted);
  EXPECT_EQ(Check(*project, {TypedText("secret9"), PressedKey(TDialogKey::Enter)}), TPasswordCheck::Refused);
  EXPECT_EQ(Check(*project, {TypedText("Secret9 "), PressedKey(TDialogKey::Enter)}), TPasswordCheck::Refused);
  EXPECT_EQ(Check(*project, {TypedText("Secret"), PressedKey(TDialogKey::Enter)}), TPasswordCheck::Refused);
  EXPECT_EQ(Check(*project, {TypedText("Secret9"), PressedKey(TDialogKey::Escape)}), TPasswordCheck::Refused);
  EXPECT_EQ(Check(*project, {TypedText("Secret9")}), TPasswordCheck::Refused);
}

// A missing opt_pass makes ExpectedPassword return kDefaultShowPassword. It is converted to UTF-8
// because TypedText takes a std::string. An empty entry does not match it.
TEST(PasswordCheck, WithoutOptPassOnlyTheBuiltInDefaultOpens) {
  const std::unique_ptr<TIniStorage> project = Project({{u"opt_usepass", u"1"}});
  EXPECT_EQ(ExpectedPassword(*project), kDefaultShowPassword);
  const std::string builtIn = StringToUtf8(kDefaultShowPassword);
  EXPECT_EQ(Check(*project, {TypedText(builtIn), PressedKey(TDialogKey::Enter)}), TPasswordCheck::Accepted);
  EXPECT_EQ(Check(*project, {PressedKey(TDialogKey::Enter)}), TPasswordCheck::Refused);
}

// A key that is present but empty is not the same as a missing key: it makes the empty entry the
// password, so Enter alone opens.
TEST(PasswordCheck, AnEmptyOptPassIsThePassword) {
  const std::unique_ptr<TIniStorage> project = Project({{u"opt_usepass", u"1"}, {u"opt_pass", u""}});
  EXPECT_EQ(Check(*project, {PressedKey(TDialogKey::Enter)}), TPasswordCheck::Accepted);
}

// The maker gets the caption as a UTF-8 std::string and the same pixel client size as the dialog
// form. One check makes exactly one window.
TEST(PasswordCheck, TheDialogWindowGetsTheCaptionAndSize) {
  TMaker maker({PressedKey(TDialogKey::Escape)});
  CheckShowPassword(*Project({{u"opt_usepass", u"1"}, {u"opt_lng_password_caption", u"Locked"}}), maker.Make());
  EXPECT_EQ(maker.calls, 1);
  EXPECT_EQ(maker.caption, "Locked");
  EXPECT_EQ(maker.size, DialogUnitsToPixels(TWindowSize{260, 98}));
}

// NoDialog is kept apart from Refused, so a caller can tell a window that could not be made from a
// wrong password.
TEST(PasswordCheck, NoWindowMeansNoDialog) {
  TMaker maker;
  maker.fails = true;
  EXPECT_EQ(CheckShowPassword(*Project({{u"opt_usepass", u"1"}}), maker.Make()), TPasswordCheck::NoDialog);
}

// Both strings are unique markers. A count of zero for each, beside one line for each outcome,
// shows that the outcome is logged without the text.
TEST(PasswordCheck, NeitherTheTypedNorTheExpectedPasswordIsLogged) {
  testing_support::TLogCapture log;
  const std::unique_ptr<TIniStorage> project = Project({{u"opt_usepass", u"1"}, {u"opt_pass", u"Expected42"}});
  Check(*project, {TypedText("Typed17"), PressedKey(TDialogKey::Enter)});
  Check(*project, {TypedText("Expected42"), PressedKey(TDialogKey::Enter)});
  EXPECT_EQ(log.Count("Password refused"), 1);
  EXPECT_EQ(log.Count("Password accepted"), 1);
  EXPECT_EQ(log.Containing("Typed17"), 0);
  EXPECT_EQ(log.Containing("Expected42"), 0);
}

}  // namespace
}  // namespace zel
