// Button faces: the theme document, the nine-piece layout, the colour
// shifts, the error faces, the face names and the host that finds a
// button's theme in the show (falling back to "aqua").
#include "imaging/button_producer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "imaging/pixel_format.h"
#include "package/file_accessor.h"

namespace zel {
namespace {

// Theme pictures are 12 x 9 unless a test says otherwise, so the standard theme's FaceHeight is
// also 9.
constexpr int kPictureWidth = 12, kPictureHeight = 9;

// Every pixel of a theme picture is different: its colour spells its place
// and the picture's tag.
TColor PicturePixel(int tag, int x, int y) { return MakeColor(x * 20, y * 25, tag * 60, 255); }

TRef<TBitmapStore> MakePicture(const TString& name, int width, int height,
                               const std::function<TColor(int x, int y)>& pixel) {
  std::unique_ptr<TBitmap> bitmap = CreateBitmap(width, height, FormatA8R8G8B8());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t value = pixel(x, y);
      // Each value is copied raw into four bytes of the A8R8G8B8 row, so the TColor value must
      // match that pixel layout.
      std::memcpy(bitmap->ScanLine(y) + x * 4, &value, 4);
    }
  return MakeRef<TWrapperBitmapStore>(name, std::move(bitmap));
}

TColor PixelOf(TImage& image, int x, int y) {
  uint32_t pixel = 0;
  // Reads one pixel of mip level 0, converted to A8R8G8B8.
  image.GetMipLevel(0, FormatA8R8G8B8())->GetPixels32(x, y, std::span<uint32_t>(&pixel, 1), 0, 1);
  return pixel;
}

// The pictures a face is built from, by name; it remembers what was asked.
class TPictureBank {
 public:
  void Add(const TString& name, TRef<TBitmapStore> store) { fStores[name] = std::move(store); }
  void AddPattern(const TString& name, int tag, int height = kPictureHeight) {
    Add(name, MakePicture(name, kPictureWidth, height, [tag](int x, int y) { return PicturePixel(tag, x, y); }));
  }
  TPictureRequest Request() {
    // The lambda holds this bank, so the bank must outlive every producer it is given, and the
    // lock is there because host threads call it at the same time. Every name is logged, found or
    // not, and an unknown name gives nullptr.
    return [this](TStringView name) -> std::unique_ptr<TImage> {
      std::lock_guard lock(fLock);
      fAsked.emplace_back(name);
      const auto found = fStores.find(TString(name));
      return found == fStores.end() ? nullptr : std::make_unique<TImage>(found->second);
    };
  }
  bool WasAsked(TStringView name) {
    std::lock_guard lock(fLock);
    return std::find(fAsked.begin(), fAsked.end(), name) != fAsked.end();
  }

