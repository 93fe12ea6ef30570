/*
 * Builds image files in memory for tests and checks decoded bitmaps against expected pixels. The
 * formats are BMP (uncompressed, bit-field and RLE), GIF (with its own LZW coder), PNG through
 * libpng, JPEG through libjpeg, and a keyed container that wraps raw-deflated bytes. Each Make
 * function takes a layout or a TTestImage and returns the complete file bytes. Pixels are
 * 0xAARRGGBB words, and indexed formats take one palette index per byte in row-major order. The
 * little-endian Put/Set helpers are shared by the BMP, GIF and container writers.
 */
#include "imaging/test_pictures.h"

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace zel::testing {

namespace {

// Appends the low 16 bits of v, low byte first; higher bits are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// Appends v as four little-endian bytes, built from two Put16 calls.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
// Overwrites four bytes at offset at with v, little-endian, so a header field can be filled in
// once the total is known; at + 4 must not exceed out.size().
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// RLE8 / RLE4 coding of one row of indexes: runs of equal pixels become
// encoded runs, the rest literal runs of at least three pixels.
void RleRow(std::vector<uint8_t>& out, const uint8_t* row, int width, bool four) {
  // Example with RLE8, row {5,5,5,2,7,9,9}: the run of three 5s gives 03 05. Pixels 2 and 7 each
  // become a one-pixel run, 01 02 and 01 07, because the literal scan stops before the pair of 9s.
  // The pair of 9s then gives 02 09.
  int x = 0;
  while (x < width) {
    int run = 1;
    while (x + run < width && run < 255 && row[x + run] == row[x]) ++run;
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(run));
      // In RLE4 mode the index fills both nibbles, so every pixel of the run decodes to the same
      // index.
      out.push_back(four ? static_cast<uint8_t>((row[x] << 4) | row[x]) : row[x]);
      x += run;
      continue;
    }
    int literal = 1;
    // A literal stops just before two equal neighbours, so that pair can start an encoded run
    // instead.
    while (x + literal < width && literal < 255 &&
           !(x + literal + 1 < width && row[x + literal] == row[x + literal + 1]))
      ++literal;
    // Absolute mode needs a count of at least 3, because a 0 byte followed by 0, 1 or 2 is an
    // escape code. Shorter literals therefore go out as one-pixel runs, with only the high nibble
    // used in RLE4.
    if (literal < 3) {
      out.push_back(1);
      out.push_back(four ? static_cast<uint8_t>(row[x] << 4) : row[x]);
      ++x;
      continue;
    }
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(literal));
    size_t bytes = 0;
    if (four) {
      // Packs two 4-bit indexes per byte, high nibble first, and zero-fills the last low nibble
      // for an odd count.
      for (int i = 0; i < literal; i += 2, ++bytes)
        out.push_back(static_cast<uint8_t>((row[x + i] << 4) | (i + 1 < literal ? row[x + i + 1] : 0)));
    } else {
      for (int i = 0; i < literal; ++i, ++bytes) out.push_back(row[x + i]);
    }
    // Absolute data must end on a 16-bit boundary, so an odd byte count gets one zero pad byte.
    if (bytes & 1) out.push_back(0);
    x += literal;
  }
}

}  // namespace

// Fills pixels from a linear congruential generator, so the same seed always gives the same image.
// The colour is the top 24 bits of each state. Alpha is the state's low byte when withAlpha is
// set, and 0xFF otherwise.
TTestImage PatternImage(int width, int height, uint32_t seed, bool withAlpha) {
  TTestImage image(width, height);
  uint32_t state = seed * 2654435761u + 1;
  for (auto& pixel : image.Pixels) {
    state = state * 1664525u + 1013904223u;
    pixel = (state >> 8) | (withAlpha ? (state & 0xFF) << 24 : 0xFF000000u);
  }
  return image;
}

