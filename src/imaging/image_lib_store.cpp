/*
 * Decodes PNG pictures through libpng into bitmap stores and writes bitmaps as PNG. LoadPngPicture
 * reads the whole stream and checks each chunk's length and check sum. It also checks that the
 * deflated data could fill the stated size, then reads the header once and hands the file bytes to
 * a TImageLibStore. On a request for level 0, that store's ReadNativeLevel reads the header again
 * and decodes the rows straight into the bitmap's scan lines. Reading and writing share
 * TPngContext, through which libpng's callbacks reach the input bytes, the output stream and the
 * last error text. Each libpng phase has its own setjmp, so a long jump always lands in a live
 * frame.
 */
#include "imaging/image_lib_store.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "core/log.h"
#include "imaging/pixel_converter.h"
#include "imaging/stream_bytes.h"

namespace zel {

namespace {

// libpng reports errors by a long jump; everything the jump crosses is
// kept trivially destructible, and each phase has its own jump target.
struct TPngContext {
  // Reading uses data, size and position, where position is the next byte PngRead hands out;
  // writing uses only output. message holds the text of the last libpng error and stays empty
  // until PngError runs.
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
  TStream* output = nullptr;
  char message[256] = {};
};

// Copies libpng's message, or a fixed text when none is given, cut to fit message. It then
// long-jumps to the setjmp of the phase that is running, so it never returns.
void PngError(png_structp png, png_const_charp message) {
  auto* context = static_cast<TPngContext*>(png_get_error_ptr(png));
  std::snprintf(context->message, sizeof(context->message), "%s", message ? message : "PNG error");
  png_longjmp(png, 1);
}

// Warnings are dropped; only errors stop a read or a write.
void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, size_t count) {
  auto* context = static_cast<TPngContext*>(png_get_io_ptr(png));
  // Compares the bytes left with count instead of adding count to position, which cannot wrap. A
  // short file raises a libpng error, which ends in PngError's long jump.
  if (context->size - context->position < count) png_error(png, "unexpected end of data");
  std::memcpy(out, context->data + context->position, count);
  context->position += count;
}

struct TPngInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  int channels = 0;  // after the transforms: 3 or 4
};

// Reads the header and sets up the transforms to 8-bit BGR or BGRA.
bool ReadInfo(png_structp png, png_infop info, TPngInfo& result) {
  // A libpng error lands here and the phase reports false. A jmp_buf is good only while the frame
  // that set it is live, so ReadRows sets its own once this one has returned.
  if (setjmp(png_jmpbuf(png))) return false;
  // libpng itself refuses headers wider or taller than 65535, the same bound PictureSizeAllowed
  // keeps.
  png_set_user_limits(png, 65535, 65535);
  png_read_info(png, info);
  const int colorType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  // These transforms bring every PNG to 8 bits a channel and 3 or 4 channels. Palettes and low-bit
  // grey are expanded, a tRNS chunk becomes an alpha channel, 16-bit samples are cut to 8, and
  // grey is copied into red, green and blue. For example, 16-bit grey with alpha ends as 8-bit
  // BGRA with 4 channels.
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Blue first, the memory order of R8G8B8 and A8R8G8B8.
  png_set_bgr(png);
  png_set_interlace_handling(png);
  // After this call the width, height and channel count read below are those after the transforms.
  png_read_update_info(png, info);
  result.width = png_get_image_width(png, info);
  result.height = png_get_image_height(png, info);
  result.channels = png_get_channels(png, info);
  return true;
}

bool ReadRows(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, info);
  return true;
}

// Owns the libpng read and info structures. It lives in the caller, outside the setjmp functions,
// so its destructor runs whether a phase returned normally or by a long jump.
class TPngReadStruct {
 public:
  explicit TPngReadStruct(TPngContext& context) {
    fPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, PngError, PngWarning);
    if (fPng) fInfo = png_create_info_struct(fPng);
    // The read callback is set only when both structures exist; otherwise Valid is false and the
    // caller reports an error.
    if (fPng && fInfo) png_set_read_fn(fPng, &context, PngRead);
  }
  ~TPngReadStruct() { png_destroy_read_struct(&fPng, fInfo ? &fInfo : nullptr, nullptr); }
  bool Valid() const { return fPng && fInfo; }
  png_structp Png() const { return fPng; }
  png_infop Info() const { return fInfo; }

 private:
  png_structp fPng = nullptr;
  png_infop fInfo = nullptr;
};

// The channel count left by ReadInfo's transforms chooses the format; any other count gives null,
// which callers refuse.
TCommonPixelFormat* FormatForChannels(int channels) {
  if (channels == 3) return FormatR8G8B8();
  if (channels == 4) return FormatA8R8G8B8();
  return nullptr;
}

