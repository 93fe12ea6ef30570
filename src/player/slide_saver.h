// The print dialog's save button: only for shows with "CanRestore". With
// "Only Main Image" ticked the slide's main picture is offered as a file
// (a JPEG as it is, any other as BMP); otherwise, or when that gives
// nothing, the grabbed frame as "Slide" + (index + 1) + ".bmp". The save
// dialog proposes the name in the pictures folder; the file is written only
// on confirmation, and an existing one replaced only after a yes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ini/ini_document.h"
#include "player/password_check.h"
#include "player/picture_callback.h"
#include "player/save_file_writer.h"

namespace zel {

// Whether the print dialog shows the save button.
bool HasSaveButton(const TIniStorage& project);

// What would be saved: the proposed name and the file's bytes.
struct TSaveOffer {
  TString name;
  std::vector<uint8_t> bytes;
};

// Nothing (false) when the show has no slides or the callback gives neither
// picture.
bool MakeSaveOffer(TZelPictureCallback& callback, bool onlyMainImage, TSaveOffer& offer);

enum class TSlideSaveResult : uint8_t {
  Saved,
  // No slides, or no picture: no dialog was shown.
  NothingToSave,
  Cancelled,
  Failed,
  // The dialog's window could not be made (logged).
  NoDialog,
};

// The dialog starts in startFolder.
TSlideSaveResult SaveSlidePicture(TZelPictureCallback& callback, bool onlyMainImage, const TIniStorage& project,
                                  const std::string& startFolder, const TDialogWindowMaker& makeWindow);
// The dialog starts in the user's pictures folder.
TSlideSaveResult SaveSlidePicture(TZelPictureCallback& callback, bool onlyMainImage, const TIniStorage& project,
                                  const TDialogWindowMaker& makeWindow);

}  // namespace zel
