// WebP and HEIF/AVIF pictures made here by the Debian encoders (cwebp,
// heif-enc) from a test pattern, decoded by the player's decoders and
// compared with FFmpeg's decoding of the same files (libheif's own
// heif-convert for HEIC, which this FFmpeg does not read); their EXIF
// blocks; and the limits every decoder keeps. Skipped where the encoders
// are missing (scripts/install-deps installs them).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "imaging/heif_decoder.h"
#include "imaging/image_loader.h"
#include "imaging/metadata_pictures.h"
#include "imaging/picture_metadata.h"
#include "imaging/webp_decoder.h"
#include "integration/run_program.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::HaveProgram;
using testing_support::RunProgram;

class WebpHeif : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"ffmpeg", "cwebp", "heif-enc", "heif-convert"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing (scripts/install-deps)";
    fRoot = fs::temp_directory_path() / ("zel_webp_heif_" + std::to_string(getpid()));
    fs::remove_all(fRoot);
    fs::create_directories(fRoot);
    // A picture with smooth areas, edges and colours, 162 x 98 (odd halves).
    Run("ffmpeg -v error -y -f lavfi -i testsrc2=s=162x98 -frames:v 1 " + File("source.png"));
  }
  void TearDown() override { fs::remove_all(fRoot); }

  std::string File(const std::string& name) const { return (fRoot / name).string(); }
  static void Run(const std::string& command) {
    const auto result = RunProgram(command);
    ASSERT_EQ(result.exitCode, 0) << command << "\n" << result.output;
  }
  // FFmpeg's decoding as blue, green, red, alpha bytes.
  std::vector<uint8_t> FfmpegPixels(const std::string& file) const {
    const std::string raw = File("reference.raw");
    Run("ffmpeg -v error -y -i " + file + " -f rawvideo -pix_fmt bgra " + raw);
    std::ifstream in(raw, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The mean and largest difference of every colour channel.
  static void ExpectClose(TImage& image, const std::vector<uint8_t>& reference, double meanLimit, int maxLimit) {
    TBitmap* bitmap = image.GetMipLevel(0, FormatA8R8G8B8());
    ASSERT_EQ(reference.size(), static_cast<size_t>(bitmap->Width()) * bitmap->Height() * 4);
    double sum = 0;
    int largest = 0;
    for (int y = 0; y < bitmap->Height(); ++y) {
      const uint8_t* row = bitmap->ScanLine(y);
      for (int x = 0; x < bitmap->Width() * 4; ++x) {
        if (x % 4 == 3) continue;
        const int d = std::abs(row[x] - reference[static_cast<size_t>(y) * bitmap->Width() * 4 + x]);
        sum += d;
        largest = std::max(largest, d);
      }
    }
    const double mean = sum / (bitmap->Width() * bitmap->Height() * 3.0);
    EXPECT_LE(mean, meanLimit);
    EXPECT_LE(largest, maxLimit);
  }

  fs::path fRoot;
};

TEST_F(WebpHeif, LossyAndLosslessWebpDecodeAsFfmpegDecodesThem) {
  Run("cwebp -quiet -q 85 " + File("source.png") + " -o " + File("lossy.webp"));
  Run("cwebp -quiet -lossless " + File("source.png") + " -o " + File("lossless.webp"));
  for (const char* name : {"lossy.webp", "lossless.webp"}) {
    SCOPED_TRACE(name);
    auto image = LoadImageFile(File(name));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Width(), 162);
    EXPECT_EQ(image->Height(), 98);
    EXPECT_FALSE(image->Format()->HasAlpha());
    ExpectClose(*image, FfmpegPixels(File(name)), 1.0, 6);
  }
}

TEST_F(WebpHeif, WebpLevelsAreDecodedSmallAndTurned) {
  Run("cwebp -quiet -q 85 " + File("source.png") + " -o " + File("lossy.webp"));
  auto image = LoadImageFile(File("lossy.webp"));
  ASSERT_TRUE(image);
  TBitmap* level2 = image->GetMipLevel(2);
  EXPECT_EQ(level2->Width(), 41);  // 162 / 4, rounded up
  EXPECT_EQ(level2->Height(), 25);
  TBitmap* level5 = image->GetMipLevel(5);
  EXPECT_EQ(level5->Width(), 6);
  TLoadParams turned;
  turned.Orientation = 6;
  auto upright = LoadImageFile(File("lossy.webp"), turned);
  ASSERT_TRUE(upright);
  EXPECT_EQ(upright->Width(), 98);
  EXPECT_EQ(upright->Height(), 162);
  EXPECT_EQ(upright->GetMipLevel(0)->Width(), 98);
}

TEST_F(WebpHeif, WebpWithAlphaKeepsIt) {
  Run("ffmpeg -v error -y -f lavfi -i \"testsrc2=s=64x48,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='X*4'\" "
      "-frames:v 1 " +
      File("alpha.png"));
  Run("cwebp -quiet -lossless -exact " + File("alpha.png") + " -o " + File("alpha.webp"));
  auto image = LoadImageFile(File("alpha.webp"));
  ASSERT_TRUE(image);
  ASSERT_TRUE(image->Format()->HasAlpha());
  TBitmap* bitmap = image->GetMipLevel(0, FormatA8R8G8B8());
  EXPECT_EQ(bitmap->ScanLine(10)[3], 0);
  EXPECT_EQ(bitmap->ScanLine(10)[40 * 4 + 3], 160);
}

