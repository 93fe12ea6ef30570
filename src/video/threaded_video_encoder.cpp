/*
 * Runs a wrapped encoder's calls on a worker thread. Callers copy pixels into pooled bitmaps or
 * byte vectors and append jobs to fQueue, and Work hands them to the encoder in order.
 * fQueuedFrames counts the queued jobs other than sound, and callers block in WaitForRoom while it
 * equals fDepth. The worker returns buffers to the pools and keeps the encoder's first failure in
 * fError, which later calls report. Open starts the thread; Finish drains the queue, joins the
 * thread and then finishes the encoder.
 */
#include "video/threaded_video_encoder.h"

#include <algorithm>
#include <cstring>

#include "imaging/bitmap.h"
#include "imaging/pixel_format.h"

namespace zel {

namespace {

// Copies Width × 4 bytes per row, which fits only because CheckFrame and TakeBuffer give both
// bitmaps the same size and A8R8G8B8 layout.
void CopyBitmap(const TBitmap& from, TBitmap& to) {
  const size_t rowBytes = static_cast<size_t>(from.Width()) * 4;
  for (int y = 0; y < from.Height(); ++y) std::memcpy(to.ScanLine(y), from.ScanLine(y), rowBytes);
}

}  // namespace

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
  // Stop leaves fStopping true, and a new worker that saw it would quit as soon as its queue was
  // empty.
  fStopping = false;
  fHasFadeEnds = false;
  fThread = std::thread([this] { Work(); });
  return true;
}

bool TThreadedVideoEncoder::WaitForRoom(std::unique_lock<std::mutex>& lock, std::string& error) {
  // Also wakes on an error, so that callers do not block forever behind a failed encoder.
  fChanged.wait(lock, [this] { return fQueuedFrames < fDepth || !fError.empty(); });
  if (fError.empty()) return true;
  error = fError;
  return false;
}

bool TThreadedVideoEncoder::CheckFrame(const TBitmap& frame, std::string& error) const {
  if (frame.Format() != FormatA8R8G8B8() || frame.Width() != fSettings.width || frame.Height() != fSettings.height) {
    error = "a video frame must be a " + std::to_string(fSettings.width) + "x" + std::to_string(fSettings.height) +
            " A8R8G8B8 bitmap";
    return false;
  }
  return true;
}

std::unique_ptr<TDirectBitmap> TThreadedVideoEncoder::TakeBuffer() {
  // A new bitmap is made only when the pool is empty. Each counted job holds one bitmap, or two
  // for fade ends, so the pool stays within twice the depth.
  if (fFree.empty()) return std::make_unique<TDirectBitmap>(fSettings.width, fSettings.height, FormatA8R8G8B8());
  std::unique_ptr<TDirectBitmap> buffer = std::move(fFree.back());
  fFree.pop_back();
  return buffer;
}

void TThreadedVideoEncoder::Push(TJob job) {
  {
    const std::lock_guard lock(fLock);
    fQueue.push_back(std::move(job));
  }
  fChanged.notify_all();
}

bool TThreadedVideoEncoder::AddFrame(const TBitmap& frame, std::string& error) {
  if (!fThread.joinable()) {
    error = "the video encoder is not open";
    return false;
  }
  if (!CheckFrame(frame, error)) return false;
  TJob job;
  job.kind = TJobKind::Frame;
  {
    std::unique_lock lock(fLock);
    if (!WaitForRoom(lock, error)) return false;
    // The slot is counted under the lock before the copy, so that a concurrent caller cannot
    // exceed the depth while this job is still outside the queue.
    job.frame = TakeBuffer();
    ++fQueuedFrames;
  }
  // The copy is made outside the lock: the encoder goes on meanwhile.
  CopyBitmap(frame, *job.frame);
  Push(std::move(job));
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
  // assign reuses the capacity of a pooled vector, so frames of equal size cost no new allocation.
  buffer.assign(planes.begin(), planes.end());
  TJob job;
  job.kind = TJobKind::Yuv;
  job.planes = std::move(buffer);
  Push(std::move(job));
  ++fAdded;
  return true;
}

