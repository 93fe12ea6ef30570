/*
 * Builds one composite sound for a slide from its comment and its video sounds. Each placing
 * function appends an item to out and returns where that item ends, and the composite's duration
 * is the latest of those ends.
 */
#include "audio/sound_comment.h"

#include <algorithm>
#include <cmath>

#include "audio/composite_params.h"
#include "audio/volume_params.h"

namespace zel {

namespace {

int64_t PlaceComment(const TMusicItemKeys& comment, int64_t maxLength, TCompositeParams& out) {
  const int64_t pause = comment.Pause;
  int64_t length = comment.Duration + pause;
  // With duration 8000, pause 2000 and maxLength 6000, length is 6000 and audible is 4000, so the
  // file sounds from 2000 to 6000 with its fades laid over those 4000 ms.
  if (maxLength > 0 && maxLength < length) length = maxLength;
  const int64_t audible = length - pause;
  if (audible > 0 && PlayableMemberName(comment.FileName)) {
    TCompositeItem& item = out.AddItem();
    item.FileName = comment.FileName;
    item.TimeLine = DescriptionInt(pause);
    item.BeginTime = DescriptionInt(comment.StartTime);
    item.Duration = DescriptionInt(audible);
    AddFadeEnvelope(item.Volumes, comment.FadeIn, comment.FadeOut, audible, comment.Gain());
    AddVolumeParamsEnvelope(item.Volumes, comment.VolumeParams, comment.StartTime);
  }
  return length;
}

// Returns where the sound ends on the comment's time line.
int64_t PlaceVideoSound(const TExtraMusicItem& sound, TCompositeParams& out) {
  // A sound starting at -1500 loses 1500 ms from its time-line start, its position in the file and
  // its duration, so it sounds from the slide's start.
  const int64_t early = std::max<int64_t>(0, -sound.StartTime);
  const int64_t duration = sound.Duration - early;
  if (duration <= 0 || !PlayableMemberName(sound.FileName)) return 0;
  TCompositeItem& item = out.AddItem();
  item.FileName = sound.FileName;
  item.TimeLine = DescriptionInt(sound.StartTime + early);
  item.BeginTime = DescriptionInt(sound.BeginTime + early);
  item.Duration = DescriptionInt(duration);
  // A volume of 1.0 adds no envelope; any other finite volume becomes a flat gain times 1000, so
  // 0.5 gives 500.
  if (sound.Volume != 1.0 && std::isfinite(sound.Volume)) {
    const int32_t gain = DescriptionInt(std::llround(std::clamp(sound.Volume, 0.0, 1e6) * 1000));
    TVolumeParams& flat = item.Volumes.AddEnvelope();
    flat.Add(0, gain);
    flat.Add(item.Duration, gain);
  }
  // Returns the uncut end, StartTime + Duration, even for a sound that started before the slide.
  return sound.StartTime + sound.Duration;
}

}  // namespace

int64_t PlaceSoundComment(const TMusicItemKeys* comment, const TExtraMusicItemArray& videoSounds, int64_t maxLength,
                          TCompositeParams& out) {
  int64_t total = comment ? PlaceComment(*comment, maxLength, out) : 0;
  for (const TExtraMusicItem& sound : videoSounds) total = std::max(total, PlaceVideoSound(sound, out));
  out.Duration = DescriptionInt(total);
  return total;
}

}  // namespace zel