 private:
  std::mutex fLock;
  std::map<TString, TRef<TBitmapStore>> fStores;
  std::vector<TString> fAsked;
};

// A 12 x 9 picture cut in three columns of four (left, middle, right) and
// three rows of three (top, middle, bottom); the stretched pieces use the
// middle column 5.
std::string StateText(const std::string& section, const std::string& picture, int bottom = kPictureHeight) {
  // b is the bottom edge and m = b - 3 is where the bottom pieces start; with 9 rows, the top
  // pieces take rows 0-2, the middle ones 3-5 and the bottom ones 6-8. Each line gives picture,
  // left, top, right, bottom.
  const std::string b = std::to_string(bottom), m = std::to_string(bottom - 3);
  // clang-format off
  return "[" + section + "]\r\n" +
         "LeftTop=" + picture + ", 0, 0, 4, 3\r\n"
         "Top=" + picture + ", 5, 0, 8, 3\r\n"
         "RightTop=" + picture + ", 8, 0, 12, 3\r\n"
         "Right=" + picture + ", 8, 3, 12, " + m + "\r\n"
         "RightBottom=" + picture + ", 8, " + m + ", 12, " + b + "\r\n"
         "Bottom=" + picture + ", 5, " + m + ", 8, " + b + "\r\n"
         "LeftBottom=" + picture + ", 0, " + m + ", 4, " + b + "\r\n"
         "Left=" + picture + ", 0, 3, 4, " + m + "\r\n"
         "Center=" + picture + ", 5, 3, 8, " + m + "\r\n";
  // clang-format on
}

// All three states share one layout, and textParams is appended after them.
std::string ThemeText(const std::string& normal = "normal.png", const std::string& textParams = "") {
  return StateText("NormalState", normal) + StateText("HoverState", "hover.png") +
         StateText("ClickState", "click.png") + textParams;
}

class ButtonFaces : public ::testing::Test {
 protected:
  // Pictures tagged 0, 1 and 2 serve the three states, and the error face maker logs its text and
  // returns a red 7 x 3 picture, so a test can tell an error face by its width.
  void SetUp() override {
    bank.AddPattern(u"normal.png", 0);
    bank.AddPattern(u"hover.png", 1);
    bank.AddPattern(u"click.png", 2);
    producer.SetPictureRequest(bank.Request());
    producer.SetErrorFaceMaker([this](TStringView text) {
      errorTexts.emplace_back(text);
      return std::make_unique<TImage>(MakePicture(u"error", 7, 3, [](int, int) { return MakeColor(255, 0, 0); }));
    });
  }
  TPictureBank bank;
  TButtonProducer producer;
  std::vector<TString> errorTexts;
};

TEST_F(ButtonFaces, AWideFaceKeepsTheSidesAndStretchesTheMiddleColumn) {
  ASSERT_TRUE(producer.LoadTheme(ThemeText(), u"test"));
  EXPECT_EQ(producer.FaceHeight(), kPictureHeight);
  // Face takes the state and width, then lightness, saturation and hue, in the order the swatch
  // helper below passes them; the name is the theme followed by these numbers, with the hue right
  // after the width.
  auto face = producer.Face(0, 30, 0, 0, 0);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->Name(), u"Button: test:0:30:0:0:0");
  ASSERT_EQ(face->Width(), 30);
  ASSERT_EQ(face->Height(), kPictureHeight);
  // Left four columns as they are, right four from the picture's right
  // edge, everything between from the middle column.
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < 30; ++x) {
      // At width 30, columns 0-3 copy 0-3, columns 26-29 copy 8-11 (x - 18), and the 22 columns
      // between them all copy column 5.
      const int source = x < 4 ? x : x >= 26 ? x - 18 : 5;
      ASSERT_EQ(PixelOf(*face, x, y), PicturePixel(0, source, y)) << x << "," << y;
    }
  auto click = producer.Face(2, 30, 0, 0, 0);
  // The bottom-right pixel of the click face comes from pixel 11, 8 of the click picture.
  EXPECT_EQ(PixelOf(*click, 29, 8), PicturePixel(2, 11, 8));
  EXPECT_TRUE(bank.WasAsked(u"click.png"));
}

