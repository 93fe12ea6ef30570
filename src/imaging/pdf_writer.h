// A PDF document of one page that shows one picture, for printing: the
// print system takes PDF, and a page holding a single picture needs only a
// handful of objects. JPEG files go in as they are (the DCT filter decodes
// them), so a photograph prints from its own bytes; other pictures go in as
// deflated RGB rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zel {

enum class TPdfPictureCoding : uint8_t {
  // bytes: a whole JPEG file.
  Jpeg,
  // bytes: rows top first of red, green, blue bytes.
  Rgb,
};

struct TPdfPicture {
  TPdfPictureCoding coding = TPdfPictureCoding::Rgb;
  int width = 0;
  int height = 0;
  // 1, 3 or 4 (JPEG only).
  int components = 3;
  // A four-component JPEG that stores its inks inverted (Adobe's files).
  bool invertedCmyk = false;
  std::vector<uint8_t> bytes;
};

// In points (1/72 inch); x and y from the page's lower-left corner.
struct TPdfBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// The JPEG file as a picture; nothing when its frame header cannot be read
// or its coding is one that PDF readers need not decode (12 bits,
// lossless, arithmetic coding).
std::optional<TPdfPicture> PdfJpegPicture(std::vector<uint8_t> jpeg);
// width * height * 3 bytes of RGB; nothing when the size does not match.
std::optional<TPdfPicture> PdfRgbPicture(int width, int height, std::vector<uint8_t> rgb);

// The document: one page of pageWidth x pageHeight points with the picture
// stretched over the box, and the title in the document's information.
std::vector<uint8_t> WriteSinglePicturePdf(double pageWidth, double pageHeight, const TPdfPicture& picture,
                                           const TPdfBox& box, std::string_view title);

}  // namespace zel
