// Reads the sound track of a video file back with FFmpeg's libraries, for
// tests: codec, rate, channels, and the samples placed by their frames'
// timestamps once the decoder has dropped the encoder's priming, which the
// file marks, up to the length the file states (the decoder also gives the
// last AAC frame's padding, which the edit list leaves out); and where the
// video track ends.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace zel::testing_support {

struct TDecodedSound {
  std::string error;  // empty when the file was read to its end
  bool present = false;
  std::string codec;
  int sampleRate = 0, channels = 0;
  int64_t statedSamples = 0;       // the track's length as the file states it
  std::vector<float> left, right;  // sample n sounds at n / sampleRate s
  double videoSeconds = 0;

  double Seconds() const { return sampleRate > 0 ? static_cast<double>(left.size()) / sampleRate : 0.0; }
  // The first sample of either channel at or above level (of 1), or -1.
  int64_t Onset(float level) const {
    for (size_t i = 0; i < left.size(); ++i)
      if (std::fabs(left[i]) >= level || std::fabs(right[i]) >= level) return static_cast<int64_t>(i);
    return -1;
  }
};

// Places a decoded frame (planar float, as FFmpeg's AAC decoder gives).
inline void PlaceSoundFrame(const AVFrame& frame, AVRational timeBase, TDecodedSound& sound) {
  const int64_t at = av_rescale_q(frame.best_effort_timestamp, timeBase, AVRational{1, sound.sampleRate});
  const int last = frame.ch_layout.nb_channels - 1;
  for (int i = 0; i < frame.nb_samples; ++i) {
    if (at + i < 0) continue;
    const auto n = static_cast<size_t>(at + i);
    if (sound.left.size() <= n) sound.left.resize(n + 1), sound.right.resize(n + 1);
    sound.left[n] = reinterpret_cast<const float*>(frame.extended_data[0])[i];
    sound.right[n] = reinterpret_cast<const float*>(frame.extended_data[last])[i];
  }
}

inline TDecodedSound DecodeSound(const std::string& path) {
  TDecodedSound sound;
  const auto fail = [&sound](const std::string& why) {
    sound.error = why;
    return sound;
  };
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return fail("cannot open " + path);
  const std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format(
      raw, [](AVFormatContext* c) { avformat_close_input(&c); });
  if (avformat_find_stream_info(format.get(), nullptr) < 0) return fail("no streams in " + path);
  const int video = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> codec(nullptr,
                                                                   [](AVCodecContext* c) { avcodec_free_context(&c); });
  const AVStream* stream = index >= 0 ? format->streams[index] : nullptr;
  if (stream) {
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    codec.reset(avcodec_alloc_context3(decoder));
    avcodec_parameters_to_context(codec.get(), stream->codecpar);
    // The decoder moves the timestamps of the frames it trims by this.
    codec->pkt_timebase = stream->time_base;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0 || decoder->sample_fmts[0] != AV_SAMPLE_FMT_FLTP)
      return fail("cannot decode the sound of " + path);
    sound.present = true;
    sound.codec = decoder->name;
    sound.sampleRate = stream->codecpar->sample_rate;
    sound.channels = stream->codecpar->ch_layout.nb_channels;
    sound.statedSamples = av_rescale_q(stream->duration, stream->time_base, {1, sound.sampleRate});
  }
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  for (bool more = true; more;) {
    more = av_read_frame(format.get(), packet) >= 0;
    if (more && packet->stream_index == video) {
      const double end =
          static_cast<double>(packet->pts + packet->duration) * av_q2d(format->streams[video]->time_base);
      sound.videoSeconds = std::max(sound.videoSeconds, end);
    }
    if (codec && (!more || packet->stream_index == index)) {
      if (avcodec_send_packet(codec.get(), more ? packet : nullptr) < 0) sound.error = "a broken packet in " + path;
      while (avcodec_receive_frame(codec.get(), frame) >= 0) PlaceSoundFrame(*frame, stream->time_base, sound);
    }
    av_packet_unref(packet);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  if (sound.statedSamples > 0 && sound.left.size() > static_cast<size_t>(sound.statedSamples))
    sound.left.resize(static_cast<size_t>(sound.statedSamples)),
        sound.right.resize(static_cast<size_t>(sound.statedSamples));
  return sound;
}

}  // namespace zel::testing_support
