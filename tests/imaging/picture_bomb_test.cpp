// Pictures whose headers state far more pixels than their data holds are
// refused before anything of that size is allocated, and decoded pictures
// share one memory budget.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/streams.h"
#include "imaging/image_loader.h"
#include "imaging/pixel_memory.h"
#include "imaging/test_pictures.h"
#include "log_capture.h"

namespace zel {
namespace {

using testing::DeflateRawBytes;
using testing::MakeBmp;
using testing::MakeGfx;
using testing::MakeGif;
using testing::MakeJpeg;
using testing::MakePngColor;
using testing::PatternImage;
using testing::SamePixels;
using testing::TBmpLayout;
using testing::TGifFrameLayout;
using testing::TGifLayout;
using testing::TTestImage;
using testing_support::TLogCapture;

// 16384 a side is 268,435,456 pixels, 1 GiB at four bytes each, far above the 4 MB budget and the
// 256 x 256 limit the checks use.
constexpr int kBombSide = 16384;

// Every caller passes a name whose extension matches the file's format.
std::unique_ptr<TImage> Load(const std::vector<uint8_t>& file, const char16_t* name) {
  TMemoryStream stream;
  stream.Write(std::span<const uint8_t>(file));
  stream.SetPosition(0);
  return LoadImage(stream, name);
}

// Writes the low 16 bits little-endian, as BMP and GIF headers store them; Store32 builds on it,
// low half first.
void Store16(std::vector<uint8_t>& file, size_t at, uint32_t v) {
  file[at] = static_cast<uint8_t>(v);
  file[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Store32(std::vector<uint8_t>& file, size_t at, uint32_t v) {
  Store16(file, at, v & 0xFFFF);
  Store16(file, at + 2, v >> 16);
}
// Appends big-endian, as PNG chunk lengths and IHDR sizes are stored.
void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Records the largest bitmap any decoder asks the factory for, and how much
// picture memory was charged at most, for as long as it lives.
class TAllocationWatch {
 public:
  // Wraps the installed factory: each request records width x height, then goes on to the previous
  // factory or, without one, to MakeDefaultBitmap, so decoding still works while watched.
  TAllocationWatch() {
    fPrevious = gBitmapFactory.Install([this](int width, int height, TCommonPixelFormat* format,
                                              const TBitmapProgress& progress, const TBitmap* source,
                                              TBitmapClass bitmapClass) {
      // Widening to int64_t before multiplying keeps 16384 x 16384 from overflowing int.
      fLargest = std::max(fLargest, int64_t{width} * height);
      if (fPrevious) return fPrevious(width, height, format, progress, source, bitmapClass);
      return MakeDefaultBitmap(width, height, format, progress, source, bitmapClass);
    });
  }
  // Putting the previous factory back ends the watch; watches nested in one scope unwind in
  // reverse order.
  ~TAllocationWatch() { gBitmapFactory.Install(fPrevious); }
  int64_t LargestBitmapPixels() const { return fLargest; }

 private:
  TBitmapFactory fPrevious;
  int64_t fLargest = 0;
};

// A budget of a few megabytes for the test's life: a bomb that got as far
// as allocating would be refused by the budget instead, with its own line.
class TSmallBudget {
 public:
  explicit TSmallBudget(int64_t bytes) { SetPictureBudget(bytes); }
  // Setting 0 returns to the default budget, which the environment test shows comes from
  // ZEL_PICTURE_BUDGET_MB or a quarter of memory.
  ~TSmallBudget() { SetPictureBudget(0); }
};

// Loads the bomb and asks for its full-size picture, as a slide would.
// Expects a refusal naming the data, with nothing allocated for it.
void ExpectRefusedBeforeAllocating(const std::vector<uint8_t>& file, const char16_t* name, const std::string& reason) {
  // The budget is set before the baseline is read, and the log and watch live until the end, so
  // everything the load does is seen.
  const TSmallBudget budget(int64_t{4} << 20);
  TLogCapture log;
  TAllocationWatch watch;
  // Memory in use before the load; it must be back at this value afterwards, so a refused bomb
  // leaves nothing charged.
  const int64_t inUse = PictureMemoryInUse();
  std::unique_ptr<TImage> picture = Load(file, name);
  // If the loader does accept the file, asks for level 0 as a slide would, catching a thrown
  // refusal; a level at the full stated width means the bomb was decoded.
  if (picture) {
    TBitmap* bitmap = nullptr;
    try {
      bitmap = picture->GetMipLevel(0);
    } catch (const std::exception&) {
      bitmap = nullptr;
    }
    EXPECT_FALSE(bitmap && bitmap->Width() == kBombSide) << "the stated size was decoded";
  }
  EXPECT_FALSE(picture) << "a picture larger than its data was accepted";
  // No bitmap above 256 x 256 (65,536 pixels) may be requested, so the refusal must come from the
  // header check, before the factory.
  EXPECT_LE(watch.LargestBitmapPixels(), int64_t{256} * 256);
  // A budget line would show the decoder reached allocation and only the budget stopped it.
  EXPECT_EQ(log.Containing("budget exceeded"), 0) << "the decoder allocated before refusing";
  EXPECT_GE(log.Containing("Picture refused: " + reason), 1);
  EXPECT_EQ(PictureMemoryInUse(), inUse);
}

TEST(PictureBombs, UncompressedBmpWithoutItsRows) {
  TBmpLayout layout;
  layout.Width = 4;
  layout.Height = 4;
  layout.Bits = 24;
  layout.Pixels = PatternImage(4, 4, 1).Pixels;
  std::vector<uint8_t> file = MakeBmp(layout);
  // Offsets 18 and 22 hold width and height in the BMP info header; the file keeps its 4 x 4 rows,
  // far fewer than 16384 x 16384 would need.
  Store32(file, 18, kBombSide);
  Store32(file, 22, kBombSide);
  ExpectRefusedBeforeAllocating(file, u"bomb.bmp", "BMP states 16384 x 16384");
}

TEST(PictureBombs, RunLengthBmpOfOneKilobyte) {
  // Compression 1 runs 8-bit indexes and 2 runs 4-bit ones, matching the bits chosen below.
  for (int compression : {1, 2}) {
    SCOPED_TRACE(compression);
    TBmpLayout layout;
    layout.Width = 64;
    layout.Height = 8;
    layout.Bits = compression == 1 ? 8 : 4;
    layout.Compression = compression;
    layout.Palette = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    // With every index the same, the runs are long, so 512 pixels pack into well under a kilobyte.
    layout.Indexes.assign(64 * 8, 1);
    std::vector<uint8_t> file = MakeBmp(layout);
    ASSERT_LT(file.size(), 1024u);
    Store32(file, 18, kBombSide);
    Store32(file, 22, kBombSide);
    ExpectRefusedBeforeAllocating(file, u"bomb.bmp", "BMP (run-length) states 16384 x 16384");
  }
}

// 34 bytes: a two-colour screen and one image of the stated size whose data
// is a clear code and an end code.
std::vector<uint8_t> TinyGif(int screenSide, int imageSide) {
  std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  // Offsets 6 and 8 hold the logical screen's width and height.
  Store16(file, 6, static_cast<uint32_t>(screenSide));
  Store16(file, 8, static_cast<uint32_t>(screenSide));
  const std::vector<uint8_t> image = {0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0x2C, 0, 0x3B};
  file.insert(file.end(), image.begin(), image.end());
  // The image descriptor starts at offset 19, after the header bytes above; its width and height
  // sit 5 and 7 bytes into it.
  Store16(file, 19 + 5, static_cast<uint32_t>(imageSide));
  Store16(file, 19 + 7, static_cast<uint32_t>(imageSide));
  return file;
}

TEST(PictureBombs, GifOfThirtyFourBytes) {
  const std::vector<uint8_t> bomb = TinyGif(kBombSide, kBombSide);
  // Checks the file really stays tiny, so the refusal is about the stated size, not the amount of
  // data.
  ASSERT_LE(bomb.size(), 35u);
  ExpectRefusedBeforeAllocating(bomb, u"bomb.gif", "GIF states 16384 x 16384");
  // The same bytes at an ordinary size are a picture: the refusal is the size's.
  auto small = Load(TinyGif(16, 16), u"small.gif");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->Width(), 16);
}

TEST(PictureBombs, AnimatedGifWithAHugeScreen) {
  TGifLayout layout;
  layout.Width = 2;
  layout.Height = 2;
  layout.GlobalPalette = {0xFF000000, 0xFFFFFFFF};
  layout.Loops = 0;
  TGifFrameLayout frame;
  frame.Width = 2;
  frame.Height = 2;
  frame.Indexes = {0, 1, 1, 0};
  layout.Frames = {frame, frame};
  std::vector<uint8_t> file = MakeGif(layout);
  // The unpatched two-frame file loads, so only the screen size patched next can cause the
  // refusal.
  ASSERT_TRUE(Load(file, u"small.gif"));
  Store16(file, 6, kBombSide);
  // The screen becomes 16384 x 8192 while each frame stays 2 x 2, so the screen size alone must be
  // checked.
  Store16(file, 8, kBombSide / 2);
  ExpectRefusedBeforeAllocating(file, u"bomb.gif", "GIF (logical screen) states 16384 x 8192");
}

// Builds a chunk from a big-endian data length, the four-letter type, the data, then a CRC over
// type and data, skipping the length.
std::vector<uint8_t> PngChunk(const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> chunk;
  PutBE32(chunk, static_cast<uint32_t>(data.size()));
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, chunk.data() + 4, static_cast<uInt>(data.size() + 4));
  PutBE32(chunk, static_cast<uint32_t>(crc));
  return chunk;
}

TEST(PictureBombs, PngWithATinyImageData) {
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> header;
  PutBE32(header, kBombSide);
  PutBE32(header, kBombSide);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
  // A real zlib stream of a few empty rows: decodable as far as it goes.
  std::vector<uint8_t> rows(4 * (1 + kBombSide * 4), 0);
  // Four rows of a filter byte plus 16384 x 4 bytes is 262,148 zero bytes; at level 9 they pack
  // small, so the IDAT is tiny next to the 1 GiB the header states.
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::vector<uint8_t> packed(packedSize);
  ASSERT_EQ(compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), 9), Z_OK);
  packed.resize(packedSize);
  for (const auto& chunk : {PngChunk("IHDR", header), PngChunk("IDAT", packed), PngChunk("IEND", {})})
    file.insert(file.end(), chunk.begin(), chunk.end());
  ExpectRefusedBeforeAllocating(file, u"bomb.png", "PNG states 16384 x 16384");
}

