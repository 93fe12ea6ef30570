/*
 * Bridges the player to FFmpeg: tables map FFmpeg's container, codec and pixel-format names to the
 * player's enums, and pure rule functions turn rates, durations, stamps and sample aspects into
 * frame numbers, counts and display facts. TFFMpegDll is one shared, reference-counted object
 * whose creation and count sit under one lock, while opening and closing files and audio streams
 * share a second lock. OpenMediaFile wraps a TMediaLibraryState per file and corrects the height,
 * rate, frame count and start it describes. Video is then read by SeekFrame and GetNextVideoFrame;
 * audio needs OpenAudioStream first, which sets the stream and time base that SeekAudio's
 * strategies use.
 */
#include "video/media_library.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "audio/stream_gate.h"
#include "core/log.h"
#include "core/sync.h"
#include "video/ffmpeg/ffmpeg_support.h"
#include "video/ffmpeg/media_input_rules.h"
#include "video/ffmpeg/media_library_state.h"

namespace zel {

// ---------------------------------------------------------------------------
// The names table: FFmpeg's names for containers, codecs and pixel formats
// and ours.

namespace {

// Pairs an FFmpeg demuxer name with a container; the name must match exactly, the whole comma list
// included.
struct TContainerName {
  std::string_view FormatName;
  TContainer Container;
};

// Both "mpeg" and "mpegvideo" count as MPEG; any name not listed gives TContainer::Other.
constexpr TContainerName kContainerNames[] = {
    // clang-format off
    {"avi", TContainer::Avi},       {"matroska,webm", TContainer::Matroska},
    {"mov,mp4,m4a,3gp,3g2,mj2", TContainer::Mov}, {"mpeg", TContainer::Mpeg},
    {"mpegvideo", TContainer::Mpeg}, {"flv", TContainer::Flv},
    {"mpegts", TContainer::MpegTs}, {"asf", TContainer::Asf},
    // clang-format on
};

struct TCodecName {
  AVCodecID FFmpeg;
  TVideoCodec Codec;
};

// The early list's MPEG-2 XvMC and Xvid entries have no FFmpeg identifier
// of their own any more (Xvid streams decode as MPEG-4 Visual).
constexpr TCodecName kCodecNames[] = {
    {AV_CODEC_ID_NONE, TVideoCodec::None},
    {AV_CODEC_ID_MPEG1VIDEO, TVideoCodec::Mpeg1Video},
    {AV_CODEC_ID_MPEG2VIDEO, TVideoCodec::Mpeg2Video},
    {AV_CODEC_ID_H261, TVideoCodec::H261},
    {AV_CODEC_ID_H263, TVideoCodec::H263},
    {AV_CODEC_ID_RV10, TVideoCodec::Rv10},
    {AV_CODEC_ID_RV20, TVideoCodec::Rv20},
    {AV_CODEC_ID_MJPEG, TVideoCodec::Mjpeg},
    {AV_CODEC_ID_MJPEGB, TVideoCodec::MjpegB},
    {AV_CODEC_ID_LJPEG, TVideoCodec::Ljpeg},
    {AV_CODEC_ID_SP5X, TVideoCodec::Sp5x},
    {AV_CODEC_ID_JPEGLS, TVideoCodec::JpegLs},
    {AV_CODEC_ID_MPEG4, TVideoCodec::Mpeg4},
    {AV_CODEC_ID_RAWVIDEO, TVideoCodec::RawVideo},
    {AV_CODEC_ID_MSMPEG4V1, TVideoCodec::MsMpeg4V1},
    {AV_CODEC_ID_MSMPEG4V2, TVideoCodec::MsMpeg4V2},
    {AV_CODEC_ID_MSMPEG4V3, TVideoCodec::MsMpeg4V3},
    {AV_CODEC_ID_WMV1, TVideoCodec::Wmv1},
    {AV_CODEC_ID_WMV2, TVideoCodec::Wmv2},
    {AV_CODEC_ID_H263P, TVideoCodec::H263P},
    {AV_CODEC_ID_H263I, TVideoCodec::H263I},
    {AV_CODEC_ID_FLV1, TVideoCodec::Flv1},
    {AV_CODEC_ID_SVQ1, TVideoCodec::Svq1},
    {AV_CODEC_ID_SVQ3, TVideoCodec::Svq3},
    {AV_CODEC_ID_DVVIDEO, TVideoCodec::DvVideo},
    {AV_CODEC_ID_HUFFYUV, TVideoCodec::HuffYuv},
    {AV_CODEC_ID_CYUV, TVideoCodec::Cyuv},
    {AV_CODEC_ID_H264, TVideoCodec::H264},
    {AV_CODEC_ID_INDEO3, TVideoCodec::Indeo3},
    {AV_CODEC_ID_VP3, TVideoCodec::Vp3},
    {AV_CODEC_ID_THEORA, TVideoCodec::Theora},
    {AV_CODEC_ID_ASV1, TVideoCodec::Asv1},
    {AV_CODEC_ID_ASV2, TVideoCodec::Asv2},
    {AV_CODEC_ID_FFV1, TVideoCodec::Ffv1},
    {AV_CODEC_ID_4XM, TVideoCodec::FourXm},
    {AV_CODEC_ID_VCR1, TVideoCodec::Vcr1},
    {AV_CODEC_ID_CLJR, TVideoCodec::Cljr},
    {AV_CODEC_ID_MDEC, TVideoCodec::Mdec},
    {AV_CODEC_ID_ROQ, TVideoCodec::Roq},
    {AV_CODEC_ID_INTERPLAY_VIDEO, TVideoCodec::InterplayVideo},
    {AV_CODEC_ID_XAN_WC3, TVideoCodec::XanWc3},
    {AV_CODEC_ID_XAN_WC4, TVideoCodec::XanWc4},
    {AV_CODEC_ID_RPZA, TVideoCodec::Rpza},
    {AV_CODEC_ID_CINEPAK, TVideoCodec::Cinepak},
    {AV_CODEC_ID_WS_VQA, TVideoCodec::WsVqa},
    {AV_CODEC_ID_MSRLE, TVideoCodec::MsRle},
    {AV_CODEC_ID_MSVIDEO1, TVideoCodec::MsVideo1},
    {AV_CODEC_ID_IDCIN, TVideoCodec::Idcin},
    {AV_CODEC_ID_8BPS, TVideoCodec::EightBps},
    {AV_CODEC_ID_SMC, TVideoCodec::Smc},
    {AV_CODEC_ID_FLIC, TVideoCodec::Flic},
    {AV_CODEC_ID_TRUEMOTION1, TVideoCodec::TrueMotion1},
    {AV_CODEC_ID_VMDVIDEO, TVideoCodec::VmdVideo},
    {AV_CODEC_ID_MSZH, TVideoCodec::Mszh},
    {AV_CODEC_ID_ZLIB, TVideoCodec::Zlib},
    {AV_CODEC_ID_QTRLE, TVideoCodec::QtRle},
    {AV_CODEC_ID_SNOW, TVideoCodec::Snow},
    {AV_CODEC_ID_TSCC, TVideoCodec::Tscc},
    {AV_CODEC_ID_ULTI, TVideoCodec::Ulti},
    {AV_CODEC_ID_QDRAW, TVideoCodec::Qdraw},
    {AV_CODEC_ID_VIXL, TVideoCodec::Vixl},
    {AV_CODEC_ID_QPEG, TVideoCodec::Qpeg},
    {AV_CODEC_ID_PNG, TVideoCodec::Png},
    {AV_CODEC_ID_PPM, TVideoCodec::Ppm},
    {AV_CODEC_ID_PBM, TVideoCodec::Pbm},
    {AV_CODEC_ID_PGM, TVideoCodec::Pgm},
    {AV_CODEC_ID_PGMYUV, TVideoCodec::PgmYuv},
    {AV_CODEC_ID_PAM, TVideoCodec::Pam},
    {AV_CODEC_ID_FFVHUFF, TVideoCodec::FfvHuff},
    {AV_CODEC_ID_RV30, TVideoCodec::Rv30},
    {AV_CODEC_ID_RV40, TVideoCodec::Rv40},
    {AV_CODEC_ID_VC1, TVideoCodec::Vc1},
    {AV_CODEC_ID_WMV3, TVideoCodec::Wmv3},
    {AV_CODEC_ID_LOCO, TVideoCodec::Loco},
    {AV_CODEC_ID_WNV1, TVideoCodec::Wnv1},
    {AV_CODEC_ID_AASC, TVideoCodec::Aasc},
    {AV_CODEC_ID_INDEO2, TVideoCodec::Indeo2},
    {AV_CODEC_ID_FRAPS, TVideoCodec::Fraps},
    {AV_CODEC_ID_TRUEMOTION2, TVideoCodec::TrueMotion2},
    {AV_CODEC_ID_BMP, TVideoCodec::Bmp},
    {AV_CODEC_ID_CSCD, TVideoCodec::Cscd},
    {AV_CODEC_ID_MMVIDEO, TVideoCodec::MmVideo},
    {AV_CODEC_ID_ZMBV, TVideoCodec::Zmbv},
    {AV_CODEC_ID_AVS, TVideoCodec::Avs},
    {AV_CODEC_ID_SMACKVIDEO, TVideoCodec::SmackVideo},
    {AV_CODEC_ID_NUV, TVideoCodec::Nuv},
    {AV_CODEC_ID_KMVC, TVideoCodec::Kmvc},
    {AV_CODEC_ID_FLASHSV, TVideoCodec::FlashSv},
    {AV_CODEC_ID_CAVS, TVideoCodec::Cavs},
    {AV_CODEC_ID_JPEG2000, TVideoCodec::Jpeg2000},
    {AV_CODEC_ID_VMNC, TVideoCodec::Vmnc},
    {AV_CODEC_ID_VP5, TVideoCodec::Vp5},
    {AV_CODEC_ID_VP6, TVideoCodec::Vp6},
    {AV_CODEC_ID_VP6F, TVideoCodec::Vp6F},
    {AV_CODEC_ID_TARGA, TVideoCodec::Targa},
    {AV_CODEC_ID_DSICINVIDEO, TVideoCodec::DsicinVideo},
    {AV_CODEC_ID_TIERTEXSEQVIDEO, TVideoCodec::TiertexSeqVideo},
    {AV_CODEC_ID_TIFF, TVideoCodec::Tiff},
    {AV_CODEC_ID_GIF, TVideoCodec::Gif},
};

struct TPixelFormatName {
  AVPixelFormat FFmpeg;
  TMediaPixelFormat Format;
};

// Rgb32 shares BGRA with Bgra: the lookup from FFmpeg returns the first of them, Bgra, while both
// player formats convert into BGRA memory.
constexpr TPixelFormatName kPixelFormatNames[] = {
    {AV_PIX_FMT_YUV420P, TMediaPixelFormat::Yuv420P},
    {AV_PIX_FMT_RGB24, TMediaPixelFormat::Rgb24},
    {AV_PIX_FMT_BGRA, TMediaPixelFormat::Bgra},
    {AV_PIX_FMT_BGRA, TMediaPixelFormat::Rgb32},
};

}  // namespace

TContainer ContainerFromFormatName(std::string_view formatName) {
  for (const auto& entry : kContainerNames) {
    if (entry.FormatName == formatName) return entry.Container;
  }
  return TContainer::Other;
}

TVideoCodec VideoCodecFromFFmpeg(int32_t codecId) {
  for (const auto& entry : kCodecNames) {
    if (entry.FFmpeg == codecId) return entry.Codec;
  }
  // An FFmpeg codec outside the table is offset by kOtherCodecBase, so it keeps its identity
  // without landing on a named value.
  return static_cast<TVideoCodec>(kOtherCodecBase + codecId);
}

TMediaPixelFormat PixelFormatFromFFmpeg(int32_t pixelFormat) {
  // The first entry for a format is the one reported.
  for (const auto& entry : kPixelFormatNames) {
    if (entry.FFmpeg == pixelFormat) return entry.Format;
  }
  // An unlisted pixel format is offset the same way by kOtherPixelFormatBase; FFmpegPixelFormat
  // takes the offset back off.
  return static_cast<TMediaPixelFormat>(kOtherPixelFormatBase + pixelFormat);
}

int32_t FFmpegPixelFormat(TMediaPixelFormat format) {
  for (const auto& entry : kPixelFormatNames) {
    if (entry.Format == format) return entry.FFmpeg;
  }
  // The result is kept only if it is a real FFmpeg format below AV_PIX_FMT_NB; anything else gives
  // AV_PIX_FMT_NONE, which the allocator and the converter refuse.
  const int32_t other = static_cast<int32_t>(format) - kOtherPixelFormatBase;
  if (other >= 0 && other < AV_PIX_FMT_NB) return other;
  return AV_PIX_FMT_NONE;
}

// ---------------------------------------------------------------------------
// The rules.

namespace {

constexpr TRational kFilm{24000, 1001};
constexpr TRational kNtsc{30000, 1001};

// Within a thousandth of a frame per second: 29.97 lies 0.00003 from 30000/1001 and matches, 30
// does not.
bool Near(double a, TRational b) { return std::fabs(a - b.Value()) <= 0.001; }

// A double rounded into the int64 range (NaN gives 0).
int64_t RoundToInt64(double value) {
  // NaN is the only value that is unequal to itself.
  if (!(value == value)) return 0;
  // Just under INT64_MAX (about 9.22e18), so llround of the clamped value always fits.
  constexpr double kLimit = 9.2e18;
  return std::llround(std::clamp(value, -kLimit, kLimit));
}

// Codecs whose stated rate is taken as it is, whatever it says.
bool TrustsStatedRate(const TFrameRateFacts& facts, double reported) {
  const TVideoCodec codec = facts.Codec;
  // Any codec but MPEG-2 keeps a rate above 100 fps, and MS MPEG-4 v1 to v3 and MS Video 1 keep
  // any rate; MPEG-4 in AVI, and H.264 in a transport stream whose stream rate is at least 50, are
  // kept too.
  if (codec != TVideoCodec::Mpeg2Video &&
      (reported > 100 || codec == TVideoCodec::MsMpeg4V1 || codec == TVideoCodec::MsMpeg4V2 ||
       codec == TVideoCodec::MsMpeg4V3 || codec == TVideoCodec::MsVideo1)) {
    return true;
  }
  if (facts.Container == TContainer::Avi && codec == TVideoCodec::Mpeg4) return true;
  return facts.Container == TContainer::MpegTs && codec == TVideoCodec::H264 && facts.Stream.Value() >= 50;
}

}  // namespace

TRational CorrectedFrameRate(const TFrameRateFacts& facts) {
  const double reported = facts.Reported.Value();
  // Order: a trusted rate as it is, then the reported rate snapped to an NTSC rate, then the
  // stream rate per frame snapped, then for MPEG-like containers the reduced stream rate, and last
  // the reported rate unchanged.
  if (TrustsStatedRate(facts, reported)) return facts.Reported;
  for (const TRational ntsc : {kFilm, kNtsc}) {
    if (Near(reported, ntsc)) return ntsc;
  }
  // The stream rate counts ticks, so it is divided by ticks per frame, zero or negative ticks
  // counting as 1: 60000/1001 with 2 ticks gives 29.97, snapped to 30000/1001.
  const int64_t ticks = facts.TicksPerFrame > 0 ? facts.TicksPerFrame : 1;
  const double stream = facts.Stream.Value() / static_cast<double>(ticks);
  for (const TRational ntsc : {kFilm, kNtsc}) {
    if (Near(stream, ntsc)) return ntsc;
  }
  const bool mpegLike = facts.Container == TContainer::Mpeg || facts.Container == TContainer::Flv ||
                        facts.Container == TContainer::MpegTs;
  // Program streams, FLV and transport streams take the stream rate itself up to 130 fps, reduced
  // with both terms within INT32_MAX: 50/1 with 2 ticks gives av_reduce(50, 2), that is 25/1.
  if (mpegLike && facts.Stream.Num > 0 && facts.Stream.Den > 0 && stream <= 130) {
    int num = 0, den = 0;
    av_reduce(&num, &den, facts.Stream.Num, int64_t{facts.Stream.Den} * ticks, INT32_MAX);
    if (den > 0) return {num, den};
  }
  return facts.Reported;
}

int64_t FrameCountOf(int64_t durationUs, TRational rate) {
  if (rate.Den <= 0 || rate.Num <= 0 || durationUs <= 0 || durationUs == kNoTimestamp) return 0;
  // Duration times rate: 10,000,000 µs at 25/1 gives 250 frames, at 30000/1001 gives 299.7,
  // rounded to 300; a missing, zero or negative duration or rate gives 0.
  return RoundToInt64(static_cast<double>(durationUs) / rate.Den * rate.Num / 1000000.0);
}

int32_t FrameIndexOf(int64_t timestamp, TRational timeBase, int64_t startUs, TRational rate) {
  if (timestamp == kNoTimestamp || timeBase.Den <= 0 || rate.Den <= 0) return -1;
  // The stamp in microseconds by its time base, made relative to the start, times the rate: 90000
  // in 1/90000 with start 0 at 25/1 is 1,000,000 µs and index 25.
  double us = static_cast<double>(timestamp) / timeBase.Den * timeBase.Num * 1000000.0;
  if (startUs != kNoTimestamp) us -= static_cast<double>(startUs);
  const double index = std::nearbyint(us / 1000000.0 * rate.Num / rate.Den);
  // Stamps before the start (and NaN) give index 0; very large ones are held at INT32_MAX.
  if (!(index > 0)) return 0;
  return index >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(index);
}

int64_t FrameTimestamp(int64_t index, TRational rate, TRational timeBase, int64_t startUs, TContainer container) {
  if (rate.Num == 0 || timeBase.Num == 0) return kNoTimestamp;
  // The reverse of FrameIndexOf: index 25 at 25/1 is 1,000,000 µs; with a start of 500,000 µs
  // outside a transport stream that is 1,500,000 µs, and in 1/90000 the stamp 135000.
  double us = static_cast<double>(index) * rate.Den / rate.Num * 1000000.0;
  // In transport streams the start time is left out of the stamp; other containers get it added.
  if (startUs != kNoTimestamp && container != TContainer::MpegTs) us += static_cast<double>(startUs);
  return RoundToInt64(us / 1000000.0 / timeBase.Num * timeBase.Den);
}

int64_t AudioTimestamp(double ms, int64_t startUs, TContainer container, TRational audioTimeBase, int64_t* us) {
  double micro = ms * 1000.0;
  if (startUs != kNoTimestamp && container != TContainer::MpegTs) micro += static_cast<double>(startUs);
  // The microseconds are written before the time base is checked, so us is filled even when the
  // stamp returned is kNoTimestamp; SearchBackward seeks by those microseconds.
  if (us) *us = RoundToInt64(micro);
  if (audioTimeBase.Num == 0) return kNoTimestamp;
  return RoundToInt64(micro / 1000000.0 / audioTimeBase.Num * audioTimeBase.Den);
}

TDisplayAspect DisplayAspectOf(int32_t width, int32_t height, TRational sampleAspect) {
  // 1440x1080 with a sample aspect of 0/1 is taken as 16:9.
  if (width == 1440 && height == 1080 && sampleAspect.Num == 0 && sampleAspect.Den == 1) return TDisplayAspect::Wide;
  if (sampleAspect.Num > 0 && sampleAspect.Den > 0 && width > 0 && height > 0) {
    int num = 0, den = 0;
    // Width times the sample numerator over height times its denominator: 720x576 at 64/45 gives
    // 46080/25920, reduced 16/9, Wide; 720x480 at 8/9 gives 5760/4320, 4/3, Standard.
    av_reduce(&num, &den, int64_t{width} * sampleAspect.Num, int64_t{height} * sampleAspect.Den, 1048576);
    const double aspect = den > 0 ? static_cast<double>(num) / den : 0;
    if (std::fabs(aspect - 16.0 / 9.0) <= 0.001) return TDisplayAspect::Wide;
    if (std::fabs(aspect - 4.0 / 3.0) <= 0.001) return TDisplayAspect::Standard;
  }
  // The sample aspects of standard-definition pictures, by numerator.
  switch (sampleAspect.Num) {
    // clang-format off
    case 8: case 10: case 16: case 59: case 256: return TDisplayAspect::Standard;
    // The numerators decide only when the sample aspect is missing or the picture aspect computed
    // above is neither 16:9 nor 4:3.
    case 32: case 40: case 64: case 118: return TDisplayAspect::Wide;
    // clang-format on
    default: return TDisplayAspect::Unknown;
  }
}

// Only these two exact tags set the interlacing: both mark the picture interlaced, the first with
// the top field first and the second without; any other tag leaves it to decoding.
std::optional<TInterlace> InterlaceFromTag(std::string_view tag) {
  if (tag == "Orvane_ITFA") return TInterlace{true, true};
  if (tag == "Orvane_ITFB") return TInterlace{true, false};
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Handles and buffers.

TMediaHandle::TMediaHandle() = default;
TMediaHandle::~TMediaHandle() = default;

// A buffer may hold a decoded AVFrame or memory of its own from AllocBufferWithData; both are
// freed here, and either may be null.
TMediaFrameBuffer::~TMediaFrameBuffer() {
  av_frame_free(&fFrame);
  av_free(fOwned);
}

// ---------------------------------------------------------------------------
// The bridge.

namespace {

// Around making and freeing the bridge.
TCriticalSection& CreationLock() {
  // A function-local static is built on first use in a thread-safe way, so the lock exists before
  // any bridge state is touched.
  static TCriticalSection lock;
  return lock;
}

// Around opening and closing files and audio streams.
TCriticalSection& OpenCloseLock() {
  static TCriticalSection lock;
  return lock;
}

// The bridge, its count and the process-reference flag, all read and written under CreationLock.
TFFMpegDll* gBridge = nullptr;
int32_t gReferences = 0;
bool gProcessReferenceHeld = false;

}  // namespace

TFFMpegDll::TFFMpegDll() { RouteFFmpegLog(); }
TFFMpegDll::~TFFMpegDll() = default;

TFFMpegDll& TFFMpegDll::Acquire() {
  std::lock_guard lock(CreationLock());
  if (!gBridge) {
    // The first Acquire creates the bridge with a count of 1 for the process reference and then
    // counts the caller, so the count is 2 afterwards; the bridge lives until
    // ReleaseProcessReference and every caller have released.
    gBridge = new TFFMpegDll();
    gReferences = 1;
    gProcessReferenceHeld = true;
  }
  ++gReferences;
  return *gBridge;
}

void TFFMpegDll::Release() {
  std::lock_guard lock(CreationLock());
  if (gReferences <= 0) {
    // An extra release is reported and ignored, so the count never goes below 0.
    ReportAssertion("Media library released more often than taken", __FILE__, __LINE__);
    return;
  }
  if (--gReferences == 0) {
    delete gBridge;
    gBridge = nullptr;
    gProcessReferenceHeld = false;
  }
}

void TFFMpegDll::ReleaseProcessReference() {
  {
    // The flag is checked and cleared under the lock so the process reference is dropped at most
    // once; Release runs after the scope ends because it takes CreationLock itself.
    std::lock_guard lock(CreationLock());
    if (!gProcessReferenceHeld) return;
    gProcessReferenceHeld = false;
  }
  Release();
}

int32_t TFFMpegDll::ReferenceCount() {
  std::lock_guard lock(CreationLock());
  return gReferences;
}

void TFFMpegDll::IgnoreLibraryFile(TStringView path) {
  // Only the first path given is logged; later calls do nothing.
  static std::once_flag once;
  std::call_once(
      once, [&] { Log().Write("Media library: FFmpeg is built in; \"" + StringToUtf8(path) + "\" is not loaded"); });
}

void TFFMpegDll::SetLimits(const TLimits& limits) { SetMediaLimits(limits); }

std::unique_ptr<TMediaHandle> TFFMpegDll::OpenMediaFile(TStringView name, TStream& stream) {
  // Opening is serialized with closing files and with opening and closing audio streams.
  std::lock_guard lock(OpenCloseLock());
  try {
    // Rewinding may throw; any exception becomes a logged null handle instead of leaving this
    // function.
    StreamWrapper().Seek(stream, 0, 0);
  } catch (const std::exception& error) {
    Log().Write(std::string("Media library: cannot rewind the stream: ") + error.what());
    return nullptr;
  } catch (...) {
    Log().Write("Media library: cannot rewind the stream");
    return nullptr;
  }
  auto handle = std::make_unique<TMediaHandle>();
  handle->Library = std::make_unique<TMediaLibraryState>(stream);
  // On a failed open the handle and its library state are destroyed as the function returns.
  if (!handle->Library->Open(StringToUtf8(name))) return nullptr;
  handle->Library->Describe(*handle);
  // Describe fills the handle from FFmpeg first, since the corrections read its height, codec,
  // rates and duration.
  ApplyOpeningCorrections(*handle);
  return handle;
}

void TFFMpegDll::ApplyOpeningCorrections(TMediaHandle& handle) {
  // A 1088-line picture is stated as 1080; ConvertFrame crops the extra lines because conversion
  // targets are sized from the handle.
  if (handle.Height == 1088) handle.Height = 1080;
  // Each open gets fresh per-file data, starting with the container; the audio seek mode and
  // first-frame indexes are kept there too.
  handle.Data = std::make_unique<TVideoDataEx>();
  handle.Data->Container = ContainerFromFormatName(GetFormatName(handle));
  // The rate is corrected before the frame count, which is derived from it.
  handle.FrameRate = CorrectedFrameRate(
      {handle.Codec, handle.Data->Container, handle.FrameRate, handle.StreamRate, handle.TicksPerFrame});
  if (handle.FrameRate.Den > 0) handle.FrameCount = FrameCountOf(handle.Duration, handle.FrameRate);
  // A negative start time is treated as 0.
  if (handle.StartTime < 0) handle.StartTime = 0;
}

void TFFMpegDll::CloseMediaFile(std::unique_ptr<TMediaHandle> handle) {
  std::lock_guard lock(OpenCloseLock());
  if (!handle) return;
  // The per-file data goes before the handle and its library state, under the same lock as
  // opening.
  handle->Data.reset();
  handle.reset();
}

std::string TFFMpegDll::GetFormatName(const TMediaHandle& handle) const {
  const AVFormatContext* format = handle.Library ? handle.Library->Format() : nullptr;
  // Empty when the library state, its format context or the demuxer name is missing, which maps to
  // TContainer::Other.
  return format && format->iformat && format->iformat->name ? format->iformat->name : "";
}

// ---------------------------------------------------------------------------
// Video.

namespace {

TFrameClock ClockOf(const TMediaHandle& handle) { return {handle.TimeBase, handle.StartTime, handle.FrameRate}; }

// Tries at seeking to a frame, each aiming further back, before the seek
// goes to the clip's start.
constexpr int kSeekTries = 6;

}  // namespace

int32_t TFFMpegDll::CurrentFrameIndex(TMediaHandle& handle) {
  // -1 without a video stream or a usable rate.
  if (handle.VideoStream < 0 || handle.FrameRate.Den <= 0) return -1;
  // A frame decoded ahead (by a seek) is the one that comes next.
  if (handle.Library->HoldsVideoFrames()) return handle.Library->PeekVideoIndex(ClockOf(handle));
  // Otherwise the index comes from the next packet's stamp relative to the start.
  const int64_t pts = handle.Library->CurrentPts(handle.VideoStream);
  return FrameIndexOf(pts, handle.TimeBase, handle.StartTime, handle.FrameRate);
}

// The demuxer lands on a key frame by the time stamps it knows, which may
// lie after the frame (a key frame after the landing point, or stamps that
// are few and far between): the first frame decoded tells, and a landing
// too late aims again further back, at last from the start.
bool TFFMpegDll::SeekFrame(TMediaHandle& handle, int64_t index) {
  if (handle.VideoStream < 0 || handle.FrameRate.Num == 0 || handle.TimeBase.Num == 0) return false;
  const TFrameClock clock = ClockOf(handle);
  // One second of frames, at least 1: the first step back.
  const int64_t second = std::max<int64_t>(std::llround(handle.FrameRate.Value()), 1);
  // Past the end the search starts from the last frame the clip states.
  const int64_t from = handle.FrameCount > 0 ? std::min(index, handle.FrameCount - 1) : index;
  // back doubles after each landing that is too late; at 25 fps for frame 1000 the aims are 1000,
  // 975, 950, 900, 800, 600 and then the clip's start.
  int64_t back = 0;
  for (int attempt = 0; attempt < kSeekTries; ++attempt) {
    const int64_t aim = std::max<int64_t>(from - back, 0);
    const int64_t timestamp =
        FrameTimestamp(aim, handle.FrameRate, handle.TimeBase, handle.StartTime, handle.Data->Container);
    // Pending video is flushed before each seek, with the aim passed along clamped to INT32_MAX.
    handle.Library->FlushVideo(static_cast<int32_t>(std::min<int64_t>(aim, INT32_MAX)));
    // A failed seek ends the search at once.
    if (handle.Library->SeekFile(handle.VideoStream, timestamp, true) < 0) return false;
    const int32_t first = handle.Library->PeekVideoIndex(clock);
    // From the start there is nothing earlier to find; elsewhere a frame
    // whose index no time stamp told may stand anywhere.
    if (aim == 0 || (first >= 0 && first <= index && !handle.Library->VideoIndexGuessed())) return true;
    back = std::max(back * 2, second);
  }
  handle.Library->FlushVideo(0);
  return handle.Library->SeekFile(
             handle.VideoStream,
             FrameTimestamp(0, handle.FrameRate, handle.TimeBase, handle.StartTime, handle.Data->Container), true) >= 0;
}

int32_t TFFMpegDll::GetNextVideoFrame(TMediaHandle& handle, TMediaFrameBuffer& buffer) {
  // Buffers with memory of their own are conversion targets and never take decoded frames.
  if (buffer.OwnsData() || handle.VideoStream < 0) return -1;
  if (!buffer.fFrame) buffer.fFrame = av_frame_alloc();
  if (!buffer.fFrame) return -1;
  // The previous picture is released and the planes cleared first, so a failed read leaves no
  // pointers into freed data.
  av_frame_unref(buffer.fFrame);
  buffer.Planes = {};
  buffer.Strides = {};
  int32_t index = -1;
  if (!handle.Library->NextVideoFrame(buffer.fFrame, index, ClockOf(handle))) return -1;
  const AVFrame* frame = buffer.fFrame;
  // The buffer's planes point into the AVFrame's data, which stays until the next read into this
  // buffer or its destruction.
  for (size_t plane = 0; plane < buffer.Planes.size(); ++plane) {
    buffer.Planes[plane] = frame->data[plane];
    buffer.Strides[plane] = frame->linesize[plane];
  }
  buffer.RowStride = frame->linesize[0];
  buffer.Width = frame->width;
  buffer.Height = frame->height;
  // A stream may change its pixel format on the way: the planes are read
  // as what they are.
  buffer.Format = PixelFormatFromFFmpeg(frame->format);
  return index;
}

// Where the stated count is an estimate (program streams: FFmpeg reckons
// the duration from the last time stamp it finds, and many frames have
// none), the frames from the last key frame on are decoded and counted.
void TFFMpegDll::MeasureFrameCount(TMediaHandle& handle) {
  // Only files whose library state reports sparse time stamps are measured.
  if (handle.VideoStream < 0 || !handle.Library->SparseTimestamps()) return;
  // Seeks to the last stated frame (frame 0 for a count of zero); a failed seek keeps the stated
  // count.
  if (!SeekFrame(handle, std::max<int64_t>(handle.FrameCount - 1, 0))) return;
  TMediaFrameBuffer buffer(handle.PixelFormat);
  int32_t last = -1;
  int32_t index = -1;
  while ((index = GetNextVideoFrame(handle, buffer)) >= 0) last = std::max(last, index);
  // The largest index decoded to the end, plus one, becomes the count: stated 500, last decoded
  // 487, count 488; without any frame the stated count stays.
  if (last >= 0) handle.FrameCount = int64_t{last} + 1;
  // Leaves the decoder at the start for the caller.
  SeekFrame(handle, 0);
}

std::unique_ptr<TMediaFrameBuffer> TFFMpegDll::AllocBuffer(const TMediaHandle&, TMediaPixelFormat format) {
  return std::make_unique<TMediaFrameBuffer>(format);
}

std::unique_ptr<TMediaFrameBuffer> TFFMpegDll::AllocBufferWithData(const TMediaHandle& handle,
                                                                   TMediaPixelFormat format) {
  const auto pixelFormat = static_cast<AVPixelFormat>(FFmpegPixelFormat(format));
  // Refuses formats with no FFmpeg counterpart and pictures over kMaxPictureSide or the configured
  // pixel limit before anything is allocated.
  if (pixelFormat == AV_PIX_FMT_NONE || !PictureSizeAllowed(handle.Width, handle.Height, MediaMaxPixels())) {
    return nullptr;
  }
  // The size of all planes with rows aligned to kConversionRowAlign, which ConvertFrame requires
  // of every stride.
  const int size = av_image_get_buffer_size(pixelFormat, handle.Width, handle.Height, kConversionRowAlign);
  if (size <= 0) return nullptr;
  auto buffer = std::make_unique<TMediaFrameBuffer>(format);
  // The rows' strides take what the scaler writes past a row's end; the
  // tail is there should a conversion reach beyond the last one all the same.
  buffer->fOwned = static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(size) + kConversionRowAlign));
  if (!buffer->fOwned) return nullptr;
  uint8_t* planes[4] = {};
  int strides[4] = {};
  // Plane pointers and strides are laid over the one allocation; formats with fewer planes leave
  // the rest null.
  av_image_fill_arrays(planes, strides, buffer->fOwned, pixelFormat, handle.Width, handle.Height, kConversionRowAlign);
  for (size_t plane = 0; plane < 4; ++plane) {
    buffer->Planes[plane] = planes[plane];
    buffer->Strides[plane] = strides[plane];
  }
  buffer->RowStride = strides[0];
  // The size is the handle's, after the 1088-to-1080 correction.
  buffer->Width = handle.Width;
  buffer->Height = handle.Height;
  return buffer;
}

