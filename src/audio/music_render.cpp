/*
 * Renders play lists and the show's main music offline into a PCM sink, as frames of two 16-bit
 * samples each. RenderPlayList and RenderMainMusic each make a TFrameBudget that counts from the
 * frame of fromMs. RenderList walks the list's entries, pads every gap with silence and hands each
 * entry to RenderEntry, which decodes it through RenderComposite; a plain file is wrapped as a
 * one-member composite. Every boundary comes from FrameAt, so each piece ends on exactly the frame
 * of its end time. RenderMainMusic also stops at the first slide with its own list and, in a
 * synced repeating show, restarts the list every round through a nested budget.
 */
#include "audio/music_render.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "audio/music_source.h"
#include "audio/play_list.h"
#include "show/zel_source.h"

namespace zel {

namespace {

// Silence is written in chunks of at most this many frames, so the buffer stays small for any gap.
constexpr size_t kSilenceFrames = 4096;

// Frames are taken from CompositeBytePos, not from ms directly, so every boundary here rounds the
// same way as byte positions do elsewhere.
int64_t FrameAt(int64_t ms) { return CompositeBytePos(ms) / kCompositeFrameBytes; }

// NaN and negative infinity give 0 and positive infinity gives INT32_MAX. Finite values are
// clamped to ±1e15 so llround cannot overflow; 2.5 gives 3.
int64_t WholeMs(double ms) {
  if (!std::isfinite(ms)) return ms > 0 ? std::numeric_limits<int32_t>::max() : 0;
  return std::llround(std::clamp(ms, -1e15, 1e15));
}

// Hands frames on to the sink, counted from the first frame of the whole
// render, never past a limit, and fills gaps with silence: entries whose
// byte positions round differently from the show's still line up exactly.
class TFrameBudget {
 public:
  TFrameBudget(TPcmSink sink, int64_t firstFrame) : fSink(std::move(sink)), fFrame(firstFrame) {}

  bool Write(std::span<const int16_t> samples, int64_t limitFrame) {
    // Output is capped at the limit: at frame 100 with limit 150, an 80-frame chunk writes 50 and
    // drops the rest.
    const int64_t frames = std::min(static_cast<int64_t>(samples.size() / 2), limitFrame - fFrame);
    if (frames <= 0) return true;
    // The count moves before the sink is called, so it still counts frames the sink refused.
    fFrame += frames;
    // Once the sink refuses, the budget stays stopped.
    if (!fSink(samples.first(static_cast<size_t>(frames * 2)))) fStopped = true;
    return !fStopped;
  }
  bool PadTo(int64_t frame) {
    // The silence buffer is allocated on the first pad only.
    if (fSilence.empty()) fSilence.assign(kSilenceFrames * 2, 0);
    while (fFrame < frame && !fStopped) {
      // n never exceeds kSilenceFrames, so the span always fits the buffer.
      const auto n = static_cast<size_t>(std::min<int64_t>(frame - fFrame, kSilenceFrames));
      // Using the target as the limit means padding never overshoots it.
      Write(std::span<const int16_t>(fSilence).first(n * 2), frame);
    }
    return !fStopped;
  }
  bool Stopped() const { return fStopped; }

