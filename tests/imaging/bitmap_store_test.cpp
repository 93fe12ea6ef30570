/*
 * Tests the bitmap store, which makes mip levels on demand by halving the level above and caches
 * one bitmap per level and per requested format or class. A request for a deep level builds and
 * caches every level on the way, and other formats are converted copies of the native level. The
 * tests also cover the filter weights and rounding, alpha, cancelling through progress, assertions
 * raised by faulty subclasses, concurrent requests, LevelForSize, TImage handles sharing one
 * reference-counted store, and the rotation applied on load.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include "assertion_capture.h"

#include "core/streams.h"
#include "imaging/bitmap_store.h"
#include "imaging/image_loader.h"
#include "imaging/test_pictures.h"

namespace zel {
namespace {

using AssertionCapture = testing_support::TAssertionCapture;

using testing::PatternImage;
using testing::SamePixels;
using testing::TTestImage;

// Copies the test image row by row into a 32-bit bitmap, four bytes per pixel, and converts it
// with CloneAs only when another format is asked for; an ARGB request gets the copy itself.
std::unique_ptr<TBitmap> FromImage(const TTestImage& image, TCommonPixelFormat* format = FormatA8R8G8B8()) {
  auto argb = CreateBitmap(image.Width, image.Height, FormatA8R8G8B8());
  for (int y = 0; y < image.Height; ++y)
    std::memcpy(argb->ScanLine(y), &image.Pixels[static_cast<size_t>(y) * image.Width],
                static_cast<size_t>(image.Width) * 4);
  return format == FormatA8R8G8B8() ? std::move(argb) : argb->CloneAs(format, TBitmapClass::None);
}

// Stores default to R8G8B8, so they have no alpha unless a test asks for it.
TRef<TBitmapStore> StoreOf(const TTestImage& image, TCommonPixelFormat* format = FormatR8G8B8()) {
  return MakeRef<TWrapperBitmapStore>(u"test", FromImage(image, format));
}

// 9 x 7 halves with rounding up to 5 x 4 at level 1, then to 3 x 2 at level 2.
TEST(BitmapStoreLevels, LevelsAreMadeOnceAndCached) {
  auto store = StoreOf(PatternImage(9, 7, 1));
  TBitmap* level0 = store->GetMipLevel(0);
  EXPECT_EQ(store->GetMipLevel(0), level0);
  TBitmap* level2 = store->GetMipLevel(2);
  EXPECT_EQ(level2->Width(), 3);
  EXPECT_EQ(level2->Height(), 2);
  EXPECT_EQ(store->GetMipLevel(2), level2);
  // Level 2 is made from level 1, which is cached as it is made, so that level holds exactly one
  // bitmap.
  EXPECT_EQ(store->CachedBitmapCount(1), 1);  // made on the way, once
  // Another format is a cached copy of the native bitmap.
  TBitmap* argb = store->GetMipLevel(0, FormatA8R8G8B8());
  EXPECT_NE(argb, level0);
  EXPECT_EQ(argb->Format(), FormatA8R8G8B8());
  EXPECT_EQ(store->GetMipLevel(0, FormatA8R8G8B8()), argb);
  // Level 0 now holds the native bitmap and its ARGB copy.
  EXPECT_EQ(store->CachedBitmapCount(0), 2);
  EXPECT_EQ(argb->PixelColor(4, 3), level0->PixelColor(4, 3));
}

TEST(BitmapStoreLevels, WrappedDirectBitmapsServeDirectRequests) {
  auto store = StoreOf(PatternImage(4, 4, 9));
  TBitmap* native = store->GetMipLevel(0);
  // A wrapper store keeps the given bitmap as a TSysDirectWrapper, which satisfies Direct and Sys
  // requests without a copy, so the level keeps one bitmap.
  ASSERT_NE(dynamic_cast<TSysDirectWrapper*>(native), nullptr);
  EXPECT_EQ(store->GetMipLevel(0, nullptr, TBitmapClass::Direct), native);
  EXPECT_EQ(store->GetMipLevel(0, FormatR8G8B8(), TBitmapClass::Sys), native);
  EXPECT_EQ(store->CachedBitmapCount(0), 1);
  // A plain direct bitmap is no TSysBitmap: a Sys request gets a copy.
  auto direct = MakeRef<TWrapperBitmapStore>(u"direct", std::make_unique<TDirectBitmap>(3, 3, FormatR8G8B8()));
  // This store wraps a bare TDirectBitmap: the Direct request gets it, and the Sys request makes
  // and caches a second bitmap.
  TBitmap* plain = direct->GetMipLevel(0, nullptr, TBitmapClass::Direct);
  TBitmap* sys = direct->GetMipLevel(0, nullptr, TBitmapClass::Sys);
  EXPECT_NE(plain, sys);
  EXPECT_NE(dynamic_cast<TSysBitmap*>(sys), nullptr);
  EXPECT_EQ(direct->CachedBitmapCount(0), 2);
}

TEST(BitmapStoreLevels, HalvingSizesRoundUp) {
  auto store = StoreOf(PatternImage(5, 3, 2));
  // Each size is (n + 1) / 2 and never below 1: width 5, 3, 2, 1, 1 and height 3, 2, 1, 1, 1.
  const int expected[][2] = {{5, 3}, {3, 2}, {2, 1}, {1, 1}, {1, 1}};
  for (int level = 0; level < 5; ++level) {
    TBitmap* b = store->GetMipLevel(level);
    EXPECT_EQ(b->Width(), expected[level][0]) << level;
    EXPECT_EQ(b->Height(), expected[level][1]) << level;
  }
  auto single = StoreOf(PatternImage(1, 1, 3));
  // Halving a 1 x 1 picture keeps both its size and its colour.
  EXPECT_EQ(single->GetMipLevel(1)->Width(), 1);
  EXPECT_EQ(single->GetMipLevel(1)->PixelColor(0, 0), single->GetMipLevel(0)->PixelColor(0, 0));
}

TEST(BitmapStoreLevels, HalvingIsTheBinomialAverage) {
  // Uniform pictures stay uniform.
  TTestImage flat(6, 6, 0xFF336699);
  // The weights add up to 16, so a uniform 6 x 6 picture halves to the same colour at 3 x 3.
  EXPECT_TRUE(SamePixels(*StoreOf(flat)->GetMipLevel(1), TTestImage(3, 3, 0xFF336699)));
  // Two columns 0 and 128: the left tap is clamped onto column 0, so the
  // weights are 3 to 1: (3 * 0 + 128) / 4 = 32.
  TTestImage columns(2, 2, 0xFF000000);
  columns.At(1, 0) = columns.At(1, 1) = 0xFF808080;
  // New pixel 0 takes columns -1, 0 and 1 with weights 1, 2 and 1; -1 clamps to 0, giving 3 for
  // column 0 and 1 for column 1.
  EXPECT_EQ(StoreOf(columns)->GetMipLevel(1)->PixelColor(0, 0), 0xFF202020u);
  // A single bright pixel at (2, 2) of a 5 x 5 picture is the centre tap of
  // new pixel (1, 1), weight 4/16, and out of reach of the corners.
  TTestImage dot(5, 5, 0xFF000000);
  dot.At(2, 2) = 0xFFF0F0F0;
  auto dotStore = StoreOf(dot);
  TBitmap* half = dotStore->GetMipLevel(1);
  EXPECT_EQ(half->PixelColor(1, 1), 0xFF3C3C3Cu);  // 0xF0 * 4 / 16
  EXPECT_EQ(half->PixelColor(0, 0), 0xFF000000u);  // taps 0..1 never reach column 2
  // New pixel (2, 2) takes columns 3, 4 and 5, and 5 clamps to 4, so column 2 never reaches it.
  EXPECT_EQ(half->PixelColor(2, 2), 0xFF000000u);
}

// An ARGB store halves in ARGB, and alpha 0x80 survives the averaging of a uniform picture; the
// R8G8B8 store of the same image stays R8G8B8.
TEST(BitmapStoreLevels, AlphaPicturesHalveIn32Bits) {
  TTestImage image(4, 4, 0x80FF0000);
  auto store = StoreOf(image, FormatA8R8G8B8());
  TBitmap* half = store->GetMipLevel(1);
  EXPECT_EQ(half->Format(), FormatA8R8G8B8());
  EXPECT_EQ(half->PixelColor(1, 1), 0x80FF0000u);
  auto opaque = StoreOf(image, FormatR8G8B8());
  EXPECT_EQ(opaque->GetMipLevel(1)->Format(), FormatR8G8B8());
}

TEST(BitmapStoreLevels, ProgressCanStopAReduction) {
  auto store = StoreOf(PatternImage(8, 8, 4));
  // The callback returns false once the fraction reaches 0.3, which aborts the halving with
  // EAbort.
  store->SetProgress([](float f) { return f < 0.3f; });
  EXPECT_THROW(store->GetMipLevel(1), EAbort);
  store->SetProgress({});
  // Clearing the callback with an empty function and asking again builds the level in full.
  EXPECT_EQ(store->GetMipLevel(1)->Width(), 4);  // a later request still works
}

// A faulty subclass: CreateLevel returns nothing, or else a bitmap marked one level too deep, and
// these set off the two assertions checked below.
class TBrokenStore : public TBitmapStore {
 public:
  TBrokenStore(bool wrongLevel) : TBitmapStore(u"broken", 2, 2, FormatR8G8B8()), fWrongLevel(wrongLevel) {}

 protected:
  TLevelBitmap CreateLevel(int level, TCommonPixelFormat*, TBitmapClass) override {
    if (!fWrongLevel) return {};
    return TLevelBitmap::Own(CreateBitmap(2, 2, FormatR8G8B8()), level + 1);
  }

 private:
  bool fWrongLevel;
};

TEST(BitmapStoreLevels, BrokenStoresAreProgrammingErrors) {
  AssertionCapture capture;
  auto missing = MakeRef<TBrokenStore>(false);
  EXPECT_THROW(missing->GetMipLevel(3), EAssertionFailed);
  EXPECT_NE(capture.Last().find("\"TBrokenStore.GetMipLevel(3)\" Not Assigned"), std::string::npos);
  auto wrong = MakeRef<TBrokenStore>(true);
  EXPECT_THROW(wrong->GetMipLevel(0), EAssertionFailed);
  EXPECT_NE(capture.Last().find("Incorrect MipLevelIndex"), std::string::npos);
  auto store = StoreOf(PatternImage(2, 2, 5));
  EXPECT_THROW(store->GetMipLevel(-1), EAssertionFailed);
  // The negative index is rejected by the store itself before any CreateLevel call, so its message
  // names the store class and not this one.
  EXPECT_NE(capture.Last().find("TSysBitmapStore.GetMipLevel - Index<0"), std::string::npos);
}

TEST(BitmapStoreLevels, ConcurrentRequestsGetTheSameBitmap) {
  auto store = StoreOf(PatternImage(300, 200, 6));
  TBitmap* results[4] = {};
  std::vector<std::thread> threads;
  // Four threads ask for the ARGB form of level 2 at once.
  for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { results[i] = store->GetMipLevel(2, FormatA8R8G8B8()); });
  for (auto& t : threads) t.join();
  for (int i = 1; i < 4; ++i) EXPECT_EQ(results[i], results[0]);
  // All threads get one pointer, and level 2 holds only the native bitmap and one ARGB copy, so
  // the racing requests made no duplicates.
  EXPECT_EQ(store->CachedBitmapCount(2), 2);
}

TEST(LevelForSize, FindsTheLastLevelAboveTheTarget) {
  // 4000 x 3000 with a 1024 x 768 target: level 1 (2000 x 1500) is still larger, level 2 (1000 x
  // 750) is not, so the result is 1.
  EXPECT_EQ(LevelForSize(4000, 3000, 1024, 768), 1);
  EXPECT_EQ(LevelForSize(800, 600, 1024, 768), 0);
  EXPECT_EQ(LevelForSize(4000, 500, 1024, 768), 0);  // already below in one dimension
  // 8192 / 2^12 = 2 is still above 1, while 2^13 would reach 1, so the result is 12.
  EXPECT_EQ(LevelForSize(8192, 8192, 1, 1), 12);
  AssertionCapture capture;
  // A zero target size is rejected by assertion.
  EXPECT_THROW(LevelForSize(100, 100, 0, 10), EAssertionFailed);
}

TEST(ImageHandles, HandlesShareTheStoreAndOwnTheirCompanions) {
  auto store = StoreOf(PatternImage(4, 2, 7));
  TBitmapStore* raw = store.Get();
  struct TCompanion : TObj {
    explicit TCompanion(int& count) : fCount(count) { ++fCount; }
    ~TCompanion() override { --fCount; }
    int& fCount;
  };
  int alive = 0;
  // The image takes over the store reference, so the count stays 1; Share adds a second reference.
  auto image = std::make_unique<TImage>(std::move(store));
  EXPECT_EQ(raw->RefCount(), 1);
  image->Attached().push_back(std::make_unique<TCompanion>(alive));
  auto second = image->Share();
  EXPECT_EQ(raw->RefCount(), 2);
  EXPECT_EQ(second->Width(), 4);
  EXPECT_EQ(second->Height(), 2);
  EXPECT_EQ(second->Format(), FormatR8G8B8());
  EXPECT_EQ(second->GetMipLevel(0), image->GetMipLevel(0));
  // The companion belongs to the first image alone and dies with it, while the second image keeps
  // the store alive and still builds levels.
  image.reset();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(raw->RefCount(), 1);
  EXPECT_EQ(second->GetMipLevel(1)->Width(), 2);
}

TEST(Orientation, HooksTurnThePicture) {
  TTestImage image(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) image.At(x, y) = 0xFF000000u | static_cast<uint32_t>(y * 16 + x);
  auto bitmap = FromImage(image);
  // As the assertions show, code 6 turns the picture clockwise, code 8 counter-clockwise and code
  // 3 half a turn; 6 and 8 swap width and height.
  auto cw = RotateBitmap(*bitmap, 6);
  ASSERT_EQ(cw->Width(), 2);
  ASSERT_EQ(cw->Height(), 3);
  // Clockwise: the bottom-left corner comes to the top-left.
  EXPECT_EQ(cw->PixelColor(0, 0), image.At(0, 1));
  EXPECT_EQ(cw->PixelColor(1, 0), image.At(0, 0));
  EXPECT_EQ(cw->PixelColor(0, 2), image.At(2, 1));
  auto ccw = RotateBitmap(*bitmap, 8);
  EXPECT_EQ(ccw->PixelColor(0, 0), image.At(2, 0));
  EXPECT_EQ(ccw->PixelColor(1, 2), image.At(0, 1));
  auto half = RotateBitmap(*bitmap, 3);
  EXPECT_EQ(half->PixelColor(0, 0), image.At(2, 1));
  EXPECT_EQ(half->PixelColor(2, 1), image.At(0, 0));
  // OrientationHook is false for codes 1 and 2 and true for 6.
  EXPECT_FALSE(OrientationHook(1));
  EXPECT_FALSE(OrientationHook(2));
  EXPECT_TRUE(OrientationHook(6));
}

TEST(Orientation, LoadedPicturesReportTheTurnedSize) {
  const TTestImage image = PatternImage(5, 3, 8);
  testing::TBmpLayout layout;
  layout.Width = 5;
  layout.Height = 3;
  layout.Pixels = image.Pixels;
  const auto bmp = testing::MakeBmp(layout);
  TMemoryStream stream;
  stream.Write(std::span<const uint8_t>(bmp));
  for (int code : {6, 8}) {
    stream.SetPosition(0);
    TLoadParams params;
    params.Orientation = code;
    auto picture = LoadImage(stream, u"turned.bmp", params);
    ASSERT_TRUE(picture);
    // The loaded 5 x 3 picture reports the turned size, 3 x 5, before any level is made.
    EXPECT_EQ(picture->Width(), 3);
    EXPECT_EQ(picture->Height(), 5);
    TBitmap* level0 = picture->GetMipLevel(0);
    EXPECT_EQ(level0->Width(), 3);
    // Clockwise, new (0, 0) is old (0, 2), the bottom-left corner; counter-clockwise it is old (4,
    // 0), the top-right corner.
    EXPECT_EQ(level0->PixelColor(0, 0), code == 6 ? image.At(0, 2) : image.At(4, 0));
    // Level 1 halves the turned width 3 to 2, so the mip levels follow the turned picture.
    EXPECT_EQ(picture->GetMipLevel(1)->Width(), 2);
  }
}

}  // namespace
}  // namespace zel