::testing::AssertionResult SamePixels(const TBitmap& bitmap, const TTestImage& expected, int tolerance) {
  // A size mismatch is reported before any pixel is compared.
  if (bitmap.Width() != expected.Width || bitmap.Height() != expected.Height)
    return ::testing::AssertionFailure() << "size " << bitmap.Width() << "x" << bitmap.Height() << ", expected "
                                         << expected.Width << "x" << expected.Height;
  for (int y = 0; y < expected.Height; ++y)
    for (int x = 0; x < expected.Width; ++x) {
      const uint32_t got = bitmap.PixelColor(x, y), want = expected.At(x, y);
      // Compares each of the four 8-bit channels on its own; any one channel off by more than
      // tolerance fails the whole comparison.
      for (int shift = 0; shift < 32; shift += 8) {
        const int d = static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) {
          // The formatted message takes at most about 60 characters, so 96 bytes leaves room to
          // spare.
          char text[96];
          std::snprintf(text, sizeof text, "pixel (%d,%d) is %08X, expected %08X", x, y, got, want);
          return ::testing::AssertionFailure() << text;
        }
      }
    }
  return ::testing::AssertionSuccess();
}

std::vector<uint8_t> MakeBmp(const TBmpLayout& layout) {
  const int w = layout.Width, h = layout.Height;
  std::vector<uint8_t> pixels;
  const bool paletted = layout.Bits <= 8;
  // Compression 1 is RLE8 and 2 is RLE4, so only paletted layouts with Indexes may take this
  // branch.
  if (layout.Compression == 1 || layout.Compression == 2) {
    for (int fileRow = 0; fileRow < h; ++fileRow) {
      // BMP rows are stored bottom-up unless TopDown is set; the header marks TopDown with a
      // negative height.
      const int y = layout.TopDown ? fileRow : h - 1 - fileRow;
      RleRow(pixels, layout.Indexes.data() + static_cast<size_t>(y) * w, w, layout.Compression == 2);
      pixels.push_back(0);
      // After the last row, 00 01 ends the bitmap; every earlier row ends with 00 00.
      pixels.push_back(fileRow == h - 1 ? 1 : 0);  // end of line, or of bitmap
    }
  } else {
    // Rows are padded to a multiple of 4 bytes. For example, 24 bits and w=5 give (120+31)/32*4 =
    // 16 bytes.
    const size_t stride = ((static_cast<size_t>(layout.Bits) * w + 31) / 32) * 4;
    pixels.assign(stride * h, 0);
    for (int fileRow = 0; fileRow < h; ++fileRow) {
      const int y = layout.TopDown ? fileRow : h - 1 - fileRow;
      uint8_t* row = pixels.data() + stride * fileRow;
      for (int x = 0; x < w; ++x) {
        if (paletted) {
          const uint8_t index = layout.Indexes[static_cast<size_t>(y) * w + x];
          // Indexes are OR-ed in without masking, so each index must fit in Bits. Sub-byte pixels
          // are packed most significant bits first.
          if (layout.Bits == 8)
            row[x] = index;
          else if (layout.Bits == 4)
            row[x / 2] |= (x & 1) ? index : static_cast<uint8_t>(index << 4);
          else
            row[x / 8] |= static_cast<uint8_t>(index << (7 - x % 8));
          continue;
        }
        const uint32_t c = layout.Pixels[static_cast<size_t>(y) * w + x];
        const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        if (layout.Bits == 16) {
          // A GreenMask of 0x07E0 selects 5-6-5 packing; any other value selects 5-5-5. Each
          // channel keeps its top bits.
          const uint32_t v = layout.GreenMask == 0x07E0 ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
                                                        : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
          row[2 * x] = static_cast<uint8_t>(v);
          row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        } else {
          // 24- and 32-bit pixels are stored blue, green, red; only 32-bit rows also keep the
          // alpha byte.
          const int bpp = layout.Bits / 8;
          row[bpp * x] = static_cast<uint8_t>(b);
          row[bpp * x + 1] = static_cast<uint8_t>(g);
          row[bpp * x + 2] = static_cast<uint8_t>(r);
          if (bpp == 4) row[bpp * x + 3] = static_cast<uint8_t>(c >> 24);
        }
      }
    }
  }
  std::vector<uint8_t> file;
  file.push_back('B');
  file.push_back('M');
  // A 14-byte file header followed by a 40-byte info header; the two zero placeholders are patched
  // with Set32 at offsets 2 and 10.
  Put32(file, 0);  // size, set below
  Put32(file, 0);
  Put32(file, 0);  // data offset, set below
  Put32(file, 40);
  Put32(file, static_cast<uint32_t>(w));
  // A negative height is how BMP marks top-down row order.
  Put32(file, static_cast<uint32_t>(layout.TopDown ? -h : h));
  Put16(file, 1);
  Put16(file, static_cast<uint32_t>(layout.Bits));
  Put32(file, static_cast<uint32_t>(layout.Compression));
  // The image-size field holds the encoded pixel byte count, which for RLE is the compressed
  // length.
  Put32(file, static_cast<uint32_t>(pixels.size()));
  Put32(file, 2835);
  Put32(file, 2835);
  Put32(file, layout.ColorsUsed);
  Put32(file, 0);
  // With compression 3 (bit fields), the red, green and blue masks follow the info header. The
  // 16-bit masks match the 5-6-5 or 5-5-5 packing chosen above.
  if (layout.Compression == 3) {
    const bool six = layout.GreenMask == 0x07E0;
    if (layout.Bits == 16) {
      Put32(file, six ? 0xF800 : 0x7C00);
      Put32(file, layout.GreenMask);
      Put32(file, 0x001F);
    } else {
      Put32(file, 0x00FF0000);
      Put32(file, 0x0000FF00);
      Put32(file, 0x000000FF);
    }
  }
  // Put32 of 0x00RRGGBB yields the B, G, R, 0 byte order of a BMP palette entry.
  for (uint32_t c : layout.Palette) Put32(file, c & 0x00FFFFFF);
  // Pixel data starts right after the headers, masks and palette.
  Set32(file, 10, static_cast<uint32_t>(file.size()));
  file.insert(file.end(), pixels.begin(), pixels.end());
  Set32(file, 2, static_cast<uint32_t>(file.size()));
  return file;
}