 private:
  TPcmSink fSink;
  int64_t fFrame;
  bool fStopped = false;
  std::vector<int16_t> fSilence;
};

// A plain file entry as a composite of one member.
TString SingleFileDescription(const TMusicItemInfo& entry) {
  TCompositeParams params;
  // Times are rounded and clamped to 0..INT32_MAX because the composite fields are int32.
  params.Duration = static_cast<int32_t>(std::clamp<int64_t>(WholeMs(entry.Duration), 0, INT32_MAX));
  TCompositeItem& item = params.AddItem();
  item.FileName = entry.FileName;
  item.BeginTime = static_cast<int32_t>(std::clamp<int64_t>(WholeMs(entry.Offset), 0, INT32_MAX));
  item.Duration = params.Duration;
  return WriteCompositeDescription(params);
}

// The entry from fromMs to toMs of its own time; one that cannot be
// played is silence, as it is for the player.
bool RenderEntry(const TMusicItemInfo& entry, const TCompositeStreamOwner& owner, int64_t fromMs, int64_t toMs,
                 TFrameBudget& out, int64_t limitFrame) {
  const bool composite = IsCompositeDescription(entry.FileName);
  const TString description = composite ? entry.FileName : SingleFileDescription(entry);
  // A composite takes its offset as a shift of the window. A plain file already carries its offset
  // in BeginTime, so the shift here is 0.
  const int64_t offset = composite ? WholeMs(entry.Offset) : 0;
  // RenderComposite's result is not checked; an entry that fails stays silent because RenderList
  // pads to its end frame afterwards.
  RenderComposite(description, owner, fromMs + offset, toMs + offset,
                  [&out, limitFrame](std::span<const int16_t> samples) { return out.Write(samples, limitFrame); });
  return !out.Stopped();
}

bool RenderList(const TPlayList& list, const TCompositeStreamOwner& owner, int64_t fromMs, int64_t toMs,
                TFrameBudget& out) {
  const double total = list.TotalLength();
  const bool repeat = list.Repeat() && total > 0;
  int64_t k = 0;
  // Whole rounds are skipped: with fromMs 25000, a total of 10000 and 3 entries, floor(2.5) * 3
  // starts k at 6, in the third round.
  if (repeat && fromMs > 0) k = static_cast<int64_t>(std::floor(static_cast<double>(fromMs) / total)) * list.Count();
  // A list that does not repeat ends after Count entries; a repeating one ends only at the first
  // entry starting at or after toMs. An empty list only gets padded.
  for (; list.Count() > 0 && (repeat || k < list.Count()); ++k) {
    const TMusicItemInfo entry = list.Item(k);
    const int64_t start = WholeMs(entry.StartTime);
    if (start >= toMs) break;
    const int64_t end = start + WholeMs(entry.Duration);
    // Entries that end before the window, or have no positive length, are skipped.
    if (end <= fromMs || end <= start) continue;
    const int64_t a = std::max(fromMs, start);
    const int64_t b = std::min(toMs, end);
    // Pads to the entry's start, renders it clipped at b's frame, then pads to b, so a short
    // decode still ends exactly there. RenderEntry gets times relative to the entry's start.
    if (!out.PadTo(FrameAt(a)) || !RenderEntry(entry, owner, a - start, b - start, out, FrameAt(b)) ||
        !out.PadTo(FrameAt(b)))
      return false;
  }
  // Trailing silence up to toMs.
  return out.PadTo(FrameAt(toMs));
}

// Without SyncMode the first slide with its own play list stops the main
// music for good when it begins.
int64_t MainMusicCut(const TZelMusicSource& music) {
  // In SyncMode no slide cuts the main music.
  if (music.SyncMode()) return std::numeric_limits<int64_t>::max();
  for (int32_t i = 0; i < music.SlideCount(); ++i)
    if (music.SlideMusicInfo(i).OwnPlayList) return WholeMs(music.SlideMusicInfo(i).Timing.start);
  return std::numeric_limits<int64_t>::max();
}

}  // namespace

bool RenderPlayList(const TPlayList& list, const TCompositeStreamOwner& owner, int64_t fromMs, int64_t toMs,
                    const TPcmSink& sink) {
  // An empty or reversed range writes nothing and succeeds.
  if (toMs <= fromMs) return true;
  TFrameBudget out(sink, FrameAt(fromMs));
  return RenderList(list, owner, fromMs, toMs, out);
}

bool RenderMainMusic(const TZelMusicSource& music, const TCompositeStreamOwner& owner, int64_t fromMs, int64_t toMs,
                     const TPcmSink& sink) {
  if (toMs <= fromMs) return true;
  TFrameBudget out(sink, FrameAt(fromMs));
  const TPlayList& list = music.MainPlayList();
  // The cut is clamped into the window; past it only silence is written, up to toMs.
  const int64_t cut = std::clamp(MainMusicCut(music), fromMs, toMs);
  const int64_t show = WholeMs(music.ShowLength());
  // Restarting needs SyncMode, a repeating show and a positive show length.
  const bool restarts = music.SyncMode() && music.Source().RepeatMode() == TRepeatMode::Repeat && show > 0;
  if (!restarts) return RenderList(list, owner, fromMs, cut, out) && out.PadTo(FrameAt(toMs));
  // Every round of the show starts the list again from its beginning.
  for (int64_t roundStart = fromMs / show * show; roundStart < cut; roundStart += show) {
    const int64_t a = std::max(fromMs, roundStart);
    const int64_t b = std::min(cut, roundStart + show);
    // The inner budget counts frames in the round's own time for RenderList. Each chunk it passes
    // on goes to the outer budget in show time, clipped at b.
    TFrameBudget round([&out, b](std::span<const int16_t> samples) { return out.Write(samples, FrameAt(b)); },
                       FrameAt(a - roundStart));
    // Padding to b after each round covers frames the inner count missed by rounding.
    if (!RenderList(list, owner, a - roundStart, b - roundStart, round) || !out.PadTo(FrameAt(b))) return false;
  }
  return out.PadTo(FrameAt(toMs));
}

int64_t DefaultMusicRenderEnd(const TZelMusicSource& music) {
  const TPlayList& list = music.MainPlayList();
  // A repeating list renders to the show's end; any other list renders to its own total length.
  return list.Repeat() ? WholeMs(music.ShowLength()) : WholeMs(list.TotalLength());
}

}  // namespace zel
