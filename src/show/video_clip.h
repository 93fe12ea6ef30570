// A video clip defined once for the whole show, so that one clip can run
// across several slides: the "videoclip" children of the project object
// named "tracks", matched by "ClipGUID".
#pragma once

#include <cstdint>
#include <optional>

#include "core/strings.h"
#include "show/video_timing.h"

namespace zel {

class TIniIdentList;

struct TVideoClip2 {
  TString guid;  // "ClipGUID"
  bool loadFromDisk = false;
  TString fileName;
  // "StartZELTime" is the start on the show, from the clip's base time.
  TVideoTiming timing;
  TString caption;            // "ClipCaption"
  int32_t startSlideIdx = 0;  // the number of the slide the clip starts on
  bool mute = false;
  TString masterId;  // "MasterID"
  // The start of the slide the clip starts on: the main section's
  // "opt_synchpos" and "StartSlideIdx", or 0 when that number is 0.
  double baseTime = 0;
  bool operator==(const TVideoClip2&) const = default;
};

// The clip's keys; `main` gives its base time.
TVideoClip2 ReadVideoClip(const TIniIdentList& clip, const TIniIdentList& main);

// The clip with the GUID (compared without regard to case) among the
// "videoclip" children of the first object named "tracks" met depth first
// in the main section; nothing for an empty GUID or one no clip carries.
std::optional<TVideoClip2> FindVideoClip(const TIniIdentList& main, TStringView guid);

}  // namespace zel