TEST(PictureBombs, JpegWithAPatchedFrameHeader) {
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive);
    std::vector<uint8_t> file = MakeJpeg(PatternImage(16, 16, 3), 90, false, progressive);
    bool patched = false;
    // i + 9 < size keeps i + 8, the last byte patched, inside the file; the first baseline or
    // progressive frame marker found is patched and the walk stops.
    for (size_t i = 2; i + 9 < file.size() && !patched; ++i) {
      if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
        // Length (2), precision (1), then height and width, big-endian.
        file[i + 5] = file[i + 7] = kBombSide >> 8;
        // kBombSide >> 8 is 64 with a low byte of 0, so both big-endian sizes read 0x4000, that is
        // 16384.
        file[i + 6] = file[i + 8] = 0;
        patched = true;
      }
    }
    ASSERT_TRUE(patched);
    ExpectRefusedBeforeAllocating(file, u"bomb.jpg", "JPEG states 16384 x 16384");
  }
}

TEST(PictureBombs, ContainerThatStatesAHugeSize) {
  TBmpLayout layout;
  layout.Width = 4;
  layout.Height = 4;
  layout.Bits = 32;
  layout.Pixels = PatternImage(4, 4, 2, true).Pixels;
  const std::vector<uint8_t> bmp = MakeBmp(layout);
  const std::string side = std::to_string(kBombSide);
  // The fields state 16384 a side while the BMP inside is 4 x 4; OriginalSize is the BMP's real
  // byte count, so only the stated size is out of line.
  const std::vector<uint8_t> file =
      MakeGfx({{"File", "p.bmp"}, {"Width", side}, {"Height", side}, {"OriginalSize", std::to_string(bmp.size())}},
              DeflateRawBytes(bmp));
  ExpectRefusedBeforeAllocating(file, u"bomb.vxgfx", "picture container states 16384 x 16384");
}

