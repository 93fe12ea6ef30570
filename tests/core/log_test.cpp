/*
 * Checks how the log shapes its lines: the optional prefix, thread id and time, the way values are
 * written, the header and footer frame around a run, and the log file name built from the program
 * path. File and stream logs are checked for their mark, line ends, replacing or appending, a file
 * that cannot be opened, and lines from two threads. TMemoryLog keeps each finished line by
 * overriding WriteLine. The global Log() discards writes whenever no log is installed.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

#include "core/log.h"
#include "core/streams.h"

namespace zel {
namespace {

// A log that keeps its lines.
class TMemoryLog : public TExclLog {
 public:
  // Each finished line, without its line end, in the order written.
  std::vector<std::string> lines;

 protected:
  // WriteLine receives the line after the prefixes are added, so nothing reaches a file.
  void WriteLine(const std::string& line) override { lines.push_back(line); }
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LogFormat, PrefixesComeInTheirOrder) {
  TMemoryLog log;
  // With no switches set, the line is the text alone.
  log.Write("plain");
  log.Prefix = "P: ";
  log.ShowThreadId = true;
  log.ShowTime = true;
  // The order is the prefix, then '#' and the thread id in at least four hex digits, then the time
  // in brackets, then the text.
  log.Write("both");
  log.ShowThreadId = false;
  // UTF-16 text is accepted as well as narrow text.
  log.Write(u"time only");
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[0], "plain");
  EXPECT_TRUE(std::regex_match(log.lines[1], std::regex("P: #[0-9A-F]{4,} \\[[0-9]+\\] both"))) << log.lines[1];
  EXPECT_TRUE(std::regex_match(log.lines[2], std::regex("P: \\[[0-9]+\\] time only"))) << log.lines[2];
  char id[16];
  // %04X pads the id to four hex digits, so the line must carry the calling thread's id.
  std::snprintf(id, sizeof id, "#%04X ", CurrentThreadId());
  EXPECT_NE(log.lines[1].find(id), std::string::npos);
}

TEST(LogFormat, ValuesAndTheirForms) {
  TMemoryLog log;
  log.WriteInt("n = ", -42, " items");
  log.WriteFloat("f = ", 1.5);
  // Whole values drop the decimal point ("2"), and 0.1 is written as "0.1", not with its long
  // binary tail.
  log.WriteFloat("f = ", 2.0);
  log.WriteFloat("f = ", 0.1);
  log.WriteFloat("f = ", -3.25, "!");
  // Booleans are written as "True" and "False".
  log.WriteBool("b = ", true);
  log.WriteBool("b = ", false);
  const int64_t ints[] = {1, 2, 3};
  // Array items are joined with ", ", as are the point and rect values.
  log.WriteInts("ints ", ints);
  const double floats[] = {0.5, 10};
  log.WriteFloats("floats ", floats);
  log.WritePoint("size ", 640, 480);
  log.WriteRect("rect ", 1, 2, 3, 4);
  const std::vector<std::string> expected{"n = -42 items",  "f = 1.5",       "f = 2",          "f = 0.1",
                                          "f = -3.25!",     "b = True",      "b = False",      "ints 1, 2, 3",
                                          "floats 0.5, 10", "size 640, 480", "rect 1, 2, 3, 4"};
  EXPECT_EQ(log.lines, expected);
}

TEST(LogFormat, DateAndTime) {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 0;
  local.tm_mday = 5;
  local.tm_hour = 7;
  local.tm_min = 8;
  local.tm_sec = 9;
  // tm_isdst of -1 lets mktime decide on daylight saving, so the local time comes back unchanged.
  local.tm_isdst = -1;
  const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(42);
  // The fields are day.month.year and hours:minutes:seconds.milliseconds, zero-padded: 42 ms
  // becomes ".042".
  EXPECT_EQ(FormatLogDateTime(when), "05.01.2026 07:08:09.042");
}

TEST(LogFrame, HeaderAndFooterIgnoreThePrefixSwitches) {
  TMemoryLog log;
  log.Prefix = "x";
  log.ShowThreadId = true;
  log.ShowTime = true;
  // The header writes five lines (blank, '=' rule, program, start time, rule) and the footer four
  // (blank, '-' rule, stop time, rule), nine in all, none with the prefix, thread id or time.
  log.WriteHeader("/opt/show/player");
  log.WriteFooter();
  ASSERT_EQ(log.lines.size(), 9u);
  EXPECT_EQ(log.lines[0], "");
  EXPECT_EQ(log.lines[1], std::string(64, '='));
  EXPECT_EQ(log.lines[2], "Program : /opt/show/player");
  EXPECT_TRUE(std::regex_match(log.lines[3], std::regex(R"(started : \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3})")))
      << log.lines[3];
  EXPECT_EQ(log.lines[4], std::string(64, '='));
  EXPECT_EQ(log.lines[5], "");
  EXPECT_EQ(log.lines[6], std::string(64, '-'));
  // The stop line also reports the work time in milliseconds.
  EXPECT_TRUE(std::regex_match(
      log.lines[7], std::regex(R"(Program stoped : \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3} \(work time : \d+ ms\))")))
      << log.lines[7];
  EXPECT_EQ(log.lines[8], std::string(64, '-'));
  // The switches are back on for ordinary lines.
  log.Write("after");
  EXPECT_NE(log.lines.back(), "xafter");
  // After the frame, the prefix "x" is followed by the thread id again.
  EXPECT_EQ(log.lines.back().substr(0, 2), "x#");
}

TEST(LogFile, NameIsTheProgramsWithLogExtension) {
  // The last extension is replaced with ".log"; a name with none gets ".log" added, and a dot in a
  // folder name is not taken as one.
  EXPECT_EQ(LogFileNameFor("/opt/shows/Holiday.exe"), "/opt/shows/Holiday.log");
  EXPECT_EQ(LogFileNameFor("/usr/bin/zelplayer"), "/usr/bin/zelplayer.log");
  EXPECT_EQ(LogFileNameFor("/opt/my.shows/player"), "/opt/my.shows/player.log");
}

TEST(LogFile, StartsWithAMarkAndEndsLinesWithCrLf) {
  const std::string path = "/tmp/zel_log_test_" + std::to_string(getpid()) + ".log";
  {
    TFileLog log(path);
    ASSERT_TRUE(log.IsOpen());
    log.Write(u"caf\u00e9");
    log.Write("second");
  }
  // The file begins with the UTF-8 byte-order mark, é is written as C3 A9, and every line ends
  // with CR LF.
  EXPECT_EQ(ReadFile(path),
            "\xEF\xBB\xBF"
            "caf\xC3\xA9\r\nsecond\r\n");
  {
    // A second run replaces the file.
    TFileLog log(path);
    // Without append, a new TFileLog truncates the file and writes the mark again.
    log.Write("again");
  }
  EXPECT_EQ(ReadFile(path),
            "\xEF\xBB\xBF"
            "again\r\n");
  {
    // Appending keeps the old lines and writes no second mark.
    TFileLog log(path, /*append=*/true);
    log.Write("more");
  }
  EXPECT_EQ(ReadFile(path),
            "\xEF\xBB\xBF"
            "again\r\nmore\r\n");
  std::remove(path.c_str());
}

