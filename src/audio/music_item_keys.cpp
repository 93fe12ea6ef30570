/*
 * Reads one music item's keys from its object, holding lengths, crosses, pauses, fades and volume
 * at 0 or above. It then turns fades, gain and a "VolumeParams" text into volume envelopes of a
 * composite member. Every time and gain written into a description passes through DescriptionInt,
 * so values beyond 32 bits are clamped rather than wrapped.
 */
#include "audio/music_item_keys.h"

#include <algorithm>
#include <limits>

#include "audio/composite_params.h"
#include "audio/volume_params.h"
#include "ini/ini_document.h"

namespace zel {

namespace {

int64_t NonNegative(const TIniIdentList& keys, TStringView key, int32_t defaultValue = 0) {
  // A negative stored value such as -5 gives 0; a missing key gives the default, which for
  // "Volume" is 100.
  return std::max(keys.ReadInteger(key, defaultValue), 0);
}

// Only 0 and 1 have modes of their own; 7 or -1 both give Butt.
TCrossMode CrossModeOf(int32_t value) {
  switch (value) {
    case 0: return TCrossMode::Cross;
    case 1: return TCrossMode::Pause;
    default: return TCrossMode::Butt;
  }
}

}  // namespace

TMusicItemKeys ReadMusicItemKeys(const TIniIdentList& object) {
  TMusicItemKeys keys;
  keys.FileName = object.ReadString(u"FileName", u"");
  keys.StartTime = object.ReadInteger(u"StartTime", 0);
  keys.Duration = NonNegative(object, u"Duration");
  keys.CrossMode = CrossModeOf(object.ReadInteger(u"CrossMode", 0));
  keys.Cross = NonNegative(object, u"Cross");
  keys.Pause = NonNegative(object, u"Pause");
  keys.FadeIn = NonNegative(object, u"FadeIn");
  keys.FadeOut = NonNegative(object, u"FadeOut");
  keys.Volume = NonNegative(object, u"Volume", 100);
  keys.VolumeParams = object.ReadString(u"VolumeParams", u"");
  keys.Guid = object.ReadString(u"GUID", u"");
  return keys;
}

int32_t DescriptionInt(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool PlayableMemberName(TStringView fileName) {
  return !fileName.empty() && fileName.find(TStringView(kCompositeGuid, kCompositeGuidLength)) == TStringView::npos &&
         fileName.find_first_of(u"\r\n") == TStringView::npos;
}

void AddFadeEnvelope(TVolumeParamsList& volumes, int64_t fadeIn, int64_t fadeOut, int64_t duration, int64_t gain) {
  // A gain of 1000 is "Volume" 100, so an item without fades at full volume gets no envelope at
  // all.
  if (fadeIn <= 0 && fadeOut <= 0 && gain == 1000) return;
  TVolumeParams& envelope = volumes.AddEnvelope();
  const int32_t g = DescriptionInt(gain);
  if (fadeIn > 0) {
    envelope.Add(0, 0);
    // With fadeIn 500 and gain 800 the points are (0, 0) and (500, 800).
    envelope.Add(DescriptionInt(fadeIn), g);
  }
  if (fadeOut > 0) {
    // With duration 10000 and fadeOut 2000 the points are (8000, g) and (10000, 0), added after
    // any fade-in points so they stay in time order.
    envelope.Add(DescriptionInt(duration - fadeOut), g);
    envelope.Add(DescriptionInt(duration), 0);
  }
  // Only reached with no fades; for "Volume" 50 the two points (0, 500) and (duration, 500) hold
  // the gain flat over the whole member.
  if (gain != 1000 && envelope.Items.empty()) {
    envelope.Add(0, g);
    envelope.Add(DescriptionInt(duration), g);
  }
}

void AddVolumeParamsEnvelope(TVolumeParamsList& volumes, TStringView text, int64_t beginTime) {
  if (text.empty()) return;
  TVolumeParams envelope;
  // Text that does not read is logged by the parser; the envelope is left
  // out, and the music plays without it.
  if (!ParseVolumeParamsText(text, DescriptionInt(beginTime), envelope) || envelope.Items.empty()) return;
  // The envelope is added only after a successful parse that gave points, so a bad text leaves the
  // list unchanged.
  volumes.AddEnvelope() = std::move(envelope);
}

}  // namespace zel