bool TThreadedVideoEncoder::RepeatFrame(std::string& error) {
  if (!fThread.joinable()) {
    error = "the video encoder is not open";
    return false;
  }
  TJob job;
  job.kind = TJobKind::Repeat;
  return QueuePixelless(std::move(job), error);
}

// Pixelless jobs still take a slot and wait for room, so repeats and fade frames count toward the
// depth like frames.
bool TThreadedVideoEncoder::QueuePixelless(TJob job, std::string& error) {
  {
    std::unique_lock lock(fLock);
    if (!WaitForRoom(lock, error)) return false;
    ++fQueuedFrames;
    fQueue.push_back(std::move(job));
  }
  fChanged.notify_all();
  ++fAdded;
  return true;
}

bool TThreadedVideoEncoder::SetFadeEnds(const TBitmap& from, const TBitmap& to, std::string& error) {
  if (!fThread.joinable()) {
    error = "the video encoder is not open";
    return false;
  }
  if (!CheckFrame(from, error) || !CheckFrame(to, error)) return false;
  TJob job;
  job.kind = TJobKind::FadeEnds;
  {
    std::unique_lock lock(fLock);
    if (!WaitForRoom(lock, error)) return false;
    job.frame = TakeBuffer();
    job.fadeTo = TakeBuffer();
    ++fQueuedFrames;
  }
  CopyBitmap(from, *job.frame);
  CopyBitmap(to, *job.fadeTo);
  Push(std::move(job));
  // Set on the caller's side at once, so AddFadeFrame may follow straight away; queue order makes
  // the worker set the ends before it mixes.
  fHasFadeEnds = true;
  return true;
}

bool TThreadedVideoEncoder::AddFadeFrame(uint8_t alpha, std::string& error) {
  if (!fThread.joinable() || !fHasFadeEnds) {
    error = fThread.joinable() ? "no fade ends to mix" : "the video encoder is not open";
    return false;
  }
  TJob job;
  job.kind = TJobKind::Fade;
  job.alpha = alpha;
  return QueuePixelless(std::move(job), error);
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
    // kind keeps its default, Sound. Sound takes no slot and never waits, only failing on an
    // earlier error.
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
    case TJobKind::FadeEnds: return fEncoder->SetFadeEnds(*job.frame, *job.fadeTo, error);
    case TJobKind::Fade: return fEncoder->AddFadeFrame(job.alpha, error);
    case TJobKind::Sound: return fEncoder->AddAudio(job.sound, error);
  }
  return false;
}

void TThreadedVideoEncoder::Work() {
  std::unique_lock lock(fLock);
  for (;;) {
    // The worker returns only when stopping with an empty queue, so Stop lets every queued job run
    // first.
    fChanged.wait(lock, [this] { return !fQueue.empty() || fStopping; });
    if (fQueue.empty()) return;
    // The reference stays valid while unlocked because only this thread pops, and push_back on a
    // deque keeps references to existing elements.
    TJob& job = fQueue.front();
    lock.unlock();
    std::string error;
    const bool added = RunJob(job, error);
    lock.lock();
    if (job.frame) fFree.push_back(std::move(job.frame));
    if (job.fadeTo) fFree.push_back(std::move(job.fadeTo));
    if (job.kind == TJobKind::Yuv) fFreePlanes.push_back(std::move(job.planes));
    // The job leaves the queue only after running, so the slot stays taken while it is encoded.
    if (job.kind != TJobKind::Sound) --fQueuedFrames;
    fQueue.pop_front();
    // Only the first error is kept, and the jobs after it still run.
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
  // The worker is joined by now, so fError is read without the lock.
  if (!fError.empty()) {
    error = fError;
    return false;
  }
  return fEncoder->Finish(error);
}

}  // namespace zel
