// A clip's frames by index, in the layout a picture asks for. The video
// extractor's worker is the only caller once the source is made: the
// decoding never touches the drawer's device, only the images' memory.
#pragma once

#include <cstdint>
#include <memory>

#include "core/obj.h"
#include "core/streams.h"
#include "core/strings.h"
#include "imaging/bitmap.h"
#include "video/video_params.h"
#include "video/yuv_image.h"

namespace zel {

class TFrameSource : public TObj {
 public:
  const TVideoParams& Params() const { return fParams; }

  // Copies frame index into the image, in the layout the image wants.
  // False (the image untouched) when the frame cannot be had.
  virtual bool GetFrame(int32_t index, TYUVImage& image) = 0;
  // Copies frame index into a 24-bit bitmap of the clip's size.
  virtual bool GetFrame24(int32_t index, TBitmap& image) = 0;

  // How many frames the source has decoded so far (for tests and logs).
  virtual int32_t DecodeCount() const = 0;

 protected:
  TVideoParams fParams;
};

// The source of a clip read through the media library, or none when the
// library cannot open it or it has no video. The stream must outlive the
// source unless ownsStream hands it over.
std::unique_ptr<TFrameSource> CreateWinVideoSource(TStringView name, std::unique_ptr<TStream> stream);
std::unique_ptr<TFrameSource> CreateWinVideoSource(TStringView name, TStream& stream);

}  // namespace zel