// The checks leave room for what real encoders make of the flattest pictures.
TEST(PictureBombs, FlatPicturesOfOrdinarySizesStillDecode) {
  // The PNG and JPEG cases use these flat images; the BMP and GIF cases below are built from one
  // palette index.
  const TTestImage flat(1024, 1024, 0xFF336699);
  const TTestImage flatAlpha(1024, 1024, 0x80336699);
  struct TCase {
    std::vector<uint8_t> File;
    const char16_t* Name;
  };
  TBmpLayout rle;
  rle.Width = 1024;
  rle.Height = 1024;
  rle.Bits = 8;
  rle.Compression = 1;
  rle.Palette = {0xFF336699};
  // Every pixel uses palette index 0, the flat colour.
  rle.Indexes.assign(1024 * 1024, 0);
  TGifLayout gif;
  gif.Width = 1024;
  gif.Height = 1024;
  gif.GlobalPalette = {0xFF336699, 0xFF000000};
  TGifFrameLayout frame;
  frame.Width = 1024;
  frame.Height = 1024;
  frame.Indexes.assign(1024 * 1024, 0);
  gif.Frames = {frame};
  const std::vector<TCase> cases = {
      {MakeBmp(rle), u"flat.bmp"},
      {MakeGif(gif), u"flat.gif"},
      {MakePngColor(flatAlpha, true), u"flat.png"},
      {MakeJpeg(flat, 75), u"flat.jpg"},
      {MakeJpeg(flat, 75, false, true), u"flat-progressive.jpg"},
  };
  for (const auto& c : cases) {
    // Widens the ASCII file name to a std::string for the trace message.
    SCOPED_TRACE(std::string(c.Name, c.Name + std::char_traits<char16_t>::length(c.Name)));
    auto picture = Load(c.File, c.Name);
    ASSERT_TRUE(picture);
    TBitmap* bitmap = picture->GetMipLevel(0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 1024);
    EXPECT_EQ(bitmap->Height(), 1024);
    const TColor corner = bitmap->PixelColor(1023, 1023);
    // A tolerance of 3 on red and blue allows for JPEG loss at quality 75.
    EXPECT_NEAR(RedOf(corner), 0x33, 3);
    EXPECT_NEAR(BlueOf(corner), 0x99, 3);
  }
}

