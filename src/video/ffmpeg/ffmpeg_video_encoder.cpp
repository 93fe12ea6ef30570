/*
 * Implements TVideoEncoder on FFmpeg. Open checks the settings and opens the muxer, the video
 * codec and the swscale converter. It then adds the video stream and, when asked, the sound track,
 * and allocates one packet and one frame to reuse. Every way of adding a picture fills that one
 * fFrame and goes through EncodeNextFrame, which stamps it with the frame count: BGRA bitmaps, raw
 * 4:2:0 planes, a repeat, or a fade mixed from two ends converted beforehand. Finish drains the
 * video, then the sound, then finishes the muxer. The destructor calls Release, which frees the
 * FFmpeg objects.
 */
#include "video/ffmpeg/ffmpeg_video_encoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "imaging/bitmap.h"
#include "imaging/pixel_format.h"
#include "video/ffmpeg/ffmpeg_support.h"
#include "video/yuv_mix.h"

namespace zel {

namespace {

// A key frame every few seconds keeps seeking quick; a still slide costs
// little either way.
constexpr int kKeyFrameSeconds = 5;

std::string SizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// The distance between rows when the bitmap's rows lie evenly in memory,
// else 0.
ptrdiff_t EvenStride(const TBitmap& frame) {
  if (frame.Height() < 2) return static_cast<ptrdiff_t>(frame.Width()) * 4;
  const uint8_t* first = frame.ScanLine(0);
  const ptrdiff_t stride = frame.ScanLine(1) - first;
  for (int y = 2; y < frame.Height(); ++y)
    if (frame.ScanLine(y) != first + stride * y) return 0;
  return stride;
}

}  // namespace

TFFmpegVideoEncoder::~TFFmpegVideoEncoder() { Release(); }

bool TFFmpegVideoEncoder::Open(const TVideoSettings& settings, std::string& error) {
  if (fOpen) {
    error = "the video encoder is open already";
    return false;
  }
  // The settings are kept before they are checked, since ConfigureCodec and the error texts read
  // fSettings.
  fSettings = settings;
  if (settings.width < 1 || settings.height < 1 || settings.fps < 1) {
    error = "the video needs a frame size and a frame rate";
    return false;
  }
  // The muxer opens first because ConfigureCodec asks it whether a global header is needed. A
  // failure here leaves fOpen false, and whatever was made is freed by Release in the destructor.
  if (!fMuxer.Open(settings.path, error) || !OpenCodec(error) || !OpenConverter(error)) return false;
  fStream = fMuxer.AddStream(*fCodec, error);
  if (!fStream) return false;
  if (settings.audio) {
    // Every stream must join before the first packet goes out.
    fAudio = std::make_unique<TFFmpegAudioTrack>();
    if (!fAudio->Open(settings, fMuxer, error)) return false;
  }
  fPacket = av_packet_alloc();
  if (!fPacket) {
    error = "out of memory for the video frames";
    return false;
  }
  // The frame takes its format and size from the opened codec, so it matches what the encoder
  // accepts.
  fFrame = NewFrame(*fCodec, error);
  if (!fFrame) return false;
  // fOpen is set only after every step succeeded; until then every Add and Finish call refuses.
  fOpen = true;
  return true;
}

// Allocates the planes at the codec's pix_fmt and size. When the buffers fail, the frame is freed
// and the caller gets only null and the error.
AVFrame* TFFmpegVideoEncoder::NewFrame(const AVCodecContext& codec, std::string& error) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) {
    error = "out of memory for the video frames";
    return nullptr;
  }
  frame->format = codec.pix_fmt;
  frame->width = codec.width;
  frame->height = codec.height;
  if (const int code = av_frame_get_buffer(frame, 0); code < 0) {
    error = "cannot allocate a video frame: " + AvErrorText(code);
    av_frame_free(&frame);
    return nullptr;
  }
  return frame;
}

