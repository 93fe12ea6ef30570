/*
 * Encodes a video's sound track. Open sets up an encoder for planar float stereo at
 * kVideoSoundRate and adds its stream to the shared TFFmpegMuxer. Add buffers interleaved 16-bit
 * samples in fWaiting and encodes each whole encoder frame they complete. Finish encodes the short
 * remainder and drains the encoder. One AVFrame and one AVPacket are reused for every frame, and
 * each packet goes straight to the muxer with the codec's sample-count time base. Add and Finish
 * refuse to run until Open has made the frame.
 */
#include "video/ffmpeg/ffmpeg_audio_track.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "video/ffmpeg/ffmpeg_support.h"

namespace zel {

namespace {

// Encoders that take any frame size get frames of this many samples.
constexpr int kDefaultFrameSize = 1024;

// Walks the encoder's list of sample formats up to its AV_SAMPLE_FMT_NONE end. An encoder that
// gives no list counts as not taking planar float.
bool TakesPlanarFloat(const AVCodec& encoder) {
  if (!encoder.sample_fmts) return false;
  for (const AVSampleFormat* format = encoder.sample_fmts; *format != AV_SAMPLE_FMT_NONE; ++format)
    if (*format == AV_SAMPLE_FMT_FLTP) return true;
  return false;
}

}  // namespace

// The av_*_free calls take the pointer's address, do nothing on null and set it to null, so a
// track that stopped part way through Open is freed as well.
TFFmpegAudioTrack::~TFFmpegAudioTrack() { Release(); }

bool TFFmpegAudioTrack::Open(const TVideoSettings& settings, TFFmpegMuxer& muxer, std::string& error) {
  // A codec context marks an earlier Open, so a second call is refused.
  if (fCodec) {
    error = "the sound track is open already";
    return false;
  }
  // The muxer is kept before OpenCodec, which asks it whether the codec needs a global header.
  fMuxer = &muxer;
  if (!OpenCodec(settings, error)) return false;
  fStream = muxer.AddStream(*fCodec, error);
  if (!fStream) return false;
  fFrame = av_frame_alloc();
  fPacket = av_packet_alloc();
  if (!fFrame || !fPacket) {
    error = "out of memory for the sound frames";
    return false;
  }
  // The frame is sized for a full encoder frame, so av_frame_get_buffer gives each plane
  // fFrameSize samples; EncodeWaiting only lowers nb_samples, for the last short frame.
  fFrame->format = fCodec->sample_fmt;
  fFrame->sample_rate = fCodec->sample_rate;
  fFrame->nb_samples = fFrameSize;
  // Copying the layout can fail, so its code flows into the same check as the buffer's allocation.
  int code = av_channel_layout_copy(&fFrame->ch_layout, &fCodec->ch_layout);
  if (code >= 0) code = av_frame_get_buffer(fFrame, 0);
  if (code < 0) {
    error = "cannot allocate a sound frame: " + AvErrorText(code);
    return false;
  }
  return true;
}

bool TFFmpegAudioTrack::OpenCodec(const TVideoSettings& settings, std::string& error) {
  const AVCodec* encoder = avcodec_find_encoder_by_name(settings.audioCodec.c_str());
  if (!encoder || encoder->type != AVMEDIA_TYPE_AUDIO) {
    error = "the audio encoder " + settings.audioCodec + " is missing from FFmpeg's libraries";
    return false;
  }
  // The conversion below makes planar float, what the native AAC encoder
  // takes; an encoder that wants another layout is refused here.
  if (!TakesPlanarFloat(*encoder)) {
    error = "the audio encoder " + settings.audioCodec + " does not take planar float samples";
    return false;
  }
  fCodec = avcodec_alloc_context3(encoder);
  if (!fCodec) {
    error = "out of memory for the audio encoder";
    return false;
  }
  fCodec->sample_fmt = AV_SAMPLE_FMT_FLTP;
  fCodec->sample_rate = kVideoSoundRate;
  av_channel_layout_from_mask(&fCodec->ch_layout, AV_CH_LAYOUT_STEREO);
  fCodec->bit_rate = settings.audioBitRate;
  // Timestamps count samples, so the track's times are exact.
  fCodec->time_base = {1, kVideoSoundRate};
  // Formats that keep codec headers out of the packets need this flag set before avcodec_open2.
  if (fMuxer->NeedsGlobalHeader()) fCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (const int code = avcodec_open2(fCodec, encoder, nullptr); code < 0) {
    error = "the audio encoder " + settings.audioCodec + " refuses stereo at " + std::to_string(kVideoSoundRate) +
            " Hz: " + AvErrorText(code);
    return false;
  }
  // An encoder that takes any frame size reports 0 here and gets kDefaultFrameSize; otherwise its
  // own size is kept, such as 1024 for AAC.
  fFrameSize = fCodec->frame_size > 0 ? fCodec->frame_size : kDefaultFrameSize;
  return true;
}

bool TFFmpegAudioTrack::Add(std::span<const int16_t> interleavedStereo, std::string& error) {
  if (!fFrame) {
    error = "the video has no sound track";
    return false;
  }
  // An odd count of values would swap left and right for every later sample, so it is refused
  // before anything is buffered.
  if (interleavedStereo.size() % kVideoSoundChannels != 0) {
    error = "stereo sound comes in pairs of samples";
    return false;
  }
  fWaiting.insert(fWaiting.end(), interleavedStereo.begin(), interleavedStereo.end());
  // Counts samples per channel, including those still waiting for a whole frame.
  fSamplesAdded += static_cast<int64_t>(interleavedStereo.size() / kVideoSoundChannels);
  // For example, with fFrameSize 1024 a frame is 2048 values. 5000 waiting values encode frames at
  // offsets 0 and 2048, and the 904 values left stay for the next call. The erase runs once after
  // the loop.
  const size_t frameValues = static_cast<size_t>(fFrameSize) * kVideoSoundChannels;
  size_t done = 0;
  for (; fWaiting.size() - done >= frameValues; done += frameValues)
    if (!EncodeWaiting(done, fFrameSize, error)) return false;
  fWaiting.erase(fWaiting.begin(), fWaiting.begin() + static_cast<ptrdiff_t>(done));
  return true;
}

bool TFFmpegAudioTrack::EncodeWaiting(size_t offset, int samples, std::string& error) {
  // The encoder may still reference the frame's buffers from the last send; av_frame_make_writable
  // gives the frame buffers of its own when so.
  if (const int code = av_frame_make_writable(fFrame); code < 0) {
    error = "cannot reuse the sound frame: " + AvErrorText(code);
    return false;
  }
  // FLTP keeps each channel in its own plane: data[0] is left and data[1] is right.
  auto* left = reinterpret_cast<float*>(fFrame->data[0]);
  auto* right = reinterpret_cast<float*>(fFrame->data[1]);
  const int16_t* source = fWaiting.data() + offset;
  // Maps -32768..32767 onto -1.0 up to just under 1.0; for example, 16384 becomes 0.5.
  constexpr float kScale = 1.0f / 32768.0f;
  for (int i = 0; i < samples; ++i) {
    left[i] = static_cast<float>(source[2 * i]) * kScale;
    right[i] = static_cast<float>(source[2 * i + 1]) * kScale;
  }
  // The last frame is padded with silence, but it says how many samples it
  // holds: the encoder then gives the last packet its true length and the
  // track ends with the sound.
  std::fill(left + samples, left + fFrameSize, 0.0f);
  std::fill(right + samples, right + fFrameSize, 0.0f);
  fFrame->nb_samples = samples;
  // The pts counts samples per channel: a 1024-sample frame at pts 0 moves the next frame to 1024.
  fFrame->pts = fNextPts;
  fNextPts += samples;
  return Encode(fFrame, error);
}

// A null frame puts the encoder into draining. It then gives up every packet it holds, and
// AVERROR_EOF ends the loop.
bool TFFmpegAudioTrack::Encode(const AVFrame* frame, std::string& error) {
  int code = avcodec_send_frame(fCodec, frame);
  if (code < 0) {
    error = "the audio encoder failed: " + AvErrorText(code);
    return false;
  }
  // Each packet is written and unreferenced before the next receive reuses fPacket; a failed write
  // stops at once.
  while ((code = avcodec_receive_packet(fCodec, fPacket)) >= 0) {
    const bool written = fMuxer->WritePacket(*fPacket, fCodec->time_base, *fStream, error);
    av_packet_unref(fPacket);
    if (!written) return false;
  }
  // EAGAIN means the encoder wants more input and EOF means draining is over; both end the loop
  // normally.
  if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
  error = "the audio encoder failed: " + AvErrorText(code);
  return false;
}

bool TFFmpegAudioTrack::Finish(std::string& error) {
  if (!fFrame) {
    error = "the video has no sound track";
    return false;
  }
  if (!fWaiting.empty()) {
    // The remainder is less than a frame. For example, 904 waiting values give 452 samples per
    // channel, encoded from offset 0 as one short frame.
    if (!EncodeWaiting(0, static_cast<int>(fWaiting.size() / kVideoSoundChannels), error)) return false;
    fWaiting.clear();
  }
  // The null frame drains the encoder of the packets it still holds.
  return Encode(nullptr, error);
}

void TFFmpegAudioTrack::Release() {
  av_frame_free(&fFrame);
  av_packet_free(&fPacket);
  avcodec_free_context(&fCodec);
}

}  // namespace zel