// ---------------------------------------------------------------------------

std::vector<uint8_t> LzwEncode(const std::vector<uint8_t>& indexes, int minCodeSize) {
  // Emits GIF-style variable-width LZW. Codes are packed into bytes least significant bit first.
  std::vector<uint8_t> bytes;
  uint32_t bits = 0;
  int bitCount = 0;
  // For minCodeSize 2, clear is 4, end is 5, the first free code is 6 and codes start 3 bits wide.
  const int clear = 1 << minCodeSize, end = clear + 1;
  int codeSize = minCodeSize + 1, next = end + 1;
  auto emit = [&](int code) {
    // At most 7 leftover bits plus a 12-bit code are pending at once, so a 32-bit accumulator is
    // enough.
    bits |= static_cast<uint32_t>(code) << bitCount;
    bitCount += codeSize;
    while (bitCount >= 8) {
      bytes.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      bitCount -= 8;
    }
  };
  // Keys are the prefix code shifted left 8 bits, OR-ed with the next index; prefix codes stay
  // below 4096, so keys never collide.
  std::unordered_map<uint32_t, int> table;
  // The stream always opens with a clear code. Empty input yields only clear and end.
  emit(clear);
  if (!indexes.empty()) {
    int prefix = indexes[0];
    for (size_t i = 1; i < indexes.size(); ++i) {
      const uint32_t key = (static_cast<uint32_t>(prefix) << 8) | indexes[i];
      // While the extended string is already known, keep growing the prefix and emit nothing.
      if (auto found = table.find(key); found != table.end()) {
        prefix = found->second;
        continue;
      }
      emit(prefix);
      if (next < 4096) {
        table[key] = next++;
        // Width grows once the newly assigned code equals 2^codeSize. With minCodeSize 2,
        // assigning code 8 raises the width from 3 to 4 bits.
        if (next > (1 << codeSize) && codeSize < 12) ++codeSize;
      } else {
        // When the table is full at 4096 codes, a clear code is sent at the current width, and the
        // table and width restart.
        emit(clear);
        table.clear();
        codeSize = minCodeSize + 1;
        next = end + 1;
      }
      prefix = indexes[i];
    }
    emit(prefix);
  }
  emit(end);
  // Flushes the last partial byte; its unused high bits are zero.
  if (bitCount > 0) bytes.push_back(static_cast<uint8_t>(bits));
  return bytes;
}

