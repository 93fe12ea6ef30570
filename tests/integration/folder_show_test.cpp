// Folder shows end to end: a folder of pictures (solid colours, so that a
// frame tells which picture it shows; EXIF dates out of name order, one
// photograph stored on its side, one portrait, WebP and AVIF ones), two Ogg
// tracks, and files that are no pictures. zelplayer DIR exports it as a
// video fitted to the music; zeltool new-show makes it a show file and a
// project; zelplayer opens those named plainly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "imaging/metadata_pictures.h"
#include "run_program.h"
#include "video/clip_reader.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::ColorNear;
using testing_support::DecodeClip;
using testing_support::HaveProgram;
using testing_support::RunProgram;

// Shell environment prefixes, so they hold only for the command each string starts; the trailing
// space divides them from the program path.
const std::string kEnv = "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=offscreen ZEL_RANDOM_SEED=3 ";
const std::string kPlayer = kEnv + ZELPLAYER_PATH;
const std::string kTool = kEnv + ZELTOOL_PATH;

// MakePicture writes each entry into photos; the first test checks each slide's centre against
// color and its edge against portrait.
struct TShowPicture {
  std::string name;
  uint32_t color;     // 0xRRGGBB
  std::string taken;  // EXIF date, or empty
  int orientation;    // EXIF orientation, 0 for none
  bool portrait;      // shown taller than wide
};

// In show order: the dated ones by date, then the rest by name.
const std::vector<TShowPicture> kShowOrder = {
    {"p5.jpg", 0xC02020, "2020:01:01 10:00:00", 0, false},
    {"p3.jpg", 0x20C020, "2020:01:02 10:00:00", 0, false},
    {"p1.jpg", 0x2020C0, "2020:03:01 08:00:00", 6, true},  // stored on its side
    {"p4.jpg", 0xC0C020, "2021:05:01 00:00:00", 0, true},  // a portrait photograph
    {"p2.jpg", 0x20C0C0, "2022:01:01 00:00:00", 0, false},
    {"p6.webp", 0xC020C0, "", 0, false},
    {"p7.avif", 0xE08040, "", 0, false},
};

