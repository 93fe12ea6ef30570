// Reading a framed object's border, crop and aspect keys; pictures and
// videos are framed alike.
#pragma once

#include "show/picture_framing.h"

namespace zel {

class TIniIdentList;

// "EnableBorder", "EnableCrop", "EnableAspect", "BorderWidth",
// "BorderColor", "CropRect" (four or six numbers) and "AspectParams".
TBorderParams ReadBorderParams(const TIniIdentList& keys);

}  // namespace zel
