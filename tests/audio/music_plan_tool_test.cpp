// zeltool music-plan and render-music, run as programs on shows the tests
// write: the printed plan, and the main music rendered sample by sample.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "audio/composite_params.h"
#include "audio/wav_files.h"
#include "integration/run_program.h"

namespace zel {
namespace {

using namespace zel::testing;
using testing_support::RunProgram;

// Fixture for running zeltool as a separate program: each test gets its own fresh folder under
// /tmp, writes show and sound files into it with Write and WriteConstant, and Render runs
// render-music into out.wav there and reads the result back.
class MusicCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array
    // rather than a pointer to a literal; a null return means no folder was made and the test
    // stops.
    char folder[] = "/tmp/zel_music_tool_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    fFolder = folder;
  }
  // remove_all deletes the folder together with every show, sound and rendered file the test left
  // in it.
  void TearDown() override { std::filesystem::remove_all(fFolder); }

  std::string Write(const std::string& name, const std::string& text) {
    // The unnamed stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is handed to a program.
    std::ofstream(fFolder + "/" + name, std::ios::binary) << text;
    return fFolder + "/" + name;
  }
  // A second of 44.1 kHz stereo 16-bit sound, every sample `value`.
  void WriteConstant(const std::string& name, int16_t value, int milliseconds) {
    TBytes data;
    // Frame count is milliseconds * 441 / 10, doubled for the two channels: 1,000 ms gives 44,100
    // frames and 88,200 samples, and 700 ms gives 30,870 frames. The cast keeps the bit pattern of
    // negative values such as -8000.
    for (int i = 0; i < milliseconds * 441 / 10 * 2; ++i) Put16(data, static_cast<uint16_t>(value));
    const TBytes wav = PcmWav(MakeFormat(1, 2, 44100, 16), data);
    Write(name, std::string(wav.begin(), wav.end()));
  }
  // The arguments follow the tool path after one space, and the whole command goes to RunProgram
  // as a single string.
  static std::string Tool(const std::string& arguments) { return std::string(ZELTOOL_PATH) + " " + arguments; }

  // The left-channel samples of a rendering.
  std::vector<int16_t> Render(const std::string& show, const std::string& range = "") {
    const std::string out = fFolder + "/out.wav";
    // An empty range leaves only a trailing space; otherwise it carries --from and --to in
    // milliseconds.
    const auto result = RunProgram(Tool("render-music " + show + " --out " + out + " " + range));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::ifstream in(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> left;
    // Skips the 44-byte header and steps over 4-byte stereo frames, reading only the first (left)
    // 16-bit sample of each. The at + 4 bound drops a partial frame at the end, and a missing file
    // gives an empty vector.
    for (size_t at = 44; at + 4 <= bytes.size(); at += 4) {
      const auto low = static_cast<uint8_t>(bytes[at]), high = static_cast<uint8_t>(bytes[at + 1]);
      // Samples are little-endian: the second byte is the high half, and the cast restores the
      // sign.
      left.push_back(static_cast<int16_t>(low | (high << 8)));
    }
    // render-music prints its frame count on one line; matching it against the frames read ties
    // that report to the file written.
    EXPECT_EQ(result.output, std::to_string(left.size()) + "\n");
    return left;
  }

  std::string fFolder;
};

// A description of one member, as the music list writes it.
std::string OneMember(const char16_t* file, int32_t duration) {
  // The item's length equals the whole composite, and the description is turned into UTF-8 so it
  // can stand as a value inside show text.
  TCompositeParams params;
  params.Duration = duration;
  TCompositeItem& item = params.AddItem();
  item.FileName = file;
  item.Duration = duration;
  return StringToUtf8(WriteCompositeDescription(params));
}

// Worked numbers: a lasts 5,000 ms and b crosses 2,000 into it, so b starts at 5,000 - 2,000 =
// 3,000 and the entry lasts 3,000 + 6,000 = 9,000. Over 3,000–5,000, a falls from 1000 to 0 while
// b rises from 0 to 1000 over its own first 2,000. The show length of 12,000 comes from
// opt_synchpos1.
TEST_F(MusicCommands, PlanOfTheCurrentForm) {
  const std::string show = Write("show.zel",
                                 "[main]\nopt_slidescount=1\nopt_synchpos1=12000\nobject music: tmusic\n"
                                 "object T: tmusictrack\n"
                                 "object A: tmusicitem\nFileName=a b.mp3\nDuration=5000\nend\n"
                                 "object B: tmusicitem\nFileName=b.mp3\nDuration=6000\nCross=2000\nend\n"
                                 "end\nend\n[Slide1]\n");
  const auto result = RunProgram(Tool("music-plan " + show));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  // The file name appears as a%20b.mp3, so the space in it does not split the space-separated ITEM
  // fields.
  const std::string head =
      "USEMUSIC 1\nSYNCMODE 0\nREPEAT 0\nFITSOUNDTOSLIDE 1\nSHOWLENGTH 12000\nMAIN 1 9000 0\n"
      "ENTRY 0 0 0 9000 COMPOSITE 9000 2\n"
      "ITEM 0 0 5000 a%20b.mp3 3000,1000;5000,0\n"
      "ITEM 3000 0 6000 b.mp3 0,0;2000,1000\n"
      "SLIDE 0 0 0 12000\n"
      "DESCRIPTION MAIN - 0 33\n; 9213AB40-17BB-458F-9C4C-1806F44BEB65\n[Main]\nDuration=9000\n";
  // Only the fixed head is compared exactly; the rest of the description is checked by searching
  // for b's member.
  EXPECT_EQ(result.output.substr(0, head.size()), head);
  // b's member must carry the 3,000 ms start worked out above.
  EXPECT_NE(result.output.find("\n[1]\nFileName=b.mp3\nTimeLine=3000\n"), std::string::npos);
}

// A missing show and a show that cannot be planned both exit with 1 and one newline-terminated
// line. Bad arguments (no --out, a negative --from) exit with 2 instead.
TEST_F(MusicCommands, FailuresAreOneLine) {
  auto result = RunProgram(Tool("music-plan " + fFolder + "/missing.zel"));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << result.output;
  // opt_usemusic is set but the [Slide1] section is absent, which the tool reports as "Slide not
  // Found".
  const std::string noSlide = Write("s.zel", "[main]\nopt_usemusic=1\nopt_slidescount=1\nopt_synchpos1=10\n");
  result = RunProgram(Tool("music-plan " + noSlide));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "zeltool music-plan: Slide not Found\n");
  EXPECT_EQ(RunProgram(Tool("render-music " + noSlide)).exitCode, 2);  // no --out
  EXPECT_EQ(RunProgram(Tool("render-music " + noSlide + " --out x.wav --from -5")).exitCode, 2);
  // A show with a slide but no music gives render-music nothing to play. rfind with position 0
  // checks only that the output starts with the message.
  const std::string silent = Write("q.zel", "[main]\nopt_slidescount=1\nopt_synchpos1=10\n[Slide1]\n");
  result = RunProgram(Tool("render-music " + silent + " --out " + fFolder + "/q.wav"));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output.rfind("zeltool render-music: nothing to render", 0), 0u) << result.output;
}

