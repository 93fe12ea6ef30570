// The media library bridge: the rules it applies to what FFmpeg reports (on
// numbers), its names table, and clips made here with the ffmpeg program
// (frame rates, counts, seeking by frame, aspect and interlacing).
#include "video/media_library.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixfmt.h>
}

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>

#include "integration/run_program.h"
#include "log_capture.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The rules on numbers.

TRational Rate(TVideoCodec codec, TContainer container, TRational reported, TRational stream = {}, int ticks = 1) {
  // Packs the arguments, in this order, into the struct that CorrectedFrameRate takes. The stream
  // rate defaults to 0/0 and ticks to 1, so most calls give only a reported rate.
  return CorrectedFrameRate({codec, container, reported, stream, ticks});
}

// A reported 2997/100 (29.97) becomes exactly 30000/1001 and 23976/1000 becomes 24000/1001. A
// whole rate such as 25 is left as it is.
TEST(MediaRules, RatesNearNtscBecomeExact) {
  EXPECT_EQ(Rate(TVideoCodec::Mpeg4, TContainer::Mov, {2997, 100}), (TRational{30000, 1001}));
  EXPECT_EQ(Rate(TVideoCodec::H264, TContainer::Matroska, {23976, 1000}), (TRational{24000, 1001}));
  EXPECT_EQ(Rate(TVideoCodec::H264, TContainer::Mov, {25, 1}), (TRational{25, 1}));
  // The stream's tick rate per frame, when the stated rate says nothing.
  EXPECT_EQ(Rate(TVideoCodec::H264, TContainer::Mov, {0, 0}, {60000, 1001}, 2), (TRational{30000, 1001}));
  // With neither a reported nor a stream rate the result stays 0/0; no rate is made up.
  EXPECT_EQ(Rate(TVideoCodec::None, TContainer::Other, {0, 0}), (TRational{0, 0}));
}

TEST(MediaRules, TrustedRatesAreKept) {
  for (const auto codec :
       {TVideoCodec::MsMpeg4V1, TVideoCodec::MsMpeg4V2, TVideoCodec::MsMpeg4V3, TVideoCodec::MsVideo1}) {
    EXPECT_EQ(Rate(codec, TContainer::Mov, {2997, 100}), (TRational{2997, 100}));
  }
  EXPECT_EQ(Rate(TVideoCodec::Mpeg4, TContainer::Avi, {2997, 100}), (TRational{2997, 100}));
  EXPECT_EQ(Rate(TVideoCodec::H264, TContainer::MpegTs, {2997, 100}, {50, 1}), (TRational{2997, 100}));
  EXPECT_EQ(Rate(TVideoCodec::H264, TContainer::MpegTs, {2997, 100}, {48, 1}), (TRational{30000, 1001}));
  // Above 100 frames a second only MPEG-2 is corrected.
  EXPECT_EQ(Rate(TVideoCodec::H264, TContainer::Mpeg, {120, 1}, {50, 1}, 2), (TRational{120, 1}));
  // Worked: 50 ticks a second at 2 ticks a frame gives 25. MPEG-2 takes that over the reported
  // 120, while H.264 keeps 120.
  EXPECT_EQ(Rate(TVideoCodec::Mpeg2Video, TContainer::Mpeg, {120, 1}, {50, 1}, 2), (TRational{25, 1}));
}

// For MPEG-2 with no reported rate, these three containers derive one as stream rate over ticks,
// 50 / 2 = 25. A Mov container does not fall back and stays 0/0.
TEST(MediaRules, MpegContainersFallBackOnTheStreamRate) {
  for (const auto container : {TContainer::Mpeg, TContainer::Flv, TContainer::MpegTs}) {
    EXPECT_EQ(Rate(TVideoCodec::Mpeg2Video, container, {0, 0}, {50, 1}, 2), (TRational{25, 1}));
  }
  EXPECT_EQ(Rate(TVideoCodec::Mpeg2Video, TContainer::Mov, {0, 0}, {50, 1}, 2), (TRational{0, 0}));
  // A nonzero reported rate, even an odd 7, wins over a stream rate of 200.
  EXPECT_EQ(Rate(TVideoCodec::Mpeg2Video, TContainer::Mpeg, {7, 1}, {200, 1}), (TRational{7, 1}));
}

