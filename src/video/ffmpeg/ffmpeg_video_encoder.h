// The video encoder on FFmpeg's libraries: frames converted once each by
// swscale from BGRA to YUV 4:2:0 with the BT.709 matrix in limited range
// (and tagged so), encoded (H.264 through libx264 by default) and written
// by a TFFmpegMuxer, with the sound track of a TFFmpegAudioTrack when the
// settings ask for one. A cross-fade's ends are converted once and each of
// its frames mixed from their planes.
#pragma once

#include <memory>
#include <vector>

#include "video/ffmpeg/ffmpeg_audio_track.h"
#include "video/ffmpeg/ffmpeg_muxer.h"
#include "video/video_encoder.h"

struct SwsContext;

namespace zel {

class TFFmpegVideoEncoder : public TVideoEncoder {
 public:
  TFFmpegVideoEncoder() = default;
  ~TFFmpegVideoEncoder() override;

  bool Open(const TVideoSettings& settings, std::string& error) override;
  bool AddFrame(const TBitmap& frame, std::string& error) override;
  // The planes are copied into the frame as they are: no conversion.
  bool AddYuvFrame(std::span<const uint8_t> planes, std::string& error) override;
  // The frame converted last is encoded again, without a conversion.
  bool RepeatFrame(std::string& error) override;
  // Both ends are checked before either is converted: ends refused leave
  // the ends as they were.
  bool SetFadeEnds(const TBitmap& from, const TBitmap& to, std::string& error) override;
  bool AddFadeFrame(uint8_t alpha, std::string& error) override;
  bool AddAudio(std::span<const int16_t> interleavedStereo, std::string& error) override;
  bool Finish(std::string& error) override;
  int64_t FramesAdded() const override { return fFrames; }

  // Between Open and the first frame further streams can join the file.
  TFFmpegMuxer& Muxer() { return fMuxer; }

 private:
  bool OpenCodec(std::string& error);
  void ConfigureCodec(AVCodecContext& codec) const;
  bool OpenConverter(std::string& error);
  // A frame's planes of the stream's size and format, or null with error.
  static AVFrame* NewFrame(const AVCodecContext& codec, std::string& error);
  // Whether a bitmap is a frame of the opened size and format.
  bool CheckFrame(const TBitmap& frame, std::string& error) const;
  // Converts a checked bitmap into the stream's planes, target's.
  void ConvertFrame(const TBitmap& frame, AVFrame& target);
  // fFrame ready to be written: the encoder may still hold the last one.
  bool MakeFrameWritable(std::string& error);
  // Encodes fFrame, as filled, as the next frame.
  bool EncodeNextFrame(std::string& error);
  // Hands a frame (null: the end) to the encoder and writes every packet it
  // has ready.
  bool Encode(const AVFrame* frame, std::string& error);
  void Release();

  TVideoSettings fSettings;
  TFFmpegMuxer fMuxer;
  std::unique_ptr<TFFmpegAudioTrack> fAudio;  // none without sound
  AVCodecContext* fCodec = nullptr;
  AVStream* fStream = nullptr;
  SwsContext* fConverter = nullptr;
  AVFrame* fFrame = nullptr;
  AVFrame* fFadeFrom = nullptr;  // the ends of the cross-fade, converted
  AVFrame* fFadeTo = nullptr;
  bool fHasFadeEnds = false;
  AVPacket* fPacket = nullptr;
  std::vector<uint8_t> fStaging;  // rows of a bitmap whose rows are not evenly spaced
  int64_t fFrames = 0;
  bool fOpen = false;
};

}  // namespace zel
