// The size and colour layout of a JPEG file read from its frame header
// alone, without decoding: what a document that embeds the file as it is
// must state about it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace zel {

struct TJpegFrameHeader {
  int width = 0;
  int height = 0;
  // 1 grey, 3 colour (YCbCr or RGB), 4 CMYK or YCCK.
  int components = 0;
  // An Adobe marker: its four-component files store inverted CMYK.
  bool adobe = false;
  // Bits per sample (8, or 12 and 16 in rarer files).
  int precision = 8;
  // The frame marker's code: 0xC0 baseline, 0xC1 extended, 0xC2
  // progressive, others lossless or arithmetic-coded.
  uint8_t coding = 0xC0;
};

// Whether every PDF reader decodes the file itself: 8 bits and Huffman
// coding, baseline, extended or progressive.
bool PdfReadersDecode(const TJpegFrameHeader& header);

// Nothing when the bytes are not a JPEG file with a frame header of a
// positive size and 1, 3 or 4 components.
std::optional<TJpegFrameHeader> ReadJpegFrameHeader(std::span<const uint8_t> bytes);

}  // namespace zel
