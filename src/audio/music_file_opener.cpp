/*
 * Gives the music its file opener and measures a file's playing time by identifying its stream. A
 * composite description is measured from its own text without opening a file. Identification
 * failures and exceptions are logged, and the length comes back as 0.
 */
#include "audio/music_file_opener.h"

#include "audio/composite_sound.h"
#include "audio/media_info_extractor.h"
#include "core/log.h"
#include "package/file_accessor.h"

namespace zel {

TStreamOpener MusicStreamOpener(TFileAccessor& accessor) {
  return [&accessor](const TString& name) -> std::unique_ptr<TStream> {
    const TStringView prefix(kLoadFromDiskPrefix);
    // A name no longer than the prefix skips the comparison and goes to the show package as it
    // stands.
    if (name.size() >= prefix.size() && SameText(TStringView(name).substr(0, prefix.size()), prefix))
      return accessor.OpenDiskFile(TStringView(name).substr(prefix.size()));
    return accessor.OpenStream(name);
  };
}

int64_t IdentifiedLengthMs(TStringView name, const TStreamOpener& opener) {
  TMediaInfo info;
  if (IsCompositeDescription(name)) return RecogniseComposite(name, info) ? info.Duration : 0;
  try {
    std::unique_ptr<TStream> stream = StreamWrapper().Open(name, opener);
    bool identified = false;
    if (stream) identified = TMediaInfoExtractor().Identify(*stream, name, info);
    // The stream is closed through the wrapper even when nothing was opened or identification
    // failed, before the result is used.
    StreamWrapper().Close(std::move(stream));
    if (identified) return info.Duration;
    Log().Write("Music length unknown, not identified: " + QuoteShowText(TStringView(name)));
  } catch (const std::exception& e) {
    Log().Write("Music length unknown: " + QuoteShowText(TStringView(name)) + ": " + e.what());
  }
  return 0;
}

}  // namespace zel
