// Places the items of a "music" object's tracks on one time line: each
// track from 0, item after item, joined by cross-fades, pauses or butt
// joints, items linked to a slide starting with that slide, and every item
// before such a one cut where it starts.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/music_item_keys.h"

namespace zel {

class TCompositeParams;
class TMusicSlideLinks;

using TMusicTrack = std::vector<TMusicItemKeys>;

// Adds the played items of every track to out as composite items (with
// their fade, cross-fade and "VolumeParams" envelopes) and returns the
// length of the longest track. Items of volume 0, items cut to nothing and
// items whose file cannot be named in a description take their time on the
// track but are not played. A cross is never longer than the item before it, so a track
// never runs backwards; the first item of a track fades in over its cross
// but stays where it is.
int64_t PlaceMusicTracks(const std::vector<TMusicTrack>& tracks, const TMusicSlideLinks& links, TCompositeParams& out);

}  // namespace zel
