// The stand-in for a missing or broken picture or video, drawn as text: what
// went wrong, the file's name, "Path:" and its folder, yellow on blue.
#pragma once

#include "core/strings.h"
#include "imaging/bitmap_store.h"

namespace zel {

TRef<TBitmapStore> MakeTextPlaceholderPicture(TStringView name, bool streamExisted, bool forVideo);

// Makes the picture cache draw its placeholders with the text above instead
// of the plain picture (in either order with InstallPictureLoading).
void InstallTextPlaceholder();

}  // namespace zel
