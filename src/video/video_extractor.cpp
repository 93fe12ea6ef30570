/*
 * Decodes one clip's frames on a worker thread, behind the monitor lock of TActiveMonitor. Callers
 * add images to a pool, ask for a show time with Request, take the nearest pooled frame with
 * TakeNearest and hand it back with GiveBack. The worker waits until a frame is wanted and the
 * pool has an entry, then takes out the entry farthest from that frame. It decodes into that entry
 * outside the lock and returns it through Decoded. fWanted is the single shared request: each Want
 * overwrites it, and Decoded clears it once that frame is done. A frame that fails goes into
 * fFailed and is never wanted again.
 */
#include "video/video_extractor.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <thread>

namespace zel {

TZelVideoExtractor::TZelVideoExtractor(std::unique_ptr<TFrameSource> source, bool loop)
    : fSource(std::move(source)), fParams(fSource->Params()), fLoop(loop) {
  // The worker starts only after every member is built, since Run reads fPool, fWanted and fSource
  // under the lock.
  StartWorker();
}

TZelVideoExtractor::~TZelVideoExtractor() {
  // Stop comes first: Run leaves its loop only once StopRequested holds, so the join below can
  // return.
  Stop();
  JoinWorker();
}

TVideoParams TZelVideoExtractor::Params() {
  std::lock_guard lock(*this);
  return fParams;
}

int32_t TZelVideoExtractor::Wanted() {
  std::lock_guard lock(*this);
  return fWanted;
}

int32_t TZelVideoExtractor::PoolSize() {
  std::lock_guard lock(*this);
  return static_cast<int32_t>(fPool.size());
}

void TZelVideoExtractor::AddImage(TRef<TYUVImage> image) {
  if (!image) return;
  // The handler is hooked before the lock is taken. If the extractor is already stopping, it is
  // unhooked again and the image is neither kept nor pooled.
  image->SetContentLostHandler([this](TYUVImage& lost) { ImageLost(lost); });
  std::lock_guard lock(*this);
  if (StopRequested()) {
    image->SetContentLostHandler(nullptr);
    return;
  }
  fImages.push_back(image);
  // A new entry holds no frame, so the worker counts it as empty and fills it before any entry
  // that holds a frame.
  fPool.push_back({std::move(image), -1, kNoFrame});
}

int32_t TZelVideoExtractor::FrameIndexAt(double ms) {
  std::lock_guard lock(*this);
  return FrameIndexAtTime(ms, fParams.FrameRate, fParams.FrameCount, fLoop);
}

std::pair<double, double> TZelVideoExtractor::Window(int32_t index) {
  std::lock_guard lock(*this);
  return FrameWindow(index, fParams.FrameRate);
}

// A linear scan over the pool only: entries taken out by TakeNearest or EntryToFill are not in
// fPool, so a frame being shown or decoded counts as not held.
bool TZelVideoExtractor::Holds(int32_t frame) const {
  for (const TPoolEntry& entry : fPool) {
    if (entry.Frame == frame) return true;
  }
  return false;
}

// A frame that failed once is not asked for again: a clip that cannot be
// decoded is not retried on every frame of the show.
void TZelVideoExtractor::Want(int32_t frame) {
  if (fFailed.count(frame) == 0) fWanted = frame;
}

void TZelVideoExtractor::MarkStaleForRefill() {
  for (TPoolEntry& entry : fPool) {
    // Only entries that hold a frame are marked. kRefillFrame is negative, so TakeNearest ranks
    // such an entry last and EntryToFill treats it as empty.
    if (entry.Image->Stale() && entry.Frame >= 0) entry.Frame = kRefillFrame;
  }
}

bool TZelVideoExtractor::Request(double ms, bool wait, uint32_t waitMs) {
  using std::chrono::milliseconds;
  // The deadline is taken before the lock, so time spent waiting for the lock counts against
  // waitMs. With kInfinite the value is never read.
  const auto deadline = std::chrono::steady_clock::now() + milliseconds(waitMs == kInfinite ? 0 : waitMs);
  std::lock_guard lock(*this);
  // Marking comes first: stale content no longer carries its frame number, so Holds fails for it
  // and the frame is wanted again.
  MarkStaleForRefill();
  const int32_t index = FrameIndexAtTime(ms, fParams.FrameRate, fParams.FrameCount, fLoop);
  if (!Holds(index)) Want(index);
  // A frame that failed is no longer wanted, so its request returns at once.
  while (wait && !StopRequested() && fWanted == index && (!fPool.empty() || fDecoding)) {
    if (waitMs == kInfinite) {
      Wait();
      continue;
    }
    // Every thread entering the monitor wakes the wait: the time left is
    // counted from the one deadline.
    const auto left = std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now());
    // This is the only false answer: the time ran out and the frame is still wanted.
    if (left.count() <= 0) return false;
    Wait(static_cast<uint32_t>(left.count()));
  }
  return true;
}