bool TFFMpegDll::ConvertFrame(TMediaHandle& handle, const TMediaFrameBuffer& source, TMediaFrameBuffer& target) {
  const AVFrame* frame = source.fFrame;
  // The source must be a decoded frame, and the target must not hold one itself: a target is owned
  // memory or a view.
  if (!frame || !source.HasPicture() || !target.HasPicture() || target.fFrame) return false;
  const auto targetFormat = static_cast<AVPixelFormat>(FFmpegPixelFormat(target.Format));
  if (targetFormat == AV_PIX_FMT_NONE || frame->width <= 0 || frame->height <= 0) return false;
  // A taller picture (1088 lines shown as 1080) is cropped, not scaled.
  const int width = std::min(frame->width, target.Width);
  const int height = std::min(frame->height, target.Height);
  // A target over memory of its own caller (a view) has only the planes
  // its format needs, and rows that must hold what the scaler writes.
  for (int plane = 0; plane < av_pix_fmt_count_planes(targetFormat); ++plane) {
    // Each plane of the target format must exist, hold width pixels and be aligned to
    // kConversionRowAlign; the first plane that fails refuses the conversion.
    const int needed = av_image_get_linesize(targetFormat, width, plane);
    const int32_t stride = target.Strides[static_cast<size_t>(plane)];
    if (!target.Planes[static_cast<size_t>(plane)] || needed <= 0 || stride < needed ||
        stride % kConversionRowAlign != 0) {
      return false;
    }
  }
  // sws_getCachedContext keeps the stored context while the parameters stay the same and makes a
  // new one otherwise; source and target sizes are equal, so only the pixel format changes.
  SwsContext*& scaler = handle.Library->Scaler();
  scaler = sws_getCachedContext(scaler, width, height, static_cast<AVPixelFormat>(frame->format), width, height,
                                targetFormat, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!scaler) return false;
  uint8_t* planes[4] = {target.Planes[0], target.Planes[1], target.Planes[2], target.Planes[3]};
  const int strides[4] = {target.Strides[0], target.Strides[1], target.Strides[2], target.Strides[3]};
  // sws_scale returns the height of the output written; 0 or less is a failure.
  return sws_scale(scaler, frame->data, frame->linesize, 0, height, planes, strides) > 0;
}