// FrameCountOf takes a duration in microseconds. 2,000,000 µs is 2 s, and 2 s at 25 gives 50
// frames. 10 s at 30000/1001 is 299.7 frames, which comes out as 300.
TEST(MediaRules, FrameCountsAndIndexesNeverDivideByZero) {
  EXPECT_EQ(FrameCountOf(2000000, {25, 1}), 50);
  EXPECT_EQ(FrameCountOf(10000000, {30000, 1001}), 300);
  // A zero denominator or a missing duration gives 0 instead of dividing by zero. The largest
  // inputs still give a positive count, so the product does not wrap negative.
  EXPECT_EQ(FrameCountOf(10000000, {25, 0}), 0);
  EXPECT_EQ(FrameCountOf(kNoTimestamp, {25, 1}), 0);
  EXPECT_GT(FrameCountOf(INT64_MAX, {INT32_MAX, 1}), 0);

  // FrameIndexOf yields -1 for a missing timestamp, a zero time base or a zero rate.
  EXPECT_EQ(FrameIndexOf(kNoTimestamp, {1, 90000}, 0, {25, 1}), -1);
  EXPECT_EQ(FrameIndexOf(100, {1, 0}, 0, {25, 1}), -1);
  EXPECT_EQ(FrameIndexOf(100, {1, 90000}, 0, {0, 0}), -1);
  // Worked: 180000 ticks of 1/90000 is 2 s, which is frame 50 at 25. A start of 1,000,000 µs is
  // taken off first, leaving 1 s and frame 25. A missing start counts as zero.
  EXPECT_EQ(FrameIndexOf(180000, {1, 90000}, 0, {25, 1}), 50);
  EXPECT_EQ(FrameIndexOf(180000, {1, 90000}, 1000000, {25, 1}), 25);
  EXPECT_EQ(FrameIndexOf(180000, {1, 90000}, kNoTimestamp, {25, 1}), 50);
  // Timestamps before the start clamp to frame 0, and overflowing ones clamp to INT32_MAX.
  EXPECT_EQ(FrameIndexOf(-180000, {1, 90000}, 0, {25, 1}), 0);
  EXPECT_EQ(FrameIndexOf(INT64_MAX, {INT32_MAX, 1}, 0, {INT32_MAX, 1}), INT32_MAX);
}

TEST(MediaRules, FrameTimestampsRoundTrip) {
  // A zero rate numerator or a zero time-base denominator gives kNoTimestamp.
  EXPECT_EQ(FrameTimestamp(5, {0, 1}, {1, 90000}, 0, TContainer::Mov), kNoTimestamp);
  EXPECT_EQ(FrameTimestamp(5, {25, 1}, {0, 1}, 0, TContainer::Mov), kNoTimestamp);
  // Worked: frame 50 at 25 is 2 s, and adding the 1 s start gives 3 s, which is 270000 ticks at
  // 90000. A transport stream does not add the start, so it gives 180000.
  EXPECT_EQ(FrameTimestamp(50, {25, 1}, {1, 90000}, 1000000, TContainer::Mov), 270000);
  // Transport streams count from their start.
  EXPECT_EQ(FrameTimestamp(50, {25, 1}, {1, 90000}, 1000000, TContainer::MpegTs), 180000);
  // Every seventh index below 2000, at each of three rates with a 40 ms start, must come back
  // unchanged from timestamp to index. This means the rounding on the two sides must agree.
  for (const TRational rate : {TRational{30000, 1001}, TRational{24000, 1001}, TRational{25, 1}}) {
    for (int64_t index = 0; index < 2000; index += 7) {
      const int64_t pts = FrameTimestamp(index, rate, {1, 1000}, 40000, TContainer::Matroska);
      EXPECT_EQ(FrameIndexOf(pts, {1, 1000}, 40000, rate), index);
    }
  }
}

TEST(MediaRules, AudioTimestamps) {
  int64_t us = 0;
  // The first argument is in milliseconds: 5000 ms is 5 s, or 220500 samples at 44100. The
  // optional out parameter receives the same time in microseconds.
  EXPECT_EQ(AudioTimestamp(5000, 0, TContainer::Other, {1, 44100}, &us), 220500);
  EXPECT_EQ(us, 5000000);
  // In Mov the 500,000 µs start is added as 500 ms, giving 5500. A transport stream leaves it out,
  // giving 5000.
  EXPECT_EQ(AudioTimestamp(5000, 500000, TContainer::Mov, {1, 1000}), 5500);
  EXPECT_EQ(AudioTimestamp(5000, 500000, TContainer::MpegTs, {1, 1000}), 5000);
  // With a zero time base there is no timestamp, yet the microsecond value is still written.
  EXPECT_EQ(AudioTimestamp(5000, 0, TContainer::Other, {0, 0}, &us), kNoTimestamp);
  EXPECT_EQ(us, 5000000);
}

TEST(MediaRules, DisplayAspect) {
  // A 0/1 sample aspect counts as unknown, and a 1440x1080 picture is then taken as wide. With
  // square samples the same picture is 4:3, and 1920x1080 square is 16:9.
  EXPECT_EQ(DisplayAspectOf(1440, 1080, {0, 1}), TDisplayAspect::Wide);
  EXPECT_EQ(DisplayAspectOf(1440, 1080, {1, 1}), TDisplayAspect::Standard);
  EXPECT_EQ(DisplayAspectOf(1920, 1080, {1, 1}), TDisplayAspect::Wide);
  // Worked: 720 x 64/45 = 1024, and 1024:576 is 16:9.
  EXPECT_EQ(DisplayAspectOf(720, 576, {64, 45}), TDisplayAspect::Wide);
  // Not quite 4:3 or 16:9: the sample aspects of standard television.
  EXPECT_EQ(DisplayAspectOf(704, 576, {16, 15}), TDisplayAspect::Standard);
  // Worked: 704 x 40/33 ≈ 853, and 853 over 480 is about 1.78, which counts as wide.
  EXPECT_EQ(DisplayAspectOf(704, 480, {40, 33}), TDisplayAspect::Wide);
  // Worked: 720 x 7/5 = 1008, and 1008 over 480 is 2.1, which is neither shape. A zero size and a
  // 1280x1080 picture with unknown samples are Unknown too.
  EXPECT_EQ(DisplayAspectOf(720, 480, {7, 5}), TDisplayAspect::Unknown);
  EXPECT_EQ(DisplayAspectOf(0, 0, {0, 1}), TDisplayAspect::Unknown);
  EXPECT_EQ(DisplayAspectOf(1280, 1080, {0, 1}), TDisplayAspect::Unknown);
}

