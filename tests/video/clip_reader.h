// Reads a video file back with FFmpeg's libraries, for tests: its size,
// rate, colour tags and every frame as RGB (converted with the matrix the
// stream is tagged with) and as its planes.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zel::testing_support {

// Filled by DecodeClip. Each decoded frame adds one entry to rgb and luma, in the order the
// decoder gives frames out. It adds one to chromaU and chromaV only when its format has separate U
// and V planes. When error is set, whatever was read before the failure is kept.
struct TDecodedClip {
  std::string error;  // empty when the file was read to its end
  std::string codec, colorSpace, colorRange, pixelFormat;
  int width = 0, height = 0;
  AVRational frameRate{0, 1};
  std::vector<std::vector<uint32_t>> rgb;  // 0xRRGGBB, rows top down
  std::vector<std::vector<uint8_t>> luma;
  // The two colour planes (U, V) of each frame, rows packed, chromaWidth x
  // chromaHeight samples each (half the size each way in 4:2:0).
  std::vector<std::vector<uint8_t>> chromaU, chromaV;
  // KeepFrame overwrites these for each frame that has chroma planes, so they describe the last
  // such frame.
  int chromaWidth = 0, chromaHeight = 0;

  size_t FrameCount() const { return rgb.size(); }
  // Rgb and Luma index with the width taken from the stream parameters, and do no bounds checks.
  // They expect frame < FrameCount(), 0 <= x < width, 0 <= y < height, and every frame as wide as
  // the stream.
  uint32_t Rgb(size_t frame, int x, int y) const { return rgb[frame][static_cast<size_t>(y * width + x)]; }
  int Luma(size_t frame, int x, int y) const { return luma[frame][static_cast<size_t>(y * width + x)]; }
};

