/*
 * Checks WriteSinglePicturePdf, which writes a one-page PDF holding a single picture in a given
 * box, along with the helpers that prepare that picture. PdfRgbPicture takes raw RGB rows, and
 * PdfJpegPicture embeds a JPEG unchanged when ReadJpegFrameHeader finds a coding it accepts. The
 * text-level tests read the output back as a string: they follow startxref to the cross-reference
 * table and use the /Length of object 5 to find its picture data. When pdftoppm is installed, the
 * PdfRendering fixture renders the page at a pixel per point and checks that the four colour
 * blocks of Quadrants land in the box, with white around it.
 */
#include "imaging/pdf_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "imaging/jpeg_frame_header.h"
#include "imaging/test_pictures.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing::MakeJpeg;
using testing::TTestImage;

// Views the PDF bytes as a string, so searches and offsets are byte positions.
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Four blocks of plain colour, so that a renderer's smoothing at their
// edges does not reach the blocks' centres.
TTestImage Quadrants(int width, int height) {
  TTestImage image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool right = x >= width / 2, bottom = y >= height / 2;
      // ARGB with full alpha: top-left 0xE00000, top-right 0x00C000, bottom-left 0xE0E000,
      // bottom-right 0x0000E0, the values ExpectPlaced looks for.
      image.At(x, y) = !bottom ? (right ? 0xFF00C000u : 0xFFE00000u) : (right ? 0xFF0000E0u : 0xFFE0E000u);
    }
  return image;
}

// Packs each pixel as red, green and blue bytes, dropping alpha; a 9 x 7 image gives 189 bytes,
// the size the deflate test expects back.
std::vector<uint8_t> Rgb(const TTestImage& image) {
  std::vector<uint8_t> rgb;
  for (uint32_t p : image.Pixels) {
    rgb.push_back(static_cast<uint8_t>(p >> 16));
    rgb.push_back(static_cast<uint8_t>(p >> 8));
    rgb.push_back(static_cast<uint8_t>(p));
  }
  return rgb;
}

// Dereferences without a check, so the image must have a non-zero size, which holds for every
// Quadrants image used here.
TPdfPicture RgbPicture(const TTestImage& image) { return *PdfRgbPicture(image.Width, image.Height, Rgb(image)); }

// The number after "startxref" at the end of the file.
size_t StartXref(const std::string& pdf) {
  // The 10 skipped characters are "startxref\n"; stoul then reads the digits and stops at the next
  // line break.
  const size_t at = pdf.rfind("startxref\n");
  EXPECT_NE(at, std::string::npos);
  return std::stoul(pdf.substr(at + 10));
}

// The stream's data of object number n.
std::string StreamOf(const std::string& pdf, int n) {
  // Finds the object header at a line start, then the first "/Length " after it (8 characters) and
  // the data after "stream\n" (7 characters); the length must be a direct number for stoul to read
  // it.
  const size_t object = pdf.find("\n" + std::to_string(n) + " 0 obj\n");
  const size_t length = pdf.find("/Length ", object);
  const size_t data = pdf.find("stream\n", object) + 7;
  return pdf.substr(data, std::stoul(pdf.substr(length + 8)));
}

TEST(PdfWriter, HeaderCrossReferenceAndTrailerAgree) {
  const std::string pdf =
      Text(WriteSinglePicturePdf(595, 842, RgbPicture(Quadrants(8, 6)), {16.8, 0, 561.3, 842}, "Slideshow"));
  EXPECT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
  const size_t xref = StartXref(pdf);
  ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  std::istringstream table(pdf.substr(xref + 5));
  int first = -1, count = 0;
  // The subsection header gives the first object number and the count; 7 covers the free entry 0
  // and objects 1 to 6.
  table >> first >> count;
  EXPECT_EQ(first, 0);
  EXPECT_EQ(count, 7);
  std::string line;
  // The first getline only finishes the header line that >> left unread; the second reads entry 0.
  std::getline(table, line);
  std::getline(table, line);
  EXPECT_EQ(line, "0000000000 65535 f ");
  for (int n = 1; n < count; ++n) {
    std::getline(table, line);
    // Each entry is 20 bytes with a two-character line end; getline keeps the trailing space and
    // drops the newline, leaving 19.
    ASSERT_EQ(line.size(), 19u) << line;
    const std::string object = std::to_string(n) + " 0 obj\n";
    // Each entry's 10-digit offset must point exactly at "n 0 obj", which catches any byte
    // miscount in the writer.
    EXPECT_EQ(pdf.compare(std::stoul(line.substr(0, 10)), object.size(), object), 0) << "object " << n;
  }
  std::getline(table, line);
  EXPECT_EQ(line, "trailer");
  // Root is object 1, and the document info holding the title is object 6.
  EXPECT_NE(pdf.find("/Size 7 /Root 1 0 R /Info 6 0 R"), std::string::npos);
  EXPECT_NE(pdf.find("/Title (Slideshow)"), std::string::npos);
  EXPECT_NE(pdf.find("/MediaBox [0 0 595 842]"), std::string::npos);
  // The cm operator scales the picture's unit square to 561.3 x 842 and moves it to (16.8, 0),
  // which is how the box is placed.
  EXPECT_NE(pdf.find("q 561.3 0 0 842 16.8 0 cm /Im0 Do Q"), std::string::npos);
  EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
}