TEST(MediaRules, InterlaceTags) {
  // The tag must match exactly, letter case included. An empty tag gives no value.
  EXPECT_TRUE(InterlaceFromTag("Orvane_ITFA")->TopFieldFirst);
  EXPECT_TRUE(InterlaceFromTag("Orvane_ITFB")->BottomFieldFirst());
  EXPECT_FALSE(InterlaceFromTag("orvane_itfa").has_value());
  EXPECT_FALSE(InterlaceFromTag("").has_value());
}

TEST(MediaNames, ContainersCodecsAndPixelFormats) {
  // Names are compared as FFmpeg's whole demuxer name lists. "matroska,webm" is Matroska, but a
  // bare "matroska" falls to Other, like any unlisted name. Both "mpeg" and "mpegvideo" map to
  // Mpeg.
  EXPECT_EQ(ContainerFromFormatName("avi"), TContainer::Avi);
  EXPECT_EQ(ContainerFromFormatName("matroska,webm"), TContainer::Matroska);
  EXPECT_EQ(ContainerFromFormatName("mov,mp4,m4a,3gp,3g2,mj2"), TContainer::Mov);
  EXPECT_EQ(ContainerFromFormatName("mpeg"), TContainer::Mpeg);
  EXPECT_EQ(ContainerFromFormatName("mpegvideo"), TContainer::Mpeg);
  EXPECT_EQ(ContainerFromFormatName("flv"), TContainer::Flv);
  EXPECT_EQ(ContainerFromFormatName("mpegts"), TContainer::MpegTs);
  EXPECT_EQ(ContainerFromFormatName("asf"), TContainer::Asf);
  EXPECT_EQ(ContainerFromFormatName("matroska"), TContainer::Other);
  EXPECT_EQ(ContainerFromFormatName("ogg"), TContainer::Other);

  // The numbers the frame-rate rules test.
  EXPECT_EQ(static_cast<int>(VideoCodecFromFFmpeg(AV_CODEC_ID_MPEG2VIDEO)), 2);
  EXPECT_EQ(static_cast<int>(VideoCodecFromFFmpeg(AV_CODEC_ID_MPEG4)), 13);
  EXPECT_EQ(static_cast<int>(VideoCodecFromFFmpeg(AV_CODEC_ID_MSMPEG4V1)), 15);
  EXPECT_EQ(static_cast<int>(VideoCodecFromFFmpeg(AV_CODEC_ID_MSMPEG4V2)), 16);
  EXPECT_EQ(static_cast<int>(VideoCodecFromFFmpeg(AV_CODEC_ID_MSMPEG4V3)), 17);
  EXPECT_EQ(static_cast<int>(VideoCodecFromFFmpeg(AV_CODEC_ID_H264)), 28);
  EXPECT_EQ(static_cast<int>(VideoCodecFromFFmpeg(AV_CODEC_ID_MSVIDEO1)), 47);
  EXPECT_EQ(VideoCodecFromFFmpeg(AV_CODEC_ID_GIF), TVideoCodec::Gif);
  // A codec without a number of its own maps to kOtherCodecBase plus its FFmpeg id, so distinct
  // ids stay distinct.
  EXPECT_EQ(static_cast<int>(VideoCodecFromFFmpeg(AV_CODEC_ID_VP9)), kOtherCodecBase + AV_CODEC_ID_VP9);
  // Each known FFmpeg codec has a number of its own.
  std::vector<int> seen;
  // Walks FFmpeg ids 1 through AV_CODEC_ID_GIF and skips those sent to the other range. It fails,
  // naming the codec, if two ids share a number, and at least 90 ids must have their own.
  for (int id = 1; id <= AV_CODEC_ID_GIF; ++id) {
    const int ours = static_cast<int>(VideoCodecFromFFmpeg(id));
    if (ours >= kOtherCodecBase) continue;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), ours), 0) << avcodec_get_name(static_cast<AVCodecID>(id));
    seen.push_back(ours);
  }
  EXPECT_GE(seen.size(), 90u);

  EXPECT_EQ(PixelFormatFromFFmpeg(AV_PIX_FMT_YUV420P), TMediaPixelFormat::Yuv420P);
  EXPECT_EQ(PixelFormatFromFFmpeg(AV_PIX_FMT_RGB24), TMediaPixelFormat::Rgb24);
  // BGRA counts as 32-bit RGB. Both Rgb32 and Bgra go back to AV_PIX_FMT_BGRA, so that direction
  // is many-to-one.
  EXPECT_TRUE(IsRgb32(PixelFormatFromFFmpeg(AV_PIX_FMT_BGRA)));
  EXPECT_EQ(FFmpegPixelFormat(TMediaPixelFormat::Rgb32), AV_PIX_FMT_BGRA);
  EXPECT_EQ(FFmpegPixelFormat(TMediaPixelFormat::Bgra), AV_PIX_FMT_BGRA);
  EXPECT_EQ(FFmpegPixelFormat(PixelFormatFromFFmpeg(AV_PIX_FMT_NV12)), AV_PIX_FMT_NV12);
  // The test expects the enum value 5 to have no FFmpeg format.
  EXPECT_EQ(FFmpegPixelFormat(static_cast<TMediaPixelFormat>(5)), AV_PIX_FMT_NONE);
}

