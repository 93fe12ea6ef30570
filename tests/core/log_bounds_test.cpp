// What a show can make the log write is bounded: identical lines in a burst
// are counted, long lines and quoted show text are cut, the log file is
// begun anew past its size cap.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "core/clock.h"
#include "core/log.h"
#include "core/streams.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

// A log that keeps its lines; the count of repeats is written when it closes.
class TMemoryLog : public TExclLog {
 public:
  ~TMemoryLog() override { FlushRepeats(); }
  std::vector<std::string> lines;

 protected:
  void WriteLine(const std::string& line) override { lines.push_back(line); }
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> SplitLines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at = text.find(end); at != std::string::npos; at = text.find(end, start)) {
    lines.push_back(text.substr(start, at - start));
    start = at + end.size();
  }
  return lines;
}

// The number of repeats a count line reports; -1 for any other line.
int64_t RepeatsIn(const std::string& line) {
  std::smatch match;
  static const std::regex count(R"(\.\.\. the previous line repeated (\d+) times?)");
  return std::regex_search(line, match, count) ? std::stoll(match[1]) : -1;
}

class LogRepeats : public testing::Test {
 protected:
  // Writes the line at the virtual time.
  void At(uint64_t ms, std::string_view text) {
    clock.Set(ms);
    log.Write(text);
  }

  TVirtualClock clock{100000};
  TClockOverride useClock{clock};
  TMemoryLog log;
};

TEST_F(LogRepeats, RepeatsWithinASecondAreCountedAndReportedBeforeTheNextLine) {
  for (uint64_t t = 0; t < 5; ++t) At(100000 + t * 100, "refused");
  EXPECT_EQ(log.lines, std::vector<std::string>{"refused"});
  At(100450, "other");
  At(100460, "other");
  At(100470, "third");
  const std::vector<std::string> expected{"refused", "... the previous line repeated 4 times", "other",
                                          "... the previous line repeated 1 time", "third"};
  EXPECT_EQ(log.lines, expected);
}

TEST_F(LogRepeats, TheSecondCountsFromTheLastWrittenLine) {
  At(100000, "tick");
  At(100400, "tick");
  At(100999, "tick");
  ASSERT_EQ(log.lines.size(), 1u);
  // A second after the written one it is written again, its count first.
  At(101000, "tick");
  At(101500, "tick");
  // Long after, with nothing counted, it is simply written.
  At(105000, "tick");
  const std::vector<std::string> expected{"tick", "... the previous line repeated 2 times", "tick",
                                          "... the previous line repeated 1 time", "tick"};
  EXPECT_EQ(log.lines, expected);
}

TEST_F(LogRepeats, TheTimePrefixDoesNotMakeLinesDifferent) {
  log.ShowTime = true;
  log.SetTimeBase(100000);
  At(100000, "same");
  At(100010, "same");
  At(100020, "next");
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[0], "[0] same");
  EXPECT_EQ(log.lines[1], "[20] ... the previous line repeated 1 time");
  EXPECT_EQ(log.lines[2], "[20] next");
}

TEST_F(LogRepeats, TheFrameOfARunIsNeverCountedAndEndsARun) {
  At(100000, "last");
  At(100001, "last");
  log.WriteFooter();
  ASSERT_GE(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[1], "... the previous line repeated 1 time");
  EXPECT_EQ(log.lines[2], "");
  EXPECT_EQ(log.lines[3], std::string(64, '-'));
  // The footer's two rules are written although they are alike.
  EXPECT_EQ(log.lines.back(), std::string(64, '-'));
  // After the frame the same line is written again.
  At(100002, "last");
  EXPECT_EQ(log.lines.back(), "last");
}