void TFFMpegDll::GetFrameInfo(TMediaFrameBuffer& buffer) const {
  const AVFrame* frame = buffer.fFrame;
  // Both flags are false without a decoded frame.
  buffer.Interlaced = frame && frame->interlaced_frame != 0;
  buffer.TopFieldFirst = frame && frame->top_field_first != 0;
}

TDisplayAspect TFFMpegDll::DisplayAspect(const TMediaHandle& handle) const {
  return DisplayAspectOf(handle.Width, handle.Height, handle.SampleAspect);
}

TInterlace TFFMpegDll::Interlacing(TMediaHandle& handle) {
  // A matching tag decides before anything is decoded.
  if (handle.Tag) {
    if (const auto tagged = InterlaceFromTag(*handle.Tag)) return *tagged;
  }
  const TContainer container = handle.Data->Container;
  // AVI, Matroska and files without video get the default TInterlace without decoding.
  if (container == TContainer::Avi || container == TContainer::Matroska || handle.VideoStream < 0) return {};
  // When no frame decodes, the default is used as well.
  return DecodedInterlacing(handle).value_or(TInterlace{});
}

// Looks at up to three frames from the start; the decoder is moved back to
// the start afterwards.
std::optional<TInterlace> TFFMpegDll::DecodedInterlacing(TMediaHandle& handle) {
  // Decoding starts from frame 0; the first frame's index is recorded because it need not be 0.
  SeekFrame(handle, 0);
  TMediaFrameBuffer buffer(handle.PixelFormat);
  std::optional<TInterlace> found;
  for (int examined = 0; examined < 3; ++examined) {
    const int32_t index = GetNextVideoFrame(handle, buffer);
    if (index < 0) break;
    if (examined == 0) handle.Data->FirstFrameIndex = index;
    GetFrameInfo(buffer);
    found = TInterlace{buffer.Interlaced, buffer.TopFieldFirst};
    // The first interlaced frame decides; otherwise the last of the frames examined does.
    if (buffer.Interlaced) break;
  }
  SeekFrame(handle, 0);
  // A negative first index counts as 0; DecodedFirst and DecodedNext both start there after the
  // final seek to the start.
  const int32_t first = static_cast<int32_t>(std::max<int64_t>(handle.Data->FirstFrameIndex, 0));
  handle.Data->DecodedFirst = handle.Data->DecodedNext = first;
  return found;
}