TEST(MediaBridge, ReferenceCounting) {
  testing_support::TLogCapture log;
  // The process's reference, when an earlier test made the bridge.
  TFFMpegDll::ReleaseProcessReference();
  // The count must start from zero for the numbers below to hold, whatever earlier tests in the
  // process did.
  ASSERT_EQ(TFFMpegDll::ReferenceCount(), 0);
  {
    // The first holder also creates the process's own reference, so one holder already counts as
    // 2.
    TFFMpegDllRef first;
    EXPECT_EQ(TFFMpegDll::ReferenceCount(), 2);  // with the process's own
    TFFMpegDllRef second;
    // Both holders refer to the same shared instance.
    EXPECT_EQ(&*first, &*second);
    EXPECT_EQ(TFFMpegDll::ReferenceCount(), 3);
  }
  // Leaving the scope drops both holders, leaving only the process's reference.
  EXPECT_EQ(TFFMpegDll::ReferenceCount(), 1);
  TFFMpegDll::ReleaseProcessReference();
  // A second release at zero is expected to leave the count at 0.
  TFFMpegDll::ReleaseProcessReference();
  EXPECT_EQ(TFFMpegDll::ReferenceCount(), 0);
  TFFMpegDll::IgnoreLibraryFile(u"ffmpeg.dll");
  TFFMpegDll::IgnoreLibraryFile(u"..\\Common\\FFmpeg.dll");
  // Between them, the two ignored names produce exactly one log line.
  EXPECT_EQ(log.Lines().size(), 1u);
}

// ---------------------------------------------------------------------------
// Clips.

class MediaClips : public testing::Test {
 protected:
  // The probe runs once per process; later calls reuse the static value.
  static bool HaveFFmpeg() {
    static const bool have = testing_support::HaveProgram("ffmpeg");
    return have;
  }
  void SetUp() override {
    // Skipping here still runs TearDown, where fRoot is then empty and nothing is removed.
    if (!HaveFFmpeg()) GTEST_SKIP() << "the ffmpeg program is not installed";
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    // The process id and the test name keep this folder apart from other runs and other tests.
    fRoot = fs::temp_directory_path() / ("zel_media_" + std::to_string(getpid()) + "_" + test);
    fs::create_directories(fRoot);
  }
  void TearDown() override {
    // Handles are closed through the library before the folder holding their files is deleted.
    for (auto& handle : fHandles) fDll->CloseMediaFile(std::move(handle));
    if (!fRoot.empty()) fs::remove_all(fRoot);
  }

  // Makes a clip with the ffmpeg program.
  std::string Make(const std::string& file, const std::string& arguments) {
    const std::string path = (fRoot / file).string();
    // -nostdin keeps ffmpeg from waiting on the terminal, and -y lets a name be written twice.
    // Only the output path is single-quoted for the shell; the arguments go in unquoted.
    const std::string command = "ffmpeg -v error -nostdin -y " + arguments + " '" + path + "'";
    // Any nonzero exit throws, which fails the test with the command shown.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg failed: " + command);
    return path;
  }
  // Makes a clip and opens it.
  TMediaHandle* Open(const std::string& file, const std::string& arguments) {
    // The stream is kept in fStreams so that it outlives the handle reading it.
    fStreams.push_back(TBufferedFileStream::OpenRead(Make(file, arguments)));
    auto handle = fDll->OpenMediaFile(Utf8ToString(file), *fStreams.back());
    // A null handle is stored too, so callers can test the returned pointer while the fixture owns
    // whatever opened.
    fHandles.push_back(std::move(handle));
    return fHandles.back().get();
  }
  static std::string Source(const std::string& size, const std::string& rate, int frames) {
    return "-f lavfi -i testsrc=s=" + size + ":r=" + rate + " -frames:v " + std::to_string(frames);
  }
  // Frames whose luma is flat at 16 + 5 x their number.
  static std::string Numbered(int frames) {
    // geq sets luma to 16 + 5N with neutral chroma. Frame 39 gives 211, still within 8 bits, so
    // all 40 frames are told apart.
    return "-f lavfi -i color=c=black:s=64x48:r=25 -vf format=yuv420p,geq=lum='16+N*5':cb=128:cr=128 -frames:v " +
           std::to_string(frames);
  }
  // Averages the luma plane and inverts 16 + 5N: a mean of 81 gives (81 - 16) / 5 = 13. Rounding
  // absorbs small changes from lossy coding.
  static int NumberOf(const TMediaFrameBuffer& buffer) {
    double sum = 0;
    for (int y = 0; y < buffer.Height; ++y) {
      // Rows are stepped by the stride, which can be wider than the picture.
      for (int x = 0; x < buffer.Width; ++x) sum += buffer.Planes[0][y * buffer.Strides[0] + x];
    }
    return static_cast<int>(std::lround((sum / (buffer.Width * buffer.Height) - 16) / 5));
  }

