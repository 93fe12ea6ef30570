// Reads the sound track of a video file back with FFmpeg's libraries, for
// tests: its codec, rate and channels, every sample placed at the time its
// frame's timestamp gives (after the decoder has dropped the encoder's
// priming samples the file marks for skipping) up to the length the file
// states for the track (the decoder gives the padding of the last AAC frame
// too, which the container's edit list leaves out), and the video track's
// length beside it.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zel::testing_support {

struct TDecodedSound {
  std::string error;  // empty when the file was read to its end
  bool present = false;  // the file has a sound stream
  std::string codec;
  int sampleRate = 0, channels = 0;
  int64_t statedSamples = 0;       // the track's length as the file states it, 0 if it does not
  std::vector<float> left, right;  // sample n sounds at n / sampleRate s
  double videoSeconds = 0;         // where the last video frame ends

  double Seconds() const { return sampleRate > 0 ? static_cast<double>(left.size()) / sampleRate : 0.0; }
  // The first sample of either channel at or above level (of 1), or -1.
  int64_t Onset(float level) const {
    for (size_t i = 0; i < left.size(); ++i)
      if (std::fabs(left[i]) >= level || std::fabs(right[i]) >= level) return static_cast<int64_t>(i);
    return -1;
  }
};

namespace sound_reader_detail {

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

// Sample value i of channel c, whatever float or integer layout the
// decoder gives.
inline float SampleOf(const AVFrame& frame, int c, int i) {
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const int channels = frame.ch_layout.nb_channels;
  const bool planar = av_sample_fmt_is_planar(format);
  const uint8_t* data = frame.extended_data[planar ? c : 0];
  const int at = planar ? i : i * channels + c;
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(data)[at];
    case AV_SAMPLE_FMT_S16: return reinterpret_cast<const int16_t*>(data)[at] / 32768.0f;
    default: return 0.0f;
  }
}

inline void PlaceFrame(const AVFrame& frame, AVRational timeBase, TDecodedSound& sound) {
  const int64_t pts = frame.best_effort_timestamp == AV_NOPTS_VALUE ? static_cast<int64_t>(sound.left.size())
                                                                    : av_rescale_q(frame.best_effort_timestamp, timeBase,
                                                                                   AVRational{1, sound.sampleRate});
  const int last = std::min(frame.ch_layout.nb_channels, 2) - 1;
  for (int i = 0; i < frame.nb_samples; ++i) {
    const int64_t at = pts + i;
    if (at < 0) continue;
    if (sound.left.size() <= static_cast<size_t>(at)) {
      sound.left.resize(static_cast<size_t>(at) + 1);
      sound.right.resize(static_cast<size_t>(at) + 1);
    }
    sound.left[static_cast<size_t>(at)] = SampleOf(frame, 0, i);
    sound.right[static_cast<size_t>(at)] = SampleOf(frame, last, i);
  }
}

inline bool Drain(AVCodecContext& codec, AVFrame& frame, AVRational timeBase, TDecodedSound& sound) {
  int code;
  while ((code = avcodec_receive_frame(&codec, &frame)) >= 0) {
    PlaceFrame(frame, timeBase, sound);
    av_frame_unref(&frame);
  }
  return code == AVERROR(EAGAIN) || code == AVERROR_EOF;
}

}  // namespace sound_reader_detail

inline TDecodedSound DecodeSound(const std::string& path) {
  using namespace sound_reader_detail;
  TDecodedSound sound;
  AVFormatContext* rawFormat = nullptr;
  if (avformat_open_input(&rawFormat, path.c_str(), nullptr, nullptr) < 0) {
    sound.error = "cannot open " + path;
    return sound;
  }
  std::unique_ptr<AVFormatContext, TFormatCloser> format(rawFormat);
  if (avformat_find_stream_info(format.get(), nullptr) < 0) {
    sound.error = "cannot read the streams of " + path;
    return sound;
  }
  const int video = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  std::unique_ptr<AVCodecContext, TCodecFreer> codec;
  AVRational timeBase{1, 1};
  if (index >= 0) {
    const AVStream* stream = format->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    codec.reset(avcodec_alloc_context3(decoder));
    if (!decoder || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) {
      sound.error = "cannot decode the sound of " + path;
      return sound;
    }
    // The decoder moves the timestamps of the frames it trims by this.
    codec->pkt_timebase = stream->time_base;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0) {
      sound.error = "cannot decode the sound of " + path;
      return sound;
    }
    timeBase = stream->time_base;
    sound.present = true;
    sound.codec = decoder->name;
    sound.sampleRate = stream->codecpar->sample_rate;
    sound.channels = stream->codecpar->ch_layout.nb_channels;
    if (stream->duration != AV_NOPTS_VALUE && sound.sampleRate > 0)
      sound.statedSamples = av_rescale_q(stream->duration, stream->time_base, AVRational{1, sound.sampleRate});
  }
  std::unique_ptr<AVFrame, TFrameFreer> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, TPacketFreer> packet(av_packet_alloc());
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    if (packet->stream_index == video && packet->pts != AV_NOPTS_VALUE) {
      const double end = static_cast<double>(packet->pts + packet->duration) * av_q2d(format->streams[video]->time_base);
      sound.videoSeconds = std::max(sound.videoSeconds, end);
    }
    const bool ours = codec && packet->stream_index == index;
    const bool sent = !ours || avcodec_send_packet(codec.get(), packet.get()) >= 0;
    av_packet_unref(packet.get());
    if (!sent || (ours && !Drain(*codec, *frame, timeBase, sound))) {
      sound.error = "a broken packet in " + path;
      return sound;
    }
  }
  if (codec) {
    avcodec_send_packet(codec.get(), nullptr);
    if (!Drain(*codec, *frame, timeBase, sound)) sound.error = "a broken end in " + path;
  }
  if (sound.statedSamples > 0 && sound.left.size() > static_cast<size_t>(sound.statedSamples)) {
    sound.left.resize(static_cast<size_t>(sound.statedSamples));
    sound.right.resize(static_cast<size_t>(sound.statedSamples));
  }
  return sound;
}

}  // namespace zel::testing_support
