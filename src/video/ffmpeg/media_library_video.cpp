// The video side of an open media file: decoding frames in display order
// and giving each its index (frame_numbering.h says how).
#include <algorithm>

#include "video/ffmpeg/media_library_state.h"

#include "video/ffmpeg/media_input_rules.h"

namespace zel {

namespace {

// Frames decoded ahead while waiting for a time stamp: at most this many
// bytes of pictures, and between these counts.
constexpr int64_t kWaitingVideoBytes = int64_t{48} << 20;
constexpr size_t kMinWaitingVideoFrames = 2;
constexpr size_t kMaxWaitingVideoFrames = 64;

}  // namespace

void TMediaLibraryState::UseSparseTimestamps(bool sparse) {
  fSparseTimestamps = sparse;
  if (sparse) {
    fFormat->flags |= AVFMT_FLAG_NOFILLIN;
  } else {
    fFormat->flags &= ~AVFMT_FLAG_NOFILLIN;
  }
}

void TMediaLibraryState::FlushVideo(int32_t hint) {
  if (fVideo) avcodec_flush_buffers(fVideo);
  fVideoDraining = false;
  fVideoHint = std::max(hint, 0);
  DropVideoFrames();
}

void TMediaLibraryState::DropVideoFrames() {
  for (AVFrame* frame : fVideoFrames) av_frame_free(&frame);
  fVideoFrames.clear();
  fNumbering.Restart(fVideoHint);
}

size_t TMediaLibraryState::MaxWaitingVideoFrames() const {
  const AVCodecParameters* parameters = fFormat->streams[fVideoIndex]->codecpar;
  const int64_t bytes = std::max<int64_t>(int64_t{parameters->width} * parameters->height * 3 / 2, 1);
  return std::clamp(static_cast<size_t>(kWaitingVideoBytes / bytes), kMinWaitingVideoFrames, kMaxWaitingVideoFrames);
}

// Decodes one more frame into the queue, feeding packets as the decoder
// asks; false at the end of the stream.
bool TMediaLibraryState::DecodeVideoFrame(const TFrameClock& clock) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) return false;
  for (;;) {
    const int received = avcodec_receive_frame(fVideo, frame);
    // A picture beyond the limits (a stream may change its size on the
    // way) is never shown: the frame goes as if it had not come.
    if (received >= 0 && frame->data[0] && PictureSizeAllowed(frame->width, frame->height, MediaMaxPixels())) break;
    if (received >= 0) {
      av_frame_unref(frame);
      continue;
    }
    if (received != AVERROR(EAGAIN) || fVideoDraining) {
      av_frame_free(&frame);
      return false;
    }
    AVPacket* packet = Take(fVideoIndex);
    if (!packet) {
      fVideoDraining = true;
      avcodec_send_packet(fVideo, nullptr);
      continue;
    }
    // A packet the decoder refuses is skipped.
    avcodec_send_packet(fVideo, packet);
    av_packet_free(&packet);
  }
  fVideoFrames.push_back(frame);
  // A program stream's key picture may carry the stamp of the picture
  // after it (frame_numbering.h).
  const TStampKind kind = fSparseTimestamps && frame->key_frame ? TStampKind::Hint : TStampKind::Sure;
  fNumbering.Add(clock.IndexOf(OwnFrameTime(frame)), kind);
  return true;
}

// Decodes until the oldest frame has its index; false when none is left.
bool TMediaLibraryState::NumberNextVideoFrame(const TFrameClock& clock) {
  if (!fVideo) return false;
  while (!fNumbering.Ready()) {
    if (fVideoFrames.size() >= MaxWaitingVideoFrames() || !DecodeVideoFrame(clock)) {
      if (fVideoFrames.empty()) return false;
      fNumbering.Settle();
    }
  }
  return true;
}

bool TMediaLibraryState::NextVideoFrame(AVFrame* frame, int32_t& index, const TFrameClock& clock) {
  if (!NumberNextVideoFrame(clock)) return false;
  AVFrame* decoded = fVideoFrames.front();
  fVideoFrames.pop_front();
  av_frame_unref(frame);
  av_frame_move_ref(frame, decoded);
  av_frame_free(&decoded);
  index = fNumbering.Take();
  return true;
}

int32_t TMediaLibraryState::PeekVideoIndex(const TFrameClock& clock) {
  return NumberNextVideoFrame(clock) ? fNumbering.Front() : -1;
}

}  // namespace zel
