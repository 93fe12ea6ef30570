#include "player/print_pictures.h"

#include "player/print_picture.h"

namespace zel {

std::optional<TPdfPicture> TCallbackPrintPictures::MainPicture() {
  if (!fCallback.HasSlides()) return std::nullopt;
  const TString name = fProject.ReadString(u"slide" + IntToStr(int64_t{fCallback.SlideIndex()} + 1), u"picture", u"");
  // A JPEG goes to the printer as the file it is; asking for the file of
  // any other picture would make a BMP of it, losing its transparency.
  if (IsJpegName(name)) {
    TPictureAnswer file;
    if (fCallback.Ask(TPictureKind::MainPictureFile, file))
      if (std::optional<TPdfPicture> picture = PrintPictureFromFile(std::move(file.bytes), file.fileName))
        return picture;
  }
  TPictureAnswer decoded;
  if (!fCallback.Ask(TPictureKind::MainPicture, decoded) || !decoded.bitmap) return std::nullopt;
  return PrintPictureFromBitmap(*decoded.bitmap);
}

std::optional<TPdfPicture> TCallbackPrintPictures::Frame() {
  TPictureAnswer frame;
  if (!fCallback.Ask(TPictureKind::Frame, frame) || !frame.bitmap) return std::nullopt;
  return PrintPictureFromBitmap(*frame.bitmap);
}

}  // namespace zel