void TFFmpegVideoEncoder::ConfigureCodec(AVCodecContext& codec) const {
  codec.width = fSettings.width;
  codec.height = fSettings.height;
  codec.pix_fmt = AV_PIX_FMT_YUV420P;
  // A time base of 1/fps makes each pts a frame number: at 25 fps, frame 50 sits at 2 seconds.
  codec.time_base = {1, fSettings.fps};
  codec.framerate = {fSettings.fps, 1};
  codec.sample_aspect_ratio = {1, 1};
  // For example, 30 fps gives a key frame at most every 150 frames.
  codec.gop_size = fSettings.fps * kKeyFrameSeconds;
  codec.thread_count = 0;  // as many as the machine has
  // The matrix swscale converts with, written into the stream so that a
  // player converts back with the same one.
  codec.colorspace = AVCOL_SPC_BT709;
  codec.color_primaries = AVCOL_PRI_BT709;
  codec.color_trc = AVCOL_TRC_BT709;
  codec.color_range = AVCOL_RANGE_MPEG;
  if (fMuxer.NeedsGlobalHeader()) codec.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // Options that another encoder may not know are left to its defaults.
  av_opt_set(codec.priv_data, "preset", fSettings.preset.c_str(), 0);
  // av_opt_set reads its value from text, so the number is formatted first.
  av_opt_set(codec.priv_data, "crf", std::to_string(fSettings.crf).c_str(), 0);
}

bool TFFmpegVideoEncoder::OpenCodec(std::string& error) {
  const AVCodec* encoder = avcodec_find_encoder_by_name(fSettings.codec.c_str());
  if (!encoder || encoder->type != AVMEDIA_TYPE_VIDEO) {
    error = "the video encoder " + fSettings.codec + " is missing from FFmpeg's libraries";
    return false;
  }
  fCodec = avcodec_alloc_context3(encoder);
  if (!fCodec) {
    error = "out of memory for the video encoder";
    return false;
  }
  ConfigureCodec(*fCodec);
  // 4:2:0 video has one colour sample for two pixels each way. Refused
  // here rather than by the encoder, whose failed open leaks what it had
  // set up.
  if (fSettings.width % 2 != 0 || fSettings.height % 2 != 0) {
    error = "the video encoder " + fSettings.codec + " refuses the frame " +
            SizeText(fSettings.width, fSettings.height) + ": 4:2:0 video needs even sides";
    return false;
  }
  if (const int code = avcodec_open2(fCodec, encoder, nullptr); code < 0) {
    error = "the video encoder " + fSettings.codec + " refuses the frame " +
            SizeText(fSettings.width, fSettings.height) + " at " + std::to_string(fSettings.fps) +
            " frames a second: " + AvErrorText(code);
    return false;
  }
  return true;
}

