// What the print dialog prints, for one slide of the open show: its main
// picture (the "picture" key of its section "slide" + number), read through
// the show's file accessor, or the frame the engine grabbed.
#pragma once

#include <cstdint>
#include <optional>

#include "imaging/bitmap.h"
#include "imaging/pdf_writer.h"
#include "ini/ini_document.h"
#include "package/file_accessor.h"

namespace zel {

class TPrintPictureSource {
 public:
  virtual ~TPrintPictureSource() = default;
  virtual std::optional<TPdfPicture> MainPicture() = 0;
  virtual std::optional<TPdfPicture> Frame() = 0;
};

class TZelPrintPictures final : public TPrintPictureSource {
 public:
  // slideIndex is 0-based; the frame may be missing. All stay the caller's
  // and outlive this.
  TZelPrintPictures(TFileAccessor& accessor, const TIniStorage& project, const TBitmap* frame, int32_t slideIndex)
      : fAccessor(accessor), fProject(project), fFrame(frame), fSlideIndex(slideIndex) {}

  std::optional<TPdfPicture> MainPicture() override;
  std::optional<TPdfPicture> Frame() override;

 private:
  TFileAccessor& fAccessor;
  const TIniStorage& fProject;
  const TBitmap* fFrame;
  int32_t fSlideIndex;
};

}  // namespace zel
