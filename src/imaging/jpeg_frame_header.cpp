/*
 * Finds a JPEG file's frame header without decoding it. It walks the marker segments after the
 * start-of-image marker, skipping fill bytes and the markers that carry no length, and notes an
 * Adobe APP14 segment on the way. It parses the first frame segment it meets. Reaching a scan
 * first, a segment that runs past the end, or a byte that is not a marker gives nothing.
 */
#include "imaging/jpeg_frame_header.h"

#include <cstddef>

namespace zel {

namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kAdobe = 0xEE;

// Reads a big-endian 16-bit value from at and at + 1; callers must check that both are in range.
int Word(std::span<const uint8_t> bytes, size_t at) { return (bytes[at] << 8) | bytes[at + 1]; }

// SOF0..SOF15 except the markers that share the range (DHT, JPG, DAC).
bool IsFrameMarker(uint8_t code) {
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// Markers without a length: TEM and the restart markers.
bool IsStandalone(uint8_t code) { return code == 0x01 || (code >= 0xD0 && code <= 0xD7); }

std::optional<TJpegFrameHeader> ReadFrame(uint8_t code, std::span<const uint8_t> segment, bool adobe) {
  // precision, height, width, component count.
  if (segment.size() < 6) return std::nullopt;
  TJpegFrameHeader header;
  header.coding = code;
  header.precision = segment[0];
  header.height = Word(segment, 1);
  header.width = Word(segment, 3);
  header.components = segment[5];
  header.adobe = adobe;
  const bool known = header.components == 1 || header.components == 3 || header.components == 4;
  if (!known || header.width <= 0 || header.height <= 0) return std::nullopt;
  return header;
}

}  // namespace

bool PdfReadersDecode(const TJpegFrameHeader& header) {
  // Only the Huffman codings 0xC0 to 0xC2 at 8 bits pass: a 12-bit 0xC1 file or an 8-bit 0xC3
  // lossless one gives false.
  return header.precision == 8 && header.coding >= 0xC0 && header.coding <= 0xC2;
}

std::optional<TJpegFrameHeader> ReadJpegFrameHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() < 4 || bytes[0] != kMarker || bytes[1] != kStartOfImage) return std::nullopt;
  bool adobe = false;
  size_t at = 2;
  // The bound at + 4 keeps the marker and its two length bytes inside the data.
  while (at + 4 <= bytes.size()) {
    if (bytes[at] != kMarker) return std::nullopt;
    const uint8_t code = bytes[at + 1];
    // Fill bytes before a marker.
    if (code == kMarker) {
      // Moving on one byte puts the next 0xFF at at, so FF FF C0 is read as C0.
      ++at;
      continue;
    }
    if (IsStandalone(code)) {
      at += 2;
      continue;
    }
    const size_t length = static_cast<size_t>(Word(bytes, at + 2));
    // The length counts its own two bytes: a frame segment with 3 components has length 17, which
    // gives a 15-byte segment starting at at + 4.
    if (length < 2 || at + 2 + length > bytes.size()) return std::nullopt;
    const std::span<const uint8_t> segment = bytes.subspan(at + 4, length - 2);
    if (IsFrameMarker(code)) return ReadFrame(code, segment, adobe);
    // The frame header comes before the first scan.
    if (code == kStartOfScan) return std::nullopt;
    if (code == kAdobe && segment.size() >= 5 && segment[0] == 'A' && segment[1] == 'd' && segment[2] == 'o' &&
        segment[3] == 'b' && segment[4] == 'e')
      adobe = true;
    // Skips the marker's two bytes plus the length.
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace zel
