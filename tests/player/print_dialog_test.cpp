// The print dialog through scripted windows, and the whole print path from
// the slide's pictures to the command handed to the print system.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "imaging/pixel_format.h"
#include "imaging/test_pictures.h"
#include "log_capture.h"
#include "package/file_source.h"
#include "platform/dummy/scripted_dialog_window.h"
#include "player/dialog_painter.h"
#include "player/player_services.h"
#include "player/print_dialog.h"
#include "player/printer_choice_dialog.h"
#include "player/slide_printing.h"

namespace zel {
namespace {

// Records each action as a string in call order, so a test can compare the whole sequence at once.
// onlyMain picks the "main" or the "frame" form of the string.
struct TRecordedActions final : TPrintDialogActions {
  std::vector<std::string> calls;
  void Print(bool onlyMain) override { calls.push_back(onlyMain ? "print main" : "print frame"); }
  void Save(bool onlyMain) override { calls.push_back(onlyMain ? "save main" : "save frame"); }
  void ChangePrinter() override { calls.push_back("printer"); }
};

// Returns the first control that is a button with that result; check boxes and labels are never
// matched.
const TDialogControl& Control(TDialogForm& form, int result) {
  const auto& controls = form.Controls();
  return *std::find_if(controls.begin(), controls.end(), [&](const TDialogControl& c) {
    return c.kind == TDialogControlKind::Button && c.result == result;
  });
}

// Clicks the centre of the bounds using integer division: bounds running from 10 to 30 give 20.
TDialogInput ClickOn(const TDialogControl& control) {
  return ClickAt((control.bounds.Left + control.bounds.Right) / 2, (control.bounds.Top + control.bounds.Bottom) / 2);
}

// Fails the test when the form has no check box, but still returns an empty input so the script
// can be built.
TDialogInput ClickOnCheckBox(TDialogForm& form) {
  for (const TDialogControl& c : form.Controls())
    if (c.kind == TDialogControlKind::CheckBox) return ClickOn(c);
  ADD_FAILURE() << "no check box";
  return {};
}

// Without CanRestore the form holds three controls (Print, Change Printer and the check box) and
// no Save button. CanRestore "1" adds Save, making four, and opt_lng_print_button7 supplies the
// check box's label. The box starts unticked.
TEST(PrintDialog, TextsDefaultAndSaveOnlyWithCanRestore) {
  TIniStorage project;
  TZelPrintDialog plain(project);
  EXPECT_EQ(plain.Form().Caption(), u"Print");
  EXPECT_EQ(plain.Form().ClientSize(), DialogUnitsToPixels(TWindowSize{282, 86}));
  EXPECT_EQ(Control(plain.Form(), kPrintButton).text, u"Print");
  EXPECT_EQ(Control(plain.Form(), kPrintPrinterButton).text, u"Change Printer");
  EXPECT_EQ(plain.Form().Controls().size(), 3u);
  EXPECT_FALSE(plain.OnlyMainImage());

  project.WriteString(u"main", u"CanRestore", u"1");
  project.WriteString(u"main", u"opt_lng_print_button7", u"Nur das Hauptbild");
  TZelPrintDialog restoring(project);
  EXPECT_EQ(Control(restoring.Form(), kPrintSaveButton).text, u"Save");
  EXPECT_EQ(restoring.Form().Controls().size(), 4u);
  const auto& controls = restoring.Form().Controls();
  EXPECT_TRUE(std::any_of(controls.begin(), controls.end(), [](const TDialogControl& c) {
    return c.kind == TDialogControlKind::CheckBox && c.text == u"Nur das Hauptbild";
  }));
}

// Change Printer runs its action and leaves the dialog open, so the script can go on. The tick
// then makes Print call Print(true), and Execute returns the pressed button's result.
TEST(PrintDialog, TheTickedBoxPrintsTheMainPictureAndThePrinterButtonComesBack) {
  const TIniStorage project;
  TZelPrintDialog dialog(project);
  TRecordedActions actions;
  TScriptedDialogWindow window({ClickOn(Control(dialog.Form(), kPrintPrinterButton)), ClickOnCheckBox(dialog.Form()),
                                ClickOn(Control(dialog.Form(), kPrintButton))});
  EXPECT_EQ(dialog.Execute(window, actions), kPrintButton);
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"printer", "print main"}));
}

