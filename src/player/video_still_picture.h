// A clip that is no video but a still picture (a photo put where a film
// was meant, or a file the media library cannot read) is shown as that
// picture: decoded once by the picture decoders into an RGBA video image,
// which the drawer draws as the video's only frame.
#pragma once

#include <cstdint>
#include <memory>

#include "core/obj.h"
#include "core/streams.h"
#include "core/strings.h"
#include "video/yuv_image.h"

namespace zel {

// The largest side of a still picture's image: a larger picture is halved
// until it fits, so that a huge photo cannot claim an unbounded texture.
constexpr int32_t kMaxStillPictureSide = 8192;

// The picture in the stream as an RGBA image (bytes B, G, R, A per pixel),
// or none when the stream is no picture the decoders read. Stopping the
// loading thread (EAbort) passes through.
TRef<TYUVImage> DecodeStillPicture(std::unique_ptr<TStream> stream, TStringView name);

}  // namespace zel