TEST_F(ButtonFaces, ANarrowFaceLetsTheRightPiecesCoverTheLeft) {
  ASSERT_TRUE(producer.LoadTheme(ThemeText(), u"test"));
  // At width 6 the left pieces cover columns 0-3 and the right pieces 2-5. The right ones win, so
  // columns 2-5 show picture columns 8-11 and only 0-1 remain from the left.
  auto face = producer.Face(0, 6, 0, 0, 0);
  ASSERT_NE(face, nullptr);
  for (int y = 0; y < kPictureHeight; ++y) {
    EXPECT_EQ(PixelOf(*face, 0, y), PicturePixel(0, 0, y));
    EXPECT_EQ(PixelOf(*face, 1, y), PicturePixel(0, 1, y));
    for (int x = 2; x < 6; ++x) EXPECT_EQ(PixelOf(*face, x, y), PicturePixel(0, x + 6, y)) << x << "," << y;
  }
  // A width of zero or less gives no face.
  EXPECT_EQ(producer.Face(0, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(producer.Face(0, -5, 0, 0, 0), nullptr);
}

TEST_F(ButtonFaces, StatesOfDifferentHeightShareTheTallestAndAlignToTheBottom) {
  // Tag 3 is 11 rows high, with its bottom pieces at rows 8-10.
  bank.AddPattern(u"tall.png", 3, 11);
  const std::string theme = StateText("NormalState", "normal.png") + StateText("HoverState", "tall.png", 11) +
                            StateText("ClickState", "click.png");
  ASSERT_TRUE(producer.LoadTheme(theme, u"mixed"));
  // The face height is the tallest state's, 11.
  EXPECT_EQ(producer.FaceHeight(), 11);
  auto normal = producer.Face(0, 20, 0, 0, 0);
  ASSERT_EQ(normal->Height(), 11);
  // The bottom pieces of the shorter state move down by two rows.
  EXPECT_EQ(PixelOf(*normal, 0, 10), PicturePixel(0, 0, 8));
  EXPECT_EQ(PixelOf(*normal, 10, 10), PicturePixel(0, 5, 8));
  EXPECT_EQ(PixelOf(*normal, 19, 10), PicturePixel(0, 11, 8));
  EXPECT_EQ(PixelOf(*normal, 19, 0), PicturePixel(0, 11, 0));
  auto hover = producer.Face(1, 20, 0, 0, 0);
  // The tall state itself needs no shift: its row 10 is the picture's own row 10.
  EXPECT_EQ(PixelOf(*hover, 19, 10), PicturePixel(3, 11, 10));
}

TEST_F(ButtonFaces, AFullTurnOfHueGivesTheUnshiftedFace) {
  ASSERT_TRUE(producer.LoadTheme(ThemeText(), u"test"));
  auto plain = producer.Face(0, 25, 0, 0, 0);
  // Hue 360 must match hue 0 pixel for pixel, yet the face name keeps 360; hue 90 must change more
  // than 100 of the 225 pixels.
  auto turned = producer.Face(0, 25, 0, 0, 360);
  auto shifted = producer.Face(0, 25, 0, 0, 90);
  EXPECT_EQ(turned->Name(), u"Button: test:0:25:360:0:0");
  int changed = 0;
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < 25; ++x) {
      ASSERT_EQ(PixelOf(*turned, x, y), PixelOf(*plain, x, y)) << x << "," << y;
      changed += PixelOf(*shifted, x, y) != PixelOf(*plain, x, y);
    }
  EXPECT_GT(changed, 100);
}

TEST_F(ButtonFaces, ShiftsMoveHueSaturationAndLightnessAndKeepAlpha) {
  // The swatch holds red at alpha 200, a mid grey, and blue at alpha 10; each shift must pass
  // alpha through unchanged.
  const TColor kColors[] = {MakeColor(255, 0, 0, 200), MakeColor(90, 90, 90, 255), MakeColor(0, 0, 255, 10)};
  bank.Add(u"swatch.png", MakePicture(u"swatch.png", 3, 1, [&kColors](int x, int) { return kColors[x]; }));
  // This one-piece theme uses plain newlines, and a 3-wide face just copies the 3 x 1 swatch
  // before shifting it.
  ASSERT_TRUE(producer.LoadTheme("[NormalState]\nLeftTop=swatch.png,0,0,3,1\n", u"swatch"));
  const auto pixel = [this](int x, int lightness, int saturation, int hue) {
    return PixelOf(*producer.Face(0, 3, lightness, saturation, hue), x, 0);
  };
  // A third of the circle takes red to (nearly) green, back the other way
  // to (nearly) blue; a grey has no hue to turn.
  const TColor green = pixel(0, 0, 0, 120);
  EXPECT_EQ(RedOf(green), 0u);
  EXPECT_EQ(GreenOf(green), 255u);
  EXPECT_LE(BlueOf(green), 3u);
  EXPECT_EQ(AlphaOf(green), 200u);
  const TColor blue = pixel(0, 0, 0, -120);
  EXPECT_LE(RedOf(blue), 5u);
  EXPECT_EQ(GreenOf(blue), 0u);
  EXPECT_EQ(BlueOf(blue), 255u);
  EXPECT_EQ(pixel(1, 0, 0, 120), kColors[1]);
  // Full lightness is white, no saturation is grey.
  EXPECT_EQ(pixel(0, 100, 0, 0), MakeColor(255, 255, 255, 200));
  EXPECT_EQ(pixel(2, 100, 0, 0), MakeColor(255, 255, 255, 10));
  const TColor grey = pixel(0, 0, -100, 0);
  EXPECT_EQ(RedOf(grey), GreenOf(grey));
  EXPECT_EQ(GreenOf(grey), BlueOf(grey));
  // Pure red loses its saturation but keeps its HSL lightness of 127.5, so each channel lands at
  // 127 or 128.
  EXPECT_NEAR(static_cast<int>(RedOf(grey)), 128, 1);
  // Darker by a quarter: lightness 127.5 - 64 on the same hue.
  const TColor dark = pixel(0, -25, 0, 0);
  // At lightness 63.5 and full saturation, the top channel is 2 x 63.5 = 127.
  EXPECT_NEAR(static_cast<int>(RedOf(dark)), 127, 1);
  EXPECT_EQ(GreenOf(dark), 0u);
}

TEST_F(ButtonFaces, AMissingPictureGivesTheErrorFaceUnderTheFaceName) {
  // Only the normal state names the missing lost.png.
  ASSERT_TRUE(producer.LoadTheme(ThemeText("lost.png"), u"test"));
  auto face = producer.Face(0, 30, 0, 0, 0);
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(errorTexts.size(), 1u);
  EXPECT_EQ(errorTexts[0], u"Incorrect Image: lost.png");
  EXPECT_EQ(face->Name(), u"Button: test:0:30:0:0:0");
  // The face is the 7-wide error picture rather than the requested 30, though it carries the
  // requested name.
  EXPECT_EQ(face->Width(), 7);
  EXPECT_EQ(PixelOf(*face, 3, 1), MakeColor(255, 0, 0));
  // The other states have their pictures.
  auto hover = producer.Face(1, 30, 0, 0, 0);
  EXPECT_EQ(hover->Width(), 30);
  // Building the hover face calls the error maker no further.
  EXPECT_EQ(errorTexts.size(), 1u);
}

TEST_F(ButtonFaces, WithoutPicturesTheFaceIsTheFileOpenError) {
  // No picture request is set on this producer, so it cannot get any picture.
  TButtonProducer bare;
  ASSERT_TRUE(bare.LoadTheme(ThemeText(), u"test"));
  EXPECT_EQ(bare.Face(0, 30, 0, 0, 0), nullptr);  // no error maker either
  std::vector<TString> texts;
  bare.SetErrorFaceMaker([&texts](TStringView text) {
    texts.emplace_back(text);
    return std::make_unique<TImage>(MakePicture(u"e", 2, 2, [](int, int) { return 0u; }));
  });
  auto face = bare.Face(0, 30, 0, 0, 0);
  ASSERT_NE(face, nullptr);
  // Without a picture request the error text is FileOpenError, not Incorrect Image.
  EXPECT_EQ(texts, std::vector<TString>{u"FileOpenError"});
}

TEST_F(ButtonFaces, ATextWithoutPiecesIsNotReady) {
  // A theme holding only TextParams has no pieces, so LoadTheme reports false and Face gives
  // nothing.
  EXPECT_FALSE(producer.LoadTheme("[TextParams]\nColor=1,2,3\n", u"empty"));
  EXPECT_FALSE(producer.Ready());
  EXPECT_EQ(producer.Face(0, 30, 0, 0, 0), nullptr);
  // Loading again replaces everything the first theme set.
  ASSERT_TRUE(producer.LoadTheme(ThemeText(), u"again"));
  EXPECT_TRUE(producer.Ready());
  EXPECT_EQ(producer.ThemeName(), u"again");
  // The first theme's Color is gone after the reload, and the caption colour is back to its
  // default of 0.
  EXPECT_EQ(producer.CaptionColor(), 0u);
}

TEST(ButtonTheme, PiecesReadFiveFieldsWithBadNumbersAsZero) {
  TButtonProducer producer;
  // The picture name is trimmed at its ends but keeps its inner space, x reads as 0 and $10 as
  // hexadecimal 16; a line holding only a name gets zeros.
  ASSERT_TRUE(producer.LoadTheme("[HoverState]\nTop= a b.png ,1, x ,3,$10\nCenter=c.png\n", u"t"));
  // Pieces takes the state index (1 is HoverState) and is indexed by TButtonPieceKind.
  const TButtonPiece& top = producer.Pieces(1)[static_cast<size_t>(TButtonPieceKind::Top)];
  EXPECT_EQ(top, (TButtonPiece{u"a b.png", 1, 0, 3, 16}));
  EXPECT_EQ(producer.Pieces(1)[static_cast<size_t>(TButtonPieceKind::Center)], (TButtonPiece{u"c.png", 0, 0, 0, 0}));
  // A state the text never names keeps its default pieces.
  EXPECT_EQ(producer.Pieces(0)[static_cast<size_t>(TButtonPieceKind::Top)], TButtonPiece{});
  // The face height is 16, the bottom edge of the Top piece.
  EXPECT_EQ(producer.FaceHeight(), 16);
}

TEST(ButtonTheme, TextParamsAndTheirDefaults) {
  TButtonProducer defaults;
  ASSERT_TRUE(defaults.LoadTheme(ThemeText(), u"t"));
  EXPECT_EQ(defaults.CaptionColor(), 0u);
  EXPECT_EQ(defaults.ButtonOffset(), 0);
  EXPECT_EQ(defaults.MinWidth(), 0);
  EXPECT_EQ(defaults.Filtering(), TButtonFiltering::Default);

  TButtonProducer given;
  ASSERT_TRUE(given.LoadTheme(
      ThemeText("normal.png", "[TextParams]\nColor=255,128,0\nBtnOffset=12.5\nBtnMinWidth=150\nFiltering=Bilinear\n"),
      u"t"));
  // Color packs red, green and blue as 0xRRGGBB, so 255, 128, 0 gives 0xFF8000.
  EXPECT_EQ(given.CaptionColor(), 0xFF8000u);
  EXPECT_EQ(given.ButtonOffset(), 12.5);
  EXPECT_EQ(given.MinWidth(), 150);
  EXPECT_EQ(given.Filtering(), TButtonFiltering::Bilinear);

  TButtonProducer words;
  // Filtering names match without regard to case.
  ASSERT_TRUE(words.LoadTheme(ThemeText("normal.png", "[TextParams]\nFiltering=nearest\n"), u"t"));
  EXPECT_EQ(words.Filtering(), TButtonFiltering::Nearest);
  // Smooth is not a known filter, so Filtering falls back to Default, and a Color of two numbers
  // leaves 0; reloading the same producer sets both afresh.
  ASSERT_TRUE(words.LoadTheme(ThemeText("normal.png", "[TextParams]\nFiltering=Smooth\nColor=1,2\n"), u"t"));
  EXPECT_EQ(words.Filtering(), TButtonFiltering::Default);
  EXPECT_EQ(words.CaptionColor(), 0u);
}

TEST(ButtonFaceName, RoundTripsAThemeHoldingColons) {
  // A theme holding colons and a space must survive the round trip, and so must an empty theme.
  const TButtonFaceRequest request{u"my:odd: theme", 2, 140, -30, 45, 7};
  const TString name = BuildButtonFaceName(request);
  EXPECT_EQ(name, u"Button: my:odd: theme:2:140:-30:45:7");
  EXPECT_EQ(ParseButtonFaceName(name), request);
  EXPECT_EQ(ParseButtonFaceName(BuildButtonFaceName({u"", 1, 2, 3, 4, 5})), (TButtonFaceRequest{u"", 1, 2, 3, 4, 5}));
}

TEST(ButtonFaceName, FieldsThatDoNotParseAreZero) {
  // In each of these names the theme is the text before the first colon, and any field that is
  // missing, empty or not a number reads as 0.
  EXPECT_EQ(ParseButtonFaceName(u"Button: aqua:1:wide:x:2:"), (TButtonFaceRequest{u"aqua", 1, 0, 0, 2, 0}));
  EXPECT_EQ(ParseButtonFaceName(u"Button: aqua:1:80"), (TButtonFaceRequest{u"aqua", 1, 80, 0, 0, 0}));
  EXPECT_EQ(ParseButtonFaceName(u"Button: aqua"), (TButtonFaceRequest{u"aqua", 0, 0, 0, 0, 0}));
  EXPECT_EQ(ParseButtonFaceName(u"Button: "), TButtonFaceRequest{});
}

// ---------------------------------------------------------------------------
// The host

// Entries of a show held in memory; it counts how often each was opened.
class TMemorySource : public TFileSource {
 public:
  void Add(const TString& name, const std::string& text) { fEntries[name] = text; }
  std::unique_ptr<TStream> Open(TStringView name) override {
    std::lock_guard lock(fLock);
    // Every open is counted, misses included, so a test can see that a missing theme file was
    // looked for only once.
    ++fOpens[TString(name)];
    const auto found = fEntries.find(TString(name));
    if (found == fEntries.end()) return nullptr;
    // Each open gets a fresh stream holding a copy of the text, rewound to 0 so the reader starts
    // at its first byte.
    auto stream = std::make_unique<TMemoryStream>();
    stream->Write(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(found->second.data()), found->second.size()));
    stream->SetPosition(0);
    return stream;
  }
  int Opens(const TString& name) {
    std::lock_guard lock(fLock);
    // operator[] gives 0 for a name that was never opened.
    return fOpens[name];
  }

 private:
  std::mutex fLock;
  std::map<TString, std::string> fEntries;
  std::map<TString, int> fOpens;
};