std::vector<uint8_t> Bmp32(int side, uint32_t seed) {
  TBmpLayout layout;
  layout.Width = side;
  layout.Height = side;
  layout.Bits = 32;
  layout.Pixels = PatternImage(side, side, seed, true).Pixels;
  return MakeBmp(layout);
}

TEST(PictureBudget, DecodedPicturesShareOneBudget) {
  // 512 x 512 x 4 bytes: 1 MB each; two fit a 2.5 MB budget, a third does not.
  const TSmallBudget budget(int64_t{5} << 19);
  // Measured after the budget is set: two pictures of 1,048,576 bytes fit 2,621,440 bytes, while a
  // third would bring the total to 3,145,728.
  const int64_t inUse = PictureMemoryInUse();
  TLogCapture log;
  auto first = Load(Bmp32(512, 1), u"a.bmp");
  auto second = Load(Bmp32(512, 2), u"b.bmp");
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  // At least 2 MB is charged while both live, so these BMPs are charged as soon as they load.
  EXPECT_GE(PictureMemoryInUse() - inUse, int64_t{2} << 20);
  const std::vector<uint8_t> third = Bmp32(512, 3);
  EXPECT_FALSE(Load(third, u"c.bmp"));
  // One refusal is logged twice: once as a refusal, once with the loader's file name.
  EXPECT_EQ(log.Containing("Picture refused: picture memory budget exceeded"), 1);
  EXPECT_EQ(log.Containing("LoadImage: c.bmp: picture memory budget exceeded"), 1);
  // Freeing a picture gives its memory back.
  first.reset();
  // Freeing the first picture makes room, so the same bytes now load and decode exactly.
  auto again = Load(third, u"c.bmp");
  ASSERT_TRUE(again);
  EXPECT_TRUE(SamePixels(*again->GetMipLevel(0), PatternImage(512, 512, 3, true)));
  second.reset();
  again.reset();
  // With all three gone, usage is back at the baseline: nothing stays charged.
  EXPECT_EQ(PictureMemoryInUse(), inUse);
}

