#include "audio/composite_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include "audio/wave_out.h"
#include "core/log.h"

namespace zel {

namespace {

constexpr int64_t kFrame = kCompositeFrameBytes;
constexpr int64_t kChunkFrames = TCompositeConverter::kMixChunk / kFrame;

// A member's gain: below this nothing is heard; the band around 1 leaves
// samples exactly as they are.
constexpr double kItemSilent = 0.00001;
// The mix envelopes' silence threshold.
constexpr double kMainSilent = 0.001;
// A member gain above this can only be drift: the envelopes are set again.
constexpr double kGainSanity = 10.0;

bool NearUnity(double gain) { return gain >= TVolumeParams::kUnityLow && gain < TVolumeParams::kUnityHigh; }

int32_t Scaled(int32_t sample, double gain) {
  const double v = std::nearbyint(sample * gain);
  return static_cast<int32_t>(std::clamp(v, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                         static_cast<double>(std::numeric_limits<int32_t>::max())));
}

// Accumulators saturate rather than wrap, however many loud members meet.
void Accumulate(int32_t& acc, int32_t value) {
  acc = static_cast<int32_t>(std::clamp<int64_t>(int64_t{acc} + value, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
}

void SortByTimeLine(std::vector<TCompositeItem2*>& items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const TCompositeItem2* a, const TCompositeItem2* b) { return a->TimeLine < b->TimeLine; });
}

}  // namespace

TCompositeConverter::TCompositeConverter(TStringView description, TCompositeStreamOwner owner)
    : TWavConverter(nullptr), fDescription(description), fOwner(std::move(owner)) {
  fMix.resize(static_cast<size_t>(kMixChunk / 2));
  fChunk.resize(static_cast<size_t>(kMixChunk / 2));
}

TCompositeConverter::~TCompositeConverter() {
  // The items close their members as they go.
  fParams.reset();
}

bool TCompositeConverter::Open(const TMediaInfo&) {
  CloseAll();
  fItems.clear();
  fNext = 0;
  fFailures = 0;
  fParams.reset();
  auto params = std::make_unique<TCompositeParams2>();
  if (!ReadCompositeDescription(fDescription, *params)) return false;
  const int64_t duration = params->Duration;
  TMediaInfo own;
  own.Kind = TMediaKind::Composite;
  own.Format = GlobalOutputFormat();
  own.Duration = params->Duration;
  // Gives the buffers the format; its seek finds no items yet.
  OpenBuffers(own, own.Format);
  fParams = std::move(params);
  for (auto& base : fParams->Items) {
    auto& item = static_cast<TCompositeItem2&>(*base);
    item.LengthMs = std::min<int64_t>(item.Duration, duration - int64_t{item.TimeLine});
    // Nothing of it can sound: too short for its edges to rise and fall,
    // or a start at or after the composite's end.
    if (item.LengthMs < TVolumeParamsList::kShortestAudibleMs) continue;
    item.Volumes.Compile(item.LengthMs);
    fItems.push_back(&item);
  }
  if (fParams->MainVolume) fParams->MainVolume->Compile(duration);
  SortByTimeLine(fItems);
  fEndPos = CompositeBytePos(duration);
  // The members open at the first seek (or fill): a channel seeks before
  // it plays, and opening them here too would open every file twice.
  fOutputPos = 0;
  fSeekPending = true;
  return true;
}

void TCompositeConverter::CloseAll() {
  for (TItemList* list : {&fOpened, &fActive}) {
    for (TCompositeItem2* item : *list) item->CloseMember();
  }
  fOpened.clear();
  fActive.clear();
  fFinished.clear();
  fRetry.clear();
  fNext = 0;
}

bool TCompositeConverter::MayOpen() const {
  return fAttempts < kMaxOpenAttempts && fOpened.size() + fActive.size() < kMaxOpenMembers;
}

void TCompositeConverter::LogFailure(TCompositeItem2& item, const std::string& what) {
  if (item.FailureLogged) return;
  item.FailureLogged = true;
  if (fFailures < kMaxFailureLines) {
    Log().Write("Composite member " + what + ": " + QuoteShowText(TStringView(item.FileName)));
  } else if (fFailures == kMaxFailureLines) {
    Log().Write("Composite: more members failed; the rest of them are not logged");
  }
  ++fFailures;
}

bool TCompositeConverter::OpenAndPosition(TCompositeItem2& item, int64_t seekMs) {
  ++fAttempts;
  std::string failure;
  if (!item.OpenMember(fOwner, failure)) {
    LogFailure(item, failure);
    return false;
  }
  try {
    item.Decoder->Seek(static_cast<double>(std::max<int64_t>(0, seekMs)));
    return true;
  } catch (const std::exception& e) {
    LogFailure(item, std::string("seek failed (") + e.what() + ")");
    item.CloseMember();
    return false;
  }
}

bool TCompositeConverter::OpenAhead(TCompositeItem2& item) {
  if (!OpenAndPosition(item, item.BeginTime)) return false;
  item.Volumes.SetPosition(fOutputPos - item.StartPos());
  fOpened.push_back(&item);
  return true;
}

void TCompositeConverter::Retire(TCompositeItem2& item) {
  item.CloseMember();
  fFinished.push_back(&item);
}

void TCompositeConverter::Seek(double ms) {
  ClearBuffers();
  if (!fParams) return;
  fSeekPending = false;
  if (!(ms >= 0)) ms = 0;  // a negative time, or NaN, is the start
  ms = std::min(ms, static_cast<double>(std::numeric_limits<int32_t>::max()));
  Position = ms;
  const int64_t t = std::llround(ms);
  CloseAll();
  fOutputPos = CompositeBytePos(t);
  fAttempts = 0;
  // One pass over the items in time order, up to the look-ahead's reach.
  size_t i = 0;
  for (; i < fItems.size(); ++i) {
    TCompositeItem2& item = *fItems[i];
    const int64_t timeLine = item.TimeLine;
    if (timeLine + item.LengthMs <= t) {
      fFinished.push_back(&item);
      continue;
    }
    if (timeLine > t + kLookAheadMs) break;
    if (MayOpen()) {
      item.Volumes.SetPosition(fOutputPos - item.StartPos());
      if (timeLine >= t) {
        if (OpenAndPosition(item, item.BeginTime)) {
          fOpened.push_back(&item);
          continue;
        }
      } else if (OpenAndPosition(item, int64_t{item.BeginTime} + (t - timeLine))) {
        fActive.push_back(&item);
        continue;
      }
    }
    fRetry.push_back(&item);  // not open: the look-ahead decides
  }
  fNext = i;
  if (fParams->MainVolume) fParams->MainVolume->SetPosition(fOutputPos);
}

bool TCompositeConverter::Decode(TLocalBuffer& input) {
  input.Clear();
  return true;
}

bool TCompositeConverter::Fill(int64_t n) {
  if (!fParams) {
    if (Output.Length() < n) Output.AppendFill(0, n - Output.Length());
    return false;
  }
  if (fSeekPending) Seek(0);
  while (Output.Length() < n) {
    if (fOutputPos >= fEndPos) {
      const bool any = Output.Length() > 0;
      Output.AppendFill(0, n - Output.Length());
      return any;
    }
    MixChunk();
  }
  return true;
}

void TCompositeConverter::MixChunk() {
  std::fill(fMix.begin(), fMix.end(), 0);
  ActivateOpened();
  // The ones still sounding stay, in order; one pass, whatever finishes.
  size_t kept = 0;
  for (TCompositeItem2* item : fActive) {
    if (MixItem(*item)) {
      fActive[kept++] = item;
    } else {
      Retire(*item);
    }
  }
  fActive.resize(kept);
  ApplyMainVolumes();
  StoreChunk();
  fOutputPos += kMixChunk;
  Position += static_cast<double>(kMixChunk) * 1000 / kCompositeBytesPerSecond;
  LookAhead();
}

void TCompositeConverter::ActivateOpened() {
  size_t kept = 0;
  for (TCompositeItem2* item : fOpened) {
    const int64_t start = item->StartPos();
    if (start > fOutputPos + kMixChunk) {
      fOpened[kept++] = item;
      continue;
    }
    item->StartInChunk = std::max<int64_t>(0, start - fOutputPos);
    fActive.push_back(item);
  }
  fOpened.resize(kept);
}

bool TCompositeConverter::MixItem(TCompositeItem2& item) {
  const int64_t offset = std::max<int64_t>(0, item.StartInChunk);
  item.StartInChunk = -1;
  const int64_t bytes = kMixChunk - offset;
  if (bytes <= 0) return true;
  bool more = false;
  try {
    more = item.Decoder->Fill(bytes);
  } catch (const std::exception& e) {
    LogFailure(item, std::string("decoding failed (") + e.what() + ")");
    return false;
  }
  TLocalBuffer& output = item.Decoder->Output;
  const int64_t available = std::min(bytes, output.Length()) / kFrame * kFrame;
  // Positions relative to the item's start; it ends at its own length.
  const int64_t first = fOutputPos + offset - item.StartPos();
  const int64_t end = CompositeBytePos(item.LengthMs);
  TVolumeParamsList& volumes = item.Volumes;
  volumes.SetPosition(first);
  bool finished = false;
  int32_t* acc = fMix.data() + offset / 2;
  for (int64_t f = 0; f * kFrame < available; ++f) {
    const int64_t x = first + f * kFrame;
    volumes.Advance(x);
    if (x >= end || volumes.Finished()) {
      finished = true;
      break;
    }
    double g = volumes.Gain();
    if (g > kGainSanity) {
      // So high a gain is taken for drift of the frame-by-frame steps: the
      // envelopes are set again at this frame's own position. (Setting them
      // to the chunk's start and advancing once would give this frame, and
      // every later one of the chunk, the gain of the chunk's second frame.)
      volumes.SetPosition(x);
      g = volumes.Gain();
    }
    const bool unchanged = NearUnity(g) || volumes.AllUnity();
    if (!unchanged && g <= kItemSilent) continue;
    int16_t samples[2];
    std::memcpy(samples, output.Data() + f * kFrame, sizeof samples);
    for (int c = 0; c < 2; ++c) {
      int32_t& slot = acc[f * 2 + c];
      Accumulate(slot, unchanged ? samples[c] : Scaled(samples[c], g));
    }
  }
  output.Consume(std::min(bytes, output.Length()));
  return more && !finished;
}

void TCompositeConverter::ApplyMainVolumes() {
  if (!fParams->MainVolume) return;
  TVolumeParamsList& main = *fParams->MainVolume;
  main.SetPosition(fOutputPos);
  for (int64_t f = 0; f < kChunkFrames; ++f) {
    main.Advance(fOutputPos + f * kFrame);
    const double d = main.Gain();
    if (NearUnity(d)) continue;
    for (int c = 0; c < 2; ++c) {
      int32_t& slot = fMix[static_cast<size_t>(f * 2 + c)];
      slot = d < kMainSilent ? 0 : Scaled(slot, d);
    }
  }
}

void TCompositeConverter::StoreChunk() {
  for (size_t i = 0; i < fMix.size(); ++i) fChunk[i] = static_cast<int16_t>(std::clamp(fMix[i], -32768, 32767));
  Output.AppendBytes(reinterpret_cast<const uint8_t*>(fChunk.data()), kMixChunk);
}

void TCompositeConverter::LookAhead() {
  fAttempts = 0;
  const int64_t reach = fOutputPos + CompositeBytePos(kLookAheadMs);
  // The members that came within reach, in time order. One whose start has
  // passed without it opening is not played, and never keeps the members
  // after it from opening.
  while (fNext < fItems.size()) {
    TCompositeItem2& item = *fItems[fNext];
    const int64_t start = item.StartPos();
    if (start > reach) break;
    if (start < fOutputPos) {
      fFinished.push_back(&item);
    } else {
      if (!MayOpen()) break;  // a later look-ahead tries it
      if (!OpenAhead(item)) fRetry.push_back(&item);
    }
    ++fNext;
  }
  // Then the ones that failed (or were not tried) before, each in turn, the
  // longest untried first.
  for (size_t n = fRetry.size(); n > 0; --n) {
    TCompositeItem2& item = *fRetry.front();
    if (item.StartPos() >= fOutputPos && !MayOpen()) break;
    fRetry.pop_front();
    if (item.StartPos() < fOutputPos) {
      fFinished.push_back(&item);
    } else if (!OpenAhead(item)) {
      fRetry.push_back(&item);
    }
  }
}

}  // namespace zel
