// Clips made with FFmpeg's libraries for the video source tests: every
// frame shows its own index as a row of black and white 16 x 16 blocks
// (bit 0 on the left), so a test reads back which frame it was given.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <cstdint>
#include <cstring>
#include <string>

namespace zel::testing_support {

constexpr int kBarcodeBits = 10;
constexpr int kBarcodeBlock = 16;
constexpr int kBarcodeWidth = kBarcodeBits * kBarcodeBlock;  // 160

struct TClipRecipe {
  std::string encoder;  // "mpeg4", "libx264", "mpeg2video", "libvpx-vp9"
  int frames = 100;
  int fps = 25;
  int width = kBarcodeWidth;
  int height = 48;
  int gop = 12;
  int bFrames = 0;
  bool bottomFieldFirst = false;    // interlaced, bottom field first
  bool greenBeyondBarcode = false;  // pure green right of the blocks, else grey
  AVRational sampleAspect{0, 1};    // the pixels' shape; 0 when unsaid
};

// Studio-range pure green.
constexpr uint8_t kGreenY = 145, kGreenU = 54, kGreenV = 34;

// The luma of the block of bit b of frame index, at (x, y) of the picture.
inline uint8_t BarcodeLuma(int index, int x, int /*y*/) {
  const int bit = x / kBarcodeBlock;
  if (bit >= kBarcodeBits) return 128;
  return (index >> bit) & 1 ? 235 : 16;
}

// Reads the index back from rows of luma (each row width bytes).
template <typename TRowAt>
int ReadBarcode(TRowAt rowAt, int height) {
  int index = 0;
  const uint8_t* row = rowAt(height / 2);
  for (int bit = 0; bit < kBarcodeBits; ++bit) {
    if (row[bit * kBarcodeBlock + kBarcodeBlock / 2] > 128) index |= 1 << bit;
  }
  return index;
}

namespace barcode_detail {

inline bool Drain(AVCodecContext* codec, AVFormatContext* format, AVStream* stream, AVFrame* frame) {
  if (avcodec_send_frame(codec, frame) < 0) return false;
  AVPacket* packet = av_packet_alloc();
  bool ok = true;
  for (;;) {
    const int got = avcodec_receive_packet(codec, packet);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
    if (got < 0) {
      ok = false;
      break;
    }
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    if (av_interleaved_write_frame(format, packet) < 0) ok = false;
  }
  av_packet_free(&packet);
  return ok;
}

inline void PaintFrame(AVFrame* frame, int index, bool green) {
  av_frame_make_writable(frame);
  for (int y = 0; y < frame->height; ++y) {
    for (int x = 0; x < frame->width; ++x) {
      const bool greenHere = green && x >= kBarcodeWidth;
      frame->data[0][y * frame->linesize[0] + x] = greenHere ? kGreenY : BarcodeLuma(index, x, y);
    }
  }
  for (int plane = 1; plane < 3; ++plane) {
    for (int y = 0; y < (frame->height + 1) / 2; ++y) {
      uint8_t* row = frame->data[plane] + y * frame->linesize[plane];
      for (int x = 0; x < (frame->width + 1) / 2; ++x) {
        const bool greenHere = green && 2 * x >= kBarcodeWidth;
        row[x] = greenHere ? (plane == 1 ? kGreenU : kGreenV) : 128;
      }
    }
  }
  frame->pts = index;
}

inline AVCodecContext* OpenEncoder(const TClipRecipe& recipe, AVFormatContext* format) {
  const AVCodec* encoder = avcodec_find_encoder_by_name(recipe.encoder.c_str());
  if (!encoder) return nullptr;
  AVCodecContext* codec = avcodec_alloc_context3(encoder);
  codec->width = recipe.width;
  codec->height = recipe.height;
  codec->pix_fmt = AV_PIX_FMT_YUV420P;
  codec->time_base = AVRational{1, recipe.fps};
  codec->framerate = AVRational{recipe.fps, 1};
  codec->gop_size = recipe.gop;
  codec->max_b_frames = recipe.bFrames;
  codec->sample_aspect_ratio = recipe.sampleAspect;
  codec->bit_rate = 2000000;
  if (recipe.bottomFieldFirst) {
    codec->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    codec->field_order = AV_FIELD_BB;
  }
  if (recipe.encoder == "libx264") av_opt_set(codec->priv_data, "preset", "ultrafast", 0);
  if (recipe.encoder == "libx264" && recipe.bFrames > 0)
    av_opt_set(codec->priv_data, "x264-params", "bframes=3:b-pyramid=none", 0);
  if (recipe.encoder == "libvpx-vp9") av_opt_set(codec->priv_data, "deadline", "realtime", 0);
  if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(codec, encoder, nullptr) < 0) avcodec_free_context(&codec);
  return codec;
}

}  // namespace barcode_detail

// Whether this FFmpeg has the encoder.
inline bool HaveEncoder(const std::string& name) { return avcodec_find_encoder_by_name(name.c_str()) != nullptr; }

// Writes the clip; the container follows the path's extension. Empty on
// success, else what failed.
inline std::string MakeBarcodeClip(const std::string& path, const TClipRecipe& recipe) {
  using namespace barcode_detail;
  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, nullptr, path.c_str()) < 0) return "no muxer for " + path;
  AVCodecContext* codec = OpenEncoder(recipe, format);
  std::string error;
  AVStream* stream = codec ? avformat_new_stream(format, nullptr) : nullptr;
  if (!stream) error = "cannot open the encoder " + recipe.encoder;
  if (error.empty()) {
    avcodec_parameters_from_context(stream->codecpar, codec);
    stream->time_base = codec->time_base;
    stream->avg_frame_rate = codec->framerate;
    stream->sample_aspect_ratio = recipe.sampleAspect;
    if (avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(format, nullptr) < 0) {
      error = "cannot write " + path;
    }
  }
  AVFrame* frame = av_frame_alloc();
  if (error.empty()) {
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = recipe.width;
    frame->height = recipe.height;
    av_frame_get_buffer(frame, 0);
    for (int index = 0; index < recipe.frames && error.empty(); ++index) {
      PaintFrame(frame, index, recipe.greenBeyondBarcode);
      if (recipe.bottomFieldFirst) {
        frame->interlaced_frame = 1;
        frame->top_field_first = 0;
      }
      if (!Drain(codec, format, stream, frame)) error = "encoding failed";
    }
    if (error.empty() && (!Drain(codec, format, stream, nullptr) || av_write_trailer(format) < 0)) {
      error = "finishing failed";
    }
  }
  av_frame_free(&frame);
  avcodec_free_context(&codec);
  if (format->pb) avio_closep(&format->pb);
  avformat_free_context(format);
  return error;
}

}  // namespace zel::testing_support
