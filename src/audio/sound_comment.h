// A slide's sound comment as one composite sound: the comment's file after
// its pause, with its fades, and the sound of the slide's video objects.
#pragma once

#include <cstdint>

#include "audio/music_item_keys.h"
#include "audio/video_sounds.h"

namespace zel {

class TCompositeParams;

// Adds the comment (when given) and the video sounds to out, sets its
// duration and returns it: the comment's pause and length, cut to
// maxLength when that is above 0, or the end of the last video sound when
// that is later. The comment's file plays for what remains after its
// pause, and its fades are laid on that part, so a fade-out ends where the
// comment ends. A video sound that starts before the slide plays from the
// slide's start.
int64_t PlaceSoundComment(const TMusicItemKeys* comment, const TExtraMusicItemArray& videoSounds, int64_t maxLength,
                          TCompositeParams& out);

}  // namespace zel
