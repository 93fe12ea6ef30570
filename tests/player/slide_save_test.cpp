// Saving a slide's picture: what the picture callback gives for each kind,
// the name offered, the folder the dialog starts in, the path kept in the
// chosen folder, writing through a temporary file, and the dialogs driven
// by scripted windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "imaging/bmp_decoder.h"
#include "imaging/image_lib_store.h"
#include "imaging/picture_loading.h"
#include "log_capture.h"
#include "memory_file_source.h"
#include "player/save_naming.h"
#include "player/slide_saver.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

using TBytesSource = testing_support::TMemoryFileSource;

// A folder of its own for each test, removed afterwards.
struct TFolder {
  TFolder() {
    std::string pattern = (fs::temp_directory_path() / "zel-save-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the pattern's buffer in place and creates the folder.
    path = ::mkdtemp(pattern.data());
  }
  ~TFolder() {
    std::error_code error;
    fs::remove_all(path, error);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string path;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Binary mode keeps the bytes exactly as given.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A picture whose every pixel differs from its neighbours.
std::unique_ptr<TBitmap> Pattern(int width, int height, bool alpha = false) {
  // Each channel comes from a different product of x and y, masked to 8 bits. Pixel (2, 3), for
  // example, is red 74, green 177, blue 17, and with alpha 255 - 5 = 250. Alpha runs from 255 down
  // to 128, so a shifted or flipped copy fails the comparison.
  auto bitmap = std::make_unique<TDirectBitmap>(width, height, alpha ? FormatA8R8G8B8() : FormatR8G8B8());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bitmap->Fill(TRect::FromSize(x, y, 1, 1), MakeColor((x * 37) & 0xFF, (y * 59) & 0xFF, (x * y + 11) & 0xFF,
                                                          alpha ? 255 - ((x + y) & 0x7F) : 255));
  return bitmap;
}

std::string PngOf(const TBitmap& bitmap) {
  TMemoryStream stream;
  // The PNG is encoded into memory, and these bytes are served as an entry of the show.
  SavePng(bitmap, stream);
  const auto bytes = stream.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

void ExpectSamePixels(const TBitmap& actual, const TBitmap& expected) {
  // A failed ASSERT returns from this helper only, reporting the first pixel that differs with its
  // coordinates.
  ASSERT_EQ(actual.Width(), expected.Width());
  ASSERT_EQ(actual.Height(), expected.Height());
  for (int y = 0; y < expected.Height(); ++y)
    for (int x = 0; x < expected.Width(); ++x)
      ASSERT_EQ(actual.PixelColor(x, y), expected.PixelColor(x, y)) << x << "," << y;
}

// Slide sections slide1, slide2 and so on are written, one for each picture. The slide count is
// set on its own, so it may be larger than the number of pictures.
std::unique_ptr<TIniStorage> Project(int slides, std::vector<TString> pictures, bool canRestore = true) {
  auto project = std::make_unique<TIniStorage>();
  project->WriteString(u"main", u"opt_slidescount", IntToStr(slides));
  if (canRestore) project->WriteString(u"main", u"CanRestore", u"1");
  for (size_t i = 0; i < pictures.size(); ++i)
    project->WriteString(u"slide" + IntToStr(i + 1), u"picture", pictures[i]);
  return project;
}

class SlideSave : public ::testing::Test {
 protected:
  // Picture loading is installed once for the suite, before any entry is decoded.
  static void SetUpTestSuite() { InstallPictureLoading(); }
};

// ---------------------------------------------------------------------------
// The picture callback

TEST_F(SlideSave, APngMainPictureIsOfferedAsBmpWithItsOwnPixels) {
  const auto picture = Pattern(7, 5);
  TFileAccessor accessor(MakeRef<TBytesSource>(std::map<TString, std::string>{{u"pics\\Photo.png", PngOf(*picture)}}));
  const auto project = Project(1, {u"pics\\Photo.png"});
  TZelPictureCallback callback(accessor, *project, nullptr, 0, 1);
  TSaveOffer offer;
  ASSERT_TRUE(MakeSaveOffer(callback, true, offer));
  // The PNG's name is kept with its extension changed to bmp, and the decoded BMP matches every
  // pixel of the source.
  EXPECT_EQ(offer.name, u"Photo.bmp");
  const auto decoded = DecodeBmp(offer.bytes);
  ASSERT_NE(decoded, nullptr);
  ExpectSamePixels(*decoded, *picture);
}

TEST_F(SlideSave, AJpegMainPictureIsCopiedUnchanged) {
  // Never decoded: the bytes need not be a real JPEG to be copied as they are.
  const std::string bytes = std::string("\xFF\xD8\xFF\xE0 the entry's own bytes \x00\x01", 27);
  TFileAccessor accessor(MakeRef<TBytesSource>(std::map<TString, std::string>{{u"a.JPE", bytes}}));
  const auto project = Project(1, {u"a.JPE"});
  TZelPictureCallback callback(accessor, *project, nullptr, 0, 1);
  TPictureAnswer answer;
  ASSERT_TRUE(callback.Ask(TPictureKind::MainPictureFile, answer));
  // The file name keeps its case, and the bytes are served unchanged.
  EXPECT_EQ(answer.fileName, u"a.JPE");
  EXPECT_EQ(std::string(answer.bytes.begin(), answer.bytes.end()), bytes);
}

TEST_F(SlideSave, TheMainPictureDecodesForKindZero) {
  const auto picture = Pattern(4, 6, true);
  TFileAccessor accessor(MakeRef<TBytesSource>(std::map<TString, std::string>{{u"b.png", PngOf(*picture)}}));
  const auto project = Project(2, {u"x.png", u"b.png"});
  // Index 1 of 2 selects slide2's b.png; x.png is not among the entries. The pattern has varying
  // alpha, which the comparison checks too.
  TZelPictureCallback callback(accessor, *project, nullptr, 1, 2);
  TPictureAnswer answer;
  ASSERT_TRUE(callback.Ask(TPictureKind::MainPicture, answer));
  ExpectSamePixels(*answer.bitmap, *picture);
}

TEST_F(SlideSave, WithoutTheBoxOrWithoutAMainPictureTheFrameIsOfferedForItsSlide) {
  const auto frame = Pattern(9, 4);
  TFileAccessor accessor(MakeRef<TBytesSource>(std::map<TString, std::string>{}));
  const auto project = Project(3, {u"missing.png"});
  // Index 5 of 3 slides is the third slide.
  TZelPictureCallback callback(accessor, *project, frame->Clone(), 5, 3);
  // The index is zero-based: 5 of 3 slides gives 2, and the offered name is Slide3.bmp.
  EXPECT_EQ(callback.SlideIndex(), 2);
  TSaveOffer offer;
  ASSERT_TRUE(MakeSaveOffer(callback, true, offer));
  EXPECT_EQ(offer.name, u"Slide3.bmp");
  const auto decoded = DecodeBmp(offer.bytes);
  ASSERT_NE(decoded, nullptr);
  ExpectSamePixels(*decoded, *frame);
}

TEST_F(SlideSave, AFrameIsSavedOpaqueWhateverItsAlphaBytes) {
  auto frame = std::make_unique<TDirectBitmap>(3, 2, FormatA8R8G8B8());
  // A read-back frame may carry any alpha; its colours are what was seen.
  for (int y = 0; y < 2; ++y) std::fill_n(reinterpret_cast<uint32_t*>(frame->ScanLine(y)), 3, 0x00336699u);
  TFileAccessor accessor(MakeRef<TBytesSource>(std::map<TString, std::string>{}));
  const auto project = Project(1, {});
  TZelPictureCallback callback(accessor, *project, std::move(frame), 0, 1);
  TSaveOffer offer;
  ASSERT_TRUE(MakeSaveOffer(callback, false, offer));
  EXPECT_EQ(offer.name, u"Slide1.bmp");
  // A BMP needs more than its 14-byte file header and 40-byte info header. Offset 28 holds the
  // bits per pixel, and 24 means the alpha was dropped.
  ASSERT_GT(offer.bytes.size(), 54u);
  EXPECT_EQ(offer.bytes[28], 24);
  const auto decoded = DecodeBmp(offer.bytes);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->PixelColor(2, 1), MakeColor(0x33, 0x66, 0x99));
}

TEST_F(SlideSave, AMainPictureLargerThanTheLimitIsScaledDownForSaving) {
  auto wide = std::make_unique<TDirectBitmap>(kSavedPictureLimit + 808, 10, FormatR8G8B8());
  wide->Fill(wide->BoundsRect(), MakeColor(10, 200, 30));
  TFileAccessor accessor(MakeRef<TBytesSource>(std::map<TString, std::string>{{u"w.png", PngOf(*wide)}}));
  const auto project = Project(1, {u"w.png"});
  TZelPictureCallback callback(accessor, *project, nullptr, 0, 1);
  TPictureAnswer answer;
  ASSERT_TRUE(callback.Ask(TPictureKind::MainPictureFile, answer));
  const auto decoded = DecodeBmp(answer.bytes);
  ASSERT_NE(decoded, nullptr);
  // The width is clamped to the limit, and the height shrinks in proportion, rounded down by
  // integer division.
  EXPECT_EQ(decoded->Width(), kSavedPictureLimit);
  EXPECT_EQ(decoded->Height(), 10 * kSavedPictureLimit / (kSavedPictureLimit + 808));
  EXPECT_EQ(NoAlpha(decoded->PixelColor(4000, 4)), NoAlpha(MakeColor(10, 200, 30)));
}

// ---------------------------------------------------------------------------
// Names and folders

TEST(SaveNaming, ANameFromTheShowKeepsOnlyItsLastComponent) {
  // Only the part after the last slash or backslash is kept. A picture that is decoded gets .bmp,
  // while a name whose last part is ".." or a frame falls back to Slide followed by index + 1. The
  // default extension is lowercased, with "*" when there is none.
  EXPECT_EQ(ProposedSaveName(TPictureKind::MainPictureFile, 0, u"..\\..\\x.jpg"), u"x.jpg");
  EXPECT_EQ(ProposedSaveName(TPictureKind::MainPictureFile, 0, u"../x.jpg"), u"x.jpg");
  EXPECT_EQ(ProposedSaveName(TPictureKind::MainPicture, 0, u"a/b\\c.png"), u"c.bmp");
  EXPECT_EQ(ProposedSaveName(TPictureKind::MainPictureFile, 3, u"pics\\.."), u"Slide4.bmp");
  EXPECT_EQ(ProposedSaveName(TPictureKind::Frame, 2, u"whatever.png"), u"Slide3.bmp");
  EXPECT_EQ(DefaultSaveExtension(u"x.JPEG"), u"jpeg");
  EXPECT_EQ(DefaultSaveExtension(u"noext"), u"*");
}

TEST(SaveNaming, TheTypedPathStaysInTheFolderItNames) {
  // ".." parts cannot climb out of the named folder, and a relative path lands under the base
  // folder. The default extension is added when the typed name has none, but "*" adds nothing. A
  // path that names no file, whether empty, ending in a slash or ending in "..", gives nullopt.
  EXPECT_EQ(SaveTargetPath("/p", u"/p/..\\..\\x.bmp", u"bmp"), "/p/x.bmp");
  EXPECT_EQ(SaveTargetPath("/p", u"..\\x", u"bmp"), "/p/x.bmp");
  EXPECT_EQ(SaveTargetPath("/p", u"sub/y.png", u"bmp"), "/p/sub/y.png");
  EXPECT_EQ(SaveTargetPath("/p", u"/q/z", u"*"), "/q/z");
  EXPECT_EQ(SaveTargetPath("/p", u"/q/", u"bmp"), std::nullopt);
  EXPECT_EQ(SaveTargetPath("/p", u"/q/..", u"bmp"), std::nullopt);
  EXPECT_EQ(SaveTargetPath("/p", u"", u"bmp"), std::nullopt);
}

TFolderLookup FakeLookup(std::map<std::string, std::string> variables, std::map<std::string, std::string> files,
                         std::set<std::string> folders) {
  TFolderLookup lookup;
  // The maps are captured by value, so the lookup stays valid after the call returns.
  lookup.variable = [variables](const char* name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    return found == variables.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  lookup.readFile = [files](const std::string& path) -> std::optional<std::string> {
    const auto found = files.find(path);
    return found == files.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  lookup.isFolder = [folders](const std::string& path) { return folders.count(path) > 0; };
  return lookup;
}

TEST(SaveNaming, ThePicturesFolderFromTheEnvironmentTheUserDirsPicturesOrHome) {
  const std::string dirs = "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  const std::set<std::string> all{"/h", "/h/Bilder", "/h/Pictures", "/env/pics"};
  // The environment variable comes first, with its trailing slash dropped. Next is user-dirs.dirs
  // under XDG_CONFIG_HOME or else HOME/.config, with $HOME expanded. Then comes HOME/Pictures, and
  // last HOME itself. Each candidate is used only if it is a folder.
  EXPECT_EQ(PicturesFolder(FakeLookup({{"HOME", "/h"}, {"XDG_PICTURES_DIR", "/env/pics/"}}, {}, all)), "/env/pics");
  EXPECT_EQ(PicturesFolder(FakeLookup({{"HOME", "/h"}}, {{"/h/.config/user-dirs.dirs", dirs}}, all)), "/h/Bilder");
  EXPECT_EQ(PicturesFolder(FakeLookup({{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}}, {{"/c/user-dirs.dirs", dirs}}, all)),
            "/h/Bilder");
  // A folder that does not exist is passed over.
  EXPECT_EQ(PicturesFolder(FakeLookup({{"HOME", "/h"}, {"XDG_PICTURES_DIR", "/gone"}}, {}, all)), "/h/Pictures");
  EXPECT_EQ(PicturesFolder(FakeLookup({{"HOME", "/h"}}, {}, {"/h"})), "/h");
  // A value that is not an absolute path after expansion is not taken.
  EXPECT_EQ(PicturesDirFromUserDirs("XDG_PICTURES_DIR=\"relative\"\n", "/h"), std::nullopt);
}

// ---------------------------------------------------------------------------
// Writing

TEST(SaveFileWriter, WritesTheBytesAndLeavesNoTemporaryFile) {
  TFolder folder;
  const std::string path = folder.path + "/out.bin";
  const std::string text = "picture bytes";
  EXPECT_EQ(WriteSavedFile(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), nullptr),
            TSaveOutcome::Written);
  EXPECT_EQ(ReadFile(path), text);
  // Only out.bin is left afterwards; no temporary file remains beside it.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.bin"});
}

TEST(SaveFileWriter, AnExistingFileIsReplacedOnlyAfterAYes) {
  TFolder folder;
  const std::string path = folder.path + "/out.bin";
  WriteFile(path, "old");
  const std::string text = "new";
  const std::span bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  std::string asked;
  // The question callback receives the target path. Answering false, or giving no callback at all,
  // declines and leaves "old" in place; answering true replaces the file.
  EXPECT_EQ(WriteSavedFile(path, bytes,
                           [&](const std::string& p) {
                             asked = p;
                             return false;
                           }),
            TSaveOutcome::Declined);
  EXPECT_EQ(asked, path);
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_EQ(WriteSavedFile(path, bytes, nullptr), TSaveOutcome::Declined);
  EXPECT_EQ(WriteSavedFile(path, bytes, [](const std::string&) { return true; }), TSaveOutcome::Written);
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.bin"});
}

TEST(SaveFileWriter, AFolderThatCannotBeWrittenFailsWithALogLine) {
  testing_support::TLogCapture log;
  TFolder folder;
  const std::string text = "x";
  // A missing subfolder makes the write fail, leaves nothing behind in the folder and writes at
  // least one log line.
  EXPECT_EQ(WriteSavedFile(folder.path + "/missing/out.bin",
                           std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), nullptr),
            TSaveOutcome::Failed);
  EXPECT_TRUE(folder.Names().empty());
  ASSERT_FALSE(log.Lines().empty());
}

}  // namespace
}  // namespace zel
