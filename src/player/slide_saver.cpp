#include "player/slide_saver.h"

#include "core/log.h"
#include "imaging/bmp_writer.h"
#include "player/save_dialog.h"
#include "player/save_naming.h"

namespace zel {

namespace {

std::unique_ptr<TDialogWindow> MakeWindow(const TDialogWindowMaker& makeWindow, TDialogForm& form, const char* which) {
  std::string error;
  std::unique_ptr<TDialogWindow> window = makeWindow(StringToUtf8(form.Caption()), form.ClientSize(), error);
  if (!window) Log().Write(std::string("The ") + which + " dialog cannot be shown: " + error);
  return window;
}

// Yes only from the question's own Yes; a question that cannot be asked is
// a no, since replacing cannot be undone.
bool AskReplace(const TIniStorage& project, const std::string& path, const TDialogWindowMaker& makeWindow) {
  TZelReplaceDialog dialog(project, path);
  std::unique_ptr<TDialogWindow> window = MakeWindow(makeWindow, dialog.Form(), "replace");
  return window && dialog.Execute(*window) == kReplaceYes;
}

}  // namespace

bool HasSaveButton(const TIniStorage& project) { return project.ReadBool(u"main", u"CanRestore", false); }

bool MakeSaveOffer(TZelPictureCallback& callback, bool onlyMainImage, TSaveOffer& offer) {
  if (!callback.HasSlides()) return false;
  if (onlyMainImage) {
    TPictureAnswer file;
    if (callback.Ask(TPictureKind::MainPictureFile, file) && !file.bytes.empty() && !file.fileName.empty()) {
      offer.name = ProposedSaveName(TPictureKind::MainPictureFile, file.slideIndex, file.fileName);
      offer.bytes = std::move(file.bytes);
      return true;
    }
  }
  TPictureAnswer frame;
  if (!callback.Ask(TPictureKind::Frame, frame) || !frame.bitmap) return false;
  offer.name = ProposedSaveName(TPictureKind::Frame, frame.slideIndex, u"");
  // A frame is opaque whatever its alpha bytes say (a read-back leaves them
  // as the drawing did): written without alpha, no viewer shows it see-through.
  offer.bytes = EncodeBmp(*frame.bitmap->CloneAs(FormatR8G8B8(), TBitmapClass::Direct));
  return true;
}

TSlideSaveResult SaveSlidePicture(TZelPictureCallback& callback, bool onlyMainImage, const TIniStorage& project,
                                  const TDialogWindowMaker& makeWindow) {
  return SaveSlidePicture(callback, onlyMainImage, project, PicturesFolder(SystemFolderLookup()), makeWindow);
}

TSlideSaveResult SaveSlidePicture(TZelPictureCallback& callback, bool onlyMainImage, const TIniStorage& project,
                                  const std::string& startFolder, const TDialogWindowMaker& makeWindow) {
  TSaveOffer offer;
  if (!MakeSaveOffer(callback, onlyMainImage, offer)) return TSlideSaveResult::NothingToSave;
  TZelSaveDialog dialog(project, startFolder + "/" + StringToUtf8(offer.name));
  std::unique_ptr<TDialogWindow> window = MakeWindow(makeWindow, dialog.Form(), "save");
  if (!window) return TSlideSaveResult::NoDialog;
  const TString extension = DefaultSaveExtension(offer.name);
  // The dialog stays until a usable name is written or it is cancelled; a
  // refused replacement lets the user choose another name.
  for (;;) {
    if (dialog.Execute(*window) != kSaveConfirmed) return TSlideSaveResult::Cancelled;
    const std::optional<std::string> path = SaveTargetPath(startFolder, dialog.Path(), extension);
    if (!path) continue;
    const TSaveOutcome outcome = WriteSavedFile(
        *path, offer.bytes, [&](const std::string& existing) { return AskReplace(project, existing, makeWindow); });
    if (outcome == TSaveOutcome::Declined) continue;
    return outcome == TSaveOutcome::Written ? TSlideSaveResult::Saved : TSlideSaveResult::Failed;
  }
}

}  // namespace zel
