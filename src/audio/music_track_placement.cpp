#include "audio/music_track_placement.h"

#include <algorithm>
#include <limits>

#include "audio/composite_params.h"
#include "audio/music_slide_links.h"
#include "audio/volume_params.h"

namespace zel {

namespace {

constexpr int64_t kNoLimit = std::numeric_limits<int32_t>::max();
constexpr int32_t kFullGain = 1000;

// Where an item linked to a slide starts: the slide's start, moved by the
// item's own joint; -1 when the item is not linked.
int64_t LinkedStart(const TMusicItemKeys& item, const TMusicSlideLinks& links) {
  const auto slide = links.LinkedSlide(item.Guid);
  if (!slide || *slide >= links.Count()) return -1;
  const int64_t start = links.SlideStart(*slide);
  switch (item.CrossMode) {
    case TCrossMode::Cross: return std::max<int64_t>(0, start - item.Cross);
    case TCrossMode::Pause: return start + item.Pause;
    case TCrossMode::Butt: break;
  }
  return start;
}

class TTrackPlacer {
 public:
  TTrackPlacer(const TMusicTrack& items, const TMusicSlideLinks& links, TCompositeParams& out)
      : fItems(items), fOut(out), fLinked(items.size(), -1), fLimit(items.size(), kNoLimit) {
    for (size_t k = 0; k < items.size(); ++k) fLinked[k] = LinkedStart(items[k], links);
    // Every item before a linked one ends where the linked one starts: the
    // earliest such start of all the linked items after it.
    int64_t limit = kNoLimit;
    for (size_t k = items.size(); k-- > 0;) {
      fLimit[k] = limit;
      if (fLinked[k] >= 0) limit = std::min(limit, fLinked[k]);
    }
  }

  // Returns the track's length.
  int64_t Place() {
    for (size_t i = 0; i < fItems.size(); ++i) PlaceItem(i);
    return fCursor;
  }

 private:
  void PlaceItem(size_t i) {
    const TMusicItemKeys& keys = fItems[i];
    const bool first = fCursor == 0;
    TCrossMode mode = keys.CrossMode;
    int64_t cross = keys.Cross;
    int64_t pause = keys.Pause;
    if (fLinked[i] >= 0) {
      // The link decides where it starts; its own joint is in the link.
      fCursor = fLinked[i];
      mode = TCrossMode::Cross;
      cross = pause = 0;
    }
    // The first item has nothing to overlap; no other overlaps more than
    // the whole item before it.
    const int64_t overlap = first ? 0 : std::min(cross, fPrevDuration);
    const int64_t joint = mode == TCrossMode::Cross   ? fCursor - overlap
                          : mode == TCrossMode::Pause ? fCursor + pause
                                                      : fCursor;
    int64_t duration = keys.Duration;
    if (fLimit[i] < duration + joint) duration = std::max<int64_t>(0, fLimit[i] - joint);
    if (mode == TCrossMode::Pause) fCursor += pause;
    int64_t timeLine = fCursor;

    TCompositeItem& item = fOut.AddItem();
    item.FileName = keys.FileName;
    item.BeginTime = DescriptionInt(keys.StartTime);
    item.Duration = DescriptionInt(duration);
    AddFadeEnvelope(item.Volumes, keys.FadeIn, keys.FadeOut, duration, keys.Gain());
    TVolumeParams* crossEnvelope = nullptr;
    if (mode == TCrossMode::Cross && cross > 0) {
      const int64_t fadeIn = first ? cross : overlap;
      if (fadeIn > 0) {
        crossEnvelope = &item.Volumes.AddEnvelope();
        crossEnvelope->Add(0, 0);
        crossEnvelope->Add(DescriptionInt(fadeIn), kFullGain);
      }
      fCursor -= overlap;
      timeLine = std::max<int64_t>(0, timeLine - overlap);
    }
    AddCrossOut(item, crossEnvelope, i, duration);
    AddVolumeParamsEnvelope(item.Volumes, keys.VolumeParams, keys.StartTime);
    item.TimeLine = DescriptionInt(timeLine);

    fCursor += duration;
    fPrevDuration = duration;
    // Placed, so the track goes on after it, but not played.
    if (duration <= 0 || keys.Gain() == 0 || !PlayableMemberName(keys.FileName)) fOut.Items.pop_back();
  }

  // The fade out under the next item's cross-fade, on the envelope of this
  // item's own cross-fade when it has one. A linked next item starts where
  // its slide says and overlaps nothing.
  void AddCrossOut(TCompositeItem& item, TVolumeParams* crossEnvelope, size_t i, int64_t duration) {
    if (i + 1 >= fItems.size() || fLinked[i + 1] >= 0) return;
    const TMusicItemKeys& next = fItems[i + 1];
    if (next.CrossMode != TCrossMode::Cross) return;
    const int64_t c = std::min(next.Cross, duration);
    if (c <= 0) return;
    TVolumeParams& envelope = crossEnvelope ? *crossEnvelope : item.Volumes.AddEnvelope();
    envelope.Add(DescriptionInt(duration - c), kFullGain);
    envelope.Add(DescriptionInt(duration), 0);
  }

  const TMusicTrack& fItems;
  TCompositeParams& fOut;
  std::vector<int64_t> fLinked;
  std::vector<int64_t> fLimit;
  int64_t fCursor = 0;
  int64_t fPrevDuration = 0;
};

}  // namespace

int64_t PlaceMusicTracks(const std::vector<TMusicTrack>& tracks, const TMusicSlideLinks& links, TCompositeParams& out) {
  int64_t length = 0;
  for (const TMusicTrack& track : tracks) length = std::max(length, TTrackPlacer(track, links, out).Place());
  return length;
}

}  // namespace zel