class FolderShow : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp keeps the test body from running.
    for (const char* tool : {"ffmpeg", "ffprobe", "cwebp", "heif-enc"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing (scripts/install-deps)";
    // The process id keeps concurrent runs of the binary apart; remove_all then clears a folder
    // left by an earlier process with the same id.
    fRoot = fs::temp_directory_path() / ("zel_folder_show_" + std::to_string(getpid()));
    fs::remove_all(fRoot);
    fs::create_directories(fRoot / "photos");
    for (const TShowPicture& picture : kShowOrder) MakePicture(picture);
    // Two tones of 2.5 s give the 5 s of music that the first test divides among seven slides.
    for (const auto& [name, tone] : {std::pair{"music-a.ogg", 440}, std::pair{"music-b.ogg", 660}})
      Run("ffmpeg -v error -y -f lavfi -i sine=frequency=" + std::to_string(tone) +
          ":sample_rate=44100:duration=2.5 -c:a libvorbis " + Photos(name));
    // Three files that are no pictures: a text file, a zero-byte .png and, below, a JPEG cut
    // short.
    std::ofstream(Photos("notes.txt")) << "a text file\n";
    std::ofstream(Photos("empty.png"));
    // This runs after the picture loop, which writes p2.jpg; damaged.jpg keeps only the first half
    // of its bytes.
    std::ifstream in(Photos("p2.jpg"), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::ofstream(Photos("damaged.jpg"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  void TearDown() override { fs::remove_all(fRoot); }

  // With no name this is the photos folder with a trailing separator, since appending an empty
  // path adds one; tests pass that form as the folder to scan.
  std::string Photos(const std::string& name = {}) const { return (fRoot / "photos" / name).string(); }
  std::string File(const std::string& name) const { return (fRoot / name).string(); }
  // A failed ASSERT here returns only from this helper; the calling test goes on, with the failure
  // recorded.
  static void Run(const std::string& command) {
    const auto result = RunProgram(command);
    ASSERT_EQ(result.exitCode, 0) << command << "\n" << result.output;
  }

  // Only JPEGs get EXIF data, so the WebP and AVIF pictures have no date and come last, in name
  // order.
  void MakePicture(const TShowPicture& picture) {
    char color[16];
    std::snprintf(color, sizeof color, "0x%06X", picture.color);
    // On its side: the pixels are landscape, the EXIF data turns them upright.
    const std::string size = picture.portrait && picture.orientation == 0 ? "270x480" : "480x270";
    // Reused for every picture; -y lets ffmpeg overwrite it.
    const std::string source = File("source.png");
    Run("ffmpeg -v error -y -f lavfi -i color=c=" + std::string(color) + ":s=" + size + " -frames:v 1 " + source);
    const std::string extension = fs::path(picture.name).extension().string();
    if (extension == ".webp") return Run("cwebp -quiet -q 90 " + source + " -o " + Photos(picture.name));
    if (extension == ".avif") return Run("heif-enc -A -q 90 -o " + Photos(picture.name) + " " + source + " >/dev/null");
    Run("ffmpeg -v error -y -i " + source + " -q:v 2 " + File("plain.jpg"));
    std::ifstream in(File("plain.jpg"), std::ios::binary);
    testing::TByteVector jpeg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    testing::TTiffLayout layout;
    // 0x0112 is the EXIF Orientation tag, one SHORT value (type 3); of the shown pictures only p1
    // gets it.
    if (picture.orientation > 0)
      layout.Ifd0.push_back({0x0112, 3, 1, {static_cast<uint8_t>(picture.orientation), 0}, {}});
    // 0x9003 is DateTimeOriginal, kept in the Exif directory.
    if (!picture.taken.empty()) layout.Exif.push_back(testing::AsciiEntry(0x9003, picture.taken));
    const auto with = testing::WithSegments(jpeg, {testing::ExifSegment(testing::MakeTiff(layout))});
    std::ofstream(Photos(picture.name), std::ios::binary)
        .write(reinterpret_cast<const char*>(with.data()), static_cast<std::streamsize>(with.size()));
  }

  fs::path fRoot;
};

// Scales each of the low three bytes by factor/255, truncating, and drops any top byte: 0x2020C0
// with 120 gives 32*120/255 = 15 and 192*120/255 = 90, so 0x0F0F5A.
uint32_t Darkened(uint32_t color, int factor) {
  uint32_t out = 0;
  for (int shift : {0, 8, 16}) out |= ((color >> shift & 0xFF) * factor / 255) << shift;
  return out;
}

TEST_F(FolderShow, PlaysTheFolderAsAVideoFittedToItsMusic) {
  const auto result = RunProgram(kPlayer + " " + Photos() + " --fit-to-music --export-video " + File("show.mp4") +
                                 " --fps 10 --frame 320x180");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  for (const char* skipped : {"damaged.jpg", "notes.txt", "empty.png"})
    EXPECT_NE(result.output.find(std::string("skipped ") + Photos(skipped)), std::string::npos) << result.output;
  // 5 s of music: 7 slides of 714 ms, the last ending with the music.
  const auto duration =
      RunProgram("ffprobe -v error -show_entries stream=codec_type,duration -of csv=p=0 " + File("show.mp4"));
  // Only the presence of an audio stream is checked; the frame count below checks the length.
  EXPECT_NE(duration.output.find("audio"), std::string::npos) << duration.output;
  const auto clip = DecodeClip(File("show.mp4"));
  ASSERT_TRUE(clip.error.empty()) << clip.error;
  // 5 s at 10 fps.
  EXPECT_EQ(clip.FrameCount(), 50u);
  const double slideMs = 5000.0 / static_cast<double>(kShowOrder.size());
  for (size_t i = 0; i < kShowOrder.size(); ++i) {
    SCOPED_TRACE(kShowOrder[i].name);
    // A frame just past the middle of slide i, at 100 ms a frame: i = 0 gives 0.55 * 714.3 / 100 =
    // 3.9, frame 3; i = 6 gives 46.8, frame 46.
    const auto frame = static_cast<size_t>((static_cast<double>(i) + 0.55) * slideMs / 100);
    EXPECT_TRUE(ColorNear(clip.Rgb(frame, 160, 90), kShowOrder[i].color, 24)) << std::hex << clip.Rgb(frame, 160, 90);
    // A portrait picture stands over a darkened copy of itself; the others fill the frame.
    const uint32_t edge = clip.Rgb(frame, 6, 90);
    // x = 6 lies outside a portrait fitted to the 180-pixel height, which is about 101 pixels wide
    // and centred from near x = 110 to 211.
    const uint32_t expected = kShowOrder[i].portrait ? Darkened(kShowOrder[i].color, 120) : kShowOrder[i].color;
    EXPECT_TRUE(ColorNear(edge, expected, 28)) << std::hex << edge;
  }
}

TEST_F(FolderShow, NewShowMakesAShowFileEveryToolReads) {
  // Seven slides of 2000 ms give the 14000 ms checked below.
  const auto made = RunProgram(kTool + " new-show " + Photos() + " --out " + File("Holiday.ZlShow") +
                               " --title Holiday --captions exif --slide 2000");
  ASSERT_EQ(made.exitCode, 0) << made.output;
  EXPECT_NE(made.output.find("7 slides, 2 music files, 14000 ms"), std::string::npos) << made.output;
  EXPECT_NE(made.output.find("skipped " + Photos("damaged.jpg")), std::string::npos) << made.output;
  const auto check = RunProgram(kTool + " check " + File("Holiday.ZlShow"));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output, "ready 0.1.0\n");
  const auto table = RunProgram(kTool + " timetable " + File("Holiday.ZlShow"));
  ASSERT_EQ(table.exitCode, 0) << table.output;
  // The leading newline anchors the match at a line start: slide 6, the last, runs from 12000 to
  // 14000 ms.
  EXPECT_NE(table.output.find("\n6 12000 14000 "), std::string::npos) << table.output;
  EXPECT_NE(table.output.find("TOTAL 14000"), std::string::npos) << table.output;
  // What the show file holds under the name Project.zel is printed, and the shell saves it in the
  // root.
  Run(kTool + " cat " + File("Holiday.ZlShow") + " Project.zel > " + File("Project.zel"));
  // cmp fails the run, through Run's assertion, unless reading and writing back keeps every byte.
  Run(kTool + " ini-roundtrip " + File("Project.zel") + " " + File("Again.zel"));
  Run("cmp " + File("Project.zel") + " " + File("Again.zel"));
  // The player opens it named plainly, without a message, and so does its check.
  const auto plain = RunProgram(kPlayer + " " + File("Holiday.ZlShow") + " --check");
  EXPECT_EQ(plain.exitCode, 0) << plain.output;
  EXPECT_EQ(plain.output, "ready 0.1.0\n");
  const auto exported =
      RunProgram(kPlayer + " " + File("Holiday.ZlShow") + " --export-audio " + File("music.wav") + " --fps 5");
  EXPECT_EQ(exported.exitCode, 0) << exported.output;
}

TEST_F(FolderShow, NewShowWritesAProjectBesideItsPictures) {
  // The project is written into photos itself, beside its pictures.
  Run(kTool + " new-show " + Photos("p1.jpg") + " " + Photos("p4.jpg") + " --music " + Photos("music-a.ogg") +
      " --out " + Photos("Two.zel") + " --transition push --no-motion");
  std::ifstream in(Photos("Two.zel"));
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Written there, the project names the picture and the track without a folder.
  EXPECT_NE(text.find("ImageName=p1.jpg"), std::string::npos);
  EXPECT_NE(text.find("FileName=music-a.ogg"), std::string::npos);
  EXPECT_NE(text.find("Effect_Class=12"), std::string::npos);
  // The 6 matches the orientation written into p1.jpg.
  EXPECT_NE(text.find(";\"p1.jpg\"=6"), std::string::npos);
  const auto check = RunProgram(kPlayer + " " + Photos("Two.zel") + " --check");
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST_F(FolderShow, PlainArgumentsNameOneShow) {
  // Neither file exists; two plain shows are refused with exit code 1.
  const auto two = RunProgram(kPlayer + " " + File("a.ZlShow") + " " + File("b.ZlShow") + " --check");
  EXPECT_EQ(two.exitCode, 1);
  EXPECT_NE(two.output.find("one show at a time"), std::string::npos) << two.output;
  const auto both = RunProgram(kPlayer + " " + Photos() + " -filename x.zel --check");
  EXPECT_EQ(both.exitCode, 1);
  const auto none = RunProgram(kPlayer + " " + Photos("notes.txt") + " --check");
  EXPECT_EQ(none.exitCode, 1);
  // Two pictures named plainly, one of them WebP, are accepted.
  const auto pictures = RunProgram(kPlayer + " " + Photos("p3.jpg") + " " + Photos("p6.webp") + " --check");
  EXPECT_EQ(pictures.exitCode, 0) << pictures.output;
  const auto bad = RunProgram(kPlayer + " " + Photos() + " --transition sparkles --check");
  EXPECT_EQ(bad.exitCode, 1);
}

}  // namespace
}  // namespace zel
