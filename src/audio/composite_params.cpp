/*
 * Helpers of the composite description: the byte position of a time in the mix format, the GUID
 * test on a text's start, and the item and mix-envelope accessors of TCompositeParams.
 */
#include "audio/composite_params.h"

#include <algorithm>
#include <limits>

namespace zel {

const char16_t* const kCompositeGuid = u"9213AB40-17BB-458F-9C4C-1806F44BEB65";

int64_t CompositeBytePos(int64_t ms) {
  // Times past this would overflow the product; no sound lasts that long.
  constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / kCompositeBytesPerSecond;
  ms = std::clamp(ms, -kLimit, kLimit);
  // Dividing by 4000 before multiplying by the frame size keeps the result a whole frame, for
  // example 1000 ms gives 1000 * 176400 / 4000 * 4 = 176400.
  return ms * kCompositeBytesPerSecond / 4000 * kCompositeFrameBytes;
}

bool IsCompositeDescription(TStringView text) {
  return text.size() >= kCompositeGuidLength && text.substr(0, kCompositeGuidLength) == kCompositeGuid;
}

TCompositeItem& TCompositeParams::AddItem() {
  Items.push_back(MakeItem());
  return *Items.back();
}

TVolumeParamsList& TCompositeParams::MainVolumes() {
  if (!MainVolume) MainVolume = std::make_unique<TVolumeParamsList>(false);
  return *MainVolume;
}

}  // namespace zel