// An old-form list: a description of 1,000 ms of 10,000, then a plain file
// of -8,000 played for 500 ms.
std::string OldFormList(const std::string& main, int showLength) {
  // Worked numbers: entry 1 is high.wav limited to 1,000 ms and entry 2 is low.wav for 500 ms, so
  // the list lasts 1,500 ms. The main string is inserted ahead of the list to add repeat or sync
  // options.
  return "[main]\nopt_usemusic=1\nopt_slidescount=1\nopt_synchpos1=" + std::to_string(showLength) + "\n" + main +
         "opt_music_count=2\nopt_music1=" + OneMember(u"high.wav", 1000) +
         "\nopt_lengthlist1=1000\nopt_music2=low.wav\nopt_lengthlist2=500\n[Slide1]\n";
}

TEST_F(MusicCommands, RendersOldFormEntriesOneAfterTheOther) {
  WriteConstant("high.wav", 10000, 1000);
  WriteConstant("low.wav", -8000, 1000);
  const auto left = Render(Write("old.zel", OldFormList("opt_repeatmusic=0\n", 60000)));
  // 1,500 ms at 44.1 frames per ms is 66,150 frames.
  ASSERT_EQ(left.size(), 66150u);
  EXPECT_LT(left[0], 100);  // every member starts with its 10 ms edge
  EXPECT_GT(left[0], 0);
  // 441 frames is 10 ms, just past the opening edge. 44,099 - 441 lies 10 ms before the first
  // entry ends, and 44,100 + 441 lies 10 ms into the second.
  EXPECT_EQ(left[441], 10000);
  EXPECT_EQ(left[44099 - 441], 10000);
  EXPECT_EQ(left[44100 + 441], -8000);
  EXPECT_EQ(left[66149 - 441], -8000);

  // From the middle: the second entry's file at the matching place.
  const auto part = Render(Write("old.zel", OldFormList("opt_repeatmusic=0\n", 60000)), "--from 1200 --to 1400");
  // --from 1200 --to 1400 covers 200 ms, or 8,820 frames, all inside the second entry (1,000–1,500
  // ms).
  ASSERT_EQ(part.size(), 8820u);
  for (const int16_t sample : part) ASSERT_EQ(sample, -8000);
}

// With no opt_lengthlist, low.wav plays its full 700 ms and the composite its described 300 ms.
// missing.wav takes 0 ms, so the entries start at 0, 700 and 1,000 and the list totals 1,000.
TEST_F(MusicCommands, ListWithoutLengthsPlaysEveryFileAsLongAsItLasts) {
  WriteConstant("low.wav", -8000, 700);
  const std::string show = Write("len.zel",
                                 "[main]\nopt_usemusic=1\nopt_slidescount=1\nopt_synchpos1=5000\nopt_music_count=3\n"
                                 "opt_music1=low.wav\nopt_music2=" +
                                     OneMember(u"low.wav", 300) + "\nopt_music3=missing.wav\n[Slide1]\n");
  const auto result = RunProgram(Tool("music-plan " + show));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("MAIN 3 1000 1\nENTRY 0 0 0 700 FILE low.wav\nENTRY 1 700 0 300 COMPOSITE 300 1\n"
                               "ITEM 0 0 300 low.wav\nENTRY 2 1000 0 0 FILE missing.wav\n"),
            std::string::npos)
      << result.output;
}

