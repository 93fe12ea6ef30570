// The show's main music rendered offline, with no device and no clock: the
// entries of the main play list at their places, each through the
// composite decoder (a plain file as a composite of one member, which gives
// it the same 10 ms edges the player's channels fade in and out with).
#pragma once

#include <cstdint>

#include "audio/composite_sound.h"

namespace zel {

class TPlayList;
class TZelMusicSource;

// Renders the list between two times of its own time line (a repeating
// list goes on round after round): exactly CompositeBytePos(toMs) -
// CompositeBytePos(fromMs) bytes of 44.1 kHz stereo 16-bit sound, silence
// where no entry plays or an entry cannot be played. False when the sink
// stopped it.
bool RenderPlayList(const TPlayList& list, const TCompositeStreamOwner& owner, int64_t fromMs, int64_t toMs,
                    const TPcmSink& sink);

// The main music between two show times, as the player plays it: with
// SyncMode in a show that repeats, the list starts again with every round
// of the show; otherwise it runs on the show's time (a show that waits at
// a slide holds its pictures, not this rendering).
bool RenderMainMusic(const TZelMusicSource& music, const TCompositeStreamOwner& owner, int64_t fromMs, int64_t toMs,
                     const TPcmSink& sink);

// Where RenderMainMusic ends when no end is given: the end of a list that
// does not repeat, else the end of the show; 0 when neither has a length.
int64_t DefaultMusicRenderEnd(const TZelMusicSource& music);

}  // namespace zel
