// Fuzz entry point for the media library bridge: any bytes must open (or
// not) without crashing or hanging, and what an opened file reports must
// hold together while a few of its video frames and sound frames are
// decoded, converted and sought; then the video source over the same bytes
// copies frames asked in odd order into images of every layout, as the
// player's extractor does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "audio/media_info.h"
#include "core/streams.h"
#include "imaging/bitmap.h"
#include "video/ffmpeg/media_audio.h"
#include "video/frame_source.h"
#include "video/media_library.h"
#include "video/yuv_image.h"

namespace {

using namespace zel;

// Small pictures and short probing keep each input well under a second.
constexpr int64_t kMaxPixels = int64_t{1} << 20;

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckHandle(const TMediaHandle& handle) {
  Check(handle.Data != nullptr);
  Check(handle.VideoStream >= 0 || handle.AudioStreamCount > 0);
  Check(handle.Width >= 0 && handle.Height >= 0 && handle.Height != 1088);
  Check(handle.FrameCount >= 0 && handle.Duration >= 0 && handle.StartTime >= 0);
  Check(handle.SampleAspect.Num >= 0 && handle.SampleAspect.Den > 0);
}

void DecodeVideo(TFFMpegDll& dll, TMediaHandle& handle) {
  if (handle.VideoStream < 0) return;
  dll.CurrentFrameIndex(handle);
  dll.DisplayAspect(handle);
  auto buffer = dll.AllocBuffer(handle, handle.PixelFormat);
  auto converted = dll.AllocBufferWithData(handle, TMediaPixelFormat::Yuv420P);
  for (int frame = 0; frame < 3; ++frame) {
    if (dll.GetNextVideoFrame(handle, *buffer) < 0) break;
    Check(buffer->HasPicture());
    dll.GetFrameInfo(*buffer);
    if (converted) dll.ConvertFrame(handle, *buffer, *converted);
  }
  dll.SeekFrame(handle, 1);
  dll.GetNextVideoFrame(handle, *buffer);
  dll.Interlacing(handle);
}

void DecodeAudio(TFFMpegDll& dll, TMediaHandle& handle) {
  TAudioStreamInfo info;
  Check(!dll.GetAudioInfo(handle, handle.AudioStreamCount, info));
  if (!dll.GetAudioInfo(handle, 0, info) || !dll.OpenAudioStream(handle, 0)) return;
  Check(info.SampleRate > 0 && info.Channels > 0 && info.BitsPerSample == 16);
  for (int frame = 0; frame < 6; ++frame) {
    if (frame == 3) dll.SeekAudio(handle, 40);
    const int64_t bytes = dll.GetNextAudioFrame(handle);
    if (bytes <= 0) break;
    Check(bytes % (2 * info.Channels) == 0 && bytes <= static_cast<int64_t>(handle.AudioBuffer.size()));
  }
  dll.CloseAudioStream(handle);
}

// The sound decoder as the music system drives it.
void PlayAsSound(TMemoryStream& stream) {
  TMediaInfo info;
  if (!IdentifyWithMediaLibrary(stream, u".bin", -1, info)) return;
  Check(info.Kind == TMediaKind::MediaLibrary && info.Duration >= 0);
  TFFMpegConverter converter(&stream, u"fuzz.bin");
  if (!converter.Open(info)) return;
  converter.Fill(4096);
  converter.Seek(info.Duration / 2.0);
  converter.Fill(4096);
  Check(converter.Output.Length() >= 4096);
}

// Frames asked out of order: a jump ahead, back to the start, the next
// one, the same again, and far past the end.
constexpr int32_t kAskedFrames[] = {3, 0, 1, 1, 40, 2, 100000};
constexpr TYUVLayout kLayouts[] = {TYUVLayout::Luma, TYUVLayout::Yuv, TYUVLayout::Rgba, TYUVLayout::Grey16};

// The video source as the extractor drives it: a copy into the image
// counts as a frame done, a failure leaves the image as it was.
void PlayAsVideo(TMemoryStream& stream) {
  std::unique_ptr<TFrameSource> source = CreateWinVideoSource(u"fuzz.bin", stream);
  if (!source) return;
  const TVideoParams params = source->Params();
  Check(params.Width > 0 && params.Height > 0 && int64_t{params.Width} * params.Height <= kMaxPixels);
  Check(params.FrameCount >= 0);
  for (const int32_t index : kAskedFrames) {
    for (const TYUVLayout layout : kLayouts) {
      auto image = MakeRef<TYUVImage>(params.Width, params.Height, layout);
      const bool copied = source->GetFrame(index, *image);
      Check(image->FramesDone() == (copied ? 1 : 0));
    }
  }
  TDirectBitmap rgb(params.Width, params.Height, FormatR8G8B8());
  source->GetFrame24(2, rgb);
  source->GetFrame24(0, rgb);
  // What decoding learnt of the clip's end only ever shortens a count.
  const int32_t count = source->Params().FrameCount;
  Check(count >= 0 && (params.FrameCount == 0 || count <= params.FrameCount));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool limited = [] {
    TFFMpegDll::SetLimits({int64_t{1} << 16, 200000, kMaxPixels});
    return true;
  }();
  (void)limited;
  TMemoryStream stream;
  stream.Write(std::span<const uint8_t>(data, size));
  TFFMpegDllRef dll;
  auto handle = dll->OpenMediaFile(u"fuzz.bin", stream);
  if (handle) {
    CheckHandle(*handle);
    Check(!dll->GetFormatName(*handle).empty());
    DecodeVideo(*dll, *handle);
    DecodeAudio(*dll, *handle);
    dll->CloseMediaFile(std::move(handle));
    PlayAsSound(stream);
    PlayAsVideo(stream);
  }
  return 0;
}
