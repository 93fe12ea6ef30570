// The keys of one music item ("tmusicitem") or sound comment
// ("tsoundcomment") of a "music" object, and the volume envelopes they
// give a member of a composite sound.
#pragma once

#include <cstdint>

#include "core/strings.h"

namespace zel {

class TIniIdentList;
class TVolumeParamsList;

// How an item joins the one before it on its track.
enum class TCrossMode : uint8_t {
  Cross,  // 0: overlaps the item before by "Cross"
  Pause,  // 1: follows it after "Pause"
  Butt,   // any other value: follows it directly
};

struct TMusicItemKeys {
  TString FileName;
  int64_t StartTime = 0;  // into the file
  int64_t Duration = 0;
  TCrossMode CrossMode = TCrossMode::Cross;
  int64_t Cross = 0;
  int64_t Pause = 0;
  int64_t FadeIn = 0;
  int64_t FadeOut = 0;
  int64_t Volume = 100;  // per cent
  TString VolumeParams;
  TString Guid;

  // The gain in thousandths ("Volume" x 10).
  int64_t Gain() const { return Volume * 10; }
};

// Reads the keys. Lengths, crosses, pauses and volumes below 0 are read as
// 0: a negative length would move the rest of a track backwards, a
// negative volume would invert the sound.
TMusicItemKeys ReadMusicItemKeys(const TIniIdentList& object);

// A time or gain as a composite description holds it: 32 bits, clamped.
int32_t DescriptionInt(int64_t value);

// Whether a member of this name can be written into a description: not
// empty (an empty name ends a description's item list), without the
// description's GUID (it would split the text into parts) and without a
// line break.
bool PlayableMemberName(TStringView fileName);

// The fade envelope of a member that plays `duration` ms: fading in from 0
// over fadeIn, out to 0 over the last fadeOut, at gain (thousandths)
// between; made only when there is a fade or the gain is not 1000.
void AddFadeEnvelope(TVolumeParamsList& volumes, int64_t fadeIn, int64_t fadeOut, int64_t duration, int64_t gain);

// The "VolumeParams" envelope, its times counted from beginTime in the
// file. A text that does not read is left out (the parser logs it once):
// the rest of the music still plays.
void AddVolumeParamsEnvelope(TVolumeParamsList& volumes, TStringView text, int64_t beginTime);

}  // namespace zel
