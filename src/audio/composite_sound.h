// Composite descriptions where a sound file name is expected: the channel
// layer's hooks, and offline rendering for the tools.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "audio/composite_converter.h"
#include "audio/media_info.h"
#include "core/strings.h"

namespace zel {

// The information the channel layer needs without opening a file: kind
// Composite, the global output format, the description's duration. False
// when the text is not a usable description.
bool RecogniseComposite(TStringView name, TMediaInfo& info);

// Installs the channel layer's hooks, so that a description plays wherever
// a sound file name is expected, its members opened through the opener and
// closer of the channel that plays it. Once at start-up.
void RegisterCompositeSound();

// Renders a description offline, with no device and no clock: the decoder
// that plays it, seeked to fromMs (as the player seeks) and run to toMs
// (-1: the description's duration). sink receives interleaved stereo
// 16-bit samples at 44100 frames a second in pieces, exactly
// CompositeBytePos(toMs) - CompositeBytePos(fromMs) bytes in all (silence
// past the description's end); a sink returning false stops the render.
// False when the description is not usable or the sink stopped it.
using TPcmSink = std::function<bool(std::span<const int16_t> samples)>;
bool RenderComposite(TStringView description, const TCompositeStreamOwner& owner, int64_t fromMs, int64_t toMs,
                     const TPcmSink& sink);
// The same into one vector (replaced).
bool RenderComposite(TStringView description, const TCompositeStreamOwner& owner, int64_t fromMs, int64_t toMs,
                     std::vector<int16_t>& out);

}  // namespace zel