// Enter acts as Print with the box unticked, giving "print frame". The second dialog ticks and
// unticks its box, then its script ends: Execute returns 0 and no action runs. Both dialogs share
// one recorder, so the single entry shows the second added nothing.
TEST(PrintDialog, EnterPrintsTheFrameAndClosingDoesNothing) {
  const TIniStorage project;
  TRecordedActions actions;
  TZelPrintDialog first(project);
  TScriptedDialogWindow enter({PressedKey(TDialogKey::Enter)});
  first.Execute(enter, actions);
  TZelPrintDialog second(project);
  TScriptedDialogWindow closed({ClickOnCheckBox(second.Form()), ClickOnCheckBox(second.Form())});
  EXPECT_EQ(second.Execute(closed, actions), 0);
  EXPECT_EQ(actions.calls, std::vector<std::string>{"print frame"});
}

// Counts the pixels equal to exactly that value, so drawing a tick shows up as a change in the
// count.
size_t Ink(const std::vector<uint32_t>& pixels) {
  return static_cast<size_t>(std::count(pixels.begin(), pixels.end(), 0xFF000000u));
}

// Handle returns nullopt for a check-box click, meaning the form stays open; the click also moves
// focus to the box. A second click on the same point unticks it.
TEST(DialogCheckBox, AClickTicksItAndTheTickIsDrawn) {
  TDialogForm form(u"Box", {200, 40});
  const size_t box = form.AddCheckBox(u"", {10, 10, 30, 30}, false);
  const size_t cleared = Ink(PaintDialog(form));
  EXPECT_EQ(form.Handle(ClickAt(20, 20)), std::nullopt);
  EXPECT_TRUE(form.Checked(box));
  EXPECT_EQ(form.Focus(), box);
  // A 20-pixel box ticked with a square inset by a quarter: 10 x 10 of ink.
  EXPECT_EQ(Ink(PaintDialog(form)), cleared + 100);
  form.Handle(ClickAt(20, 20));
  EXPECT_FALSE(form.Checked(box));
}

// Makes one button for each printer, then Cancel. The current printer's button is marked with a
// tick prefix and gets focus. ChosenPrinter maps a button result back to a name; Cancel's result
// and 0 map to none. With no printers, only Cancel remains.
TEST(PrinterChoice, ButtonsNameThePrintersAndCancelChoosesNone) {
  const std::vector<std::string> printers{"office", "lab"};
  TDialogForm form = PrinterChoiceForm(u"Change Printer", u"Cancel", printers, "lab");
  ASSERT_EQ(form.Controls().size(), 3u);
  EXPECT_EQ(form.Controls()[0].text, u"office");
  EXPECT_EQ(form.Controls()[1].text, u"\u2713 lab");
  EXPECT_EQ(form.Focus(), 1u);
  EXPECT_EQ(ChosenPrinter(form.Controls()[0].result, printers), "office");
  EXPECT_EQ(ChosenPrinter(form.Controls()[2].result, printers), std::nullopt);
  EXPECT_EQ(ChosenPrinter(0, printers), std::nullopt);
  TDialogForm none = PrinterChoiceForm(u"Change Printer", u"Cancel", {}, "");
  EXPECT_EQ(none.Controls().back().text, u"Cancel");
}

// Counts how often each picture is asked for, so tests can check that the main picture is
// requested only when it is wanted.
struct TFakePictures final : TPrintPictureSource {
  std::optional<TPdfPicture> main, frame;
  int mainAsked = 0, frameAsked = 0;
  std::optional<TPdfPicture> MainPicture() override {
    ++mainAsked;
    return main;
  }
  std::optional<TPdfPicture> Frame() override {
    ++frameAsked;
    return frame;
  }
};

