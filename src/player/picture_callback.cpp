/*
 * Answers the print dialog's requests for one slide. The picture's name comes from the project's
 * slideN section, its bytes through the file accessor, and the grabbed frame is owned here and
 * handed out as clones. Ask records the slide index first and then acts on the kind.
 */
#include "player/picture_callback.h"

#include <algorithm>

#include "core/log.h"
#include "imaging/bmp_writer.h"
#include "imaging/fit_shrink.h"
#include "imaging/image_loader.h"
#include "imaging/stream_bytes.h"

namespace zel {

bool IsJpegName(TStringView name) {
  const TString extension = ExtensionOf(name);
  return extension == u".jpg" || extension == u".jpeg" || extension == u".jpe" || extension == u".jfif";
}

TString WithExtension(TStringView name, TStringView extension) {
  const TString old = ExtensionOf(name);
  // The old extension's length is cut from the end: "a/b.png" with ".bmp" gives "a/b.bmp".
  TString result(name.substr(0, name.size() - old.size()));
  return result + TString(extension);
}

// With slideCount 5, index -1 becomes 4 and 7 becomes 2; with no slides the index stays 0.
TZelPictureCallback::TZelPictureCallback(TFileAccessor& accessor, const TIniStorage& project,
                                         std::unique_ptr<TBitmap> frame, int32_t slideIndex, int32_t slideCount)
    : fAccessor(accessor), fProject(project), fFrame(std::move(frame)), fSlideCount(std::max(0, slideCount)) {
  // A negative index (counted back from the end) still names a slide.
  if (fSlideCount > 0) fSlideIndex = ((slideIndex % fSlideCount) + fSlideCount) % fSlideCount;
}

TString TZelPictureCallback::MainPictureName() const {
  if (!HasSlides()) return {};
  // Slide sections count from 1, so index 4 reads the picture key of [slide5].
  return fProject.ReadString(u"slide" + IntToStr(int64_t{fSlideIndex} + 1), u"picture", u"");
}

std::unique_ptr<TBitmap> TZelPictureCallback::DecodeMainPicture(const TString& name) {
  std::unique_ptr<TStream> stream = fAccessor.OpenStream(name);
  // A file that cannot be opened fails without a log entry; only decoding errors are logged.
  if (!stream) return nullptr;
  try {
    std::unique_ptr<TImage> image = LoadImage(std::move(stream), name);
    TBitmap* level = image ? image->GetMipLevel(0) : nullptr;
    // A copy of its own: the decoded level lives only as long as the image.
    return level ? level->CloneAs(nullptr, TBitmapClass::Direct) : nullptr;
  } catch (const std::exception& e) {
    Log().Write("The slide's main picture cannot be decoded: " + std::string(e.what()));
    return nullptr;
  }
}

bool TZelPictureCallback::AskFile(TPictureAnswer& answer) {
  const TString name = MainPictureName();
  if (name.empty()) return false;
  if (IsJpegName(name)) {
    std::unique_ptr<TStream> stream = fAccessor.OpenStream(name);
    std::vector<uint8_t> bytes;
    // An empty file counts as no picture.
    if (!stream || !ReadRemaining(*stream, bytes) || bytes.empty()) return false;
    answer.bytes = std::move(bytes);
    answer.fileName = name;
    return true;
  }
  std::unique_ptr<TBitmap> picture = DecodeMainPicture(name);
  if (!picture) return false;
  // A picture with a side longer than 8192 is scaled down before it is encoded.
  answer.bytes = EncodeBmp(*ShrinkToFit(*picture, kSavedPictureLimit));
  answer.fileName = WithExtension(name, u".bmp");
  return true;
}

bool TZelPictureCallback::Ask(TPictureKind kind, TPictureAnswer& answer) {
  // Set before the slide check, so even an ask that fails reports the index.
  answer.slideIndex = fSlideIndex;
  if (!HasSlides()) return false;
  switch (kind) {
    case TPictureKind::MainPicture: {
      const TString name = MainPictureName();
      if (!name.empty()) answer.bitmap = DecodeMainPicture(name);
      return answer.bitmap != nullptr;
    }
    case TPictureKind::Frame:
      if (!fFrame || fFrame->Width() <= 0 || fFrame->Height() <= 0) return false;
      // Cloned, so the frame can be handed out on every ask.
      answer.bitmap = fFrame->Clone();
      return true;
    case TPictureKind::MainPictureFile: return AskFile(answer);
  }
  return false;
}

}  // namespace zel
