/*
 * Tests the scan that turns input paths into a sorted list of decodable pictures, plus music.
 * PhotoWithExif builds real JPEG bytes with an EXIF block, and Write puts them in a per-process
 * temporary folder. ScanFolderShow then runs with a TScanReport whose callbacks collect skipped
 * files and progress. Separate tests pin the natural name order, the sort by date and then by
 * name, and the mapping of EXIF orientations to turns.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "foldershow/folder_scan.h"
#include "imaging/metadata_pictures.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using namespace zel::testing;

// A JPEG of the size with an EXIF block: the date taken and the orientation, when given.
TByteVector PhotoWithExif(int width, int height, const std::string& taken, int orientation) {
  // The orientation entry goes in only when orientation is above 0, and the date taken only when
  // it is non-empty. Passing 0 and "" gives a photo whose EXIF carries neither.
  TTiffLayout layout;
  if (orientation > 0) layout.Ifd0.push_back({0x0112, 3, 1, {static_cast<uint8_t>(orientation), 0}, {}});
  layout.Ifd0.push_back(AsciiEntry(0x0132, "2000:01:01 00:00:00"));  // the file's date: not the one taken
  if (!taken.empty()) layout.Exif.push_back(AsciiEntry(0x9003, taken));
  return WithSegments(MakeJpeg(PatternImage(width, height, 3), 90), {ExifSegment(MakeTiff(layout))});
}

// Writes the bytes unchanged; an empty vector leaves an empty file, which the scan reports as
// "empty file".
void Write(const fs::path& path, const TByteVector& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class FolderScan : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps parallel test processes apart. remove_all first clears
    // anything left by an earlier run that never reached TearDown.
    fRoot = fs::temp_directory_path() / ("zel_folder_scan_" + std::to_string(getpid()));
    fs::remove_all(fRoot);
    fs::create_directories(fRoot / "sub");
  }
  void TearDown() override { fs::remove_all(fRoot); }
  fs::path fRoot;
};

// Runs of digits compare by value, so 2 sorts before 10 and 02 before 3. Letters compare without
// case, a prefix sorts first, and a name is not less than itself.
TEST(FolderOrder, NamesCompareTheirNumbersAsNumbers) {
  EXPECT_TRUE(NaturalLess("IMG_2.jpg", "IMG_10.jpg"));
  EXPECT_FALSE(NaturalLess("IMG_10.jpg", "IMG_2.jpg"));
  EXPECT_TRUE(NaturalLess("img_02.jpg", "IMG_3.jpg"));
  EXPECT_TRUE(NaturalLess("a.jpg", "B.jpg"));
  EXPECT_TRUE(NaturalLess("a", "a1"));
  EXPECT_FALSE(NaturalLess("x", "x"));
}

// Pictures with a date taken come first, oldest first, whatever their names. Undated ones follow
// in natural name order, so b2 comes before b10.
TEST(FolderOrder, DatedPicturesByDateThenTheRestByName) {
  std::vector<TPictureEntry> pictures(4);
  pictures[0].path = "/p/b10.jpg";
  pictures[1].path = "/p/b2.jpg";
  pictures[2].path = "/p/z.jpg";
  pictures[2].dateTime = u"2020:01:02 10:00:00";
  pictures[3].path = "/p/a.jpg";
  pictures[3].dateTime = u"2021:01:01 09:00:00";
  SortPictures(pictures);
  EXPECT_EQ(pictures[0].path, "/p/z.jpg");
  EXPECT_EQ(pictures[1].path, "/p/a.jpg");
  EXPECT_EQ(pictures[2].path, "/p/b2.jpg");
  EXPECT_EQ(pictures[3].path, "/p/b10.jpg");
}

// Orientations 1 and 2 give turn 1, 3 and 4 give 3, 5 and 6 give 6, and 8 gives 8. Out-of-range
// values such as 0 and 9 fall back to 1.
TEST(FolderOrder, OrientationsBecomeTurns) {
  EXPECT_EQ(TurnForOrientation(1), 1);
  EXPECT_EQ(TurnForOrientation(2), 1);
  EXPECT_EQ(TurnForOrientation(3), 3);
  EXPECT_EQ(TurnForOrientation(4), 3);
  EXPECT_EQ(TurnForOrientation(5), 6);
  EXPECT_EQ(TurnForOrientation(6), 6);
  EXPECT_EQ(TurnForOrientation(8), 8);
  EXPECT_EQ(TurnForOrientation(0), 1);
  EXPECT_EQ(TurnForOrientation(9), 1);
}

// Only three of the files decode. The damaged, empty and text files are reported as skipped. The
// hidden file and the photo in sub are neither reported nor counted: progress ends at 5 of 5, the
// five picture-named, non-hidden files in the top folder.
TEST_F(FolderScan, FindsPicturesInDateOrderAndSkipsWhatDoesNotDecode) {
  Write(fRoot / "a_first_by_name.jpg", PhotoWithExif(32, 16, "2022:06:01 12:00:00", 1));
  Write(fRoot / "b_turned.jpg", PhotoWithExif(32, 16, "2021:06:01 12:00:00", 6));
  Write(fRoot / "c_undated.png", MakePngColor(PatternImage(20, 10, 1), false));
  TByteVector cut = PhotoWithExif(32, 16, "2020:01:01 00:00:00", 1);
  cut.resize(cut.size() / 2);
  Write(fRoot / "d_damaged.jpg", cut);
  Write(fRoot / "e_empty.png", {});
  std::ofstream(fRoot / "notes.txt") << "not a picture\n";
  std::ofstream(fRoot / ".hidden.jpg") << "hidden\n";
  Write(fRoot / "sub" / "deeper.jpg", PhotoWithExif(8, 8, "", 0));

  std::map<std::string, std::string> skipped;
  size_t lastDone = 0, total = 0;
  TScanReport report;
  report.skipped = [&](const std::string& path, const std::string& reason) {
    skipped[fs::path(path).filename().string()] = reason;
  };
  report.progress = [&](size_t done, size_t all) {
    lastDone = done;
    total = all;
  };
  TFolderShowOptions options;
  options.inputs = {fRoot.string()};
  const TFolderShowFiles files = ScanFolderShow(options, report);

  ASSERT_EQ(files.pictures.size(), 3u);
  EXPECT_EQ(fs::path(files.pictures[0].path).filename(), "b_turned.jpg");
  EXPECT_EQ(fs::path(files.pictures[1].path).filename(), "a_first_by_name.jpg");
  EXPECT_EQ(fs::path(files.pictures[2].path).filename(), "c_undated.png");
  EXPECT_EQ(files.pictures[0].orientation, 6);
  // Orientation 6 swaps the stored 32 x 16 to 16 wide and 32 high.
  EXPECT_EQ(files.pictures[0].width, 16);  // turned upright
  EXPECT_EQ(files.pictures[0].height, 32);
  EXPECT_EQ(files.pictures[0].dateTime, u"2021:06:01 12:00:00");
  EXPECT_EQ(files.pictures[1].orientation, 1);
  EXPECT_EQ(files.pictures[2].dateTime, u"");
  EXPECT_EQ(skipped.size(), 3u);
  EXPECT_TRUE(skipped.count("d_damaged.jpg"));
  EXPECT_EQ(skipped["e_empty.png"], "empty file");
  EXPECT_EQ(skipped["notes.txt"], "not a picture or music file");
  EXPECT_EQ(lastDone, 5u);
  EXPECT_EQ(total, 5u);
  EXPECT_TRUE(files.music.empty());
}

// Files named on their own are taken directly. Both a missing file and an .ogg that is not really
// sound are reported as skipped, in the order they were given.
TEST_F(FolderScan, TakesNamedFilesAndReportsMissingOnes) {
  Write(fRoot / "one.jpg", PhotoWithExif(16, 16, "", 0));
  std::ofstream(fRoot / "song.ogg") << "not really a sound\n";
  TFolderShowOptions options;
  options.inputs = {(fRoot / "one.jpg").string(), (fRoot / "missing.jpg").string(), (fRoot / "song.ogg").string()};
  std::vector<std::string> skipped;
  TScanReport report;
  report.skipped = [&](const std::string& path, const std::string&) { skipped.push_back(fs::path(path).filename()); };
  const TFolderShowFiles files = ScanFolderShow(options, report);
  ASSERT_EQ(files.pictures.size(), 1u);
  EXPECT_EQ(skipped, (std::vector<std::string>{"missing.jpg", "song.ogg"}));
}

}  // namespace
}  // namespace zel
