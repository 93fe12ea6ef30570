/*
 * Decodes a BMP file held in memory into a bitmap made through CreateBitmap. ReadHeader checks the
 * signature, depth and compression and picks the output format. DecodeBmp then reads the palette
 * and either expands run-length data into an index image or copies uncompressed rows, turning
 * bottom-up files upright. Paletted and run-length pictures come out as "R8G8B8" through the
 * palette, while 16-, 24- and 32-bit rows are copied unchanged into a format of the same size.
 * Sizes are checked against the data before any pixels are allocated; the stream form rewinds on
 * failure, and LoadBmpPicture wraps the result in a store.
 */
#include "imaging/bmp_decoder.h"

#include <climits>
#include <cstring>
#include <string>

#include "core/log.h"
#include "imaging/stream_bytes.h"

namespace zel {

namespace {

// The file header, then the smallest info header accepted; a larger info header is skipped by its
// stated size.
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
// Runs of 255 pixels take two bytes and an end of line skips the rest of a
// row; real run-length pictures stay far below this many pixels a byte.
constexpr int64_t kRlePixelsPerByte = 1024;

struct TBmpHeader {
  int32_t width;
  int32_t height;  // always positive here
  // True for a positive height in the file, whose first stored row is the picture's bottom.
  bool bottomUp;
  int bitCount;
  uint32_t compression;
  uint32_t dataOffset;
  TCommonPixelFormat* format;
};

// Index images of the paletted depths and of the RLE codings are mapped
// through the palette into "R8G8B8".
void MapIndexRow(const uint8_t* indexes, int width, const uint32_t* palette, uint8_t* out) {
  // Each palette entry goes out low byte first, so the file's blue, green, red order lands in
  // memory unchanged; an 8-bit index cannot pass the 256 entries.
  for (int x = 0; x < width; ++x, out += 3) {
    const uint32_t c = palette[indexes[x]];
    out[0] = static_cast<uint8_t>(c);
    out[1] = static_cast<uint8_t>(c >> 8);
    out[2] = static_cast<uint8_t>(c >> 16);
  }
}

void UnpackRow(const uint8_t* row, int width, int bits, uint8_t* indexes) {
  switch (bits) {
    case 1:
      // Bits run from the most significant down: x = 5 reads bit 2 of byte 0.
      for (int x = 0; x < width; ++x) indexes[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
      break;
    case 4:
      // The high nibble holds the even pixel: x = 4 is the high half of byte 2, and x = 5 the low
      // half.
      for (int x = 0; x < width; ++x) indexes[x] = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
      break;
    default: std::memcpy(indexes, row, static_cast<size_t>(width)); break;
  }
}

// Expands RLE8 or RLE4 data into a top-down index image; false when the
// data ends before the end-of-bitmap code.
bool ExpandRle(std::span<const uint8_t> data, const TBmpHeader& header, std::vector<uint8_t>& image) {
  const int w = header.width, h = header.height;
  const bool four = header.bitCount == 4;
  size_t p = 0;
  int64_t x = 0, fileRow = 0;
  // Pixels off the picture are dropped but still advance x, so a later end of line or delta keeps
  // its place.
  auto put = [&](uint8_t index) {
    if (x < w && fileRow < h) {
      // The file's rows count from the bottom unless the height was negative; the image is filled
      // top-down.
      const int64_t y = header.bottomUp ? h - 1 - fileRow : fileRow;
      image[static_cast<size_t>(y * w + x)] = index;
    }
    ++x;
  };
  while (p + 2 <= data.size()) {
    const uint8_t count = data[p], value = data[p + 1];
    p += 2;
    if (count > 0) {
      // An encoded run repeats the value, or in RLE4 alternates its two nibbles: a count of 5 with
      // 0x12 gives 1, 2, 1, 2, 1.
      for (int i = 0; i < count; ++i) put(four ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++fileRow;
        break;
      case 1:  // end of bitmap
        return true;
      case 2:  // delta
        if (p + 2 > data.size()) return false;
        x += data[p];
        fileRow += data[p + 1];
        p += 2;
        break;
      default: {  // a literal run, padded to a 16-bit boundary
        // An RLE8 literal of 3 pixels takes 3 bytes and is padded to 4; an RLE4 literal of 3 takes
        // 2 bytes and needs no padding.
        const size_t bytes = four ? (value + 1u) / 2u : value;
        const size_t padded = (bytes + 1) & ~size_t{1};
        if (p + bytes > data.size()) return false;
        for (int i = 0; i < value; ++i) {
          const uint8_t b = data[p + (four ? static_cast<size_t>(i) / 2 : static_cast<size_t>(i))];
          put(four ? ((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
        }
        // The padding is capped at the data left, so p never passes the end.
        p += std::min(padded, data.size() - p);
        break;
      }
    }
    // fileRow equal to h is still accepted, for an end of line after the last row.
    if (fileRow > h) return false;  // a file that wanders off the picture
  }
  // Data that runs out without an end-of-bitmap code counts as a failure.
  return false;
}

bool ReadHeader(std::span<const uint8_t> file, TBmpHeader& header) {
  if (file.size() < kFileHeaderSize + kInfoHeaderSize) return false;
  const uint8_t* f = file.data();
  // "BM" read as a little-endian 16-bit value.
  if (LoadU16(f) != 0x4D42) return false;
  header.dataOffset = LoadU32(f + 10);
  const uint8_t* info = f + kFileHeaderSize;
  const uint32_t infoSize = LoadU32(info);
  // The info header must lie inside the file.
  if (infoSize < kInfoHeaderSize || infoSize > file.size() - kFileHeaderSize) return false;
  const int32_t width = static_cast<int32_t>(LoadU32(info + 4));
  const int32_t height = static_cast<int32_t>(LoadU32(info + 8));
  const uint16_t planes = LoadU16(info + 12);
  header.bitCount = LoadU16(info + 14);
  header.compression = LoadU32(info + 16);
  // INT32_MIN is refused because its negation does not fit.
  if (planes != 1 || width <= 0 || height == 0 || height == INT32_MIN) return false;
  header.width = width;
  header.height = height < 0 ? -height : height;
  header.bottomUp = height > 0;
  switch (header.bitCount) {
    // clang-format off
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    // clang-format on
    default: return false;
  }
  // Code 1 is RLE8, 2 is RLE4 and 3 is bit masks, each allowed only with the depths checked here.
  switch (header.compression) {
    case 0: break;
    // clang-format off
    case 1: if (header.bitCount != 8) return false; break;
    case 2: if (header.bitCount != 4) return false; break;
    case 3: if (header.bitCount != 16 && header.bitCount != 32) return false; break;
    // clang-format on
    default: return false;
  }
  if (!PictureSizeAllowed(header.width, header.height)) return false;
  switch (header.bitCount) {
    case 16:
      header.format = FormatB5G5R5X1();
      if (header.compression == 3) {
        // The three masks follow the 40-byte info header. Only the green one is read: 0x07E0 means
        // 5-6-5, 0x03E0 means 5-5-5, and any other mask refuses the file.
        if (file.size() < kFileHeaderSize + kInfoHeaderSize + 12) return false;
        const uint32_t greenMask = LoadU32(info + kInfoHeaderSize + 4);
        if (greenMask == 0x07E0)
          header.format = FormatB5G6R5();
        else if (greenMask != 0x03E0)
          return false;
      }
      break;
    case 24: header.format = FormatR8G8B8(); break;
    case 32: header.format = FormatA8R8G8B8(); break;
    default: header.format = FormatR8G8B8(); break;
  }
  return true;
}

}  // namespace

std::unique_ptr<TBitmap> DecodeBmp(std::span<const uint8_t> file) {
  TBmpHeader header;
  if (!ReadHeader(file, header)) return nullptr;
  const uint8_t* info = file.data() + kFileHeaderSize;
  const uint32_t infoSize = LoadU32(info);
  const int w = header.width, h = header.height;

  // Entries the file does not supply stay zero.
  uint32_t palette[256] = {};
  if (header.bitCount <= 8) {
    const uint32_t maxEntries = 1u << header.bitCount;
    uint32_t entries = LoadU32(info + 32);
    // A count of 0, or one beyond what the depth allows, means the full 2, 16 or 256 entries.
    if (entries == 0 || entries > maxEntries) entries = maxEntries;
    size_t at = kFileHeaderSize + infoSize;
    // Reading stops at the end of the file, and the top byte of each entry is cleared.
    for (uint32_t i = 0; i < entries && at + 4 <= file.size(); ++i, at += 4)
      palette[i] = LoadU32(file.data() + at) & 0x00FFFFFF;
  }

  // The data starts at the stated offset, which may lie anywhere up to the end of the file.
  if (header.dataOffset > file.size()) return nullptr;
  const std::span<const uint8_t> data = file.subspan(header.dataOffset);
  const TPictureMemoryScope pictureMemory;

  if (header.compression == 1 || header.compression == 2) {
    // Nothing is allocated for a size the run-length data could not fill.
    if (!PictureDataSuffices("BMP (run-length)", w, h, static_cast<int64_t>(data.size()), kRlePixelsPerByte))
      return nullptr;
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    const TPictureCharge working(pixels);
    // Starting every pixel at index 0 means pixels the runs skip take palette entry 0.
    std::vector<uint8_t> image(pixels, 0);
    if (!ExpandRle(data, header, image)) return nullptr;
    std::unique_ptr<TBitmap> bitmap = CreateBitmap(w, h, header.format);
    for (int y = 0; y < h; ++y) MapIndexRow(image.data() + static_cast<size_t>(y) * w, w, palette, bitmap->ScanLine(y));
    return bitmap;
  }

  // Every row of an uncompressed picture is in the file, before anything
  // is allocated for it.
  const int64_t stride = ((int64_t{header.bitCount} * w + 31) / 32) * 4;
  // Rows are padded to 4 bytes: 3 pixels at 24 bits take 12 bytes, and 10 pixels at 1 bit take 4.
  // In 64 bits the product stride * h cannot overflow for an allowed size.
  if (stride * h > static_cast<int64_t>(data.size())) {
    Log().Write("Picture refused: BMP states " + std::to_string(w) + " x " + std::to_string(h) + " pixels of " +
                std::to_string(header.bitCount) + " bits but holds " + std::to_string(data.size()) + " bytes");
    return nullptr;
  }
  std::unique_ptr<TBitmap> bitmap = CreateBitmap(w, h, header.format);
  // For the 16-, 24- and 32-bit depths the output format has as many bytes per pixel as the file,
  // so each row is copied as it lies.
  const size_t rowBytes = static_cast<size_t>(w) * header.format->BytesPerPixel();
  std::vector<uint8_t> indexes(header.bitCount <= 8 ? static_cast<size_t>(w) : 0);
  for (int y = 0; y < h; ++y) {
    // In a bottom-up file, output row y is read from file row h - 1 - y.
    const int64_t fileRow = header.bottomUp ? h - 1 - y : y;
    const uint8_t* row = data.data() + fileRow * stride;
    if (header.bitCount <= 8) {
      UnpackRow(row, w, header.bitCount, indexes.data());
      MapIndexRow(indexes.data(), w, palette, bitmap->ScanLine(y));
    } else {
      std::memcpy(bitmap->ScanLine(y), row, rowBytes);
    }
  }
  return bitmap;
}

std::unique_ptr<TBitmap> DecodeBmp(TStream& stream) {
  const int64_t start = stream.GetPosition();
  std::vector<uint8_t> file;
  std::unique_ptr<TBitmap> bitmap;
  // The stream is read to its end; on any failure its position goes back to where decoding began,
  // so another reader can try.
  if (ReadRemaining(stream, file)) bitmap = DecodeBmp(file);
  if (!bitmap) stream.SetPosition(start);
  return bitmap;
}

TRef<TBitmapStore> LoadBmpPicture(TStream& stream, const TString& name, const TLoadParams& params) {
  std::unique_ptr<TBitmap> bitmap = DecodeBmp(stream);
  if (!bitmap) return nullptr;
  // The orientation hook built from the parameters may turn the picture when the store takes it.
  auto store = MakeRef<TWrapperBitmapStore>(name, std::move(bitmap), OrientationHook(params.Orientation));
  store->SetProgress(params.Progress);
  return store;
}

}  // namespace zel