// ---------------------------------------------------------------------------
// Audio.

bool TFFMpegDll::GetAudioInfo(const TMediaHandle& handle, int32_t number, TAudioStreamInfo& info) const {
  // number counts audio streams only; AudioStreamAt turns it into the file's stream index, -1 when
  // there is none.
  const int index = handle.Library ? handle.Library->AudioStreamAt(number) : -1;
  if (index < 0) return false;
  const AVCodecParameters* parameters = handle.Library->Format()->streams[index]->codecpar;
  // The stream needs a playable sample rate, at least one channel and an FFmpeg decoder.
  if (!PlayableSampleRate(parameters->sample_rate) || parameters->ch_layout.nb_channels <= 0) return false;
  if (!avcodec_find_decoder(parameters->codec_id)) return false;
  info.SampleRate = parameters->sample_rate;
  info.Channels = parameters->ch_layout.nb_channels;
  // Decoded output is always reported as 16-bit.
  info.BitsPerSample = 16;
  // The raw sample size comes first; else the codec's fixed sample size, which
  // av_get_bits_per_sample gives as 0 for codecs without one.
  info.SourceBits = parameters->bits_per_raw_sample > 0 ? parameters->bits_per_raw_sample
                                                        : av_get_bits_per_sample(parameters->codec_id);
  info.CodecName = avcodec_get_name(parameters->codec_id);
  return true;
}