// With onlyMain the main picture is tried first, and the frame is used when it is empty. Without
// onlyMain the main picture is never asked for: after the third call mainAsked is still 2.
TEST(SlidePrinting, TheMainPictureFallsBackToTheFrame) {
  TFakePictures pictures;
  pictures.frame = PdfRgbPicture(1, 1, {9, 9, 9});
  EXPECT_EQ(PictureToPrint(pictures, true)->bytes, pictures.frame->bytes);
  EXPECT_EQ(pictures.mainAsked, 1);
  pictures.main = PdfRgbPicture(1, 1, {1, 1, 1});
  EXPECT_EQ(PictureToPrint(pictures, true)->bytes, pictures.main->bytes);
  EXPECT_EQ(PictureToPrint(pictures, false)->bytes, pictures.frame->bytes);
  EXPECT_EQ(pictures.mainAsked, 2);
}

// With both pictures empty, PrintSlide returns false before the runner is used, and it logs why.
TEST(SlidePrinting, NoPictureSendsNothing) {
  testing_support::TLogCapture log;
  TFakePictures pictures;
  int runs = 0;
  const TCommandRunner run = [&](const std::vector<std::string>&, std::span<const uint8_t>) {
    ++runs;
    return TCommandRun{TCommandStatus::Succeeded, 0, {}};
  };
  EXPECT_FALSE(PrintSlide(pictures, true, TPaper::A4, "", run));
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(log.Lines().back(), "Print: the slide gave no picture to print");
}

// An in-memory file source. A name that is not in the map opens as null, as "a.jpg" on the first
// slide does below.
class TPictureFiles : public TFileSource {
 public:
  explicit TPictureFiles(std::map<TString, std::vector<uint8_t>> files) : fFiles(std::move(files)) {}
  std::unique_ptr<TStream> Open(TStringView name) override {
    const auto found = fFiles.find(TString(name));
    if (found == fFiles.end()) return nullptr;
    return std::make_unique<TStringStream>(
        std::string_view(reinterpret_cast<const char*>(found->second.data()), found->second.size()));
  }

 private:
  std::map<TString, std::vector<uint8_t>> fFiles;
};

// ChangePrinter runs lpstat through the runner (the first recorded command), and its output names
// the two printers. It then shows the choice window, where Tab and Enter pick the second button.
// Print then sends lp with "-d lab", a Letter page of 612 x 792 points, and the JPEG embedded byte
// for byte.
TEST(SlidePrinting, TheSecondSlidesJpegGoesToTheChosenPrinter) {
  InstallPlayerServices();
  const std::vector<uint8_t> jpeg = testing::MakeJpeg(testing::PatternImage(30, 45, 3));
  TFileAccessor accessor(MakeRef<TPictureFiles>(std::map<TString, std::vector<uint8_t>>{{u"b.jpg", jpeg}}));
  TIniStorage project;
  project.WriteString(u"slide1", u"picture", u"a.jpg");
  project.WriteString(u"slide2", u"picture", u"b.jpg");
  TZelPictureCallback pictures(accessor, project, nullptr, 1, 2);
  std::vector<std::vector<std::string>> commands;
  std::string document;
  const TCommandRunner run = [&](const std::vector<std::string>& command, std::span<const uint8_t> input) {
    commands.push_back(command);
    document.assign(input.begin(), input.end());
    return TCommandRun{TCommandStatus::Succeeded, 0, command[0] == "lpstat" ? "office\nlab\n" : ""};
  };
  int windows = 0;
  TScriptedDialogWindow* last = nullptr;
  const TDialogWindowMaker makeWindow = [&](const std::string&, TWindowSize, std::string&) {
    // The printer choice: "lab" is its second button.
    ++windows;
    auto window = std::make_unique<TScriptedDialogWindow>(
        std::deque<TDialogInput>{PressedKey(TDialogKey::Tab), PressedKey(TDialogKey::Enter)});
    last = window.get();
    return window;
  };
  TSlidePrintActions actions(project, pictures, TPaper::Letter, run, makeWindow);
  actions.ChangePrinter();
  EXPECT_EQ(windows, 1);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(actions.Printer(), "lab");
  actions.Print(true);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[1], (std::vector<std::string>{"lp", "-d", "lab", "-t", "Slideshow", "--"}));
  EXPECT_NE(document.find(std::string(jpeg.begin(), jpeg.end())), std::string::npos);
  EXPECT_NE(document.find("/MediaBox [0 0 612 792]"), std::string::npos);
  // No frame and no picture on the first slide: nothing more is sent.
  TZelPictureCallback firstSlide(accessor, project, nullptr, 0, 2);
  TCallbackPrintPictures first(firstSlide, project);
  EXPECT_FALSE(PrintSlide(first, true, TPaper::A4, "", run));
  EXPECT_EQ(commands.size(), 2u);
}

