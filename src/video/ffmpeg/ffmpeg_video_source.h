// The frame source over the media library: opens a clip from a stream,
// brings its decoder to a frame by the fetch rules and copies the frame
// into images in the layout they ask for.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "video/frame_copy.h"
#include "video/frame_fetch.h"
#include "video/frame_source.h"
#include "video/media_library.h"

namespace zel {

class TFFmpegVideoSource : public TFrameSource, private TFrameDecoder {
 public:
  // Opens the clip; Opened() tells whether it succeeded.
  TFFmpegVideoSource(TStringView name, TStream& stream, std::unique_ptr<TStream> ownedStream);
  ~TFFmpegVideoSource() override;

  bool Opened() const { return fHandle != nullptr; }
  bool GetFrame(int32_t index, TYUVImage& image) override;
  bool GetFrame24(int32_t index, TBitmap& image) override;
  int32_t DecodeCount() const override { return fFetcher.DecodeCount(); }
  int32_t SeekCount() const { return fFetcher.SeekCount(); }

 private:
  int32_t DecodeNext() override;
  bool SeekBack(int32_t index) override;

  void DescribeClip();
  bool AllocateBuffers();
  // Brings the held frame to index; the status of the fetch.
  TFetchStatus Fetch(int32_t index);
  // Fetch for operation ("GetFrame", "GetFrame24"), logging a failure.
  bool FetchLogged(int32_t index, std::string_view operation);
  // The held frame as planar YUV 4:2:0, 32-bit RGB or 24-bit RGB: the
  // decoded picture or its conversion. None without a picture.
  const TMediaFrameBuffer* PictureAs(TMediaPixelFormat format);
  const TMediaFrameBuffer* ConvertedInto(std::unique_ptr<TMediaFrameBuffer>& target, TMediaPixelFormat format);
  // The held frame converted straight into the image's Rgba rows; false
  // when that cannot be done (the caller converts and copies instead).
  bool ConvertedIntoImage(TYUVImage& image);

  std::string fName;
  std::unique_ptr<TStream> fOwnedStream;
  TFFMpegDllRef fBridge;
  std::unique_ptr<TMediaHandle> fHandle;
  // The frame held and the one being decoded, swapped once it comes.
  std::unique_ptr<TMediaFrameBuffer> fDecoded;
  std::unique_ptr<TMediaFrameBuffer> fSpare;
  // Conversions of the held frame, made when first asked for.
  std::unique_ptr<TMediaFrameBuffer> fYuv;
  std::unique_ptr<TMediaFrameBuffer> fRgba;
  std::unique_ptr<TMediaFrameBuffer> fRgb24;
  // Which decode each conversion holds (0: none).
  int64_t fDecodeNumber = 0;
  int64_t fYuvOf = 0, fRgbaOf = 0, fRgb24Of = 0;
  int32_t fLastFrame = -1;
  TFrameFetcher fFetcher{*this};
  TGreyTable fGrey;
};

}  // namespace zel
