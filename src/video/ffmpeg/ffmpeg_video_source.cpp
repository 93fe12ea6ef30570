/*
 * Reads the frames of a media file, opened through fBridge, as a TFrameSource. The constructor
 * keeps the file only when it has a video stream. It then fills fParams from the handle and
 * allocates two decode buffers. DecodeNext decodes into fSpare and swaps it into fDecoded.
 * PictureAs converts that picture to YUV, RGB24 or BGRA and caches each format under
 * fDecodeNumber, so a decode is converted at most once per format. GetFrame copies into a
 * TYUVImage by its layout, and GetFrame24 copies into a 3-byte bitmap. Both skip the fetch when
 * the same index is asked for twice.
 */
#include "video/ffmpeg/ffmpeg_video_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"

namespace zel {

TFFmpegVideoSource::TFFmpegVideoSource(TStringView name, TStream& stream, std::unique_ptr<TStream> ownedStream)
    : fName(StringToUtf8(name)), fOwnedStream(std::move(ownedStream)), fGrey(MakeGreyTable()) {
  fHandle = fBridge->OpenMediaFile(name, stream);
  // A file without a video stream is closed at once, leaving fHandle null, so GetFrame and
  // GetFrame24 refuse it.
  if (fHandle && fHandle->VideoStream < 0) {
    fBridge->CloseMediaFile(std::move(fHandle));
    return;
  }
  if (!fHandle) return;
  DescribeClip();
  // Without both decode buffers the file is closed too, which again leaves fHandle null.
  if (!AllocateBuffers()) fBridge->CloseMediaFile(std::move(fHandle));
}

TFFmpegVideoSource::~TFFmpegVideoSource() {
  // The buffers hold frames of the handle's decoder: they go first.
  fDecoded.reset();
  fSpare.reset();
  fYuv.reset();
  fRgba.reset();
  fRgb24.reset();
  // fOwnedStream is a member, so it is destroyed only after this body has closed the file that
  // reads it.
  if (fHandle) fBridge->CloseMediaFile(std::move(fHandle));
}

void TFFmpegVideoSource::DescribeClip() {
  TMediaHandle& handle = *fHandle;
  // A tick count of at least 1 keeps the division meaningful for handles that report 0.
  const int32_t ticks = std::max(handle.TicksPerFrame, 1);
  const double rate = PlayingFrameRate(handle.FrameRate.Value(), handle.StreamRate.Value() / ticks);
  // Written as !(x > 0) so that a NaN rate is replaced as well.
  if (!(handle.FrameRate.Value() > 0)) {
    // The bridge turns time stamps into indexes at the handle's rate.
    handle.FrameRate = {static_cast<int32_t>(std::lround(rate * 1000)), 1000};
    handle.FrameCount = FrameCountOf(handle.Duration, handle.FrameRate);
  }
  fBridge->MeasureFrameCount(handle);
  fParams.Width = handle.Width;
  fParams.Height = handle.Height;
  fParams.Aspect = fBridge->DisplayAspect(handle);
  const TInterlace interlace = fBridge->Interlacing(handle);
  fParams.Interlaced = interlace.Interlaced;
  fParams.BottomFieldFirst = interlace.BottomFieldFirst();
  fParams.FrameRate = handle.FrameRate.Value();
  fParams.IsRGB = IsRgb32(handle.PixelFormat);
  // The 64-bit count is clamped into the int32 field's range of 0 to INT32_MAX.
  fParams.FrameCount = static_cast<int32_t>(std::clamp<int64_t>(handle.FrameCount, 0, INT32_MAX));
  fParams.CodecName = VideoCodecName(handle.Codec);
}

bool TFFmpegVideoSource::AllocateBuffers() {
  // Two buffers let a decode go into fSpare while fDecoded still holds the last good picture.
  fDecoded = fBridge->AllocBuffer(*fHandle, fHandle->PixelFormat);
  fSpare = fBridge->AllocBuffer(*fHandle, fHandle->PixelFormat);
  return fDecoded && fSpare;
}

int32_t TFFmpegVideoSource::DecodeNext() {
  // A failed decode leaves fDecoded, CurrentFrame and fDecodeNumber as they were. A success swaps
  // the buffers and bumps fDecodeNumber, which marks every cached conversion in PictureAs stale.
  const int32_t index = fBridge->GetNextVideoFrame(*fHandle, *fSpare);
  if (index < 0) return -1;
  std::swap(fDecoded, fSpare);
  fHandle->CurrentFrame = index;
  ++fDecodeNumber;
  return index;
}

bool TFFmpegVideoSource::SeekBack(int32_t index) { return fBridge->SeekFrame(*fHandle, index); }

TFetchStatus TFFmpegVideoSource::Fetch(int32_t index) {
  const TFetchStatus status = fFetcher.Fetch(index);
  fHandle->Data->DecodedFirst = fFetcher.First();
  fHandle->Data->DecodedNext = fFetcher.Next();
  // A clip shorter than it says: its count ends at the last frame decoded.
  const int32_t last = fFetcher.LastFrame();
  // The count only ever drops to the decoded end, or is set from it when unknown. For example, a
  // clip claiming 300 frames whose last decoded frame is 249 becomes 250.
  if (last >= 0 && (fParams.FrameCount <= 0 || last + 1 < fParams.FrameCount)) fParams.FrameCount = last + 1;
  return status;
}

const TMediaFrameBuffer* TFFmpegVideoSource::ConvertedInto(std::unique_ptr<TMediaFrameBuffer>& target,
                                                           TMediaPixelFormat format) {
  // The target is allocated on first use and then kept. A failed conversion returns null but keeps
  // the buffer for the next try.
  if (!target) target = fBridge->AllocBufferWithData(*fHandle, format);
  if (!target || !fBridge->ConvertFrame(*fHandle, *fDecoded, *target)) return nullptr;
  return target.get();
}

const TMediaFrameBuffer* TFFmpegVideoSource::PictureAs(TMediaPixelFormat format) {
  if (!fDecoded->HasPicture()) return nullptr;
  const TMediaPixelFormat decoded = fDecoded->Format;
  // Any two 32-bit RGB formats count as the same, and the decoded buffer is handed out as it is.
  if (decoded == format || (IsRgb32(decoded) && IsRgb32(format))) return fDecoded.get();
  // Every format other than Yuv420P and Rgb24 shares the fRgba buffer and its stamp.
  std::unique_ptr<TMediaFrameBuffer>& target =
      format == TMediaPixelFormat::Yuv420P ? fYuv : (format == TMediaPixelFormat::Rgb24 ? fRgb24 : fRgba);
  int64_t& of =
      format == TMediaPixelFormat::Yuv420P ? fYuvOf : (format == TMediaPixelFormat::Rgb24 ? fRgb24Of : fRgbaOf);
  // The same decode was already converted into this format, so the cached buffer is returned.
  if (of == fDecodeNumber && target) return target.get();
  const TMediaFrameBuffer* converted = ConvertedInto(target, format);
  // A failed conversion resets the stamp, so the next call converts again.
  of = converted ? fDecodeNumber : 0;
  return converted;
}

// A picture that is not RGB already is converted straight into the
// image's rows when they lie one after the other (as TYUVImage keeps them)
// and are a multiple of kConversionRowAlign long: no picture in between,
// and no copy of it.
bool TFFmpegVideoSource::ConvertedIntoImage(TYUVImage& image) {
  if (!fDecoded->HasPicture() || IsRgb32(fDecoded->Format)) return false;
  const std::span<uint8_t* const> rows = image.PlaneRows(TYUVPlane::Rgba);
  // At least two rows are needed to measure the stride, and the row list must cover the whole
  // image.
  if (rows.size() < 2 || rows.size() != static_cast<size_t>(image.Height())) return false;
  // The scaler writes each row up to a multiple of kConversionRowAlign
  // bytes: rows of other lengths would see the bytes after the last row
  // written.
  const ptrdiff_t stride = rows[1] - rows[0];
  if (stride != image.PlaneRowBytes(TYUVPlane::Rgba) || stride % kConversionRowAlign != 0 || stride > INT32_MAX) {
    return false;
  }
  // Every gap must equal the first, so that the rows form one block the scaler can walk with a
  // single stride.
  for (size_t row = 2; row < rows.size(); ++row) {
    if (rows[row] - rows[row - 1] != stride) return false;
  }
  // A Bgra view over the image's own rows makes the bridge write the converted picture straight
  // into them.
  TMediaFrameBuffer view(TMediaPixelFormat::Bgra);
  view.Planes[0] = rows[0];
  view.Strides[0] = static_cast<int32_t>(stride);
  view.RowStride = view.Strides[0];
  view.Width = image.Width();
  view.Height = image.Height();
  if (!fBridge->ConvertFrame(*fHandle, *fDecoded, view)) return false;
  image.PlaneFilled(TYUVPlane::Rgba);
  return true;
}

bool TFFmpegVideoSource::FetchLogged(int32_t index, std::string_view operation) {
  // Asking again for the frame fetched last costs nothing. A failure sets fLastFrame to -1, so the
  // next request fetches anew.
  if (index == fLastFrame) return true;
  const TFetchStatus status = Fetch(index);
  if (status != TFetchStatus::Ok) {
    fLastFrame = -1;
    if (operation == "GetFrame24") {
      Log().Write("GetFrame24 Error");
    } else {
      Log().Write("GetFrame " + std::to_string(index) + " of file " + fName +
                  " Error= " + std::to_string(static_cast<int32_t>(status)));
    }
    return false;
  }
  fLastFrame = index;
  return true;
}

bool TFFmpegVideoSource::GetFrame(int32_t index, TYUVImage& image) {
  if (!fHandle || !FetchLogged(index, "GetFrame")) return false;
  // A picture that cannot be had copies from nothing, which the copy
  // reports as its missing plane.
  static const TMediaFrameBuffer kNoPicture(TMediaPixelFormat::Yuv420P);
  const auto picture = [&](TMediaPixelFormat format) -> const TMediaFrameBuffer& {
    const TMediaFrameBuffer* converted = PictureAs(format);
    return converted ? *converted : kNoPicture;
  };
  bool copied = false;
  // The Luma, Grey16 and Yuv layouts all read the Yuv420P picture. Only Rgba tries the direct
  // conversion first and falls back to copying the BGRA picture.
  switch (image.Layout()) {
    case TYUVLayout::Luma: copied = CopyLuma(picture(TMediaPixelFormat::Yuv420P), image); break;
    case TYUVLayout::Grey16: copied = CopyGrey(picture(TMediaPixelFormat::Yuv420P), fGrey, image); break;
    case TYUVLayout::Yuv: copied = CopyYuv(picture(TMediaPixelFormat::Yuv420P), image); break;
    case TYUVLayout::Rgba:
      copied = ConvertedIntoImage(image) || CopyRgba(picture(TMediaPixelFormat::Bgra), image);
      break;
  }
  // Done runs only when the copy succeeded.
  if (copied) image.Done();
  return copied;
}

bool TFFmpegVideoSource::GetFrame24(int32_t index, TBitmap& image) {
  if (!fHandle || !FetchLogged(index, "GetFrame24")) return false;
  const TMediaFrameBuffer* picture = PictureAs(TMediaPixelFormat::Rgb24);
  if (!picture || !picture->Planes[0] || image.Format()->BytesPerPixel() != 3) {
    Log().Write("RGB data not found");
    return false;
  }
  // Only the overlap of bitmap and picture is copied; for example, a 640x480 bitmap from a 720x576
  // picture takes its top-left 640x480.
  const int width = std::min(image.Width(), picture->Width);
  const int rows = std::min(image.Height(), picture->Height);
  for (int y = 0; y < rows; ++y) {
    const uint8_t* rgb = picture->Planes[0] + static_cast<ptrdiff_t>(y) * picture->RowStride;
    auto* target = reinterpret_cast<TRGBTriple*>(image.ScanLine(y));
    // Each pixel's three picture bytes are stored into TRGBTriple in reverse order.
    for (int x = 0; x < width; ++x) target[x] = TRGBTriple{rgb[3 * x + 2], rgb[3 * x + 1], rgb[3 * x]};
  }
  return true;
}

std::unique_ptr<TFrameSource> CreateWinVideoSource(TStringView name, TStream& stream) {
  // This source borrows the stream, so the caller's stream must outlive it. Null comes back when
  // the file did not open.
  auto source = std::make_unique<TFFmpegVideoSource>(name, stream, nullptr);
  if (!source->Opened()) return nullptr;
  return source;
}

std::unique_ptr<TFrameSource> CreateWinVideoSource(TStringView name, std::unique_ptr<TStream> stream) {
  // This source owns the stream and keeps it for as long as it reads from it. A null stream or a
  // file that did not open gives null.
  if (!stream) return nullptr;
  TStream& reference = *stream;
  auto source = std::make_unique<TFFmpegVideoSource>(name, reference, std::move(stream));
  if (!source->Opened()) return nullptr;
  return source;
}

}  // namespace zel