// Whether two colours differ by at most tolerance in each channel.
inline bool ColorNear(uint32_t a, uint32_t b, int tolerance) {
  // The shifts pick blue (0), green (8) and red (16); the top byte is ignored. Example: 0x102030
  // against 0x121F30 differs by 0, 1 and -2, so it is near with tolerance 2 but not with 1.
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

namespace clip_reader_detail {

// unique_ptr deleters. Each FFmpeg free call takes a pointer to the pointer, so it gets the
// address of the local copy.
struct TFormatCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct TCodecFreer {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct TFrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct TPacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// One plane of w x h samples, rows packed.
inline std::vector<uint8_t> PackedPlane(const AVFrame& frame, int plane, int w, int h) {
  // Copies only w bytes of each row, dropping the linesize padding, so every sample is taken to be
  // one byte.
  std::vector<uint8_t> samples(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y)
    std::copy_n(frame.data[plane] + static_cast<ptrdiff_t>(y) * frame.linesize[plane], w, samples.begin() + y * w);
  return samples;
}

inline void KeepFrame(const AVFrame& frame, TDecodedClip& clip) {
  const int w = frame.width, h = frame.height;
  clip.luma.push_back(PackedPlane(frame, 0, w, h));
  const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
  // Needs a non-RGB format with at least three components and a third data plane. Semi-planar
  // layouts such as NV12 keep U and V together in plane 1 and leave data[2] null, so they store no
  // chroma.
  if (layout && layout->nb_components >= 3 && !(layout->flags & AV_PIX_FMT_FLAG_RGB) && frame.data[2]) {
    // AV_CEIL_RSHIFT rounds up: a width of 17 with log2_chroma_w 1 gives 9 chroma samples, not 8.
    clip.chromaWidth = AV_CEIL_RSHIFT(w, layout->log2_chroma_w);
    clip.chromaHeight = AV_CEIL_RSHIFT(h, layout->log2_chroma_h);
    clip.chromaU.push_back(PackedPlane(frame, 1, clip.chromaWidth, clip.chromaHeight));
    clip.chromaV.push_back(PackedPlane(frame, 2, clip.chromaWidth, clip.chromaHeight));
  }
  // A new scaler is made for each frame at the frame's own size and format. SWS_POINT means no
  // filtering. BGR0 writes the bytes B, G, R, 0, which a little-endian uint32 reads as 0x00RRGGBB.
  SwsContext* sws = sws_getContext(w, h, static_cast<AVPixelFormat>(frame.format), w, h, AV_PIX_FMT_BGR0, SWS_POINT,
                                   nullptr, nullptr, nullptr);
  // Every colour space other than BT.709, untagged ones included, is converted with the BT.601
  // coefficients.
  const int space = frame.colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
  // The source counts as full range only when tagged JPEG range; the output is full range.
  // Brightness 0 and contrast and saturation of 1 << 16 leave the picture unchanged.
  sws_setColorspaceDetails(sws, sws_getCoefficients(space), frame.color_range == AVCOL_RANGE_JPEG,
                           sws_getCoefficients(space), 1, 0, 1 << 16, 1 << 16);
  std::vector<uint32_t> pixels(static_cast<size_t>(w * h));
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
  const int outStride[1] = {w * 4};
  sws_scale(sws, frame.data, frame.linesize, 0, h, out, outStride);
  sws_freeContext(sws);
  // Clears the fourth byte so the values compare as plain 0xRRGGBB.
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  clip.rgb.push_back(std::move(pixels));
}

// Takes every frame the decoder has ready, reusing one AVFrame and unreferencing it after each
// copy. EAGAIN (more input needed) and AVERROR_EOF (fully flushed) count as success; any other
// negative code returns false.
inline bool Drain(AVCodecContext& codec, AVFrame& frame, TDecodedClip& clip) {
  int code;
  while ((code = avcodec_receive_frame(&codec, &frame)) >= 0) {
    KeepFrame(frame, clip);
    av_frame_unref(&frame);
  }
  return code == AVERROR(EAGAIN) || code == AVERROR_EOF;
}

}  // namespace clip_reader_detail

inline TDecodedClip DecodeClip(const std::string& path) {
  using namespace clip_reader_detail;
  TDecodedClip clip;
  AVFormatContext* rawFormat = nullptr;
  if (avformat_open_input(&rawFormat, path.c_str(), nullptr, nullptr) < 0) {
    clip.error = "cannot open " + path;
    return clip;
  }
  std::unique_ptr<AVFormatContext, TFormatCloser> format(rawFormat);
  // A failed stream probe is folded into index -1, so it is reported as no video stream.
  const int index = avformat_find_stream_info(format.get(), nullptr) < 0
                        ? -1
                        : av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) {
    clip.error = "no video stream in " + path;
    return clip;
  }
  const AVStream* stream = format->streams[index];
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  std::unique_ptr<AVCodecContext, TCodecFreer> codec(avcodec_alloc_context3(decoder));
  // The || order matters: a null decoder is caught before the context is filled or opened.
  if (!decoder || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0 ||
      avcodec_open2(codec.get(), decoder, nullptr) < 0) {
    clip.error = "cannot decode " + path;
    return clip;
  }
  // These tags come from the stream parameters, not from the frames, so they can differ from what
  // KeepFrame converts each frame with. Names FFmpeg does not know come back null and are stored
  // as empty strings.
  clip.codec = decoder->name;
  clip.width = stream->codecpar->width;
  clip.height = stream->codecpar->height;
  clip.frameRate = stream->avg_frame_rate;
  const char* space = av_color_space_name(stream->codecpar->color_space);
  const char* range = av_color_range_name(stream->codecpar->color_range);
  const char* pixels = av_get_pix_fmt_name(static_cast<AVPixelFormat>(stream->codecpar->format));
  clip.colorSpace = space ? space : "";
  clip.colorRange = range ? range : "";
  clip.pixelFormat = pixels ? pixels : "";
  std::unique_ptr<AVFrame, TFrameFreer> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, TPacketFreer> packet(av_packet_alloc());
  // Packets of other streams count as sent. The packet is unreferenced on every pass so
  // av_read_frame can refill it, and frames decoded before a broken packet stay in clip.
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    const bool ours = packet->stream_index == index;
    const bool sent = !ours || avcodec_send_packet(codec.get(), packet.get()) >= 0;
    av_packet_unref(packet.get());
    if (!sent || !Drain(*codec, *frame, clip)) {
      clip.error = "a broken packet in " + path;
      return clip;
    }
  }
  // A null packet starts draining, so the last Drain collects the frames the decoder still holds
  // back and then ends on AVERROR_EOF.
  avcodec_send_packet(codec.get(), nullptr);
  if (!Drain(*codec, *frame, clip)) clip.error = "a broken end in " + path;
  return clip;
}

}  // namespace zel::testing_support
