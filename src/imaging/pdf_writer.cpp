/*
 * Writes a one-page PDF 1.4 document into memory. TPdfBuilder appends the six objects in their
 * numbered order and records each one's byte offset; Finish turns those offsets into the
 * cross-reference table and the trailer. The page's content stream maps the image onto the box. A
 * JPEG picture's bytes go in unchanged under the DCT filter, while an RGB picture's rows are
 * deflated with zlib under the Flate filter. PdfJpegPicture and PdfRgbPicture make the pictures
 * that WriteSinglePicturePdf takes.
 */
#include "imaging/pdf_writer.h"

#include <zlib.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "imaging/jpeg_frame_header.h"

namespace zel {

namespace {

// Object numbers, in the order they are written.
enum class TPdfObject : int { Catalog = 1, Pages, Page, Contents, Image, Info, Count };

// Count is 7, one past Info, and also serves as /Size: the six objects plus the free object 0.
int Number(TPdfObject object) { return static_cast<int>(object); }

// Numbers in the page description: the C locale's point whatever the
// process's locale, at most three decimals, no trailing zeros.
std::string PdfNumber(double value) {
  std::array<char, 64> text{};
  // Fixed notation with three decimals always has a point, so stripping zeros stops there. For
  // example, 12.5 gives "12.500", then "12.5"; 100 gives "100"; -0.0001 gives "-0.000", then "-0",
  // then "0". A value too long for 64 characters gives "0".
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 3);
  if (error != std::errc()) return "0";
  std::string result(text.data(), end);
  while (result.back() == '0') result.pop_back();
  if (result.back() == '.') result.pop_back();
  return result == "-0" ? "0" : result;
}

// A literal string: the delimiters and the escape character escaped, bytes
// outside printable ASCII as octal, so the title survives any encoding.
std::string PdfString(std::string_view text) {
  std::string result = "(";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '(' || c == ')' || c == '\\') {
      result += '\\';
      result += c;
    } else if (byte < 0x20 || byte > 0x7E) {
      std::array<char, 8> octal{};
      // Three octal digits cover every byte value: 0xE9 becomes \351.
      std::snprintf(octal.data(), octal.size(), "\\%03o", byte);
      result += octal.data();
    } else {
      result += c;
    }
  }
  return result + ")";
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data) {
  // compressBound is the worst-case size; compress2 sets size to the real length, which the resize
  // keeps.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("The picture could not be compressed");
  out.resize(size);
  return out;
}

std::string ColourSpace(const TPdfPicture& picture) {
  if (picture.components == 1) return "/DeviceGray";
  if (picture.components == 4) return "/DeviceCMYK";
  // Any count other than 1 or 4, such as the 3 of every RGB picture, is written as RGB.
  return "/DeviceRGB";
}

