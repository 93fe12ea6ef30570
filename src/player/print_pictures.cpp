#include "player/print_pictures.h"

#include <memory>
#include <vector>

#include "core/log.h"
#include "imaging/stream_bytes.h"
#include "player/print_picture.h"

namespace zel {

std::optional<TPdfPicture> TZelPrintPictures::MainPicture() {
  const TString section = u"slide" + Utf8ToString(std::to_string(int64_t{fSlideIndex} + 1));
  const TString name = fProject.ReadString(section, u"picture", u"");
  if (name.empty()) return std::nullopt;
  const std::unique_ptr<TStream> stream = fAccessor.OpenStream(name);
  std::vector<uint8_t> bytes;
  if (!stream || !ReadRemaining(*stream, bytes)) {
    Log().Write("Print: the slide's picture cannot be read: " + StringToUtf8(name));
    return std::nullopt;
  }
  return PrintPictureFromFile(std::move(bytes), name);
}

std::optional<TPdfPicture> TZelPrintPictures::Frame() {
  return fFrame ? PrintPictureFromBitmap(*fFrame) : std::nullopt;
}

}  // namespace zel