TEST(LogFile, AFileThatCannotBeOpenedDiscards) {
  // The folder does not exist, so opening fails and every write is dropped.
  TFileLog log("/nonexistent/folder/x.log");
  EXPECT_FALSE(log.IsOpen());
  EXPECT_NO_THROW(log.Write("nothing happens"));
}

TEST(LogFile, LinesFromTwoThreadsStayWhole) {
  TMemoryStream stream;
  {
    TStreamLog log(&stream);
    // Every line differs from the one before, so none is counted as a repeat.
    auto writer = [&](char c) {
      for (int i = 0; i < 500; ++i) {
        const std::string number = std::to_string(1000 + i);
        // Each line is 196 copies of one letter and a four-digit number from 1000 to 1499, 200
        // characters in all.
        log.Write(std::string(196, c) + number);
      }
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
  }
  const auto bytes = stream.Bytes();
  // Skip the three bytes of the mark.
  std::string text(reinterpret_cast<const char*>(bytes.data()) + 3, bytes.size() - 3);
  std::istringstream in(text);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    // getline splits at LF, so each line keeps its CR.
    ASSERT_EQ(line.size(), 201u);  // 200 characters and the CR
    // The first 196 characters must all be the same letter, so no part of the other thread's line
    // got in.
    ASSERT_TRUE(line.find_first_not_of(line[0]) == 196) << "interleaved line";
    ++count;
  }
  // 500 lines from each of the two threads.
  EXPECT_EQ(count, 1000);
}

TEST(GlobalLog, DiscardsUntilALogIsInstalled) {
  TMemoryStream stream;
  // No log is installed yet, so this line is discarded.
  Log().Write("dropped");
  InstallLog(std::make_unique<TStreamLog>(&stream));
  Log().Write("kept");
  // Installing nullptr goes back to discarding.
  InstallLog(nullptr);
  Log().Write("dropped too");
  const auto bytes = stream.Bytes();
  // Only "kept" reached the stream, after the mark and ending in CR LF.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), "\xEF\xBB\xBFkept\r\n");
}

}  // namespace
}  // namespace zel