std::optional<TTakenFrame> TZelVideoExtractor::TakeNearest(double speed, double ms) {
  std::lock_guard lock(*this);
  const int32_t asked = FrameIndexAtTime(ms, fParams.FrameRate, fParams.FrameCount, fLoop);
  if (fPool.empty() || StopRequested()) return std::nullopt;
  size_t nearest = 0;
  int64_t best = std::numeric_limits<int64_t>::max();
  for (size_t i = 0; i < fPool.size(); ++i) {
    const int32_t frame = fPool[i].Frame;
    // Entries without a frame get max - 1, so they win only when no entry holds a frame, yet still
    // beat the starting best. For example, asked 10 with frames 8, 12 and kNoFrame gives distances
    // 2, 2 and max - 1, and the tie goes to 8.
    const int64_t distance = frame < 0 ? std::numeric_limits<int64_t>::max() - 1 : std::llabs(int64_t{asked} - frame);
    // On equal distance the frame before the one asked.
    if (distance < best || (distance == best && frame < fPool[nearest].Frame)) {
      best = distance;
      nearest = i;
    }
  }
  TTakenFrame taken{std::move(fPool[nearest]), false};
  // Out of the pool, the entry cannot be chosen by EntryToFill while it is shown.
  fPool.erase(fPool.begin() + static_cast<ptrdiff_t>(nearest));
  taken.Entry.Requested = asked;
  taken.Exact = taken.Entry.Frame == asked;
  int32_t next =
      speed > 0 ? FrameIndexAtTime(ms + 1000.0 / speed, fParams.FrameRate, fParams.FrameCount, fLoop) : asked;
  if (next == asked)
    next = FrameIndexAtTime((asked + 1) * 1000.0 / fParams.FrameRate, fParams.FrameRate, fParams.FrameCount, fLoop);
  // Nothing is wanted when the next frame is the one just taken or is already pooled.
  if (next != taken.Entry.Frame && !Holds(next)) Want(next);
  return taken;
}

void TZelVideoExtractor::GiveBack(TPoolEntry entry) {
  if (!entry.Image) return;
  std::lock_guard lock(*this);
  if (StopRequested()) return;
  // ContentLost may have run while the entry was out of the pool, where ImageLost could not see
  // it. The stale flag catches that case here.
  if (entry.Image->Stale() && entry.Frame >= 0) entry.Frame = kRefillFrame;
  fPool.push_back(std::move(entry));
}

// Runs from TYUVImage::ContentLost on the drawer's thread. The entry is emptied, and the frame it
// held is wanted again unless that frame failed before.
void TZelVideoExtractor::ImageLost(TYUVImage& image) {
  std::lock_guard lock(*this);
  for (TPoolEntry& entry : fPool) {
    if (entry.Image.Get() != &image) continue;
    const int32_t frame = entry.Frame;
    entry.Frame = kNoFrame;
    if (frame >= 0) Want(frame);
  }
}