namespace {

// Picks the smallest width, from 1 to 8, whose 2^bits covers entries. For example, 5 entries give
// 3 bits, meaning a table of 8.
int TableBits(size_t entries) {
  int bits = 1;
  while ((size_t{1} << bits) < entries && bits < 8) ++bits;
  return bits;
}

void PutColorTable(std::vector<uint8_t>& out, const std::vector<uint32_t>& palette, int bits) {
  // Writes exactly 2^bits entries as R, G, B. Missing entries are padded with black, and entries
  // beyond 256 are dropped.
  for (size_t i = 0; i < (size_t{1} << bits); ++i) {
    const uint32_t c = i < palette.size() ? palette[i] : 0;
    out.push_back(static_cast<uint8_t>(c >> 16));
    out.push_back(static_cast<uint8_t>(c >> 8));
    out.push_back(static_cast<uint8_t>(c));
  }
}

void PutSubBlocks(std::vector<uint8_t>& out, const std::vector<uint8_t>& data) {
  // Splits data into sub-blocks of at most 255 bytes, each prefixed by its length. A zero-length
  // block terminates the sequence, so empty data yields only that 0.
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  out.push_back(0);
}

}  // namespace

std::vector<uint8_t> MakeGif(const TGifLayout& layout) {
  const std::string_view signature = layout.Version87 ? "GIF87a" : "GIF89a";
  std::vector<uint8_t> out(signature.begin(), signature.end());
  Put16(out, static_cast<uint32_t>(layout.Width));
  Put16(out, static_cast<uint32_t>(layout.Height));
  const int globalBits = layout.GlobalPalette.empty() ? 0 : TableBits(layout.GlobalPalette.size());
  // Packed field: 0x80 flags a global colour table, and the low 3 bits hold its width minus 1.
  // Background index and aspect ratio stay 0.
  out.push_back(static_cast<uint8_t>(layout.GlobalPalette.empty() ? 0 : 0x80 | (globalBits - 1)));
  out.push_back(0);
  out.push_back(0);
  if (!layout.GlobalPalette.empty()) PutColorTable(out, layout.GlobalPalette, globalBits);
  // A non-negative Loops adds the NETSCAPE2.0 application extension carrying a 16-bit loop count.
  if (layout.Loops >= 0) {
    out.insert(out.end(), {0x21, 0xFF, 11});
    for (char c : std::string_view("NETSCAPE2.0")) out.push_back(static_cast<uint8_t>(c));
    out.insert(out.end(), {3, 1});
    Put16(out, static_cast<uint32_t>(layout.Loops));
    out.push_back(0);
  }
  // A comment extension is always written, so readers must skip it.
  out.insert(out.end(), {0x21, 0xFE, 5, 'h', 'e', 'l', 'l', 'o', 0});  // a comment to skip
  for (const auto& frame : layout.Frames) {
    if (frame.GraphicControl) {
      out.insert(out.end(), {0x21, 0xF9, 4});
      // Disposal goes in bits 2 to 4, and bit 0 flags a transparent index. Transparent below 0
      // means none, and index 0 is written in its place.
      out.push_back(static_cast<uint8_t>((frame.Disposal << 2) | (frame.Transparent >= 0 ? 1 : 0)));
      Put16(out, static_cast<uint32_t>(frame.Delay));
      out.push_back(static_cast<uint8_t>(frame.Transparent >= 0 ? frame.Transparent : 0));
      out.push_back(0);
    }
    out.push_back(0x2C);
    Put16(out, static_cast<uint32_t>(frame.Left));
    Put16(out, static_cast<uint32_t>(frame.Top));
    Put16(out, static_cast<uint32_t>(frame.Width));
    Put16(out, static_cast<uint32_t>(frame.Height));
    const int localBits = frame.LocalPalette.empty() ? 0 : TableBits(frame.LocalPalette.size());
    // 0x80 flags a local colour table with width minus 1 in the low bits; 0x40 flags interlaced
    // rows.
    out.push_back(static_cast<uint8_t>((frame.LocalPalette.empty() ? 0 : 0x80 | (localBits - 1)) |
                                       (frame.Interlaced ? 0x40 : 0)));
    if (!frame.LocalPalette.empty()) PutColorTable(out, frame.LocalPalette, localBits);
    // The file holds interlaced rows in pass order.
    std::vector<uint8_t> ordered;
    std::vector<int> rows;
    // Interlaced pass order; for example, Height 5 gives rows 0, 4, 2, 1, 3.
    if (frame.Interlaced) {
      for (int y = 0; y < frame.Height; y += 8) rows.push_back(y);
      for (int y = 4; y < frame.Height; y += 8) rows.push_back(y);
      for (int y = 2; y < frame.Height; y += 4) rows.push_back(y);
      for (int y = 1; y < frame.Height; y += 2) rows.push_back(y);
    } else {
      for (int y = 0; y < frame.Height; ++y) rows.push_back(y);
    }
    for (int y : rows)
      ordered.insert(ordered.end(), frame.Indexes.begin() + static_cast<std::ptrdiff_t>(y) * frame.Width,
                     frame.Indexes.begin() + static_cast<std::ptrdiff_t>(y + 1) * frame.Width);
    // GIF requires a minimum code size of at least 2. A nonzero layout.MinCodeSize overrides this,
    // so tests can write other values.
    const int bitsForCodes = std::max(2, std::max(globalBits, localBits));
    const int minCodeSize = layout.MinCodeSize > 0 ? layout.MinCodeSize : bitsForCodes;
    out.push_back(static_cast<uint8_t>(minCodeSize));
    PutSubBlocks(out, LzwEncode(ordered, minCodeSize));
  }
  // 0x3B is the GIF trailer.
  out.push_back(0x3B);
  return out;
}