bool TFFMpegDll::OpenAudioStream(TMediaHandle& handle, int32_t number) {
  {
    std::lock_guard lock(OpenCloseLock());
    const int index = handle.Library ? handle.Library->AudioStreamAt(number) : -1;
    // A failed open closes whatever part of the decoder was made, so nothing half-open is left
    // behind.
    if (!handle.Library || !handle.Library->OpenAudioDecoder(index)) {
      if (handle.Library) handle.Library->CloseAudioDecoder();
      return false;
    }
    // Stream and time base are set before SeekAudio, which refuses a handle without them.
    handle.AudioStream = index;
    handle.AudioTimeBase = ToRational(handle.Library->Format()->streams[index]->time_base);
    handle.AudioBuffer.clear();
  }
  // The first seek, from 0 ms, also chooses the seek mode; the lag is measured once the stream
  // stands at the start.
  SeekAudio(handle, 0);
  handle.Library->MeasureAudioLag();
  return true;
}

void TFFMpegDll::SetAudioOutput(TMediaHandle& handle, int32_t sampleRate, int32_t channels) {
  handle.Library->SetAudioOutput(sampleRate, channels);
}

int64_t TFFMpegDll::GetNextAudioFrame(TMediaHandle& handle) {
  if (!handle.Library) return 0;
  // Returns the byte count left in AudioBuffer; 0 without a library state.
  return handle.Library->NextAudioFrame(handle.AudioBuffer);
}