bool TFFmpegVideoEncoder::OpenConverter(std::string& error) {
  // The bitmaps are A8R8G8B8 words: B, G, R and an unused byte in memory.
  fConverter = sws_getContext(fSettings.width, fSettings.height, AV_PIX_FMT_BGR0, fSettings.width, fSettings.height,
                              AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!fConverter) {
    error = "cannot convert " + SizeText(fSettings.width, fSettings.height) + " frames to YUV 4:2:0";
    return false;
  }
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  // Full-range RGB in, limited-range YUV out, as the stream is tagged.
  sws_setColorspaceDetails(fConverter, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  return true;
}

bool TFFmpegVideoEncoder::CheckFrame(const TBitmap& frame, std::string& error) const {
  if (frame.Format() != FormatA8R8G8B8() || frame.Width() != fSettings.width || frame.Height() != fSettings.height) {
    error = "a video frame must be a " + SizeText(fSettings.width, fSettings.height) + " A8R8G8B8 bitmap";
    return false;
  }
  return true;
}

bool TFFmpegVideoEncoder::MakeFrameWritable(std::string& error) {
  if (const int code = av_frame_make_writable(fFrame); code < 0) {
    error = "cannot reuse the video frame: " + AvErrorText(code);
    return false;
  }
  return true;
}

// sws_scale reads packed input through one start pointer and one stride. Rows that are not evenly
// spaced are therefore first copied back to back into fStaging; a 1920-wide frame gives 7680-byte
// rows.
void TFFmpegVideoEncoder::ConvertFrame(const TBitmap& frame, AVFrame& target) {
  const uint8_t* rows = frame.ScanLine(0);
  ptrdiff_t stride = EvenStride(frame);
  if (stride == 0) {
    const size_t rowBytes = static_cast<size_t>(frame.Width()) * 4;
    fStaging.resize(rowBytes * static_cast<size_t>(frame.Height()));
    for (int y = 0; y < frame.Height(); ++y)
      std::memcpy(fStaging.data() + rowBytes * static_cast<size_t>(y), frame.ScanLine(y), rowBytes);
    rows = fStaging.data();
    stride = static_cast<ptrdiff_t>(rowBytes);
  }
  // swscale takes int strides, and packed single-plane input needs only the first.
  const int strides[1] = {static_cast<int>(stride)};
  sws_scale(fConverter, &rows, strides, 0, frame.Height(), target.data, target.linesize);
}

bool TFFmpegVideoEncoder::EncodeNextFrame(std::string& error) {
  // The pts is the number of frames already encoded, so with a time base of 1/fps the nth frame
  // sits at n/fps seconds. The count rises only once the encoder has taken the frame.
  fFrame->pts = fFrames;
  if (!Encode(fFrame, error)) return false;
  ++fFrames;
  return true;
}

bool TFFmpegVideoEncoder::AddFrame(const TBitmap& frame, std::string& error) {
  if (!fOpen) {
    error = "the video encoder is not open";
    return false;
  }
  if (!CheckFrame(frame, error) || !MakeFrameWritable(error)) return false;
  ConvertFrame(frame, *fFrame);
  return EncodeNextFrame(error);
}

bool TFFmpegVideoEncoder::AddYuvFrame(std::span<const uint8_t> planes, std::string& error) {
  if (!fOpen) {
    error = "the video encoder is not open";
    return false;
  }
  const size_t w = static_cast<size_t>(fSettings.width), h = static_cast<size_t>(fSettings.height);
  // 4:2:0 planes hold w*h luma bytes plus two quarter-size colour planes; for example, 1920x1080
  // needs 3,110,400 bytes. The even sides checked in OpenCodec make w / 2 and h / 2 exact.
  if (planes.size() != w * h * 3 / 2) {
    error = "a YUV video frame must be " + SizeText(fSettings.width, fSettings.height) + " in 4:2:0 planes";
    return false;
  }
  if (!MakeFrameWritable(error)) return false;
  const uint8_t* from = planes.data();
  for (int plane = 0; plane < 3; ++plane) {
    // The input planes are tightly packed while the frame's rows may be padded, so each row is
    // copied on its own at the frame's linesize.
    const size_t rowBytes = plane == 0 ? w : w / 2, rows = plane == 0 ? h : h / 2;
    for (size_t y = 0; y < rows; ++y, from += rowBytes)
      std::memcpy(fFrame->data[plane] + static_cast<ptrdiff_t>(y) * fFrame->linesize[plane], from, rowBytes);
  }
  return EncodeNextFrame(error);
}

bool TFFmpegVideoEncoder::RepeatFrame(std::string& error) {
  // fFrame still holds the planes of the last frame, however they were filled, so they are encoded
  // again at the next pts. Before the first frame there is nothing to repeat.
  if (!fOpen || fFrames == 0) {
    error = fOpen ? "no video frame to repeat" : "the video encoder is not open";
    return false;
  }
  return EncodeNextFrame(error);
}

bool TFFmpegVideoEncoder::SetFadeEnds(const TBitmap& from, const TBitmap& to, std::string& error) {
  if (!fOpen) {
    error = "the video encoder is not open";
    return false;
  }
  if (!CheckFrame(from, error) || !CheckFrame(to, error)) return false;
  // The ends are never handed to the encoder, so their planes stay the
  // encoder's own from one fade to the next.
  if (!fFadeFrom && !(fFadeFrom = NewFrame(*fCodec, error))) return false;
  if (!fFadeTo && !(fFadeTo = NewFrame(*fCodec, error))) return false;
  ConvertFrame(from, *fFadeFrom);
  ConvertFrame(to, *fFadeTo);
  // Marks the ends as converted so that AddFadeFrame will accept mixing from them.
  fHasFadeEnds = true;
  return true;
}

bool TFFmpegVideoEncoder::AddFadeFrame(uint8_t alpha, std::string& error) {
  if (!fOpen || !fHasFadeEnds) {
    error = fOpen ? "no fade ends to mix" : "the video encoder is not open";
    return false;
  }
  if (!MakeFrameWritable(error)) return false;
  for (int plane = 0; plane < 3; ++plane) {
    // 4:2:0: the colour planes are half the luma plane each way.
    const int rows = plane == 0 ? fSettings.height : fSettings.height / 2;
    const size_t rowBytes = static_cast<size_t>(plane == 0 ? fSettings.width : fSettings.width / 2);
    for (int y = 0; y < rows; ++y) {
      // Each row of every plane is mixed by MixSamples from the two converted ends into fFrame at
      // the frame's own linesizes; only the row's visible bytes are mixed.
      MixSamples(fFadeFrom->data[plane] + static_cast<ptrdiff_t>(y) * fFadeFrom->linesize[plane],
                 fFadeTo->data[plane] + static_cast<ptrdiff_t>(y) * fFadeTo->linesize[plane], alpha,
                 fFrame->data[plane] + static_cast<ptrdiff_t>(y) * fFrame->linesize[plane], rowBytes);
    }
  }
  return EncodeNextFrame(error);
}

bool TFFmpegVideoEncoder::AddAudio(std::span<const int16_t> interleavedStereo, std::string& error) {
  if (!fOpen) {
    error = "the video encoder is not open";
    return false;
  }
  if (!fAudio) {
    error = "the video was opened without sound";
    return false;
  }
  // The sound track buffers the samples and encodes only whole frames, so samples may wait until
  // Finish.
  return fAudio->Add(interleavedStereo, error);
}

bool TFFmpegVideoEncoder::Encode(const AVFrame* frame, std::string& error) {
  int code = avcodec_send_frame(fCodec, frame);
  if (code < 0) {
    error = "the video encoder failed: " + AvErrorText(code);
    return false;
  }
  // Each packet is written and unreferenced before the next receive reuses fPacket; a failed write
  // stops at once.
  while ((code = avcodec_receive_packet(fCodec, fPacket)) >= 0) {
    const bool written = fMuxer.WritePacket(*fPacket, fCodec->time_base, *fStream, error);
    av_packet_unref(fPacket);
    if (!written) return false;
  }
  // EAGAIN means the encoder wants more input and EOF means draining is over; both are normal
  // ends.
  if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
  error = "the video encoder failed: " + AvErrorText(code);
  return false;
}

bool TFFmpegVideoEncoder::Finish(std::string& error) {
  if (!fOpen) {
    error = "the video encoder is not open";
    return false;
  }
  // A file with no video frames is refused before anything is drained.
  if (fFrames == 0) {
    error = "the video has no frames";
    return false;
  }
  // The order matters: the video encoder drains first, then the sound track encodes its last frame
  // and drains, and then the muxer finishes the file.
  if (!Encode(nullptr, error) || (fAudio && !fAudio->Finish(error)) || !fMuxer.Finish(error)) return false;
  // fOpen drops only on success, so a failed Finish leaves the encoder counted as open.
  fOpen = false;
  return true;
}

// Each FFmpeg free accepts null and the pointers are nulled, so Release works after a partial Open
// and runs again from the destructor.
void TFFmpegVideoEncoder::Release() {
  fAudio.reset();
  sws_freeContext(fConverter);
  fConverter = nullptr;
  av_frame_free(&fFrame);
  av_frame_free(&fFadeFrom);
  av_frame_free(&fFadeTo);
  fHasFadeEnds = false;
  av_packet_free(&fPacket);
  avcodec_free_context(&fCodec);
}

std::unique_ptr<TVideoEncoder> CreateVideoEncoder() { return std::make_unique<TFFmpegVideoEncoder>(); }

}  // namespace zel