TEST_F(LogRepeats, ClosingWritesTheCount) {
  TMemoryStream stream;
  {
    TStreamLog streamLog(&stream);
    streamLog.Write("closing");
    streamLog.Write("closing");
    streamLog.Write("closing");
  }
  const auto bytes = stream.Bytes();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
            "\xEF\xBB\xBF"
            "closing\r\n... the previous line repeated 2 times\r\n");
  // FlushRepeats reports what is pending once.
  At(100000, "x");
  At(100001, "x");
  log.FlushRepeats();
  log.FlushRepeats();
  EXPECT_EQ(log.lines, (std::vector<std::string>{"x", "... the previous line repeated 1 time"}));
}

TEST_F(LogRepeats, AThousandRefusalsInABurstAreAFewLines) {
  const std::string refusal = "RunApp: refused \"" + std::string(200 * 1024, 'x') + "\"";
  // One refusal every 4 ms for 4 s, as a show of two 1-ms slides makes them.
  for (uint64_t i = 0; i < 1000; ++i) At(100000 + i * 4, refusal);
  log.FlushRepeats();
  EXPECT_LE(log.lines.size(), 10u);
  // Every refusal is accounted for: written, or counted in a count line.
  int64_t accounted = 0;
  size_t bytes = 0;
  for (const std::string& line : log.lines) {
    const int64_t repeats = RepeatsIn(line);
    accounted += repeats >= 0 ? repeats : 1;
    bytes += line.size();
  }
  EXPECT_EQ(accounted, 1000);
  EXPECT_LT(bytes, 50000u);
}

TEST(LogCut, ShowTextIsQuotedUpToTwoHundredCharacters) {
  EXPECT_EQ(QuoteShowText(std::string_view("notes.txt")), "notes.txt");
  EXPECT_EQ(QuoteShowText(std::string(200, 'a')), std::string(200, 'a'));
  EXPECT_EQ(QuoteShowText(std::string(250, 'a')), std::string(200, 'a') + " ... (50 more characters)");
  EXPECT_EQ(QuoteShowText(std::string(201, 'a')), std::string(200, 'a') + " ... (1 more character)");
  // Characters, not bytes: 300 two-byte characters keep 200 whole ones.
  std::string accented;
  for (int i = 0; i < 300; ++i) accented += "\xC3\xA9";
  std::string kept;
  for (int i = 0; i < 200; ++i) kept += "\xC3\xA9";
  EXPECT_EQ(QuoteShowText(accented), kept + " ... (100 more characters)");
  EXPECT_EQ(QuoteShowText(std::string_view(kept)), kept);
}

TEST(LogCut, PlayerTextIsCutWithoutSplittingACharacter) {
  EXPECT_EQ(QuoteShowText(TStringView(u"caf\u00e9")), "caf\xC3\xA9");
  // 199 letters and then pairs of UTF-16 units for one character each.
  TString text(199, u'a');
  for (int i = 0; i < 10; ++i) text += u"\U0001F600";
  EXPECT_EQ(QuoteShowText(TStringView(text)), std::string(199, 'a') + "\xF0\x9F\x98\x80 ... (9 more characters)");
  EXPECT_EQ(QuoteShowText(TStringView(TString(5000, u'z'))), std::string(200, 'z') + " ... (4800 more characters)");
}

TEST(LogCut, TheLogCutsALongLineAsALastGuard) {
  TMemoryLog log;
  log.Prefix = "P: ";
  const std::string command(200 * 1024, 'c');
  log.Write("RunApp: " + command);
  log.WriteInt(command, 7);
  TLog plain;
  EXPECT_EQ(plain.FormatLine(command).size(), kLogLineCharacters + std::string(" ... (200800 more characters)").size());
  ASSERT_EQ(log.lines.size(), 2u);
  const std::string marker = " ... (" + std::to_string(command.size() + 8 - kLogLineCharacters) + " more characters)";
  EXPECT_EQ(log.lines[0], "P: RunApp: " + command.substr(0, kLogLineCharacters - 8) + marker);
  EXPECT_EQ(log.lines[1].substr(0, 3), "P: ");
  EXPECT_NE(log.lines[1].find("(200801 more characters)"), std::string::npos);
  // A line of exactly the limit stays whole.
  const std::string limit(kLogLineCharacters, 'k');
  log.Write(limit);
  EXPECT_EQ(log.lines.back(), "P: " + limit);
}