  // Members are destroyed in reverse order of declaration, so the handles go before the streams
  // they read and before the library reference.
  TFFMpegDllRef fDll;
  fs::path fRoot;
  std::vector<std::unique_ptr<TStream>> fStreams;
  std::vector<std::unique_ptr<TMediaHandle>> fHandles;
};

TEST_F(MediaClips, TallPicturesAreShownAt1080Lines) {
  // Codes 1088 lines, a multiple of 16, while 1080 are meant to be shown.
  TMediaHandle* handle = Open("tall.mpg", Source("1920x1088", "25", 2) + " -c:v mpeg2video -q:v 20");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->Width, 1920);
  // The handle reports the shown height, while the decoded buffer below keeps all 1088 lines.
  EXPECT_EQ(handle->Height, 1080);
  EXPECT_EQ(handle->Data->Container, TContainer::Mpeg);
  EXPECT_EQ(handle->Codec, TVideoCodec::Mpeg2Video);
  auto decoded = fDll->AllocBuffer(*handle, handle->PixelFormat);
  ASSERT_GE(fDll->GetNextVideoFrame(*handle, *decoded), 0);
  EXPECT_EQ(decoded->Height, 1088);
  // Each conversion target is allocated at the shown 1080 lines, so converting drops the 8 extra
  // lines.
  for (const auto format : {TMediaPixelFormat::Yuv420P, TMediaPixelFormat::Rgb24, TMediaPixelFormat::Bgra}) {
    auto converted = fDll->AllocBufferWithData(*handle, format);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->Height, 1080);
    EXPECT_TRUE(fDll->ConvertFrame(*handle, *decoded, *converted));
  }
  // A view over the caller's memory, as long as its rows hold the picture's.
  std::vector<uint8_t> memory(size_t{1920} * 4 * 1080, 0);
  // A Bgra view whose rows are exactly 1920 x 4 bytes.
  TMediaFrameBuffer view(TMediaPixelFormat::Bgra);
  view.Planes[0] = memory.data();
  view.Strides[0] = 1920 * 4;
  view.Width = 1920;
  view.Height = 1080;
  EXPECT_TRUE(fDll->ConvertFrame(*handle, *decoded, view));
  // An alpha of 255 on the last row shows that all 1080 rows were filled.
  EXPECT_EQ(memory[size_t{1079} * 1920 * 4 + 3], 255);  // the last row's alpha
  // A stride four bytes short of a row is refused.
  view.Strides[0] = 1920 * 4 - 4;
  EXPECT_FALSE(fDll->ConvertFrame(*handle, *decoded, view));
  // Long enough, but the scaler would write past rows of this length.
  view.Strides[0] = 1920 * 4 + 4;
  EXPECT_FALSE(fDll->ConvertFrame(*handle, *decoded, view));
  // A planar target with only its first plane set.
  TMediaFrameBuffer planar(TMediaPixelFormat::Yuv420P);
  planar.Planes[0] = memory.data();
  planar.Strides[0] = 1920;
  planar.Width = 1920;
  planar.Height = 1080;
  EXPECT_FALSE(fDll->ConvertFrame(*handle, *decoded, planar));  // no chroma planes
  // Converting a frame into its own buffer is refused as well.
  EXPECT_FALSE(fDll->ConvertFrame(*handle, *decoded, *decoded));
}

TEST_F(MediaClips, FrameRatesAndCounts) {
  // Given 29.97 to encode, the MP4 reports exactly 30000/1001 and counts all 30 frames.
  TMediaHandle* mp4 = Open("ntsc.mp4", Source("64x48", "2997/100", 30) + " -c:v mpeg4");
  ASSERT_NE(mp4, nullptr);
  EXPECT_EQ(mp4->FrameRate, (TRational{30000, 1001}));
  EXPECT_EQ(mp4->FrameCount, 30);
  TMediaHandle* ts = Open("ntsc.ts", Source("64x48", "30000/1001", 10) + " -c:v mpeg2video");
  ASSERT_NE(ts, nullptr);
  EXPECT_EQ(ts->FrameRate, (TRational{30000, 1001}));
  EXPECT_EQ(ts->Data->Container, TContainer::MpegTs);
  EXPECT_EQ(ts->StartTime, 0);
  for (const std::string file : {"count.mp4", "count.mkv", "count.avi"}) {
    // AVI gets MPEG-4 and the other two get H.264.
    const std::string codec = file == "count.avi" ? " -c:v mpeg4" : " -c:v libx264 -preset ultrafast";
    TMediaHandle* handle = Open(file, Source("64x48", "25", 50) + codec);
    ASSERT_NE(handle, nullptr) << file;
    EXPECT_EQ(handle->FrameRate, (TRational{25, 1})) << file;
    EXPECT_EQ(handle->FrameCount, 50) << file;
    EXPECT_EQ(handle->StartTime, 0) << file;
  }
}