TEST_F(WebpHeif, AvifDecodesAsFfmpegDecodesIt) {
  Run("heif-enc -A -q 90 -o " + File("photo.avif") + " " + File("source.png") + " >/dev/null");
  auto image = LoadImageFile(File("photo.avif"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Width(), 162);
  EXPECT_EQ(image->Height(), 98);
  ExpectClose(*image, FfmpegPixels(File("photo.avif")), 2.0, 24);
}

TEST_F(WebpHeif, HeicDecodesAsLibheifsOwnConverterDoes) {
  Run("heif-enc -q 90 -o " + File("photo.heic") + " " + File("source.png") + " >/dev/null");
  Run("heif-convert " + File("photo.heic") + " " + File("converted.png") + " >/dev/null");
  auto image = LoadImageFile(File("photo.heic"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Width(), 162);
  EXPECT_EQ(image->Height(), 98);
  ExpectClose(*image, FfmpegPixels(File("converted.png")), 1.0, 4);
  // Against the picture it was made from: what the encoding lost.
  ExpectClose(*image, FfmpegPixels(File("source.png")), 6.0, 128);
}

TEST_F(WebpHeif, DamagedFilesAreNotPictures) {
  Run("cwebp -quiet -q 85 " + File("source.png") + " -o " + File("lossy.webp"));
  Run("heif-enc -A -q 90 -o " + File("photo.avif") + " " + File("source.png") + " >/dev/null");
  for (const char* name : {"lossy.webp", "photo.avif"}) {
    SCOPED_TRACE(name);
    std::ifstream in(File(name), std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    bytes.resize(bytes.size() * 2 / 3);
    std::ofstream(File("cut"), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::string cut = File(std::string("cut") + fs::path(name).extension().string());
    fs::rename(File("cut"), cut);
    bool decoded = false;
    try {
      auto image = LoadImageFile(cut);
      decoded = image && image->GetMipLevel(0) != nullptr;
    } catch (const EImageError&) {
    }
    EXPECT_FALSE(decoded);
  }
}

TEST(WebpHeifLimits, AStatedSizeMustFitTheData) {
  // A lossless WebP header claiming 16383 x 16383 pixels with a few bytes of data.
  std::vector<uint8_t> webp = {'R', 'I', 'F', 'F', 0, 0,    0,    0,    'W',  'E',  'B', 'P', 'V', 'P', '8',
                               'L', 10,  0,   0,   0, 0x2F, 0xFE, 0xFF, 0xFF, 0x0F, 0,   0,   0,   0,   0};
  webp[4] = static_cast<uint8_t>(webp.size() - 8);
  SetMaxPicturePixels(int64_t{1} << 28);
  TMemoryStream stream;
  stream.Write(std::span<const uint8_t>(webp.data(), webp.size()));
  stream.SetPosition(0);
  EXPECT_EQ(LoadImage(stream, u"huge.webp"), nullptr);
  EXPECT_TRUE(LooksLikeWebp(webp.data(), webp.size()));
  EXPECT_FALSE(LooksLikeHeif(webp.data(), webp.size()));
}

TEST(WebpHeifLimits, AGridOrOverlayCanvasMustFitTheDataToo) {
  // Found by the fuzz target: a grid whose tile was made an overlay that
  // states a canvas of 65,535 x 13,095 pixels; libheif allocated 3.4 GB for it.
  SetMaxPicturePixels(int64_t{1} << 28);
  EXPECT_EQ(LoadImageFile(std::string(ZEL_HEIF_SEEDS) + "/overlay_canvas_too_large.heic"), nullptr);
  // The grid picture it was made from loads.
  auto grid = LoadImageFile(std::string(ZEL_HEIF_SEEDS) + "/small.heic");
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->Width(), 16);
  EXPECT_EQ(grid->GetMipLevel(0)->Height(), 12);
}

TEST(WebpMetadata, TheExifChunkGivesDateAndOrientation) {
  using namespace zel::testing;
  TTiffLayout layout;
  layout.Ifd0.push_back({0x0112, 3, 1, {8, 0}, {}});
  layout.Exif.push_back(AsciiEntry(0x9003, "2019:03:02 01:02:03"));
  const TByteVector tiff = MakeTiff(layout);
  // RIFF, an unknown chunk of odd size (padded), then EXIF without its "Exif" header.
  TByteVector file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P',
                      '8', ' ', 3,   0,   0, 0, 1, 2, 3,   0,   'E', 'X', 'I', 'F'};
  for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<uint8_t>(tiff.size() >> shift));
  file.insert(file.end(), tiff.begin(), tiff.end());
  const TPictureMetadata metadata = ReadPictureMetadata(file);
  EXPECT_EQ(metadata.Orientation, 8);
  EXPECT_EQ(metadata.ExifDateTimeOriginal, u"2019:03:02 01:02:03");
  EXPECT_EQ(metadata.PhotoDateTime(), u"2019:03:02 01:02:03");
  EXPECT_TRUE(IsExifDateTime(u"2019:03:02 01:02:03"));
  EXPECT_FALSE(IsExifDateTime(u"0000:00:00 00:00:00"));
  EXPECT_FALSE(IsExifDateTime(u"2019-03-02 01:02:03"));
}

}  // namespace
}  // namespace zel