// With opt_repeatmusic absent the 1,500 ms list repeats across the 4,000 ms show (176,400 frames),
// and rounds start at 0, 1,500 and 3,000. At 2,000 ms (500 into round two) and 3,700 ms (700 into
// round three) high.wav plays; at 2,700 ms (1,200 into round two) low.wav plays.
TEST_F(MusicCommands, RepeatingListRunsToTheShowsEnd) {
  WriteConstant("high.wav", 10000, 1000);
  WriteConstant("low.wav", -8000, 1000);
  const auto left = Render(Write("loop.zel", OldFormList("", 4000)));
  ASSERT_EQ(left.size(), 176400u);
  EXPECT_EQ(left[(1500 + 500) * 441 / 10], 10000);  // the second round
  EXPECT_EQ(left[(3000 + 700) * 441 / 10], 10000);  // the third
  EXPECT_EQ(left[(1500 + 1200) * 441 / 10], -8000);
}

// --to 4000 renders two 2,000 ms rounds of the show. At 1,750 the 1,500 ms list has ended, so the
// sample is 0. At 2,500 the show restarted at 2,000, which puts the list 500 ms in; at 3,250 it is
// 1,250 ms in.
TEST_F(MusicCommands, SyncedMusicStartsAgainWithEveryRoundOfTheShow) {
  WriteConstant("high.wav", 10000, 1000);
  WriteConstant("low.wav", -8000, 1000);
  // A show of 2,000 ms that repeats; the list (1,500 ms) does not.
  const auto left = Render(Write("sync.zel", OldFormList("opt_syncmode=1\nopt_repeatmusic=0\n", 2000)), "--to 4000");
  ASSERT_EQ(left.size(), 176400u);
  EXPECT_EQ(left[1750 * 441 / 10], 0);      // the list is over
  EXPECT_EQ(left[2500 * 441 / 10], 10000);  // and starts again with the show
  EXPECT_EQ(left[3250 * 441 / 10], -8000);
}

// Compressed members sound exactly as their decoder gives them: between the
// 10 ms edges, the rendering of an MP3 and an Ogg member is sample for
// sample what zeltool decode-audio makes of the file.
TEST_F(MusicCommands, CompressedMembersRenderWhatTheirDecoderGives) {
  // Without ffmpeg no compressed test file can be made, so the test is skipped rather than failed.
  if (!testing_support::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  for (const auto& [name, codec] : std::vector<std::pair<std::string, std::string>>{
           {"tone.mp3", "libmp3lame -b:a 128k"}, {"tone.ogg", "libvorbis"}}) {
    SCOPED_TRACE(name);
    const std::string file = fFolder + "/" + name;
    // ffmpeg writes a 3 s, 330 Hz stereo sine at 44.1 kHz with the given encoder; a nonzero exit
    // from system fails the test.
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i sine=frequency=330:duration=3 -ar 44100 -ac 2 -c:a " +
                           codec + " " + file)
                              .c_str()),
              0);
    const std::string decoded = fFolder + "/decoded.wav";
    const auto result = RunProgram(Tool("decode-audio " + file + " " + decoded));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // decode-audio first prints rate, channels and bits. "44100 2 16 " means the decoded file lays
    // out frames the same way Render reads them.
    ASSERT_EQ(result.output.substr(0, 11), "44100 2 16 ") << result.output;
    std::ifstream in(decoded, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // The single member is limited to 2,000 ms by both its description and opt_lengthlist1, giving
    // 88,200 frames.
    const std::string show = Write("c.zel",
                                   "[main]\nopt_usemusic=1\nopt_slidescount=1\nopt_synchpos1=5000\n"
                                   "opt_repeatmusic=0\nopt_music_count=1\nopt_music1=" +
                                       OneMember(std::u16string(name.begin(), name.end()).c_str(), 2000) +
                                       "\nopt_lengthlist1=2000\n[Slide1]\n");
    const auto left = Render(show);
    ASSERT_EQ(left.size(), 88200u);
    // The decoded file must hold at least the header plus 88,200 four-byte frames for the
    // comparison below to stay in bounds.
    ASSERT_GE(bytes.size(), 44u + 88200u * 4);
    size_t differing = 0;
    // The first and last 441 frames are the 10 ms edges and are left out. Differences are counted
    // rather than asserted one by one, so a mismatch reports one number.
    for (size_t i = 441; i < 88200 - 441; ++i) {
      const size_t at = 44 + i * 4;
      const auto sample =
          static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
      if (left[i] != sample) ++differing;
    }
    EXPECT_EQ(differing, 0u);
  }
}

}  // namespace
}  // namespace zel