// ---------------------------------------------------------------------------

namespace {

void PngWriteToVector(png_structp png, png_bytep data, size_t count) {
  // libpng hands back the io pointer registered in png_set_write_fn, which is the output vector.
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}
void PngFlushNothing(png_structp) {}

std::vector<uint8_t> WritePng(int width, int height, int colorType, int bitDepth, bool interlaced,
                              const std::vector<std::vector<uint8_t>>& rows, const std::vector<uint32_t>* palette) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp to this point; the write structs are freed and the failure
  // becomes an exception.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("test PNG writer failed");
  }
  png_set_write_fn(png, &out, PngWriteToVector, PngFlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colorType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colors;
  std::vector<png_byte> alphas;
  // Palette alpha comes from each entry's top byte. A tRNS chunk is written only if some entry is
  // not fully opaque.
  if (palette) {
    bool anyAlpha = false;
    for (uint32_t c : *palette) {
      colors.push_back({static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
      alphas.push_back(static_cast<png_byte>(c >> 24));
      anyAlpha = anyAlpha || (c >> 24) != 255;
    }
    png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
    if (anyAlpha) png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
  }
  png_write_info(png, info);
  std::vector<png_bytep> pointers;
  // png_write_image takes non-const row pointers, hence the const_cast on the prepared rows.
  for (const auto& row : rows) pointers.push_back(const_cast<png_bytep>(row.data()));
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

std::vector<uint8_t> MakePngColor(const TTestImage& image, bool alpha, bool interlaced, int bitDepth) {
  const int channels = alpha ? 4 : 3;
  // For 16-bit depth each sample has two bytes, the colour byte first, as PNG stores samples
  // big-endian.
  const int bytes = bitDepth / 8;
  std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(image.Height));
  for (int y = 0; y < image.Height; ++y) {
    auto& row = rows[static_cast<size_t>(y)];
    for (int x = 0; x < image.Width; ++x) {
      const uint32_t c = image.At(x, y);
      const uint8_t v[4] = {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c),
                            static_cast<uint8_t>(c >> 24)};
      for (int k = 0; k < channels; ++k)
        for (int b = 0; b < bytes; ++b) row.push_back(b == 0 ? v[k] : static_cast<uint8_t>(x * 7 + y));
    }
  }
  return WritePng(image.Width, image.Height, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, bitDepth,
                  interlaced, rows, nullptr);
}

std::vector<uint8_t> MakePngPalette(int width, int height, const std::vector<uint8_t>& indexes,
                                    const std::vector<uint32_t>& palette, int bitDepth) {
  std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    auto& row = rows[static_cast<size_t>(y)];
    // Rows hold ceil(width*bitDepth/8) bytes, zeroed so indexes can be OR-ed in.
    row.assign((static_cast<size_t>(width) * bitDepth + 7) / 8, 0);
    for (int x = 0; x < width; ++x) {
      const uint8_t index = indexes[static_cast<size_t>(y) * width + x];
      const int perByte = 8 / bitDepth;
      // Pixels are packed most significant bits first. For example, bitDepth 2 and x=5 give
      // perByte 4 and shift 4, into byte 1.
      const int shift = 8 - bitDepth * (x % perByte + 1);
      row[static_cast<size_t>(x / perByte)] |= static_cast<uint8_t>(index << shift);
    }
  }
  return WritePng(width, height, PNG_COLOR_TYPE_PALETTE, bitDepth, false, rows, &palette);
}

