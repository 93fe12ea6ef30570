/*
 * Tests the print path from a picture to the print system: a JPEG file, another picture file or a
 * bitmap becomes a TPdfPicture, MakePrintJob wraps it in a one-page PDF with the lp command for
 * the paper and printer, and SendPrintJob hands the document to that command through RunCommand.
 * The fixture puts a temporary folder of small shell scripts first on PATH, so lp and lpstat
 * resolve to scripts that record their arguments and input. Further tests check RunCommand's
 * piping and exit handling, and that pictures over the side limit are halved.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "imaging/bitmap.h"
#include "imaging/pixel_format.h"
#include "imaging/test_pictures.h"
#include "player/player_services.h"
#include "player/print_job.h"
#include "player/print_picture.h"
#include "player/print_queue.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

// Turns bytes into a string so that PDF text and embedded bytes can be searched with find.
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder of recording programs first on PATH for the test's time.
class FakePrintSystem : public ::testing::Test {
 protected:
  // Putting the pid in the folder name keeps concurrent test processes apart. The old PATH is
  // saved (empty when unset) and restored in TearDown, while the folder goes first so its scripts
  // win over any real lp.
  void SetUp() override {
    InstallPlayerServices();
    fFolder = fs::temp_directory_path() / ("zel-print-" + std::to_string(getpid()));
    fs::create_directories(fFolder);
    const char* path = std::getenv("PATH");
    fOldPath = path ? path : "";
    setenv("PATH", (fFolder.string() + ":" + fOldPath).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", fOldPath.c_str(), 1);
    fs::remove_all(fFolder);
  }

  // A program that records its arguments and its input, then ends with the code.
  void Program(const std::string& name, int exitCode, const std::string& output = {}) {
    // The script writes each argument on its own line to name.args and its input to name.stdin,
    // then prints output. Since output is a printf format, callers write "\\n" to get newlines.
    // owner_all makes the script executable.
    const fs::path script = fFolder / name;
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (fFolder / (name + ".args")).string()
                          << "'\ncat > '" << (fFolder / (name + ".stdin")).string() << "'\nprintf '" << output
                          << "'\nexit " << exitCode << "\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  std::string Recorded(const std::string& file) { return ReadFile(fFolder / file); }

  fs::path fFolder;
  std::string fOldPath;
};

// A JPEG file stays JPEG-coded, and with no printer chosen the command has no -d. The script's
// input must equal the PDF exactly, so the document reaches lp whole.
TEST_F(FakePrintSystem, APortraitJpegMainPictureGoesToLpAsItIs) {
  const std::vector<uint8_t> jpeg = testing::MakeJpeg(testing::PatternImage(2000, 3000, 7), 80);
  const std::optional<TPdfPicture> picture = PrintPictureFromFile(jpeg, u"photos/Portrait.JPG");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->coding, TPdfPictureCoding::Jpeg);
  const std::optional<TPrintJob> job = MakePrintJob(*picture, TPaper::A4, "");
  ASSERT_TRUE(job);
  EXPECT_EQ(job->command, (std::vector<std::string>{"lp", "-t", "Slideshow", "--"}));
  const std::string pdf = Text(job->document);
  EXPECT_NE(pdf.find("/MediaBox [0 0 595 842]"), std::string::npos);
  // 2000 * 842 / 3000 = 561.333 wide, (595 - 561.333) / 2 = 16.833 across.
  EXPECT_NE(pdf.find("q 561.333 0 0 842 16.833 0 cm /Im0 Do Q"), std::string::npos);
  EXPECT_NE(pdf.find(Text(jpeg)), std::string::npos);

  Program("lp", 0, "request id is office-1 (1 file(s))\\n");
  EXPECT_TRUE(SendPrintJob(*job, RunCommand));
  EXPECT_EQ(Recorded("lp.args"), "-t\nSlideshow\n--\n");
  EXPECT_EQ(Recorded("lp.stdin"), pdf);
}

TEST_F(FakePrintSystem, AChosenPrinterIsNamedBeforeTheTitle) {
  const std::optional<TPdfPicture> picture = PdfRgbPicture(1, 1, {1, 2, 3});
  // Letter paper with a printer named: -d and the name come before -t.
  const std::optional<TPrintJob> job = MakePrintJob(*picture, TPaper::Letter, "lab; rm -rf x");
  ASSERT_TRUE(job);
  Program("lp", 0);
  EXPECT_TRUE(SendPrintJob(*job, RunCommand));
  // Passed as one argument, never read by a shell.
  EXPECT_EQ(Recorded("lp.args"), "-d\nlab; rm -rf x\n-t\nSlideshow\n--\n");
}

// The frame is turned into RGB bytes in R, G, B order, so the last pixel ends with the fill
// colour. A landscape page holds 3000 x 2000 at full width: 2000 * 842 / 3000 = 561.333 high,
// centred at (595 - 561.333) / 2 = 16.833 up.
TEST_F(FakePrintSystem, AWideFrameGoesOnALandscapePage) {
  TDirectBitmap frame(3000, 2000, FormatA8R8G8B8());
  frame.Fill(frame.BoundsRect(), MakeColor(0x33, 0x66, 0x99));
  const std::optional<TPdfPicture> picture = PrintPictureFromBitmap(frame);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->coding, TPdfPictureCoding::Rgb);
  EXPECT_EQ(std::vector<uint8_t>(picture->bytes.end() - 3, picture->bytes.end()),
            (std::vector<uint8_t>{0x33, 0x66, 0x99}));
  const std::optional<TPrintJob> job = MakePrintJob(*picture, TPaper::A4, "");
  ASSERT_TRUE(job);
  const std::string pdf = Text(job->document);
  EXPECT_NE(pdf.find("/MediaBox [0 0 842 595]"), std::string::npos);
  EXPECT_NE(pdf.find("q 842 0 0 561.333 0 16.833 cm /Im0 Do Q"), std::string::npos);
}

// A nonzero exit fails the job. Then, with PATH holding only the folder and lp removed, the
// command cannot be found, and that fails the job too.
TEST_F(FakePrintSystem, ARefusingOrMissingLpFailsTheJob) {
  const std::optional<TPrintJob> job = MakePrintJob(*PdfRgbPicture(1, 1, {1, 2, 3}), TPaper::A4, "");
  Program("lp", 3);
  EXPECT_FALSE(SendPrintJob(*job, RunCommand));
  setenv("PATH", fFolder.string().c_str(), 1);
  fs::remove(fFolder / "lp");
  EXPECT_FALSE(SendPrintJob(*job, RunCommand));
}

// lpstat is called with -e. Each line is trimmed ("lab " gives "lab") and blank lines are dropped.
// A nonzero exit gives an empty list even when there is output.
TEST_F(FakePrintSystem, PrintersComeFromLpstat) {
  Program("lpstat", 0, "office\\nlab \\n\\n");
  EXPECT_EQ(ListPrinters(RunCommand), (std::vector<std::string>{"office", "lab"}));
  EXPECT_EQ(Recorded("lpstat.args"), "-e\n");
  Program("lpstat", 1, "office\\n");
  EXPECT_TRUE(ListPrinters(RunCommand).empty());
}

// The script closes its output before reading. All of the 1 MiB input must still arrive, so
// RunCommand must keep writing after the output pipe closes.
TEST_F(FakePrintSystem, AProgramThatClosesItsOutputFirstStillGetsAllItsInput) {
  const fs::path script = fFolder / "quiet";
  std::ofstream(script) << "#!/bin/sh\nexec 1>&-\ncat > '" << (fFolder / "quiet.stdin").string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  const std::vector<uint8_t> input(1 << 20, 'q');
  EXPECT_EQ(RunCommand({"quiet"}, input).status, TCommandStatus::Succeeded);
  EXPECT_EQ(Recorded("quiet.stdin"), Text(input));
}

TEST(PrintCommand, InputAndOutputFlowTogetherWithoutBlocking) {
  // More than a pipe holds each way: feeding all before reading would stall.
  std::vector<uint8_t> input(1 << 20);
  // Byte i is i * 7 modulo 256, so any reordered or lost chunk changes the output compared below.
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i * 7);
  const TCommandRun run = RunCommand({"cat"}, input);
  EXPECT_EQ(run.status, TCommandStatus::Succeeded);
  EXPECT_EQ(run.output, Text(input));
}

TEST(PrintCommand, AProgramThatDoesNotReadItsInputDoesNotEndThePlayer) {
  // false exits with 1 without reading the 1 MiB input, and RunCommand reports Failed with that
  // exit code. A program that does not exist gives NotStarted rather than Failed.
  const TCommandRun run = RunCommand({"false"}, std::vector<uint8_t>(1 << 20, 'x'));
  EXPECT_EQ(run.status, TCommandStatus::Failed);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(RunCommand({"zel-no-such-program"}, {}).status, TCommandStatus::NotStarted);
}

TEST(PrintPicture, OtherPicturesAreDecodedAndTransparencyIsPaper) {
  InstallPlayerServices();
  testing::TTestImage image(2, 1);
  // The pixels are given in ARGB: the first is opaque, and the second has the same colour at zero
  // alpha, which must come out as white paper. Bytes that do not decode give no picture.
  image.At(0, 0) = 0xFF102030;
  image.At(1, 0) = 0x00102030;
  const std::optional<TPdfPicture> picture = PrintPictureFromFile(testing::MakePngColor(image, true), u"a.png");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->coding, TPdfPictureCoding::Rgb);
  EXPECT_EQ(picture->bytes, (std::vector<uint8_t>{0x10, 0x20, 0x30, 255, 255, 255}));
  EXPECT_FALSE(PrintPictureFromFile({1, 2, 3}, u"broken.png"));
}

TEST(PrintPicture, AJpegNameOverOtherBytesIsNotEmbeddedAsAJpeg) {
  InstallPlayerServices();
  const std::vector<uint8_t> png = testing::MakePngColor(testing::TTestImage(3, 2, 0xFF808080), false);
  // A file named as a JPEG is judged by its bytes: a PNG is either decoded to RGB or refused.
  // Three JPEG start bytes alone give no picture.
  const std::optional<TPdfPicture> picture = PrintPictureFromFile(png, u"mislabelled.jpg");
  // Decoded by its signature where a loader knows it, never passed on as a JPEG.
  EXPECT_TRUE(!picture || picture->coding == TPdfPictureCoding::Rgb);
  EXPECT_FALSE(PrintPictureFromFile({0xFF, 0xD8, 0xFF}, u"cut.jpg"));
}

TEST(PrintPicture, PicturesOverTheLimitAreHalvedUntilTheyFit) {
  // Halving rounds up: one past the limit gives (kMaxPrintSide + 2) / 2, and a height of 3 becomes
  // 2. A picture exactly at the limit keeps its width.
  TDirectBitmap huge(kMaxPrintSide + 1, 3, FormatA8R8G8B8());
  const std::optional<TPdfPicture> picture = PrintPictureFromBitmap(huge);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, (kMaxPrintSide + 2) / 2);
  EXPECT_EQ(picture->height, 2);
  TDirectBitmap limit(kMaxPrintSide, 1, FormatA8R8G8B8());
  EXPECT_EQ(PrintPictureFromBitmap(limit)->width, kMaxPrintSide);
}

}  // namespace
}  // namespace zel
