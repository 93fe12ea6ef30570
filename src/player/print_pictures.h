// What Print prints, asked of the picture callback the print dialog shares
// with Save: the slide's main picture (a JPEG file as its own bytes, any
// other decoded) or the frame the engine grabbed.
#pragma once

#include <optional>

#include "imaging/pdf_writer.h"
#include "ini/ini_document.h"
#include "player/picture_callback.h"

namespace zel {

class TPrintPictureSource {
 public:
  virtual ~TPrintPictureSource() = default;
  virtual std::optional<TPdfPicture> MainPicture() = 0;
  virtual std::optional<TPdfPicture> Frame() = 0;
};

class TCallbackPrintPictures final : public TPrintPictureSource {
 public:
  // Both stay the caller's and outlive this.
  TCallbackPrintPictures(TZelPictureCallback& callback, const TIniStorage& project)
      : fCallback(callback), fProject(project) {}

  std::optional<TPdfPicture> MainPicture() override;
  std::optional<TPdfPicture> Frame() override;

 private:
  TZelPictureCallback& fCallback;
  const TIniStorage& fProject;
};

}  // namespace zel
