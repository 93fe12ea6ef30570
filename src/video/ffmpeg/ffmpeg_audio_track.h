// The sound track of an exported video on FFmpeg's libraries: interleaved
// 16-bit stereo in, converted by hand to the planar float samples FFmpeg's
// native AAC encoder takes, cut into the encoder's frames and written by
// the video's TFFmpegMuxer, which interleaves it with the pictures.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "video/ffmpeg/ffmpeg_muxer.h"
#include "video/video_encoder.h"

namespace zel {

class TFFmpegAudioTrack {
 public:
  TFFmpegAudioTrack() = default;
  TFFmpegAudioTrack(const TFFmpegAudioTrack&) = delete;
  TFFmpegAudioTrack& operator=(const TFFmpegAudioTrack&) = delete;
  ~TFFmpegAudioTrack();

  // Opens the encoder the settings name and adds its stream to the muxer,
  // which must not have written a packet yet.
  bool Open(const TVideoSettings& settings, TFFmpegMuxer& muxer, std::string& error);
  // Encodes every whole frame the samples complete; the rest waits for the
  // next call.
  bool Add(std::span<const int16_t> interleavedStereo, std::string& error);
  // Encodes the last, partial frame and drains the encoder.
  bool Finish(std::string& error);

  // Samples per channel given so far.
  int64_t SamplesAdded() const { return fSamplesAdded; }

 private:
  bool OpenCodec(const TVideoSettings& settings, std::string& error);
  // Encodes `samples` samples per channel of the waiting ones, from the
  // value at offset, as one frame, silent beyond them to the frame's size.
  bool EncodeWaiting(size_t offset, int samples, std::string& error);
  // Hands a frame (null: the end) to the encoder and writes every packet it
  // has ready.
  bool Encode(const AVFrame* frame, std::string& error);
  void Release();

  TFFmpegMuxer* fMuxer = nullptr;
  AVCodecContext* fCodec = nullptr;
  AVStream* fStream = nullptr;
  AVFrame* fFrame = nullptr;
  AVPacket* fPacket = nullptr;
  std::vector<int16_t> fWaiting;  // interleaved samples short of a whole frame
  int fFrameSize = 0;             // samples per channel in an encoder frame
  int64_t fNextPts = 0;           // in samples: the time base is 1 / rate
  int64_t fSamplesAdded = 0;
};

}  // namespace zel
