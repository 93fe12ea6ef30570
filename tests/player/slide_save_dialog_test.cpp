// The save button and its dialogs, driven by scripted windows: the button
// only with "CanRestore", the proposed path in the start folder, a show's
// name kept in the chosen folder, the question before replacing, and the
// cases where no dialog is shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "imaging/bmp_decoder.h"
#include "imaging/picture_loading.h"
#include "log_capture.h"
#include "memory_file_source.h"
#include "platform/dummy/scripted_dialog_window.h"
#include "player/save_dialog.h"
#include "player/slide_saver.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

using TBytesSource = testing_support::TMemoryFileSource;

struct TFolder {
  TFolder() {
    std::string pattern = (fs::temp_directory_path() / "zel-save-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the pattern's own buffer and creates the folder. The Pictures
    // subfolder is where saves start, and the parent folder lets a test check that nothing lands
    // beside it.
    path = ::mkdtemp(pattern.data());
    pictures = path + "/Pictures";
    fs::create_directory(pictures);
  }
  ~TFolder() {
    std::error_code error;
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    fs::remove_all(path, error);
  }
  std::vector<std::string> Names(const std::string& in) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(in)) names.push_back(entry.path().filename().string());
    // Sorted, so comparisons do not depend on the order in which the directory is listed.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string path;
  std::string pictures;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct TWindows {
  std::vector<std::deque<TDialogInput>> scripts;
  std::vector<std::string> captions;
  bool fails = false;
  TDialogWindowMaker Make() {
    // The n-th request for a window gets the n-th script, because the caption is pushed before the
    // index captions.size() - 1 is taken. Each caption is recorded even on failure. With fails
    // set, or with no script left, the maker returns null with an error text, so an unexpected
    // extra dialog shows up as a missing window.
    return [this](const std::string& caption, TWindowSize, std::string& error) -> std::unique_ptr<TDialogWindow> {
      captions.push_back(caption);
      if (fails || captions.size() > scripts.size()) {
        error = "no display here";
        return nullptr;
      }
      return std::make_unique<TScriptedDialogWindow>(scripts[captions.size() - 1]);
    };
  }
};

std::unique_ptr<TIniStorage> Project(int slides, TString picture, bool canRestore = true) {
  auto project = std::make_unique<TIniStorage>();
  project->WriteString(u"main", u"opt_slidescount", IntToStr(slides));
  // The CanRestore key is written only when asked for; slide1's picture entry is always set.
  if (canRestore) project->WriteString(u"main", u"CanRestore", u"1");
  project->WriteString(u"slide1", u"picture", picture);
  return project;
}

// The tests expect exactly these bytes in the written file.
const std::string kJpeg = "\xFF\xD8\xFF\xE0 entry bytes";

struct TShow {
  explicit TShow(TString picture, int slides = 1)
      : accessor(MakeRef<TBytesSource>(std::map<TString, std::string>{{picture, kJpeg}})),
        project(Project(slides, picture)) {}
  TSlideSaveResult Save(const std::string& folder, TWindows& windows, bool onlyMain = true) {
    // Built with no frame, slide index 0 and the project's slide count, so a show with 0 slides
    // has nothing to save.
    TZelPictureCallback callback(accessor, *project, nullptr, 0, project->ReadInteger(u"main", u"opt_slidescount", 0));
    return SaveSlidePicture(callback, onlyMain, *project, folder, windows.Make());
  }
  TFileAccessor accessor;
  std::unique_ptr<TIniStorage> project;
};

TEST(SaveButton, OnlyWithCanRestore) {
  // The save button depends only on CanRestore. Its text is "Save" unless opt_lng_print_button6 in
  // main gives another.
  EXPECT_FALSE(HasSaveButton(*Project(1, u"a.jpg", false)));
  EXPECT_TRUE(HasSaveButton(*Project(1, u"a.jpg", true)));
  TIniStorage project;
  EXPECT_EQ(SaveButtonText(project), u"Save");
  project.WriteString(u"main", u"opt_lng_print_button6", u"Speichern");
  EXPECT_EQ(SaveButtonText(project), u"Speichern");
}

TEST(SaveDialog, ProposesTheNameInTheStartFolderAndWritesOnSave) {
  TFolder folder;
  // Only the last component of the picture's name is proposed, so the file lands as escape.jpg
  // inside Pictures.
  TShow show(u"..\\..\\escape.jpg");
  TWindows windows;
  windows.scripts = {{PressedKey(TDialogKey::Enter)}};
  EXPECT_EQ(show.Save(folder.pictures, windows), TSlideSaveResult::Saved);
  ASSERT_EQ(windows.captions, std::vector<std::string>{"Save"});
  EXPECT_EQ(folder.Names(folder.pictures), std::vector<std::string>{"escape.jpg"});
  EXPECT_EQ(ReadFile(folder.pictures + "/escape.jpg"), kJpeg);
  // Nothing beside the chosen folder.
  EXPECT_EQ(folder.Names(folder.path), std::vector<std::string>{"Pictures"});
}

TEST(SaveDialog, TheFieldStartsWithTheProposedPath) {
  TIniStorage project;
  TZelSaveDialog dialog(project, "/home/u/Pictures/Slide3.bmp");
  EXPECT_EQ(dialog.Path(), u"/home/u/Pictures/Slide3.bmp");
  // Three Backspaces remove "bmp" from the proposed path, and the typed "png" takes its place.
  TScriptedDialogWindow window({PressedKey(TDialogKey::Backspace), PressedKey(TDialogKey::Backspace),
                                PressedKey(TDialogKey::Backspace), TypedText("png"), PressedKey(TDialogKey::Enter)});
  EXPECT_EQ(dialog.Execute(window), kSaveConfirmed);
  EXPECT_EQ(dialog.Path(), u"/home/u/Pictures/Slide3.png");
}

TEST(SaveDialog, CancelWritesNothing) {
  TFolder folder;
  TShow show(u"a.jpg");
  TWindows windows;
  windows.scripts = {{PressedKey(TDialogKey::Escape)}};
  EXPECT_EQ(show.Save(folder.pictures, windows), TSlideSaveResult::Cancelled);
  EXPECT_TRUE(folder.Names(folder.pictures).empty());
}

TEST(SaveDialog, AnExistingFileIsNotReplacedWithoutAYes) {
  TFolder folder;
  std::ofstream(folder.pictures + "/a.jpg") << "old";
  TShow show(u"a.jpg");
  TWindows windows;
  // Save; the question: Enter gives No; back in the save dialog: cancel.
  windows.scripts = {{PressedKey(TDialogKey::Enter), PressedKey(TDialogKey::Escape)}, {PressedKey(TDialogKey::Enter)}};
  EXPECT_EQ(show.Save(folder.pictures, windows), TSlideSaveResult::Cancelled);
  EXPECT_EQ(windows.captions.size(), 2u);
  EXPECT_EQ(ReadFile(folder.pictures + "/a.jpg"), "old");
  EXPECT_EQ(folder.Names(folder.pictures), std::vector<std::string>{"a.jpg"});
}

TEST(SaveDialog, AnExistingFileIsReplacedAfterYes) {
  TFolder folder;
  std::ofstream(folder.pictures + "/a.jpg") << "old";
  TShow show(u"a.jpg");
  TWindows windows;
  // The question's focus starts on No: Shift+Tab moves it to Yes.
  windows.scripts = {{PressedKey(TDialogKey::Enter)}, {PressedKey(TDialogKey::BackTab), PressedKey(TDialogKey::Enter)}};
  EXPECT_EQ(show.Save(folder.pictures, windows), TSlideSaveResult::Saved);
  EXPECT_EQ(ReadFile(folder.pictures + "/a.jpg"), kJpeg);
  EXPECT_EQ(folder.Names(folder.pictures), std::vector<std::string>{"a.jpg"});
}

TEST(SaveDialog, AShowWithoutSlidesOpensNoDialog) {
  TFolder folder;
  TShow show(u"a.jpg", 0);
  TWindows windows;
  windows.scripts = {{PressedKey(TDialogKey::Enter)}};
  // With 0 slides, no window is ever requested.
  EXPECT_EQ(show.Save(folder.pictures, windows), TSlideSaveResult::NothingToSave);
  EXPECT_TRUE(windows.captions.empty());
  EXPECT_TRUE(folder.Names(folder.pictures).empty());
}

TEST(SaveDialog, ADialogThatCannotBeShownRefusesWithALogLine) {
  testing_support::TLogCapture log;
  TFolder folder;
  TShow show(u"a.jpg");
  TWindows windows;
  windows.fails = true;
  // Every window request returns null, so the save ends with NoDialog, writes nothing and leaves
  // the log line checked below.
  EXPECT_EQ(show.Save(folder.pictures, windows), TSlideSaveResult::NoDialog);
  EXPECT_TRUE(folder.Names(folder.pictures).empty());
  bool logged = false;
  for (const std::string& line : log.Lines()) logged |= line.find("save dialog cannot be shown") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace zel
