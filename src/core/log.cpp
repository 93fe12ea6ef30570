/*
 * Formats log lines and writes them out. TLog builds each line from the prefix, thread id, time
 * since its base and the text, then hands it to WriteLine. TExclLog serialises Emit under a lock
 * and lets TLogRepeats decide whether a line is written or only counted. TStreamLog adds the byte
 * order mark and CR LF, and TFileLog checks the size after every line and rotates the file. The
 * program start is captured during static initialisation, so the log's time base and the footer's
 * work time share one origin.
 */
#include "core/log.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/clock.h"
#include "core/streams.h"
#include "core/tick_count.h"

namespace zel {

namespace {

struct TProgramStart {
  // The tick and the wall time are taken together, so the header's start time and the time base
  // describe the same moment.
  uint64_t tick = TickCount();
  std::chrono::system_clock::time_point wall = std::chrono::system_clock::now();
};

const TProgramStart& ProgramStart() {
  // A function-local static, built on its first call; that call happens during static
  // initialisation through gTakeStartEarly.
  static const TProgramStart start;
  return start;
}

// Taken while the program loads, before main runs.
[[maybe_unused]] const TProgramStart& gTakeStartEarly = ProgramStart();

std::unique_ptr<TLog>& GlobalLog() {
  // The default log discards every line until InstallLog replaces it.
  static std::unique_ptr<TLog> log = std::make_unique<TLog>();
  return log;
}

template <typename T, typename F>
std::string JoinValues(std::span<const T> values, F&& format) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    // The separator goes only between values: {1, 2, 3} gives "1, 2, 3", and an empty span gives
    // "".
    if (i) out += ", ";
    out += format(values[i]);
  }
  return out;
}

std::string Concat(std::string_view a, std::string_view b, std::string_view c) {
  std::string out;
  out.reserve(a.size() + b.size() + c.size());
  out += a;
  out += b;
  out += c;
  return out;
}

}  // namespace

uint64_t ProgramStartTick() { return ProgramStart().tick; }
std::chrono::system_clock::time_point ProgramStartTime() { return ProgramStart().wall; }

TLog& Log() { return *GlobalLog(); }

// The old log is destroyed by this assignment, so a reference taken from Log() earlier must not be
// used afterwards.
void InstallLog(std::unique_ptr<TLog> log) { GlobalLog() = log ? std::move(log) : std::make_unique<TLog>(); }

// ---------------------------------------------------------------------------

std::string FormatLogDateTime(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto sinceEpoch = when.time_since_epoch();
  const std::time_t seconds = static_cast<std::time_t>(duration_cast<std::chrono::seconds>(sinceEpoch).count());
  // The remainder is negative for times before the epoch, and such values are printed as 0.
  const auto millis = static_cast<int>(duration_cast<milliseconds>(sinceEpoch).count() % 1000);
  std::tm local{};
  // Uses the POSIX reentrant form, so concurrent calls do not share a static result.
  localtime_r(&seconds, &local);
  char text[96];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d.%03d", local.tm_mday, local.tm_mon + 1,
                local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, millis < 0 ? 0 : millis);
  return text;
}

std::string FormatLogFloat(double value) {
  // Non-finite values are named, because %.16f would print them in a platform-dependent way.
  if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
  char text[400];
  // 400 characters hold the largest double in fixed notation (309 digits plus 16 decimals). For
  // example, 1.5 prints as "1.5000000000000000" and trims to "1.5", 2.0 trims to "2", and -0.0
  // ends as "0".
  std::snprintf(text, sizeof text, "%.16f", value);
  std::string out = text;
  while (!out.empty() && out.back() == '0') out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
  if (out == "-0") out = "0";
  return out;
}

std::string LogFileNameFor(std::string_view programPath) {
  const auto slash = programPath.find_last_of('/');
  const auto dot = programPath.find_last_of('.');
  std::string name(programPath);
  // Only a dot after the last slash starts an extension: "/opt/a.b/player" becomes
  // "/opt/a.b/player.log", while "/opt/player.bin" becomes "/opt/player.log".
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) name.erase(dot);
  return name + ".log";
}

// ---------------------------------------------------------------------------

TLog::TLog() : fTimeBase(ProgramStartTick()) {}

std::string TLog::FormatLine(std::string_view text) const {
  std::string line = Prefix;
  if (ShowThreadId) {
    char id[16];
    // %04X pads to four hex digits and takes more when the id needs them.
    std::snprintf(id, sizeof id, "#%04X ", CurrentThreadId());
    line += id;
  }
  if (ShowTime) {
    line += "[";
    // A time base set later than ProgramStartTick makes these numbers count from that point
    // instead.
    line += std::to_string(TickCount() - fTimeBase);
    line += "] ";
  }
  AppendCutText(line, text, kLogLineCharacters);
  return line;
}

void TLog::WriteInt(std::string_view text, int64_t value, std::string_view suffix) {
  Emit(Concat(text, std::to_string(value), suffix));
}

void TLog::WriteFloat(std::string_view text, double value, std::string_view suffix) {
  Emit(Concat(text, FormatLogFloat(value), suffix));
}

void TLog::WriteBool(std::string_view text, bool value, std::string_view suffix) {
  Emit(Concat(text, value ? "True" : "False", suffix));
}

void TLog::WriteInts(std::string_view text, std::span<const int64_t> values, std::string_view suffix) {
  Emit(Concat(text, JoinValues(values, [](int64_t v) { return std::to_string(v); }), suffix));
}

void TLog::WriteFloats(std::string_view text, std::span<const double> values, std::string_view suffix) {
  Emit(Concat(text, JoinValues(values, FormatLogFloat), suffix));
}