TEST_F(MediaClips, SeekingToAFrameThenDecodingGivesThatFrame) {
  // -qp 0 makes the H.264 lossless, and the other settings place keyframes at exactly every eighth
  // frame.
  const std::string h264 = " -c:v libx264 -preset ultrafast -qp 0 -g 8 -keyint_min 8 -sc_threshold 0";
  // The program stream: interlaced, bottom field first, with B-frames; it
  // stamps only some of its pictures.
  const std::string mpeg2 = " -c:v mpeg2video -q:v 2 -g 8 -bf 2 -flags +ilme+ildct -top 0";
  for (const std::string file : {"seek.mp4", "seek.mkv", "seek.avi", "seek.ts", "seek.mpg"}) {
    const std::string codec = file == "seek.avi"   ? " -c:v mpeg4 -q:v 1 -g 8"
                              : file == "seek.ts"  ? " -c:v mpeg2video -q:v 2 -g 8"
                              : file == "seek.mpg" ? mpeg2
                                                   : h264;
    TMediaHandle* handle = Open(file, Numbered(40) + codec);
    ASSERT_NE(handle, nullptr) << file;
    auto buffer = fDll->AllocBuffer(*handle, handle->PixelFormat);
    for (int expected = 0; expected < 40; ++expected) {
      // Decoding from the start must give indexes 0 to 39 in order, each with its own luma.
      ASSERT_EQ(fDll->GetNextVideoFrame(*handle, *buffer), expected) << file;
      ASSERT_EQ(NumberOf(*buffer), expected) << file;
    }
    // Once the last frame is past, -1 is returned.
    EXPECT_EQ(fDll->GetNextVideoFrame(*handle, *buffer), -1) << file;
    // The order jumps forward and back and includes the first and last frames.
    for (const int wanted : {13, 0, 39, 22, 5, 17}) {
      ASSERT_TRUE(fDll->SeekFrame(*handle, wanted)) << file;
      if (file == "seek.mp4" || file == "seek.mkv") {
        // In MP4 and Matroska the seek lands on the keyframe at or before the wanted frame: 13
        // gives 8, 39 gives 32 and 5 gives 0.
        EXPECT_EQ(fDll->CurrentFrameIndex(*handle), wanted / 8 * 8) << file;
      }
      int32_t index = -1;
      // Decodes forward from where the seek landed until the wanted index or the end.
      while ((index = fDll->GetNextVideoFrame(*handle, *buffer)) >= 0 && index < wanted) {
      }
      EXPECT_EQ(index, wanted) << file;
      EXPECT_EQ(NumberOf(*buffer), wanted) << file;
    }
  }
}

TEST_F(MediaClips, DisplayAspect) {
  const std::string h264 = " -c:v libx264 -preset ultrafast";
  // On a 320x240 picture, -aspect sets the sample aspect so that the shown shape is 4:3 or 16:9.
  EXPECT_EQ(fDll->DisplayAspect(*Open("43.mp4", Source("320x240", "25", 1) + " -aspect 4:3" + h264)),
            TDisplayAspect::Standard);
  EXPECT_EQ(fDll->DisplayAspect(*Open("169.mp4", Source("320x240", "25", 1) + " -aspect 16:9" + h264)),
            TDisplayAspect::Wide);
  // setsar=0 leaves the sample aspect unknown, and the 1440x1080 rule seen in DisplayAspectOf
  // still reads the picture as wide.
  TMediaHandle* hdv = Open("hdv.mp4", Source("1440x1080", "25", 1) + " -vf setsar=0" + h264);
  EXPECT_EQ(hdv->SampleAspect, (TRational{0, 1}));
  EXPECT_EQ(fDll->DisplayAspect(*hdv), TDisplayAspect::Wide);
}

TEST_F(MediaClips, InterlacingFromTheCommentTagNeedsNoDecoding) {
  TMediaHandle* bottom = Open("b.mkv", Source("64x48", "25", 3) + " -c:v libx264 -metadata comment=Orvane_ITFB");
  const TInterlace b = fDll->Interlacing(*bottom);
  EXPECT_TRUE(b.Interlaced);
  EXPECT_TRUE(b.BottomFieldFirst());
  // FirstFrameIndex still at -1 shows that no frame was decoded to learn the field order.
  EXPECT_EQ(bottom->Data->FirstFrameIndex, -1);
  TMediaHandle* top = Open("t.mp4", Source("64x48", "25", 3) + " -c:v libx264 -metadata comment=Orvane_ITFA");
  const TInterlace t = fDll->Interlacing(*top);
  EXPECT_TRUE(t.Interlaced && t.TopFieldFirst);
}

