// The sound of a slide's video objects, which plays with the slide's sound
// comment: every "video" and "mainvideo" object that is not muted and plays
// at normal speed, inline or through a clip of the show's clip list.
#pragma once

#include <cstdint>
#include <vector>

#include "core/strings.h"

namespace zel {

class TIniSection;
class TIniStorage;

// The sound of one video object, times in ms.
struct TExtraMusicItem {
  TString FileName;       // kLoadFromDiskPrefix and the name for a disk file
  int64_t StartTime = 0;  // from the slide's start
  int64_t BeginTime = 0;  // into the file
  int64_t Duration = 0;
  double Volume = 1.0;

  bool operator==(const TExtraMusicItem&) const = default;
};
using TExtraMusicItemArray = std::vector<TExtraMusicItem>;

// The video sounds of a slide section, in depth-first order of its object
// tree ("keypoint" objects and what they hold are passed over). The slide's
// number comes from its section name ("Slide7"); its window runs from its
// start to its end plus the transition into the next slide, and an inline
// video's sound is cut at the window's end. A clip ("ClipGUID" naming a
// "videoclip" of the "tracks" object) sounds on the slide where it starts,
// once per slide. Sounds of no length or without a file are left out.
TExtraMusicItemArray CollectVideoSounds(const TIniStorage& document, const TIniSection& main, const TIniSection& slide);

}  // namespace zel
