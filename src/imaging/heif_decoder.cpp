#include "imaging/heif_decoder.h"

#include <libheif/heif.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// --- The canvases a file states -------------------------------------------
// libheif makes the canvas of a grid or overlay item at the size its own
// data states, which the primary picture's stated size does not bound: each
// one is read here and held to the same limits before anything is decoded.

uint64_t BigEndian(const uint8_t* p, size_t bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < bytes; ++i) value = (value << 8) | p[i];
  return value;
}

// Reads fields from [at, end), failing once one does not fit.
struct TFieldReader {
  const uint8_t* data;
  size_t at;
  size_t end;
  bool ok = true;
  uint64_t Take(size_t bytes) {
    if (!ok || end - at < bytes) {
      ok = false;
      return 0;
    }
    const uint64_t value = BigEndian(data + at, bytes);
    at += bytes;
    return value;
  }
};

struct TBox {
  uint32_t type;
  size_t begin, end;  // the payload
};

// The boxes in [begin, end); false when one does not fit.
bool Boxes(const uint8_t* data, size_t begin, size_t end, std::vector<TBox>& boxes) {
  size_t at = begin;
  while (end - at >= 8) {
    uint64_t size = BigEndian(data + at, 4);
    const auto type = static_cast<uint32_t>(BigEndian(data + at + 4, 4));
    size_t header = 8;
    if (size == 1) {
      if (end - at < 16) return false;
      size = BigEndian(data + at + 8, 8);
      header = 16;
    } else if (size == 0) {
      size = end - at;
    }
    if (size < header || size > end - at) return false;
    boxes.push_back({type, at + header, at + static_cast<size_t>(size)});
    at += static_cast<size_t>(size);
  }
  return at == end;
}

constexpr uint32_t FourCc(const char (&text)[5]) {
  return (uint32_t{static_cast<uint8_t>(text[0])} << 24) | (uint32_t{static_cast<uint8_t>(text[1])} << 16) |
         (uint32_t{static_cast<uint8_t>(text[2])} << 8) | static_cast<uint8_t>(text[3]);
}

struct TItemPlace {
  int method = 0;  // 0 in the file, 1 in the "idat" box
  uint64_t offset = 0, length = 0;
};

struct TMetaItems {
  std::vector<std::pair<uint32_t, uint32_t>> types;  // item, type
  std::vector<std::pair<uint32_t, TItemPlace>> places;
  TBox idat{0, 0, 0};
};

bool ReadItemInfos(const uint8_t* data, const TBox& iinf, TMetaItems& items) {
  TFieldReader r{data, iinf.begin, iinf.end};
  const uint64_t version = r.Take(1);
  r.Take(3);
  r.Take(version == 0 ? 2 : 4);
  std::vector<TBox> entries;
  if (!r.ok || !Boxes(data, r.at, iinf.end, entries)) return false;
  for (const TBox& entry : entries) {
    if (entry.type != FourCc("infe")) continue;
    TFieldReader e{data, entry.begin, entry.end};
    const uint64_t infeVersion = e.Take(1);
    e.Take(3);
    if (infeVersion < 2) continue;  // no item types before version 2
    const auto item = static_cast<uint32_t>(e.Take(infeVersion == 2 ? 2 : 4));
    e.Take(2);
    const auto type = static_cast<uint32_t>(e.Take(4));
    if (!e.ok) return false;
    items.types.emplace_back(item, type);
  }
  return true;
}