TEST(PdfWriter, AJpegGoesInByteForByte) {
  const std::vector<uint8_t> jpeg = MakeJpeg(Quadrants(40, 30));
  const std::optional<TPdfPicture> picture = PdfJpegPicture(jpeg);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 40);
  EXPECT_EQ(picture->height, 30);
  EXPECT_EQ(picture->components, 3);
  const std::string pdf = Text(WriteSinglePicturePdf(100, 100, *picture, {0, 0, 100, 75}, "Slideshow"));
  // Object 5 is the picture's stream; its data must equal the JPEG file byte for byte, marked
  // /DCTDecode.
  EXPECT_EQ(StreamOf(pdf, 5), Text(jpeg));
  EXPECT_NE(pdf.find("/Width 40 /Height 30 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode"),
            std::string::npos);
}

TEST(PdfWriter, OtherPicturesGoInAsDeflatedRgb) {
  const TTestImage image = Quadrants(9, 7);
  const std::string pdf = Text(WriteSinglePicturePdf(100, 100, RgbPicture(image), {0, 0, 9, 7}, "Slideshow"));
  EXPECT_NE(pdf.find("/Filter /FlateDecode"), std::string::npos);
  const std::string packed = StreamOf(pdf, 5);
  // 9 x 7 pixels at 3 bytes is 189; uncompress must fill exactly that, so the stream holds the
  // zlib-packed rows with nothing added.
  std::vector<uint8_t> rows(9 * 7 * 3);
  uLongf size = rows.size();
  ASSERT_EQ(uncompress(rows.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), packed.size()), Z_OK);
  EXPECT_EQ(size, rows.size());
  EXPECT_EQ(rows, Rgb(image));
}

TEST(PdfWriter, TheTitleIsEscaped) {
  const std::string pdf =
      Text(WriteSinglePicturePdf(10, 10, RgbPicture(Quadrants(2, 2)), {0, 0, 10, 10}, "a(b)\\c\xC3\xA9"));
  // Parentheses and the backslash gain a backslash, and bytes above 127 become three-digit octal
  // escapes: 0xC3 is 195, written \303.
  EXPECT_NE(pdf.find("/Title (a\\(b\\)\\\\c\\303\\251)"), std::string::npos);
}

TEST(PdfWriter, PicturesThatCannotBeEmbeddedAreRefused) {
  // A 2 x 2 picture needs 12 RGB bytes, so 11 are refused, as is a zero width.
  EXPECT_FALSE(PdfRgbPicture(2, 2, std::vector<uint8_t>(11)));
  EXPECT_FALSE(PdfRgbPicture(0, 2, {}));
  std::vector<uint8_t> jpeg = MakeJpeg(Quadrants(4, 4));
  // A JPEG cut to its first 20 bytes, or with a zeroed first byte, is refused.
  EXPECT_FALSE(PdfJpegPicture({jpeg.begin(), jpeg.begin() + 20}));
  jpeg[0] = 0;
  EXPECT_FALSE(PdfJpegPicture(jpeg));
}

// The frame marker of a file from the test writer, which writes baseline.
size_t FrameMarker(const std::vector<uint8_t>& jpeg) {
  // Starts after the two-byte start marker and returns the index of the code byte after 0xFF, so
  // jpeg[marker] can be rewritten; 0 marks a failure already reported.
  for (size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) return i + 1;
  ADD_FAILURE() << "no baseline frame marker";
  return 0;
}

TEST(PdfWriter, OnlyCodingsEveryReaderDecodesGoInAsJpeg) {
  std::vector<uint8_t> jpeg = MakeJpeg(Quadrants(8, 8));
  const size_t marker = FrameMarker(jpeg);
  // Progressive coding is still accepted, while arithmetic coding and 12-bit samples are read by
  // ReadJpegFrameHeader but refused for embedding.
  ASSERT_TRUE(PdfJpegPicture(jpeg));
  jpeg[marker] = 0xC2;  // progressive
  EXPECT_TRUE(PdfJpegPicture(jpeg));
  jpeg[marker] = 0xC9;  // arithmetic coding
  EXPECT_EQ(ReadJpegFrameHeader(jpeg)->coding, 0xC9);
  EXPECT_FALSE(PdfJpegPicture(jpeg));
  jpeg[marker] = 0xC0;
  // Bytes marker + 1 and + 2 hold the segment length, so marker + 3 is the sample precision.
  jpeg[marker + 3] = 12;  // 12 bits a sample
  EXPECT_EQ(ReadJpegFrameHeader(jpeg)->precision, 12);
  EXPECT_FALSE(PdfJpegPicture(jpeg));
}

