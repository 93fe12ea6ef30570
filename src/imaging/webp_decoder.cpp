#include "imaging/webp_decoder.h"

#include <webp/decode.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/log.h"
#include "imaging/pixel_memory.h"
#include "imaging/stream_bytes.h"

namespace zel {

namespace {

// A lossy picture spends bits on every 16 x 16 macroblock's modes (about
// 800 pixels a byte for one flat colour); a lossless one can code a flat
// picture in little more than its headers (about 26,000 pixels a byte from
// cwebp for one colour). No real picture comes near these.
constexpr int64_t kLossyPixelsPerByte = 16384;
constexpr int64_t kLosslessPixelsPerByte = 262144;
constexpr int kMaxNativeLevel = 3;
// The decoder is fed this much at a time, so that a stop is heard.
constexpr size_t kFeedBytes = size_t{256} << 10;

int ScaledSize(int size, int level) { return static_cast<int>((int64_t{size} + (int64_t{1} << level) - 1) >> level); }

std::string StatusText(VP8StatusCode status) { return "WebP error #" + std::to_string(static_cast<int>(status)); }

// The rows of the bitmap as one block with a fixed distance, or none.
// (Compared as addresses: rows may be blocks of their own.)
bool EvenRows(TBitmap& bitmap, size_t rowBytes, ptrdiff_t& stride) {
  const int h = bitmap.Height();
  const auto row = [&](int y) { return static_cast<ptrdiff_t>(reinterpret_cast<uintptr_t>(bitmap.ScanLine(y))); };
  stride = h > 1 ? row(1) - row(0) : static_cast<ptrdiff_t>(rowBytes);
  if (stride < static_cast<ptrdiff_t>(rowBytes)) return false;
  for (int y = 2; y < h; ++y)
    if (row(y) - row(0) != stride * y) return false;
  return true;
}

class TIncrementalDecoder {
 public:
  explicit TIncrementalDecoder(WebPDecoderConfig& config) : fDecoder(WebPIDecode(nullptr, 0, &config)) {}
  ~TIncrementalDecoder() {
    if (fDecoder) WebPIDelete(fDecoder);
  }
  TIncrementalDecoder(const TIncrementalDecoder&) = delete;
  TIncrementalDecoder& operator=(const TIncrementalDecoder&) = delete;

  // Feeds the file in parts, asking the progress between them; EAbort
  // when it says stop, EImageError when the data is bad or ends early.
  void Run(const std::vector<uint8_t>& file, const TBitmapProgress& progress) {
    if (!fDecoder) throw EImageError("WebP error: no decoder");
    size_t done = 0;
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    while (done < file.size() && status == VP8_STATUS_SUSPENDED) {
      const size_t part = std::min(kFeedBytes, file.size() - done);
      status = WebPIAppend(fDecoder, file.data() + done, part);
      done += part;
      if (progress && !progress(static_cast<float>(done) / static_cast<float>(file.size()))) throw EAbort();
    }
    if (status != VP8_STATUS_OK)
      throw EImageError(StatusText(status == VP8_STATUS_SUSPENDED ? VP8_STATUS_NOT_ENOUGH_DATA : status));
  }

 private:
  WebPIDecoder* fDecoder;
};

}  // namespace

bool LooksLikeWebp(const uint8_t* data, size_t size) {
  return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

TWebpBitmapStore::TWebpBitmapStore(TString name, int width, int height, bool alpha, std::vector<uint8_t> file,
                                   int orientation)
    : TSysBitmapStore(std::move(name), OrientationSwapsSize(orientation) ? height : width,
                      OrientationSwapsSize(orientation) ? width : height, alpha ? FormatA8R8G8B8() : FormatR8G8B8(),
                      OrientationHook(orientation)),
      fFileWidth(width), fFileHeight(height), fAlpha(alpha), fFile(std::move(file)) {}

std::unique_ptr<TBitmap> TWebpBitmapStore::ReadNativeLevel(int level) {
  if (level < 0 || level > kMaxNativeLevel) return nullptr;
  const int w = ScaledSize(fFileWidth, level), h = ScaledSize(fFileHeight, level);
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) throw EImageError("WebP error: library version");
  // Chroma is doubled by repeating it, as FFmpeg's decoder does: the
  // library's smoothing moves hard colour edges by up to a third.
  config.options.no_fancy_upsampling = 1;
  if (level > 0) {
    config.options.use_scaling = 1;
    config.options.scaled_width = w;
    config.options.scaled_height = h;
  }
  const size_t bpp = fAlpha ? 4 : 3;
  const size_t rowBytes = static_cast<size_t>(w) * bpp;
  std::unique_ptr<TBitmap> bitmap = CreateBitmap(w, h, fAlpha ? FormatA8R8G8B8() : FormatR8G8B8(), Progress());
  // Memory order blue, green, red (and alpha, not premultiplied).
  config.output.colorspace = fAlpha ? MODE_BGRA : MODE_BGR;
  config.output.is_external_memory = 1;
  ptrdiff_t stride = 0;
  std::vector<uint8_t> rows;
  TPictureCharge charge;
  if (EvenRows(*bitmap, rowBytes, stride)) {
    config.output.u.RGBA.rgba = bitmap->ScanLine(0);
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = static_cast<size_t>(stride) * static_cast<size_t>(h - 1) + rowBytes;
  } else {
    charge = TPictureCharge(rowBytes * static_cast<size_t>(h));
    rows.resize(rowBytes * static_cast<size_t>(h));
    config.output.u.RGBA.rgba = rows.data();
    config.output.u.RGBA.stride = static_cast<int>(rowBytes);
    config.output.u.RGBA.size = rows.size();
  }
  TIncrementalDecoder(config).Run(fFile, Progress());
  if (!rows.empty())
    for (int y = 0; y < h; ++y)
      std::memcpy(bitmap->ScanLine(y), rows.data() + rowBytes * static_cast<size_t>(y), rowBytes);
  return bitmap;
}

TRef<TBitmapStore> LoadWebpPicture(TStream& stream, const TString& name, const TLoadParams& params) {
  std::vector<uint8_t> file;
  if (!ReadRemaining(stream, file) || !LooksLikeWebp(file.data(), file.size())) return nullptr;
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK) return nullptr;
  if (features.has_animation) {
    Log().Write("WebP: " + StringToUtf8(name) + ": animated pictures are not shown");
    return nullptr;
  }
  const int64_t ratio = features.format == 2 ? kLosslessPixelsPerByte : kLossyPixelsPerByte;
  if (!PictureSizeAllowed(features.width, features.height) ||
      !PictureDataSuffices("WebP", features.width, features.height, static_cast<int64_t>(file.size()), ratio))
    return nullptr;
  auto store = MakeRef<TWebpBitmapStore>(name, features.width, features.height, features.has_alpha != 0,
                                         std::move(file), params.Orientation);
  store->SetProgress(params.Progress);
  return store;
}

}  // namespace zel