TEST_F(MediaClips, InterlacingFromDecodedFrames) {
  const std::string mpeg2 = " -c:v mpeg2video -flags +ilme+ildct";
  TMediaHandle* top = Open("top.mpg", Source("64x48", "25", 5) + mpeg2 + " -top 1");
  TInterlace found = fDll->Interlacing(*top);
  EXPECT_TRUE(found.Interlaced && found.TopFieldFirst);
  // Finding the field order decoded frames, which set FirstFrameIndex.
  EXPECT_GE(top->Data->FirstFrameIndex, 0);
  // The decoder is back at the first frame.
  auto buffer = fDll->AllocBuffer(*top, top->PixelFormat);
  // Interlacing rewinds the decoder, so the next frame returned is the first one.
  EXPECT_EQ(fDll->GetNextVideoFrame(*top, *buffer), top->Data->FirstFrameIndex);

  found = fDll->Interlacing(*Open("bottom.ts", Source("64x48", "25", 5) + mpeg2 + " -top 0"));
  EXPECT_TRUE(found.BottomFieldFirst());
  // MPEG-2 without the interlace flags is found to be progressive.
  EXPECT_FALSE(fDll->Interlacing(*Open("progressive.mpg", Source("64x48", "25", 5) + " -c:v mpeg2video")).Interlaced);
  // Matroska counts as progressive whatever its frames say.
  EXPECT_FALSE(fDll->Interlacing(*Open("fields.mkv", Source("64x48", "25", 5) + mpeg2 + " -top 1")).Interlaced);
}

// A stream whose reads fail after its first bytes.
class TFailingStream : public TMemoryStream {
 protected:
  // Reads before byte 64 succeed but are clipped at 64, and any read starting at or past 64
  // throws.
  int32_t DoRead(std::span<uint8_t> destination) override {
    constexpr int64_t kReadable = 64;
    if (GetPosition() >= kReadable) throw std::runtime_error("disk gone");
    // Worked: at position 60 a 4096-byte request is cut to 4 bytes.
    return TMemoryStream::DoRead(destination.first(std::min<size_t>(destination.size(), kReadable - GetPosition())));
  }
};

// Pictures are the player's own decoders' work: the media library opens
// none, not even a malformed JPEG XL that crashes FFmpeg's external
// decoder (found by fuzzing).
TEST_F(MediaClips, SinglePicturesAreNotOpened) {
  EXPECT_EQ(Open("still.png", "-f lavfi -i testsrc=s=64x48:d=0.1 -frames:v 1"), nullptr);
  EXPECT_EQ(Open("still.jpg", "-f lavfi -i testsrc=s=64x48:d=0.1 -frames:v 1"), nullptr);
  const uint8_t jpegXl[] = {0xff, 0x0a, 0x0a, 0x06, 0x6f, 0x22, 0x74, 0x2d, 0x74, 0x4f, 0xff, 0xfa, 0x00, 0x4f,
                            0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x60, 0xf0, 0x00, 0x02, 0x56, 0x1a,
                            0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4f, 0x00, 0x00};
  TMemoryStream stream;
  stream.Write(std::span<const uint8_t>(jpegXl));
  // The picture held in memory is refused like the two files above.
  EXPECT_EQ(fDll->OpenMediaFile(u"picture.jxl", stream), nullptr);
}

TEST_F(MediaClips, FilesWithoutSoundOrPictureAreRefused) {
  const std::string subtitles = (fRoot / "text.srt").string();
  std::ofstream(subtitles) << "1\n00:00:00,000 --> 00:00:01,000\nhello\n";
  // The MKV made from the subtitle file holds only a text stream.
  EXPECT_EQ(Open("text.mkv", "-i '" + subtitles + "'"), nullptr);

  TMemoryStream noise;
  std::vector<uint8_t> bytes(5000);
  // 5000 bytes from a fixed formula, so every run sees the same input.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7919 >> 3);
  noise.Write(bytes);
  EXPECT_EQ(fDll->OpenMediaFile(u"noise.bin", noise), nullptr);

  // The stream's failure reaches FFmpeg as an error and the log once.
  testing_support::TLogCapture log;
  TFailingStream failing;
  auto clip = TBufferedFileStream::OpenRead(Make("video.mp4", Source("64x48", "25", 5) + " -c:v mpeg4"));
  // Copies the clip into the failing stream, so only its first 64 bytes can be read.
  failing.LoadFrom(*clip);
  EXPECT_EQ(fDll->OpenMediaFile(u"failing.mp4", failing), nullptr);
  const auto lines = log.Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find("disk gone") != std::string::npos; }),
            1);
  // Rewinds the clip so the second copy starts at its first byte.
  clip->SetPosition(0);
  TMemoryStream whole;
  whole.LoadFrom(*clip);
  // The same bytes without the failing reads do open, so the refusal above came from the failure
  // alone.
  EXPECT_NE(fDll->OpenMediaFile(u"whole.mp4", whole), nullptr);
}