TEST(JpegFrameHeader, ReadsGreyPictures) {
  // The third argument of MakeJpeg gives a grey file here; its header must report one component
  // with the adobe flag false.
  const std::optional<TJpegFrameHeader> header = ReadJpegFrameHeader(MakeJpeg(Quadrants(13, 5), 90, true));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->width, 13);
  EXPECT_EQ(header->height, 5);
  EXPECT_EQ(header->components, 1);
  EXPECT_FALSE(header->adobe);
}

// Rendering the page back, where poppler's renderer is installed.
class PdfRendering : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips the whole fixture when the renderer is missing; fFolder then stays empty, so TearDown
    // removes nothing.
    if (std::system("command -v pdftoppm > /dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm is not installed";
    // The process id keeps concurrent test processes out of each other's folders.
    fFolder = fs::temp_directory_path() / ("zel-pdf-" + std::to_string(getpid()));
    fs::create_directories(fFolder);
  }
  void TearDown() override {
    if (!fFolder.empty()) fs::remove_all(fFolder);
  }

  // The page at 72 pixels per inch, a pixel per point.
  TTestImage Render(const std::vector<uint8_t>& pdf) {
    // The temporary ofstream is flushed and closed at the end of this statement, before pdftoppm
    // opens the file.
    std::ofstream(fFolder / "page.pdf", std::ios::binary)
        .write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
    const std::string command =
        "pdftoppm -r 72 -singlefile '" + (fFolder / "page.pdf").string() + "' '" + (fFolder / "page").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(fFolder / "page.ppm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0, depth = 0;
    in >> magic >> width >> height >> depth;
    // The P6 header is magic, width, height and maximum value; get() skips the single whitespace
    // byte before the pixel data.
    in.get();
    EXPECT_EQ(magic, "P6");
    TTestImage image(width, height);
    for (uint32_t& p : image.Pixels) {
      std::array<unsigned char, 3> c{};
      // Three bytes a pixel hold while the maximum value is below 256; each pixel becomes opaque
      // ARGB to compare with Quadrants colours.
      in.read(reinterpret_cast<char*>(c.data()), 3);
      p = 0xFF000000u | (c[0] << 16) | (c[1] << 8) | c[2];
    }
    return image;
  }

  fs::path fFolder;
};

::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance) {
  // Compares blue, green and red separately; the alpha byte at shift 24 is ignored, since the
  // expected values carry none.
  for (int shift : {0, 8, 16}) {
    const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - e) > tolerance)
      return ::testing::AssertionFailure() << std::hex << actual << " instead of " << expected;
  }
  return ::testing::AssertionSuccess();
}

// The picture's 60 x 40 points sit 10 points from the left and 20 from the
// bottom of a 100 x 80 page, so 20 rows from the top.
void ExpectPlaced(const TTestImage& page, int tolerance) {
  // At 72 pixels per inch a 100 x 80 point page renders as 100 x 80 pixels.
  ASSERT_EQ(page.Width, 100);
  ASSERT_EQ(page.Height, 80);
  // The box spans x 10 to 70 and rows 20 to 60, so the left and right halves centre on x 25 and
  // 55, the top and bottom on rows 30 and 50.
  EXPECT_TRUE(Near(page.At(25, 30), 0xE00000, tolerance));
  EXPECT_TRUE(Near(page.At(55, 30), 0x00C000, tolerance));
  EXPECT_TRUE(Near(page.At(25, 50), 0xE0E000, tolerance));
  EXPECT_TRUE(Near(page.At(55, 50), 0x0000E0, tolerance));
  // Points left of, right of, above and below the box must be pure white, with no tolerance.
  for (const auto& [x, y] : {std::pair{5, 40}, {75, 40}, {40, 10}, {40, 70}})
    EXPECT_TRUE(Near(page.At(x, y), 0xFFFFFF, 0)) << x << "," << y;
}

TEST_F(PdfRendering, ADeflatedPictureLandsInItsBox) {
  // Tolerance 2 allows for the renderer's smoothing; the deflated pixels themselves are exact.
  ExpectPlaced(Render(WriteSinglePicturePdf(100, 80, RgbPicture(Quadrants(30, 20)), {10, 20, 60, 40}, "Slideshow")), 2);
}

TEST_F(PdfRendering, AJpegPictureLandsInItsBox) {
  const std::optional<TPdfPicture> jpeg = PdfJpegPicture(MakeJpeg(Quadrants(30, 20)));
  ASSERT_TRUE(jpeg);
  // Tolerance 12 also covers the JPEG coder's loss.
  ExpectPlaced(Render(WriteSinglePicturePdf(100, 80, *jpeg, {10, 20, 60, 40}, "Slideshow")), 12);
}

}  // namespace
}  // namespace zel