std::vector<uint8_t> MakePngGrey(int width, int height, const std::vector<uint8_t>& greys, bool withAlpha) {
  std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      rows[static_cast<size_t>(y)].push_back(greys[static_cast<size_t>(y) * width + x]);
      // The alpha ramp is x*40 truncated to a byte, so x=7 gives 24.
      if (withAlpha) rows[static_cast<size_t>(y)].push_back(static_cast<uint8_t>(x * 40));
    }
  return WritePng(width, height, withAlpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY, 8, false, rows, nullptr);
}

// ---------------------------------------------------------------------------

std::vector<uint8_t> MakeJpeg(const TTestImage& image, int quality, bool grey, bool progressive) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer and grows it as needed; it is copied out and released with
  // free after the compressor is destroyed.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(image.Width);
  cinfo.image_height = static_cast<JDIMENSION>(image.Height);
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // TRUE limits quantization table values to the 8-bit baseline range.
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (!grey)
    for (int i = 0; i < 3; ++i) cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(image.Width) * 3);
  // Each jpeg_write_scanlines call advances next_scanline, which both ends the loop and selects
  // the source row.
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < image.Width; ++x) {
      const uint32_t c = image.At(x, y);
      if (grey) {
        // Greyscale output takes only the blue byte of each pixel.
        row[static_cast<size_t>(x)] = static_cast<uint8_t>(c);
      } else {
        row[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(c >> 16);
        row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(c >> 8);
        row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(c);
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

// ---------------------------------------------------------------------------

std::vector<uint8_t> DeflateRawBytes(const std::vector<uint8_t>& data) {
  z_stream z{};
  // Negative window bits (-15) produce raw deflate data with no zlib header or checksum, at level
  // 9.
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // The buffer is sized from deflateBound plus slack so that one Z_FINISH call can write the whole
  // stream; it is trimmed to total_out afterwards.
  std::vector<uint8_t> out(deflateBound(&z, data.size()) + 16);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Layout: the four magic bytes, a 16-bit field count, then each key and value as a 16-bit length
// followed by its bytes, then the payload unchanged. For example, field {"A","bc"} gives 01 00, 01
// 00 'A', 02 00 'b' 'c'.
std::vector<uint8_t> MakeGfx(const std::vector<std::pair<std::string, std::string>>& fields,
                             const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out = {'V', 'X', 'G', 'F'};
  Put16(out, static_cast<uint32_t>(fields.size()));
  for (const auto& [key, value] : fields)
    for (const std::string* text : {&key, &value}) {
      Put16(out, static_cast<uint32_t>(text->size()));
      out.insert(out.end(), text->begin(), text->end());
    }
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// The payload is the raw-deflated BMP, and OriginalSize records its length before compression.
std::vector<uint8_t> MakeGfxForBmp(const std::vector<uint8_t>& bmp, int width, int height) {
  return MakeGfx({{"File", "picture.bmp"},
                  {"Width", std::to_string(width)},
                  {"Height", std::to_string(height)},
                  {"OriginalSize", std::to_string(bmp.size())},
                  {"Author", "tests"}},
                 DeflateRawBytes(bmp));
}

}  // namespace zel::testing