// The 30 x 20 frame is wider than it is tall, so A4 turns landscape (842 x 595) and the frame goes
// in as raw RGB. Print opens no window. Save, with CanRestore set, asks the maker for one window;
// the maker fails, and the test only checks that the window was asked for.
TEST(SlidePrinting, TheFrameIsPrintedAndSaveGoesToTheSaveDialog) {
  InstallPlayerServices();
  TFileAccessor accessor(MakeRef<TPictureFiles>(std::map<TString, std::vector<uint8_t>>{}));
  TIniStorage project;
  project.WriteString(u"main", u"CanRestore", u"1");
  auto frame = std::make_unique<TDirectBitmap>(30, 20, FormatA8R8G8B8());
  frame->Fill(frame->BoundsRect(), MakeColor(10, 20, 30));
  TZelPictureCallback callback(accessor, project, std::move(frame), 4, 3);
  std::string document;
  const TCommandRunner run = [&](const std::vector<std::string>&, std::span<const uint8_t> input) {
    document.assign(input.begin(), input.end());
    return TCommandRun{TCommandStatus::Succeeded, 0, {}};
  };
  std::vector<std::string> captions;
  const TDialogWindowMaker makeWindow = [&](const std::string& caption, TWindowSize, std::string& error) {
    captions.push_back(caption);
    error = "none in this test";
    return std::unique_ptr<TDialogWindow>();
  };
  TSlidePrintActions actions(project, callback, TPaper::A4, run, makeWindow);
  // Ticked, but the slide has no main picture: the frame prints, landscape.
  actions.Print(true);
  EXPECT_NE(document.find("/MediaBox [0 0 842 595]"), std::string::npos);
  EXPECT_NE(document.find("/Width 30 /Height 20 /ColorSpace /DeviceRGB"), std::string::npos);
  EXPECT_TRUE(captions.empty());
  actions.Save(false);
  EXPECT_EQ(captions.size(), 1u);
}

// Zero slides gives NoSlides before any window is made. Two slides shows the dialog in one window;
// its empty script closes the dialog at once.
TEST(ShowPrintDialog, AShowWithoutSlidesOpensNoDialog) {
  testing_support::TLogCapture log;
  const TIniStorage project;
  TRecordedActions actions;
  int windows = 0;
  const TDialogWindowMaker maker = [&](const std::string&, TWindowSize, std::string&) {
    ++windows;
    return std::make_unique<TScriptedDialogWindow>(std::deque<TDialogInput>{});
  };
  EXPECT_EQ(ShowPrintDialog(0, actions, project, maker), TPrintDialogOutcome::NoSlides);
  EXPECT_EQ(windows, 0);
  EXPECT_EQ(ShowPrintDialog(2, actions, project, maker), TPrintDialogOutcome::Shown);
  EXPECT_EQ(windows, 1);
}

// A null window gives NoDialog and a log line that carries the maker's error text. No print action
// runs.
TEST(ShowPrintDialog, ADialogThatCannotBeShownRefusesWithALogLine) {
  testing_support::TLogCapture log;
  const TIniStorage project;
  TRecordedActions actions;
  const TDialogWindowMaker maker = [](const std::string&, TWindowSize, std::string& error) {
    error = "there is no display";
    return std::unique_ptr<TDialogWindow>();
  };
  EXPECT_EQ(ShowPrintDialog(3, actions, project, maker), TPrintDialogOutcome::NoDialog);
  EXPECT_EQ(log.Lines().back(), "Print: the print dialog cannot be shown: there is no display");
  EXPECT_TRUE(actions.calls.empty());
}

}  // namespace
}  // namespace zel