class ButtonHost : public ::testing::Test {
 protected:
  // Only aqua's folder holds normal.png. The bank keeps a tag 0 picture under the folder path and
  // a tag 1 picture under the bare name, so a single pixel tells which one a face used.
  void SetUp() override {
    source->Add(u"Buttons\\aqua\\btn.ini", ThemeText());
    source->Add(u"Buttons\\aqua\\normal.png", "a picture");
    source->Add(u"Buttons\\plain\\btn.ini", ThemeText());
    bank.AddPattern(u"Buttons\\aqua\\normal.png", 0);
    bank.AddPattern(u"normal.png", 1);
    bank.AddPattern(u"hover.png", 2);
    bank.AddPattern(u"click.png", 3);
  }
  std::unique_ptr<TButtonProducerHost> MakeHost() {
    // The host looks for themes below Buttons\\, and its error face maker always returns null.
    return std::make_unique<TButtonProducerHost>(&accessor, u"Buttons\\", bank.Request(),
                                                 [](TStringView) { return nullptr; });
  }
  TRef<TMemorySource> source = MakeRef<TMemorySource>();
  TFileAccessor accessor{source};
  TPictureBank bank;
};

TEST_F(ButtonHost, AMissingThemeFallsBackToAqua) {
  auto host = MakeHost();
  // silver has no btn.ini, so the host hands back the aqua producer itself, the very same pointer.
  TButtonProducer* aqua = host->Producer(u"aqua");
  ASSERT_NE(aqua, nullptr);
  EXPECT_EQ(aqua->ThemeName(), u"aqua");
  EXPECT_EQ(host->Producer(u"silver"), aqua);
  auto face = host->MakeFace(u"Button: silver:0:30:0:0:0");
  ASSERT_NE(face, nullptr);
  // The face carries the requested theme's name even though aqua built it.
  EXPECT_EQ(face->Name(), u"Button: silver:0:30:0:0:0");
  EXPECT_EQ(face->Width(), 30);
  // The picture in the theme's folder is taken over the one of that name
  // elsewhere.
  EXPECT_TRUE(bank.WasAsked(u"Buttons\\aqua\\normal.png"));
  // Tag 0 at pixel 0, 0 means the folder picture was used.
  EXPECT_EQ(PixelOf(*face, 0, 0), PicturePixel(0, 0, 0));
}

