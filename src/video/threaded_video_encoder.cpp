#include "video/threaded_video_encoder.h"

#include <algorithm>
#include <cstring>

#include "imaging/bitmap.h"
#include "imaging/pixel_format.h"

namespace zel {

TThreadedVideoEncoder::TThreadedVideoEncoder(std::unique_ptr<TVideoEncoder> encoder, size_t depth)
    : fEncoder(std::move(encoder)), fDepth(std::max<size_t>(depth, 1)) {}

TThreadedVideoEncoder::~TThreadedVideoEncoder() { Stop(); }

bool TThreadedVideoEncoder::Open(const TVideoSettings& settings, std::string& error) {
  if (fThread.joinable()) {
    error = "the video encoder is open already";
    return false;
  }
  if (!fEncoder->Open(settings, error)) return false;
  fSettings = settings;
  fStopping = false;
  fThread = std::thread([this] { Work(); });
  return true;
}

bool TThreadedVideoEncoder::WaitForRoom(std::unique_lock<std::mutex>& lock, std::string& error) {
  fChanged.wait(lock, [this] { return fQueuedFrames < fDepth || !fError.empty(); });
  if (fError.empty()) return true;
  error = fError;
  return false;
}

bool TThreadedVideoEncoder::AddFrame(const TBitmap& frame, std::string& error) {
  if (!fThread.joinable()) {
    error = "the video encoder is not open";
    return false;
  }
  if (frame.Format() != FormatA8R8G8B8() || frame.Width() != fSettings.width || frame.Height() != fSettings.height) {
    error = "a video frame must be a " + std::to_string(fSettings.width) + "x" + std::to_string(fSettings.height) +
            " A8R8G8B8 bitmap";
    return false;
  }
  std::unique_ptr<TDirectBitmap> buffer;
  {
    std::unique_lock lock(fLock);
    if (!WaitForRoom(lock, error)) return false;
    if (fFree.empty()) {
      buffer = std::make_unique<TDirectBitmap>(fSettings.width, fSettings.height, FormatA8R8G8B8());
    } else {
      buffer = std::move(fFree.back());
      fFree.pop_back();
    }
    ++fQueuedFrames;
  }
  // The copy is made outside the lock: the encoder goes on meanwhile.
  const size_t rowBytes = static_cast<size_t>(frame.Width()) * 4;
  for (int y = 0; y < frame.Height(); ++y) std::memcpy(buffer->ScanLine(y), frame.ScanLine(y), rowBytes);
  {
    const std::lock_guard lock(fLock);
    TJob job;
    job.kind = TJobKind::Frame;
    job.frame = std::move(buffer);
    fQueue.push_back(std::move(job));
  }
  fChanged.notify_all();
  ++fAdded;
  return true;
}

bool TThreadedVideoEncoder::AddYuvFrame(std::span<const uint8_t> planes, std::string& error) {
  if (!fThread.joinable()) {
    error = "the video encoder is not open";
    return false;
  }
  std::vector<uint8_t> buffer;
  {
    std::unique_lock lock(fLock);
    if (!WaitForRoom(lock, error)) return false;
    if (!fFreePlanes.empty()) {
      buffer = std::move(fFreePlanes.back());
      fFreePlanes.pop_back();
    }
    ++fQueuedFrames;
  }
  buffer.assign(planes.begin(), planes.end());
  {
    const std::lock_guard lock(fLock);
    TJob job;
    job.kind = TJobKind::Yuv;
    job.planes = std::move(buffer);
    fQueue.push_back(std::move(job));
  }
  fChanged.notify_all();
  ++fAdded;
  return true;
}

bool TThreadedVideoEncoder::RepeatFrame(std::string& error) {
  if (!fThread.joinable()) {
    error = "the video encoder is not open";
    return false;
  }
  {
    std::unique_lock lock(fLock);
    if (!WaitForRoom(lock, error)) return false;
    ++fQueuedFrames;
    TJob job;
    job.kind = TJobKind::Repeat;
    fQueue.push_back(std::move(job));
  }
  fChanged.notify_all();
  ++fAdded;
  return true;
}

bool TThreadedVideoEncoder::AddAudio(std::span<const int16_t> interleavedStereo, std::string& error) {
  if (!fThread.joinable()) {
    error = "the video encoder is not open";
    return false;
  }
  if (!fSettings.audio) {
    error = "the video was opened without sound";
    return false;
  }
  {
    const std::lock_guard lock(fLock);
    if (!fError.empty()) {
      error = fError;
      return false;
    }
    // Sound is small beside a frame: its queue is bounded by the frames'.
    TJob job;
    job.sound.assign(interleavedStereo.begin(), interleavedStereo.end());
    fQueue.push_back(std::move(job));
  }
  fChanged.notify_all();
  return true;
}

bool TThreadedVideoEncoder::RunJob(TJob& job, std::string& error) {
  switch (job.kind) {
    case TJobKind::Frame: return fEncoder->AddFrame(*job.frame, error);
    case TJobKind::Yuv: return fEncoder->AddYuvFrame(job.planes, error);
    case TJobKind::Repeat: return fEncoder->RepeatFrame(error);
    case TJobKind::Sound: return fEncoder->AddAudio(job.sound, error);
  }
  return false;
}

void TThreadedVideoEncoder::Work() {
  std::unique_lock lock(fLock);
  for (;;) {
    fChanged.wait(lock, [this] { return !fQueue.empty() || fStopping; });
    if (fQueue.empty()) return;
    TJob& job = fQueue.front();
    lock.unlock();
    std::string error;
    const bool added = RunJob(job, error);
    lock.lock();
    if (job.frame) fFree.push_back(std::move(job.frame));
    if (job.kind == TJobKind::Yuv) fFreePlanes.push_back(std::move(job.planes));
    if (job.kind != TJobKind::Sound) --fQueuedFrames;
    fQueue.pop_front();
    if (!added && fError.empty()) fError = error;
    fChanged.notify_all();
  }
}

void TThreadedVideoEncoder::Stop() {
  if (!fThread.joinable()) return;
  {
    const std::lock_guard lock(fLock);
    fStopping = true;
  }
  fChanged.notify_all();
  fThread.join();
}

bool TThreadedVideoEncoder::Finish(std::string& error) {
  if (!fThread.joinable()) {
    error = "the video encoder is not open";
    return false;
  }
  Stop();
  if (!fError.empty()) {
    error = fError;
    return false;
  }
  return fEncoder->Finish(error);
}

}  // namespace zel