uint32_t LoadU32BE(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Deflate makes at most 1,032 bytes of each byte (a 258-byte match in two
// bits); a little more allows for the zlib framing.
constexpr int64_t kDeflateRatio = 1040;

// What the chunk walk learns: the header's numbers and the deflated bytes.
struct TPngChunks {
  uint32_t width = 0, height = 0;
  // colorType stays -1 when no IHDR chunk was seen, and ImageDataSuffices refuses that.
  int bitDepth = 0, colorType = -1;
  int64_t imageDataBytes = 0;
};

// Walks the chunks after the signature: each must fit the file and carry
// its right check sum, up to the IEND chunk. A cut-off or damaged file is
// refused when it is loaded rather than when its rows are first wanted.
bool ChunksAreWhole(const std::vector<uint8_t>& file, TPngChunks& chunks) {
  // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte check sum, 12 + length
  // bytes in all. The walk starts after the 8-byte signature.
  size_t at = 8;
  while (file.size() - at >= 12) {
    const uint32_t length = LoadU32BE(file.data() + at);
    // Written as a subtraction so that a huge length cannot wrap. After this test at + 12 + length
    // is at most the file size, so the loop condition stays valid.
    if (length > file.size() - at - 12) return false;
    const uint8_t* type = file.data() + at + 4;
    // The check sum covers the type and the data, length + 4 bytes.
    const uLong crc = crc32(0L, type, static_cast<uInt>(length + 4));
    if (crc != LoadU32BE(type + 4 + length)) return false;
    // IHDR data holds the width and height as big-endian 32-bit numbers, followed by the bit depth
    // byte and the colour type byte.
    if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
      chunks.width = LoadU32BE(type + 4);
      chunks.height = LoadU32BE(type + 8);
      chunks.bitDepth = type[12];
      chunks.colorType = type[13];
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // The lengths of several IDAT chunks add up.
      chunks.imageDataBytes += length;
    }
    if (std::memcmp(type, "IEND", 4) == 0) return true;
    at += 12 + length;
  }
  return false;
}

// Whether the deflated image data can hold the filtered rows the header
// states (their size without interlacing, the smaller of the two).
bool ImageDataSuffices(const TPngChunks& chunks) {
  // Samples a pixel for each PNG colour type: grey and palette 1, RGB 3, grey with alpha 2, RGBA
  // 4; any other type is refused.
  int samples = 0;
  switch (chunks.colorType) {
    case 0:
    case 3: samples = 1; break;
    case 2: samples = 3; break;
    case 4: samples = 2; break;
    case 6: samples = 4; break;
    default: return false;
  }
  if (chunks.bitDepth <= 0 || chunks.bitDepth > 16 || chunks.width == 0 || chunks.height == 0) return false;
  // Each row is a filter byte plus its bits rounded up to whole bytes. For 10000 x 10000 RGB at 8
  // bits a row is 30,001 bytes, 300,010,000 bytes in all, so at least 288,409 bytes of IDAT are
  // needed.
  const int64_t rowBytes = 1 + (int64_t{chunks.width} * samples * chunks.bitDepth + 7) / 8;
  const int64_t rawBytes = rowBytes * chunks.height;
  if (rawBytes <= chunks.imageDataBytes * kDeflateRatio + kSmallPicturePixels) return true;
  Log().Write("Picture refused: PNG states " + std::to_string(chunks.width) + " x " + std::to_string(chunks.height) +
              " pixels but holds " + std::to_string(chunks.imageDataBytes) + " bytes of image data");
  return false;
}

}  // namespace

TImageLibStore::TImageLibStore(TString name, int width, int height, TCommonPixelFormat* format,
                               std::vector<uint8_t> file, TPostLoadHook postLoad)
    : TSysBitmapStore(std::move(name), width, height, format, std::move(postLoad)), fFile(std::move(file)) {}

std::unique_ptr<TBitmap> TImageLibStore::ReadNativeLevel(int level) {
  // Only level 0 is decoded here; any other level gives null.
  if (level != 0) return nullptr;
  TPngContext context;
  context.data = fFile.data();
  context.size = fFile.size();
  TPngReadStruct reader(context);
  TPngInfo info;
  if (!reader.Valid() || !ReadInfo(reader.Png(), reader.Info(), info))
    throw EImageError(std::string("PNG error: ") + context.message);
  TCommonPixelFormat* format = FormatForChannels(info.channels);
  if (!format || !PictureSizeAllowed(info.width, info.height)) throw EImageError("PNG error: unsupported picture");
  std::unique_ptr<TBitmap> bitmap =
      CreateBitmap(static_cast<int>(info.width), static_cast<int>(info.height), format, Progress());
  // libpng writes each row straight into the bitmap's scan line.
  std::vector<png_bytep> rows(info.height);
  for (uint32_t y = 0; y < info.height; ++y) rows[y] = bitmap->ScanLine(static_cast<int>(y));
  if (!ReadRows(reader.Png(), reader.Info(), rows.data()))
    throw EImageError(std::string("PNG error: ") + context.message);
  bitmap->NotifyProgress(1.0f);
  std::vector<uint8_t>().swap(fFile);  // the rows are all that is needed now
  return bitmap;
}