TEST(PictureBudget, PicturesDecodedLaterAreRefusedThroughTheUsualFailure) {
  const TTestImage image = PatternImage(600, 600, 5);
  const std::vector<uint8_t> png = MakePngColor(image, false);
  const std::vector<uint8_t> jpeg = MakeJpeg(image, 90);
  const TSmallBudget budget(int64_t{1} << 20);  // below 600 x 600 x 3 bytes
  const int64_t inUse = PictureMemoryInUse();
  // Both formats read only the header at load, so the refusal must come later, as an exception
  // from GetMipLevel, without leaving memory charged; 600 x 600 x 3 is 1,080,000 bytes, above
  // 1,048,576.
  for (const auto& [file, name] : {std::pair{png, u"p.png"}, std::pair{jpeg, u"p.jpg"}}) {
    auto picture = Load(file, name);
    ASSERT_TRUE(picture);  // the header alone is read at load
    EXPECT_THROW(picture->GetMipLevel(0), std::exception);
    EXPECT_EQ(PictureMemoryInUse(), inUse);
  }
  // A 4 MB budget lets the same PNG decode; TSmallBudget still resets it to 0 at the end.
  SetPictureBudget(int64_t{4} << 20);
  auto picture = Load(png, u"p.png");
  ASSERT_TRUE(picture);
  EXPECT_TRUE(SamePixels(*picture->GetMipLevel(0), image));
}

TEST(PictureBudget, EnvironmentSetsTheBudgetAndTheDefaultIsAQuarterOfMemory) {
  // A budget of 0 is not fixed, so PictureBudget follows the environment; the variable is saved
  // first and restored at the end.
  SetPictureBudget(0);
  const char* saved = std::getenv("ZEL_PICTURE_BUDGET_MB");
  const std::string previous = saved ? saved : "";
  unsetenv("ZEL_PICTURE_BUDGET_MB");
  // Without the variable the budget is the default, at least 16 MB here.
  const int64_t quarter = PictureBudget();
  EXPECT_GE(quarter, int64_t{16} << 20);
  setenv("ZEL_PICTURE_BUDGET_MB", "3", 1);
  // The variable counts megabytes: 3 gives 3 << 20, or 3,145,728 bytes.
  EXPECT_EQ(PictureBudget(), int64_t{3} << 20);
  {
    TLogCapture log;
    // A 1024 x 1024 32-bit BMP needs 4,194,304 bytes, above the 3 MB budget.
    EXPECT_FALSE(Load(Bmp32(1024, 4), u"big.bmp"));  // 4 MB
    EXPECT_EQ(log.Containing("Picture refused: picture memory budget exceeded"), 1);
  }
  setenv("ZEL_PICTURE_BUDGET_MB", "nonsense", 1);
  // A value that is not a number falls back to the default.
  EXPECT_EQ(PictureBudget(), quarter);
  if (saved)
    setenv("ZEL_PICTURE_BUDGET_MB", previous.c_str(), 1);
  else
    unsetenv("ZEL_PICTURE_BUDGET_MB");
}

}  // namespace
}  // namespace zel