// A show's clip is one stream: a concatenation script or a playlist naming
// other files (here a clip beside it, which FFmpeg would read on its own)
// is refused before anything it names is read.
TEST_F(MediaClips, ListsOfOtherFilesAreNotOpened) {
  Make("inner.mp4", Source("64x48", "25", 5) + " -c:v mpeg4");
  const std::string concat = (fRoot / "list.ffconcat").string();
  std::ofstream(concat) << "ffconcat version 1.0\nfile 'inner.mp4'\nfile 'inner.mp4'\n";
  const std::string hls = (fRoot / "list.m3u8").string();
  std::ofstream(hls) << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\ninner.mp4\n#EXT-X-ENDLIST\n";
  const std::string sdp = (fRoot / "session.sdp").string();
  // The session description names a network stream, not a file.
  std::ofstream(sdp) << "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=x\nc=IN IP4 127.0.0.1\nt=0 0\n"
                        "m=video 5004 RTP/AVP 96\na=rtpmap:96 H264/90000\n";
  testing_support::TLogCapture log;
  // The names are relative, as a show's are: FFmpeg resolves them beside
  // the list, in the working folder.
  const fs::path before = fs::current_path();
  // Makes fRoot the working folder so the lists' relative names would resolve. The loop uses
  // EXPECT rather than ASSERT, so the restore below is always reached.
  fs::current_path(fRoot);
  for (const std::string& path : {concat, hls, sdp}) {
    auto stream = TBufferedFileStream::OpenRead(path);
    // Only the file name is passed, as a show gives it.
    EXPECT_EQ(fDll->OpenMediaFile(Utf8ToString(fs::path(path).filename().string()), *stream), nullptr) << path;
  }
  fs::current_path(before);
  // The test expects one log line for all three refusals.
  EXPECT_EQ(log.Containing("lists of other files"), 1);
  // The clip itself opens.
  EXPECT_NE(Open("again.mp4", Source("64x48", "25", 5) + " -c:v mpeg4"), nullptr);
}

// A file may claim any picture size: beyond 8192 on a side or beyond the
// area limit it has no video (a raw YUV stream with a header and a few
// bytes of its first frame).
TEST_F(MediaClips, PicturesClaimingTooLargeASizeAreRefused) {
  // Builds a YUV4MPEG2 header claiming the given size, followed by one FRAME marker and 4096 bytes
  // of 0x80.
  const auto open = [&](int width, int height) {
    TMemoryStream stream;
    const std::string header = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) +
                               " F25:1 Ip A1:1 C420jpeg\nFRAME\n" + std::string(4096, '\x80');
    stream.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(header.data()), header.size()));
    return fDll->OpenMediaFile(u"claim.y4m", stream);
  };
  // The side limit holds on its own: 9000 wide or 8200 high is refused even when the other side is
  // small.
  EXPECT_EQ(open(20000, 20000), nullptr);
  EXPECT_EQ(open(9000, 16), nullptr);
  EXPECT_EQ(open(16, 8200), nullptr);
  // Small enough: the file opens (its frame is cut short, but it is video).
  auto small = open(64, 32);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->Width, 64);
  EXPECT_GE(small->VideoStream, 0);
  // Handed to the fixture so that TearDown closes it.
  fHandles.push_back(std::move(small));
}

// The picture limit holds while the file is being opened too: FFmpeg
// decodes a first frame there to learn the stream's pixel format.
TEST_F(MediaClips, PicturesBeyondTheLimitAreNeverDecoded) {
  // A single PNG-coded 1200x1200 picture, which is 1,440,000 pixels.
  const std::string path = Make("big.mkv", "-f lavfi -i color=c=red:s=1200x1200 -frames:v 1 -c:v png");
  struct TDefaultLimits {
    // Puts the default limits back when the test ends, even after a failed ASSERT.
    ~TDefaultLimits() { TFFMpegDll::SetLimits({}); }
  } restore;
  auto stream = TBufferedFileStream::OpenRead(path);
  {
    // With 1,000,000 as the third limit, the 1,440,000-pixel picture is over it.
    TFFMpegDll::SetLimits({0, 0, 1000 * 1000});
    testing_support::TLogCapture log;
    EXPECT_EQ(fDll->OpenMediaFile(u"big.mkv", *stream), nullptr);
    // FFmpeg's decoder refused the picture instead of decoding it.
    EXPECT_GE(log.Containing("max pixel"), 1);
  }
  // Within the limit the same file has its picture.
  TFFMpegDll::SetLimits({0, 0, 2000 * 2000});
  // 2000 x 2000 = 4,000,000 pixels, so the picture is within the limit and the file opens.
  auto handle = fDll->OpenMediaFile(u"big.mkv", *stream);
  ASSERT_NE(handle, nullptr);
  EXPECT_GE(handle->VideoStream, 0);
  EXPECT_EQ(handle->Width, 1200);
  auto buffer = fDll->AllocBuffer(*handle, handle->PixelFormat);
  // The first decoded frame is index 0, at the full width.
  EXPECT_EQ(fDll->GetNextVideoFrame(*handle, *buffer), 0);
  EXPECT_EQ(buffer->Width, 1200);
  fHandles.push_back(std::move(handle));
}

}  // namespace
}  // namespace zel