TEST_F(ButtonHost, PicturesOutsideTheThemeFolderAreTakenAsWritten) {
  auto host = MakeHost();
  TButtonProducer* plain = host->Producer(u"plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_NE(plain, host->Producer(u"aqua"));
  // Piece 0 of state 0 is LeftTop. Its picture name becomes the folder path only where the folder
  // holds that entry, as aqua's hover.png, left as written, shows.
  EXPECT_EQ(plain->Pieces(0)[0].PictureName, u"normal.png");
  EXPECT_EQ(host->Producer(u"aqua")->Pieces(0)[0].PictureName, u"Buttons\\aqua\\normal.png");
  EXPECT_EQ(host->Producer(u"aqua")->Pieces(1)[0].PictureName, u"hover.png");
  auto face = host->MakeFace(u"Button: plain:0:30:0:0:0");
  ASSERT_NE(face, nullptr);
  // Tag 1 means the bare-named picture was used.
  EXPECT_EQ(PixelOf(*face, 0, 0), PicturePixel(1, 0, 0));
}

TEST_F(ButtonHost, WithoutAquaThereIsNoFace) {
  auto empty = MakeRef<TMemorySource>();
  TFileAccessor emptyAccessor(empty);
  // With no theme at all, not even aqua, there is no producer and no face.
  TButtonProducerHost host(&emptyAccessor, u"Buttons\\", bank.Request(), {});
  EXPECT_EQ(host.Producer(u"silver"), nullptr);
  EXPECT_EQ(host.MakeFace(u"Button: silver:0:30:0:0:0"), nullptr);
  // Without an accessor nothing can be read, so even aqua gives null.
  TButtonProducerHost noAccessor(nullptr, u"Buttons\\", bank.Request(), {});
  EXPECT_EQ(noAccessor.Producer(u"aqua"), nullptr);
}

TEST_F(ButtonHost, ThreadsAskingAtOnceShareOneLoad) {
  auto host = MakeHost();
  std::vector<std::thread> threads;
  std::vector<TButtonProducer*> found(8, nullptr);
  // Threads alternate between aqua and silver, and each writes only its own slot.
  for (size_t i = 0; i < found.size(); ++i)
    threads.emplace_back([&host, &found, i] { found[i] = host->Producer(i % 2 ? u"silver" : u"aqua"); });
  for (auto& thread : threads) thread.join();
  ASSERT_NE(found[0], nullptr);
  // The silver fallback and aqua itself resolve to one producer.
  for (TButtonProducer* producer : found) EXPECT_EQ(producer, found[0]);
  // Each theme file is opened once, the missing silver one included, so concurrent requests and
  // the fallback share a single load.
  EXPECT_EQ(source->Opens(u"Buttons\\aqua\\btn.ini"), 1);
  EXPECT_EQ(source->Opens(u"Buttons\\silver\\btn.ini"), 1);
}

}  // namespace
}  // namespace zel