void TFFMpegDll::CloseAudioStream(TMediaHandle& handle) {
  std::lock_guard lock(OpenCloseLock());
  if (handle.Library) handle.Library->CloseAudioDecoder();
  handle.AudioBuffer = {};
}

bool TFFMpegDll::SeekAudio(TMediaHandle& handle, double ms) {
  // Fails without an open audio stream or time base.
  if (!handle.Library || handle.AudioStream < 0 || handle.AudioTimeBase.Num == 0) return false;
  const TContainer container = handle.Data->Container;
  TVideoDataEx& data = *handle.Data;
  // The mode is chosen once per file, on the first seek, using the stamp of 0 ms.
  if (data.AudioSeekMode == TAudioSeekMode::NotChosen) {
    data.AudioSeekMode =
        ChooseAudioSeekMode(handle, AudioTimestamp(0, handle.StartTime, container, handle.AudioTimeBase));
  }
  int64_t us = 0;
  // Example: 1500 ms with a start of 500,000 µs outside a transport stream is 2,000,000 µs, which
  // in 1/44100 is the stamp 88200.
  const int64_t timestamp = AudioTimestamp(ms, handle.StartTime, container, handle.AudioTimeBase, &us);
  TMediaLibraryState& library = *handle.Library;
  // Queued audio is dropped and the target stamp noted before any strategy runs.
  library.FlushAudio();
  library.SetAudioTarget(timestamp);
  switch (data.AudioSeekMode) {
    case TAudioSeekMode::TimeSearch: return SearchBackward(handle, timestamp, us);
    case TAudioSeekMode::SeekAndStep: return SeekAndStep(handle, timestamp);
    // StreamSeek and any other mode seek the audio stream directly.
    default: return library.SeekFile(handle.AudioStream, timestamp, true) >= 0;
  }
}