void TZelVideoExtractor::Stop() {
  std::vector<TRef<TYUVImage>> images;
  {
    std::lock_guard lock(*this);
    // Once the stop is requested, AddImage and GiveBack drop what they are given and Decoded keeps
    // its entry out of the pool. The pool cleared below therefore stays empty.
    RequestStop();
    fPool.clear();
    images.swap(fImages);
  }
  for (const auto& image : images) image->SetContentLostHandler(nullptr);
}

// ---------------------------------------------------------------------------
// The worker.

bool TZelVideoExtractor::WaitForWork() {
  while (!StopRequested() && !(fWanted >= 0 && !fPool.empty())) Wait();
  // Called with the lock held; Wait gives it up while sleeping. Work means a wanted frame plus at
  // least one entry to decode into.
  return !StopRequested();
}

std::optional<TPoolEntry> TZelVideoExtractor::EntryToFill() {
  if (Holds(fWanted)) {
    // Clearing the request also ends a Request waiting on this frame.
    fWanted = kNoFrame;
    return std::nullopt;
  }
  // The entry farthest from the frame wanted; empty ones first, and on
  // equal distance the one after it.
  size_t farthest = 0;
  // Starting at -1 lets the first entry always win. Entries without a frame count as the farthest.
  // On ties the larger Frame is chosen, so kNoFrame entries go before kRefillFrame ones, and with
  // wanted 10 and frames 8 and 12, the 12 is replaced.
  int64_t worst = -1;
  for (size_t i = 0; i < fPool.size(); ++i) {
    const int32_t frame = fPool[i].Frame;
    const int64_t distance = frame < 0 ? std::numeric_limits<int64_t>::max() : std::llabs(int64_t{fWanted} - frame);
    if (distance > worst || (distance == worst && frame > fPool[farthest].Frame)) {
      worst = distance;
      farthest = i;
    }
  }
  TPoolEntry entry = std::move(fPool[farthest]);
  fPool.erase(fPool.begin() + static_cast<ptrdiff_t>(farthest));
  // Request keeps waiting on this flag even when every entry is out of the pool.
  fDecoding = true;
  return entry;
}

void TZelVideoExtractor::Decoded(TPoolEntry entry, int32_t frame, bool success) {
  std::lock_guard lock(*this);
  fDecoding = false;
  // A clip shorter than it said.
  const int32_t decodable = fSource->Params().FrameCount;
  // The source's count is read again after each decode and only ever lowers fParams.FrameCount. A
  // count of 0 is ignored.
  if (decodable > 0 && decodable < fParams.FrameCount) fParams.FrameCount = decodable;
  if (success) {
    entry.Frame = frame;
  } else {
    // On failure the entry keeps its previous Frame, and the failed frame can never again become
    // fWanted.
    fFailed.insert(frame);
  }
  if (fWanted == frame) fWanted = kNoFrame;
  // While stopping, the entry is dropped rather than pooled.
  if (!StopRequested()) fPool.push_back(std::move(entry));
}

void TZelVideoExtractor::Run() {
  for (;;) {
    std::optional<TPoolEntry> entry;
    int32_t frame = kNoFrame;
    {
      std::lock_guard lock(*this);
      if (!WaitForWork()) break;
      entry = EntryToFill();
      // fWanted is read after EntryToFill because that call may have reset it. In that case no
      // entry comes back and the loop starts over.
      frame = fWanted;
    }
    std::this_thread::yield();
    if (!entry) continue;
    // Decoding runs outside the lock, so callers can take and give back frames meanwhile.
    const bool success = fSource->GetFrame(frame, *entry->Image);
    // Only a successful decode clears the stale flag. A failure leaves the flag as it was.
    if (success) entry->Image->SetStale(false);
    Decoded(std::move(*entry), frame, success);
  }
  // The release store pairs with the acquire load in Finished.
  fFinished.store(true, std::memory_order_release);
}

}  // namespace zel
