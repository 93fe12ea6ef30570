// How the music opens the files a show names: "LoadFromDisk:" and a name
// is a file on disk (resolved as the accessor resolves disk names), any
// other name a file of the show; and how long such a file plays.
#pragma once

#include <cstdint>

#include "audio/stream_gate.h"
#include "core/strings.h"

namespace zel {

class TFileAccessor;

// The prefix of a file name that names a file on disk rather than one of
// the show package (videos with "LoadFromDisk" set get it).
inline constexpr char16_t kLoadFromDiskPrefix[] = u"LoadFromDisk:";

// An opener over the accessor (which must outlive it). A file that is
// missing gives no stream.
TStreamOpener MusicStreamOpener(TFileAccessor& accessor);

// The playing time in ms of a sound file, or of a composite description,
// as identification reports it; 0 when it cannot be opened or identified
// (logged once per call).
int64_t IdentifiedLengthMs(TStringView name, const TStreamOpener& opener);

}  // namespace zel
