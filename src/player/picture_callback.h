// What the print dialog's buttons ask for, for one slide of the open show:
// the slide's main picture (its "picture" key) decoded, the frame the engine
// grabbed, or the main picture as a file to save. A JPEG main picture is
// handed on as its own bytes, unchanged; any other is decoded and written
// as a BMP file, its name taking ".bmp".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/strings.h"
#include "imaging/bitmap.h"
#include "ini/ini_document.h"
#include "package/file_accessor.h"

namespace zel {

enum class TPictureKind : uint8_t {
  // The main picture decoded into the bitmap.
  MainPicture = 0,
  // The grabbed frame copied into the bitmap.
  Frame = 1,
  // The main picture as file bytes and the name they go by.
  MainPictureFile = 2,
};

struct TPictureAnswer {
  int32_t slideIndex = 0;
  TString fileName;
  std::vector<uint8_t> bytes;
  std::unique_ptr<TBitmap> bitmap;
};

// A picture written as a file has no side longer than this: larger main
// pictures are scaled down, which readers of BMP files cope with.
inline constexpr int kSavedPictureLimit = 8192;

// ".jpg", ".jpeg", ".jpe" and ".jfif", in any case.
bool IsJpegName(TStringView name);
// The name with its extension replaced (or added, when it has none).
TString WithExtension(TStringView name, TStringView extension);

class TZelPictureCallback {
 public:
  // The slide is slideIndex modulo slideCount; the frame may be missing.
  TZelPictureCallback(TFileAccessor& accessor, const TIniStorage& project, std::unique_ptr<TBitmap> frame,
                      int32_t slideIndex, int32_t slideCount);

  // A show without slides has nothing to print or save.
  bool HasSlides() const { return fSlideCount > 0; }
  int32_t SlideIndex() const { return fSlideIndex; }

  // Fills the answer; whether the kind produced something.
  bool Ask(TPictureKind kind, TPictureAnswer& answer);

 private:
  TString MainPictureName() const;
  std::unique_ptr<TBitmap> DecodeMainPicture(const TString& name);
  bool AskFile(TPictureAnswer& answer);

  TFileAccessor& fAccessor;
  const TIniStorage& fProject;
  std::unique_ptr<TBitmap> fFrame;
  int32_t fSlideIndex = 0;
  int32_t fSlideCount = 0;
};

}  // namespace zel
