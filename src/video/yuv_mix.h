// Mixing two pictures' samples, as a cross-fade between two still frames
// makes them: each frame of the fade is its two ends mixed at its alpha, so
// the ends are converted once and each frame mixed from them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel {

// out[i] = round((from[i] x (255 - alpha) + to[i] x alpha) / 255) for count
// samples: alpha 0 gives from, 255 gives to, both exactly. The quotient is
// never halfway between two integers (255 is odd), so the rounding has no
// ties to break. out may be from or to; the spans may start anywhere.
void MixSamples(const uint8_t* from, const uint8_t* to, uint8_t alpha, uint8_t* out, size_t count);

}  // namespace zel