TRef<TBitmapStore> LoadPngPicture(TStream& stream, const TString& name, const TLoadParams& params) {
  std::vector<uint8_t> file;
  // A stream that is too short or has the wrong signature is declined without an error, which
  // leaves LoadImage free to try the next loader.
  if (!ReadRemaining(stream, file) || file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) return nullptr;
  TPngChunks chunks;
  // Every chunk and the data size are checked before libpng sees the file, so a damaged or
  // overstated file is refused when it is loaded.
  if (!ChunksAreWhole(file, chunks) || !ImageDataSuffices(chunks)) return nullptr;
  TPngContext context;
  context.data = file.data();
  context.size = file.size();
  TPngInfo info;
  {
    // The reader is scoped so that libpng's structures are freed once the header is known. The
    // rows are decoded later, in ReadNativeLevel, from the bytes the store keeps.
    TPngReadStruct reader(context);
    if (!reader.Valid() || !ReadInfo(reader.Png(), reader.Info(), info)) return nullptr;
  }
  TCommonPixelFormat* format = FormatForChannels(info.channels);
  if (!format || !PictureSizeAllowed(info.width, info.height)) return nullptr;
  int width = static_cast<int>(info.width), height = static_cast<int>(info.height);
  // Codes 6 and 8 turn the picture a quarter turn after decoding, so the store states the turned
  // size. OrientationHook does the turning.
  if (OrientationSwapsSize(params.Orientation)) std::swap(width, height);
  auto store =
      MakeRef<TImageLibStore>(name, width, height, format, std::move(file), OrientationHook(params.Orientation));
  store->SetProgress(params.Progress);
  return store;
}

// ---------------------------------------------------------------------------

namespace {

// A short or failed write raises a libpng error, which PngError turns into a long jump out of
// WriteRows.
void PngWrite(png_structp png, png_bytep data, size_t count) {
  auto* context = static_cast<TPngContext*>(png_get_io_ptr(png));
  const int32_t wrote = context->output->Write(std::span<const uint8_t>(data, count));
  if (wrote < 0 || static_cast<size_t>(wrote) != count) png_error(png, "write failed");
}

void PngFlush(png_structp) {}

bool WriteRows(png_structp png, png_infop info, uint32_t width, uint32_t height, png_bytepp rows, TPngWriting writing) {
  if (setjmp(png_jmpbuf(png))) return false;
  const bool fast = writing == TPngWriting::FastOpaque;
  // FastOpaque writes RGB and any other choice writes RGBA, both at 8 bits and without
  // interlacing.
  png_set_IHDR(png, info, width, height, 8, fast ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (fast) {
    // Most of the time of a frame's PNG goes into deflating it: the
    // lightest level with one cheap filter is several times faster.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  }
  png_write_info(png, info);
  // The rows hold four bytes a pixel; the alpha byte is dropped.
  if (fast) png_set_filler(png, 0, PNG_FILLER_AFTER);
  // The rows are in blue, green, red order, so libpng swaps them into the file's red, green, blue
  // order.
  png_set_bgr(png);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace

// Each scan line is first converted to A8R8G8B8 in a buffer of four bytes a pixel, so WriteRows
// sees one layout whatever the bitmap's format.
void SavePng(const TBitmap& bitmap, TStream& stream, TPngWriting writing) {
  const int w = bitmap.Width(), h = bitmap.Height();
  if (w <= 0 || h <= 0) throw EImageError("PNG error: empty bitmap");
  // Rows in memory order blue, green, red, alpha.
  const TConvertOperator* converter = GetConverter(bitmap.Format(), FormatA8R8G8B8());
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  std::vector<png_bytep> rows(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    rows[static_cast<size_t>(y)] = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
    converter->ConvertRun(rows[static_cast<size_t>(y)], bitmap.ScanLine(y), w);
  }
  TPngContext context;
  context.output = &stream;
  // The context is given twice: as the error pointer PngError reads and, through png_set_write_fn,
  // as the io pointer PngWrite reads.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (png && info) {
    png_set_write_fn(png, &context, PngWrite, PngFlush);
    ok = WriteRows(png, info, static_cast<uint32_t>(w), static_cast<uint32_t>(h), rows.data(), writing);
  }
  png_destroy_write_struct(&png, info ? &info : nullptr);
  // An empty message means libpng's structures could not be created.
  if (!ok) throw EImageError(std::string("PNG error: ") + (context.message[0] ? context.message : "cannot write"));
}

}  // namespace zel