TAudioSeekMode TFFMpegDll::ChooseAudioSeekMode(TMediaHandle& handle, int64_t startTimestamp) {
  // Matroska always searches by time and ASF always steps; other containers try a direct seek of
  // the audio stream to the start and fall back to searching by time when it fails.
  switch (handle.Data->Container) {
    case TContainer::Matroska: return TAudioSeekMode::TimeSearch;
    case TContainer::Asf: return TAudioSeekMode::SeekAndStep;
    default: break;
  }
  handle.Library->FlushAudio();
  const bool direct = handle.Library->SeekFile(handle.AudioStream, startTimestamp, true) >= 0;
  return direct ? TAudioSeekMode::StreamSeek : TAudioSeekMode::TimeSearch;
}

// Seeks by time, 1% earlier each try, until the sound's next packet lies
// at or before the time stamp (or is its first, for a time before the
// sound starts), then steps up to it.
bool TFFMpegDll::SearchBackward(TMediaHandle& handle, int64_t timestamp, int64_t us) {
  TMediaLibraryState& library = *handle.Library;
  const int64_t fileStart = std::max<int64_t>(handle.StartTime, 0);
  bool landed = false;
  int64_t target = us;
  for (int attempt = 0; attempt < 101; ++attempt) {
    // Seeks with stream -1 take the target in microseconds, as target starts out as us.
    if (library.SeekFile(-1, target, false) >= 0) {
      landed = true;
      const int64_t at = library.CurrentPts(handle.AudioStream);
      // From the file's start, the next packet is the sound's first.
      if (target <= fileStart) {
        library.NoteAudioStart(at);
        break;
      }
      // A packet without a stamp also ends the search.
      if (at == kNoTimestamp || at <= std::max(timestamp, library.AudioStart())) break;
    }
    // Each try goes back 1% of the target, at least 1 µs: 10,000,000, then 9,900,000, then
    // 9,801,000; after 101 tries the last successful landing stands.
    target -= std::max<int64_t>(std::llabs(target) / 100, 1);
  }
  // The search fails only when no seek at all succeeded.
  if (!landed) return false;
  int64_t at = library.CurrentPts(handle.AudioStream);
  // Steps forward until within one tick of the stamp; 100 steps in a row without the stamp moving
  // end the loop.
  for (int still = 0; at != kNoTimestamp && at < timestamp - 1 && still < 100;) {
    library.AfterAudioSeek(false);
    const int64_t now = library.CurrentPts(handle.AudioStream);
    still = now == at ? still + 1 : 0;
    at = now;
  }
  return true;
}

// Seeks the audio stream, then steps frame by frame up to the time stamp.
bool TFFMpegDll::SeekAndStep(TMediaHandle& handle, int64_t timestamp) {
  TMediaLibraryState& library = *handle.Library;
  if (library.SeekFile(handle.AudioStream, timestamp, true) < 0) return false;
  // One step is taken with false after the seek, and further ones with true until the stamp is
  // reached or stops moving.
  library.AfterAudioSeek(false);
  int64_t at = library.CurrentPts(handle.AudioStream);
  while (at != kNoTimestamp && at < timestamp) {
    library.AfterAudioSeek(true);
    const int64_t now = library.CurrentPts(handle.AudioStream);
    if (now == at) break;
    at = now;
  }
  return true;
}

}  // namespace zel