void TLog::WritePoint(std::string_view text, int64_t x, int64_t y, std::string_view suffix) {
  const int64_t values[] = {x, y};
  WriteInts(text, values, suffix);
}

void TLog::WriteRect(std::string_view text, int64_t left, int64_t top, int64_t right, int64_t bottom,
                     std::string_view suffix) {
  const int64_t values[] = {left, top, right, bottom};
  WriteInts(text, values, suffix);
}

uint64_t TLog::StartStopwatch() { return TickCount(); }

void TLog::WriteElapsed(std::string_view text, uint64_t stopwatch, std::string_view suffix) {
  Emit(Concat(text, std::to_string(TickCount() - stopwatch), suffix));
}

void TLog::WriteHeader(std::string_view programPath) {
  const std::string rule(64, '=');
  // Raw lines skip the prefixes and, in TExclLog, are never counted as repeats.
  Emit("", true);
  Emit(rule, true);
  Emit(Concat("Program : ", programPath, ""), true);
  Emit(Concat("started : ", FormatLogDateTime(ProgramStartTime()), ""), true);
  Emit(rule, true);
}

void TLog::WriteFooter() {
  const std::string rule(64, '-');
  Emit("", true);
  Emit(rule, true);
  // The work time counts from the same tick as the header's start.
  Emit("Program stoped : " + FormatLogDateTime(std::chrono::system_clock::now()) +
           " (work time : " + std::to_string(TickCount() - ProgramStartTick()) + " ms)",
       true);
  Emit(rule, true);
}

// ---------------------------------------------------------------------------

void TExclLog::Emit(std::string_view text, bool raw) {
  // The lock covers both the repeat decision and the write, so the count line and the line that
  // ended the run stay together and in order.
  std::lock_guard lock(fLock);
  // The frame of a run is always written; it ends a run of repeats.
  const TLogRepeats::TVerdict verdict =
      raw ? TLogRepeats::TVerdict{true, fRepeats.Break()} : fRepeats.Take(text, Clock().Milliseconds());
  if (!verdict.write) return;
  // The count of suppressed repeats is written before the line that broke the run.
  if (verdict.repeatsBefore > 0) TLog::Emit(TLogRepeats::CountLine(verdict.repeatsBefore));
  TLog::Emit(text, raw);
}

void TExclLog::FlushRepeats() {
  std::lock_guard lock(fLock);
  if (const uint64_t repeats = fRepeats.TakePending(); repeats > 0) TLog::Emit(TLogRepeats::CountLine(repeats));
}

// The flush runs here rather than in TExclLog's destructor, because by then this class's WriteLine
// would no longer be reached through the virtual call.
TStdLog::~TStdLog() { FlushRepeats(); }

void TStdLog::WriteLine(const std::string& line) {
  std::string withEnd = line;
  withEnd += '\n';
  std::fputs(withEnd.c_str(), stderr);
}

TStreamLog::TStreamLog(TStream* stream) : fStream(stream) {}

TStreamLog::TStreamLog(std::unique_ptr<TStream> stream) { SetStream(std::move(stream)); }

TStreamLog::~TStreamLog() { FlushRepeats(); }

void TStreamLog::SetStream(std::unique_ptr<TStream> stream) {
  fOwnedStream = std::move(stream);
  fStream = fOwnedStream.get();
}

void TStreamLog::WriteLine(const std::string& line) {
  if (!fStream) return;
  try {
    // The byte order mark is written only into an empty stream, so an appended file keeps its
    // single mark.
    if (fStream->GetSize() == 0) {
      static constexpr uint8_t kBom[] = {0xEF, 0xBB, 0xBF};
      fStream->Write(kBom);
    }
    std::string withEnd = line;
    withEnd += "\r\n";
    fStream->WriteAnsiString(withEnd);
  } catch (const std::exception&) {
    // A log that cannot write must not take the player down with it.
  }
}

TFileLog::TFileLog(const std::string& fileName, bool append) : fFileName(fileName) { Open(append); }

// The repeats are written while this class's WriteLine still counts the size.
TFileLog::~TFileLog() { FlushRepeats(); }

void TFileLog::Open(bool append) {
  try {
    auto file = std::make_unique<TFileStream>(
        fFileName, append ? TFileCreation::OpenAlways : TFileCreation::CreateAlways, fsRead, faReadWrite);
    // OpenAlways keeps the existing content, and the position is moved to its end so new lines
    // follow it.
    if (append) file->SetPosition(file->GetSize());
    SetStream(std::move(file));
    fOpen = true;
  } catch (const std::exception&) {
    // When opening fails, the stream is none, so lines are discarded and IsOpen reports false.
    SetStream(nullptr);
    fOpen = false;
  }
}

void TFileLog::WriteLine(const std::string& line) {
  TStreamLog::WriteLine(line);
  try {
    // The size is checked after each line, so the file passes its cap by at most one line before
    // it rotates.
    if (Stream() && Stream()->GetSize() > SizeCap()) Rotate();
  } catch (const std::exception&) {
    // The size is unknown: the next line asks again.
  }
}

void TFileLog::Rotate() {
  // Closed before the rename, so the old file is complete under its new name.
  SetStream(nullptr);
  const std::string older = fFileName + ".1";
  // rename replaces an older NAME.1. When it fails the file is begun anew
  // all the same: the log stays bounded, its older lines are lost.
  (void)std::rename(fFileName.c_str(), older.c_str());
  // Opened with CreateAlways, so the new file starts empty and gets its own byte order mark.
  Open(false);
  // Written through TStreamLog's WriteLine, so this note never triggers another size check or
  // rotation.
  if (fOpen) TStreamLog::WriteLine("(earlier lines are in " + older + ")");
}

}  // namespace zel
