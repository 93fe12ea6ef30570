#include "imaging/heif_decoder.h"

#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/log.h"
#include "imaging/pixel_memory.h"
#include "imaging/stream_bytes.h"

namespace zel {

namespace {

// HEVC and AV1 code a flat picture in a few bits a block: one colour over
// 16,000 x 16,000 pixels came to about 86,000 pixels a byte from libaom.
// No real picture comes near this.
constexpr int64_t kHeifPixelsPerByte = 262144;
// The largest side libheif is let read (the picture's pixel count is
// bounded by PictureSizeAllowed before anything is decoded).
constexpr int kMaxSide = 65535;
// What the library holds while it decodes: its planes (up to 16 bits a
// sample with alpha) besides the converted picture.
constexpr int64_t kWorkingBytesPerPixel = 8;

struct TContextRelease {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct THandleRelease {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct TImageRelease {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct TOptionsRelease {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
using TContext = std::unique_ptr<heif_context, TContextRelease>;
using THandle = std::unique_ptr<heif_image_handle, THandleRelease>;

std::string ErrorText(const heif_error& error) {
  return std::string("HEIF error: ") + (error.message ? error.message : "unknown");
}

// The file parsed (its boxes, not its pixels) and its primary picture;
// EImageError when it cannot be.
struct TParsedHeif {
  TContext context;
  THandle handle;
};

TParsedHeif Parse(const uint8_t* data, size_t size) {
  TParsedHeif parsed;
  parsed.context.reset(heif_context_alloc());
  if (!parsed.context) throw EImageError("HEIF error: no context");
  heif_context_set_maximum_image_size_limit(parsed.context.get(), kMaxSide);
  heif_error error = heif_context_read_from_memory_without_copy(parsed.context.get(), data, size, nullptr);
  if (error.code != heif_error_Ok) throw EImageError(ErrorText(error));
  heif_image_handle* handle = nullptr;
  error = heif_context_get_primary_image_handle(parsed.context.get(), &handle);
  if (error.code != heif_error_Ok || !handle) throw EImageError(ErrorText(error));
  parsed.handle.reset(handle);
  return parsed;
}

}  // namespace

bool LooksLikeHeif(const uint8_t* data, size_t size) {
  if (size < 12 || std::memcmp(data + 4, "ftyp", 4) != 0) return false;
  const int length = static_cast<int>(std::min<size_t>(size, 4096));
  return heif_check_filetype(data, length) == heif_filetype_yes_supported;
}

THeifBitmapStore::THeifBitmapStore(TString name, int width, int height, bool alpha, std::vector<uint8_t> file,
                                   int orientation)
    : TSysBitmapStore(std::move(name), OrientationSwapsSize(orientation) ? height : width,
                      OrientationSwapsSize(orientation) ? width : height, alpha ? FormatA8R8G8B8() : FormatR8G8B8(),
                      OrientationHook(orientation)),
      fFileWidth(width), fFileHeight(height), fAlpha(alpha), fFile(std::move(file)) {}

namespace {

// The primary picture's pixels as a bitmap of the stated size.
std::unique_ptr<TBitmap> DecodePrimary(const std::vector<uint8_t>& file, int width, int height, bool alpha,
                                       const TBitmapProgress& progress) {
  const TParsedHeif parsed = Parse(file.data(), file.size());
  const TPictureCharge working(static_cast<size_t>(int64_t{width} * height * kWorkingBytesPerPixel));
  std::unique_ptr<heif_decoding_options, TOptionsRelease> options(heif_decoding_options_alloc());
  if (!options) throw EImageError("HEIF error: no options");
  options->convert_hdr_to_8bit = 1;
  heif_image* decoded = nullptr;
  const heif_error error =
      heif_decode_image(parsed.handle.get(), &decoded, heif_colorspace_RGB,
                        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
  if (error.code != heif_error_Ok || !decoded) throw EImageError(ErrorText(error));
  const std::unique_ptr<heif_image, TImageRelease> image(decoded);
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int bpp = alpha ? 4 : 3;
  if (!plane || heif_image_get_width(image.get(), heif_channel_interleaved) != width ||
      heif_image_get_height(image.get(), heif_channel_interleaved) != height || stride < width * bpp ||
      heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
    throw EImageError("HEIF error: the decoded picture is not the one stated");
  std::unique_ptr<TBitmap> bitmap = CreateBitmap(width, height, alpha ? FormatA8R8G8B8() : FormatR8G8B8(), progress);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = plane + static_cast<size_t>(stride) * static_cast<size_t>(y);
    uint8_t* out = bitmap->ScanLine(y);
    // Red, green, blue in memory become blue, green, red.
    for (int x = 0; x < width; ++x, in += bpp, out += bpp) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      if (bpp == 4) out[3] = in[3];
    }
  }
  return bitmap;
}

}  // namespace

std::unique_ptr<TBitmap> THeifBitmapStore::ReadNativeLevel(int level) {
  if (level != 0) return nullptr;
  if (Progress() && !Progress()(0.0f)) throw EAbort();
  std::unique_ptr<TBitmap> bitmap = DecodePrimary(fFile, fFileWidth, fFileHeight, fAlpha, Progress());
  if (Progress() && !Progress()(1.0f)) throw EAbort();
  std::vector<uint8_t>().swap(fFile);  // the pixels are all that is needed now
  return bitmap;
}

TRef<TBitmapStore> LoadHeifPicture(TStream& stream, const TString& name, const TLoadParams& params) {
  std::vector<uint8_t> file;
  if (!ReadRemaining(stream, file) || !LooksLikeHeif(file.data(), file.size())) return nullptr;
  const TParsedHeif parsed = Parse(file.data(), file.size());
  const int width = heif_image_handle_get_width(parsed.handle.get());
  const int height = heif_image_handle_get_height(parsed.handle.get());
  if (!PictureSizeAllowed(width, height) ||
      !PictureDataSuffices("HEIF", width, height, static_cast<int64_t>(file.size()), kHeifPixelsPerByte))
    return nullptr;
  const bool alpha = heif_image_handle_has_alpha_channel(parsed.handle.get()) != 0;
  auto store = MakeRef<THeifBitmapStore>(name, width, height, alpha, std::move(file), params.Orientation);
  store->SetProgress(params.Progress);
  return store;
}

std::vector<uint8_t> HeifExifBlock(const uint8_t* data, size_t size) {
  try {
    if (!LooksLikeHeif(data, size)) return {};
    const TParsedHeif parsed = Parse(data, size);
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(parsed.handle.get(), "Exif", &id, 1) < 1) return {};
    const size_t length = heif_image_handle_get_metadata_size(parsed.handle.get(), id);
    // Four bytes give the offset of the TIFF header after them.
    if (length <= 4 || length > (size_t{64} << 20)) return {};
    std::vector<uint8_t> block(length);
    if (heif_image_handle_get_metadata(parsed.handle.get(), id, block.data()).code != heif_error_Ok) return {};
    const size_t offset = (size_t{block[0]} << 24) | (size_t{block[1]} << 16) | (size_t{block[2]} << 8) | block[3];
    if (offset > length - 4) return {};
    std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0};
    exif.insert(exif.end(), block.begin() + 4 + static_cast<std::ptrdiff_t>(offset), block.end());
    return exif;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace zel