class TPdfBuilder {
 public:
  TPdfBuilder() {
    // The comment of high bytes marks the file as binary for transfer tools.
    Append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  }
  void Object(TPdfObject object, const std::string& body) {
    Begin(object);
    Append(body + "\nendobj\n");
  }
  void Stream(TPdfObject object, const std::string& dictionary, const std::vector<uint8_t>& data) {
    Begin(object);
    // /Length is the data's own byte count; the line break before endstream lies outside it.
    Append("<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n");
    fOut.insert(fOut.end(), data.begin(), data.end());
    Append("\nendstream\nendobj\n");
  }
  std::vector<uint8_t> Finish() {
    const size_t xref = fOut.size();
    // The first entry is the free head, object 0; the offsets in fOffsets follow for objects 1 to
    // 6.
    Append("xref\n0 " + std::to_string(Number(TPdfObject::Count)) + "\n0000000000 65535 f \n");
    for (size_t offset : fOffsets) {
      std::array<char, 32> entry{};
      // Each entry is exactly 20 bytes, its end of line included.
      std::snprintf(entry.data(), entry.size(), "%010zu 00000 n \n", offset);
      Append(entry.data());
    }
    Append("trailer\n<< /Size " + std::to_string(Number(TPdfObject::Count)) + " /Root " +
           std::to_string(Number(TPdfObject::Catalog)) + " 0 R /Info " + std::to_string(Number(TPdfObject::Info)) +
           " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    // Moves the bytes out, so one builder makes one document.
    return std::move(fOut);
  }

 private:
  void Begin(TPdfObject object) {
    // Objects are written in number order, so the table is in that order too.
    if (static_cast<size_t>(Number(object)) != fOffsets.size() + 1) throw std::logic_error("PDF objects out of order");
    fOffsets.push_back(fOut.size());
    Append(std::to_string(Number(object)) + " 0 obj\n");
  }
  void Append(const std::string& text) { fOut.insert(fOut.end(), text.begin(), text.end()); }

  std::vector<uint8_t> fOut;
  std::vector<size_t> fOffsets;
};

std::string ImageDictionary(const TPdfPicture& picture) {
  std::string dictionary = "/Type /XObject /Subtype /Image /Width " + std::to_string(picture.width) + " /Height " +
                           std::to_string(picture.height) + " /ColorSpace " + ColourSpace(picture) +
                           " /BitsPerComponent 8 /Filter ";
  if (picture.coding == TPdfPictureCoding::Rgb) return dictionary + "/FlateDecode";
  dictionary += "/DCTDecode";
  // Each [1 0] pair reverses one ink's range, which undoes the inverted storage.
  if (picture.components == 4 && picture.invertedCmyk) dictionary += " /Decode [1 0 1 0 1 0 1 0]";
  return dictionary;
}

}  // namespace

std::optional<TPdfPicture> PdfJpegPicture(std::vector<uint8_t> jpeg) {
  const std::optional<TJpegFrameHeader> header = ReadJpegFrameHeader(jpeg);
  if (!header || !PdfReadersDecode(*header)) return std::nullopt;
  TPdfPicture picture;
  picture.coding = TPdfPictureCoding::Jpeg;
  picture.width = header->width;
  picture.height = header->height;
  picture.components = header->components;
  picture.invertedCmyk = header->adobe;
  // The header is read before the vector is moved into the picture.
  picture.bytes = std::move(jpeg);
  return picture;
}

std::optional<TPdfPicture> PdfRgbPicture(int width, int height, std::vector<uint8_t> rgb) {
  // The product is taken in size_t: a 4 by 2 picture needs 24 bytes.
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3)
    return std::nullopt;
  TPdfPicture picture;
  picture.width = width;
  picture.height = height;
  picture.bytes = std::move(rgb);
  return picture;
}

std::vector<uint8_t> WriteSinglePicturePdf(double pageWidth, double pageHeight, const TPdfPicture& picture,
                                           const TPdfBox& box, std::string_view title) {
  // The cm matrix scales the image's unit square to the box's size and moves it to the box's
  // corner. A 300 x 400 box at 100, 200 gives "q 300 0 0 400 100 200 cm /Im0 Do Q"; q and Q
  // confine the change to this drawing.
  const std::string content = "q " + PdfNumber(box.width) + " 0 0 " + PdfNumber(box.height) + " " + PdfNumber(box.x) +
                              " " + PdfNumber(box.y) + " cm /Im0 Do Q\n";
  TPdfBuilder pdf;
  // The object numbers written in these bodies (2, 3, 4, 5) are the enum's values, so they depend
  // on its order.
  pdf.Object(TPdfObject::Catalog, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(TPdfObject::Pages, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Object(TPdfObject::Page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + PdfNumber(pageWidth) + " " +
                                   PdfNumber(pageHeight) +
                                   "] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>");
  pdf.Stream(TPdfObject::Contents, "", std::vector<uint8_t>(content.begin(), content.end()));
  pdf.Stream(TPdfObject::Image, ImageDictionary(picture),
             picture.coding == TPdfPictureCoding::Jpeg ? picture.bytes : Deflate(picture.bytes));
  pdf.Object(TPdfObject::Info, "<< /Title " + PdfString(title) + " /Producer (zelplayer) >>");
  return pdf.Finish();
}

}  // namespace zel