bool ReadItemPlaces(const uint8_t* data, const TBox& iloc, TMetaItems& items) {
  TFieldReader r{data, iloc.begin, iloc.end};
  const uint64_t version = r.Take(1);
  r.Take(3);
  const uint64_t sizes = r.Take(2);
  const size_t offsetSize = sizes >> 12 & 15, lengthSize = sizes >> 8 & 15, baseSize = sizes >> 4 & 15;
  const bool indexed = version == 1 || version == 2;
  const size_t indexSize = indexed ? sizes & 15 : 0;
  const uint64_t count = r.Take(version < 2 ? 2 : 4);
  for (uint64_t i = 0; i < count && r.ok; ++i) {
    const auto item = static_cast<uint32_t>(r.Take(version < 2 ? 2 : 4));
    TItemPlace place;
    if (indexed) place.method = static_cast<int>(r.Take(2) & 15);
    r.Take(2);
    const uint64_t base = r.Take(baseSize);
    const uint64_t extents = r.Take(2);
    for (uint64_t k = 0; k < extents && r.ok; ++k) {
      r.Take(indexSize);
      const uint64_t offset = r.Take(offsetSize), length = r.Take(lengthSize);
      if (k == 0) place.offset = base + offset, place.length = length;
    }
    items.places.emplace_back(item, place);
  }
  return r.ok;
}

// The items of the file's "meta" box; false when it cannot be read.
bool ReadMetaItems(const uint8_t* data, size_t size, TMetaItems& items) {
  std::vector<TBox> top, inner;
  if (!Boxes(data, 0, size, top)) return false;
  for (const TBox& meta : top) {
    if (meta.type != FourCc("meta") || meta.end - meta.begin < 4) continue;
    if (!Boxes(data, meta.begin + 4, meta.end, inner)) return false;
    for (const TBox& box : inner) {
      if (box.type == FourCc("iinf") && !ReadItemInfos(data, box, items)) return false;
      if (box.type == FourCc("iloc") && !ReadItemPlaces(data, box, items)) return false;
      if (box.type == FourCc("idat")) items.idat = box;
    }
    return true;
  }
  return false;
}

// The canvas an item of a grid or overlay states: its output size.
bool CanvasSize(const uint8_t* data, size_t size, const TMetaItems& items, uint32_t item, uint32_t type,
                uint64_t& width, uint64_t& height) {
  const auto place =
      std::find_if(items.places.begin(), items.places.end(), [&](const auto& entry) { return entry.first == item; });
  if (place == items.places.end()) return false;
  const TItemPlace& at = place->second;
  const size_t begin = at.method == 1 ? items.idat.begin : 0;
  const size_t end = at.method == 1 ? items.idat.end : size;
  if (at.method > 1 || at.offset > end - begin) return false;
  // A length of 0 reaches to the end of the file (or of the "idat" box).
  const size_t start = begin + static_cast<size_t>(at.offset);
  const uint64_t left = end - start;
  const size_t stop = start + static_cast<size_t>(at.length == 0 ? left : std::min(at.length, left));
  TFieldReader r{data, start, stop};
  r.Take(1);
  const bool wide = (r.Take(1) & 1) != 0;
  r.Take(type == FourCc("grid") ? 2 : 8);  // rows and columns, or the fill colour
  width = r.Take(wide ? 4 : 2);
  height = r.Take(wide ? 4 : 2);
  return r.ok;
}

// Whether every grid and overlay canvas of the file is a size a picture may
// have and its data can fill; false too when they cannot be read.
bool CanvasesFit(const uint8_t* data, size_t size) {
  TMetaItems items;
  if (!ReadMetaItems(data, size, items)) return false;
  for (const auto& [item, type] : items.types) {
    if (type != FourCc("grid") && type != FourCc("iovl")) continue;
    uint64_t width = 0, height = 0;
    if (!CanvasSize(data, size, items, item, type, width, height) || width > INT32_MAX || height > INT32_MAX)
      return false;
    const auto w = static_cast<int64_t>(width), h = static_cast<int64_t>(height);
    if (!PictureSizeAllowed(w, h) ||
        !PictureDataSuffices("HEIF canvas", w, h, static_cast<int64_t>(size), kHeifPixelsPerByte))
      return false;
  }
  return true;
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
  if (!CanvasesFit(file.data(), file.size())) return nullptr;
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