class LogFileCap : public testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("zel_log_cap_" + std::to_string(getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  fs::path folder;
};

TEST_F(LogFileCap, PastTheCapTheFileIsRenamedOnceAndBegunAnew) {
  const fs::path path = folder / "player.log";
  const fs::path older = folder / "player.log.1";
  std::ofstream(older) << "a log of a run long ago";
  const std::string filler(90, '.');
  {
    TFileLog log(path.string());
    ASSERT_TRUE(log.IsOpen());
    EXPECT_EQ(log.SizeCap(), 10 * 1024 * 1024);
    log.SetSizeCap(1000);
    // About 100 bytes a line with its end: three rotations.
    for (int i = 0; i < 35; ++i) log.Write("line " + std::to_string(i) + " " + filler);
  }
  const std::string current = ReadFile(path);
  const std::string previous = ReadFile(older);
  // Each file is at most the cap and one line long.
  EXPECT_LE(current.size(), 1000u + 100u);
  EXPECT_LE(previous.size(), 1000u + 100u);
  EXPECT_EQ(previous.find("a log of a run long ago"), std::string::npos);
  // The files begin with the mark and say where the earlier lines went.
  const std::string note = "\xEF\xBB\xBF(earlier lines are in " + older.string() + ")\r\n";
  EXPECT_TRUE(current.starts_with(note)) << current.substr(0, 80);
  EXPECT_TRUE(previous.starts_with(note)) << previous.substr(0, 80);
  // Three rotations: the oldest lines are gone, the newest are in order.
  EXPECT_EQ(previous.find("line 0 "), std::string::npos);
  EXPECT_EQ(current.find("line 0 "), std::string::npos);
  const auto lines = SplitLines(current, "\r\n");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines.back().starts_with("line 34 ")) << lines.back();
  const auto before = SplitLines(previous, "\r\n");
  const int lastBefore = std::stoi(before.back().substr(5));
  EXPECT_TRUE(lines[1].starts_with("line " + std::to_string(lastBefore + 1) + " ")) << lines[1];
}

TEST_F(LogFileCap, AFileAppendedToIsRotatedAtItsFirstLinePastTheCap) {
  const fs::path path = folder / "big.log";
  std::ofstream(path, std::ios::binary) << std::string(5000, 'o');
  {
    TFileLog log(path.string(), /*append=*/true);
    log.SetSizeCap(4096);
    log.Write("new");
  }
  EXPECT_EQ(ReadFile(folder / "big.log.1"), std::string(5000, 'o') + "new\r\n");
  EXPECT_EQ(ReadFile(path), "\xEF\xBB\xBF(earlier lines are in " + (folder / "big.log.1").string() + ")\r\n");
}

// The player's "-log": the same bounds on standard error.
TEST(StdLog, RepeatsAndLongLinesAreBoundedOnStandardError) {
  const std::string path = "/tmp/zel_stdlog_test_" + std::to_string(getpid());
  TVirtualClock clock(5000);
  TClockOverride useClock(clock);
  std::fflush(stderr);
  const int saved = dup(2);
  const int file = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  ASSERT_GE(file, 0);
  dup2(file, 2);
  {
    TStdLog log;
    for (int i = 0; i < 1000; ++i) log.Write("same");
    log.Write(std::string(200 * 1024, 'w'));
    for (int i = 0; i < 3; ++i) log.Write("tail");
  }
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(file);
  const auto lines = SplitLines(ReadFile(path), "\n");
  std::remove(path.c_str());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "same");
  EXPECT_EQ(lines[1], "... the previous line repeated 999 times");
  EXPECT_EQ(lines[2], std::string(kLogLineCharacters, 'w') + " ... (" +
                          std::to_string(200 * 1024 - kLogLineCharacters) + " more characters)");
  EXPECT_EQ(lines[3], "tail");
  EXPECT_EQ(lines[4], "... the previous line repeated 2 times");
}

}  // namespace
}  // namespace zel
