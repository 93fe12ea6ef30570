/*
 * Tests the stream classes: reads and writes bounded by spans, typed reads in both byte orders,
 * how a memory stream grows and clamps its position, file and buffered file streams, windows onto
 * a source with progress callbacks, and the block cache. Two helper streams stand in for a source
 * whose size is unknown and for one that records the size of each read. TempFile gives each file
 * test a fresh path and removes the file afterwards.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <vector>

#include "core/streams.h"

namespace zel {
namespace {

// Byte i is i*7+3 truncated to eight bits, e.g. byte 40 is 283 mod 256 = 27; since 7 is odd the
// pattern repeats only every 256 bytes.
std::vector<uint8_t> Iota(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return bytes;
}

std::unique_ptr<TMemoryStream> MemoryWith(const std::vector<uint8_t>& bytes) {
  auto stream = std::make_unique<TMemoryStream>();
  // Writing leaves the position at the end, so it is rewound for the reads that follow.
  stream->Write(bytes);
  stream->SetPosition(0);
  return stream;
}

// A source whose size is not known, like a decompressing stream.
class TUnknownSizeStream : public TStream {
 public:
  explicit TUnknownSizeStream(std::vector<uint8_t> bytes) : fBytes(std::move(bytes)) {}
  int64_t GetPosition() override { return fPosition; }
  void SetPosition(int64_t p) override { fPosition = p; }
  // A size of -1 tells the callers that the size is unknown, so they must read until no bytes come
  // back.
  int64_t GetSize() override { return -1; }
  void SetSize(int64_t) override { throw EStreamError(); }

 protected:
  int32_t DoRead(std::span<uint8_t> d) override {
    // Subtracting the clamped position keeps the unsigned difference from wrapping: with 10 bytes
    // and position 12 it gives 10 - 10 = 0.
    const size_t n = std::min(d.size(), fBytes.size() - std::min(fBytes.size(), static_cast<size_t>(fPosition)));
    std::copy_n(fBytes.begin() + fPosition, n, d.begin());
    fPosition += static_cast<int64_t>(n);
    return static_cast<int32_t>(n);
  }
  int32_t DoWrite(std::span<const uint8_t>) override { return 0; }

 private:
  std::vector<uint8_t> fBytes;
  int64_t fPosition = 0;
};

// A stream that records where its reads went.
class TRecordingStream : public TMemoryStream {
 public:
  std::vector<size_t> readSizes;

 protected:
  int32_t DoRead(std::span<uint8_t> d) override {
    // Records the span size asked of each low-level read before handing it on, so tests can count
    // the reads and see their sizes.
    readSizes.push_back(d.size());
    return TMemoryStream::DoRead(d);
  }
};

class TempFile {
 public:
  TempFile() {
    char name[] = "/tmp/zel_stream_XXXXXX";
    // mkstemp replaces the X's in place with a unique name and creates the file; the descriptor is
    // closed at once because the streams open the file by path.
    const int fd = mkstemp(name);
    close(fd);
    path = name;
  }
  ~TempFile() { std::remove(path.c_str()); }
  std::string path;
};

// --------------------------------------------------------------------------

TEST(StreamSpans, ReadIsCutToTheRoomInTheSpan) {
  auto stream = MemoryWith(Iota(16));
  std::array<uint8_t, 4> guarded{0xAA, 0xAA, 0xAA, 0xAA};
  // A span of two bytes in the middle of the array: the guards stay put.
  std::span<uint8_t> two(guarded.data() + 1, 2);
  // The count of 4 is cut to the 2 bytes the span holds, so the guard bytes on either side stay
  // unchanged.
  EXPECT_EQ(stream->Read(two, 4), 2);
  EXPECT_EQ(guarded[0], 0xAA);
  EXPECT_EQ(guarded[3], 0xAA);
  EXPECT_EQ(guarded[1], Iota(16)[0]);
  EXPECT_EQ(stream->GetPosition(), 2);
}

TEST(StreamSpans, OffsetAtOrPastTheEndTransfersNothing) {
  auto stream = MemoryWith(Iota(16));
  std::array<uint8_t, 4> buffer{};
  // The third argument is an offset into the span: an offset of 4 leaves no room in a 4-byte
  // buffer, so nothing is read.
  EXPECT_EQ(stream->Read(buffer, 4, 4), 0);
  EXPECT_EQ(stream->Read(buffer, 4, 100), 0);
  // Negative counts and offsets also transfer nothing, and none of these calls moves the position.
  EXPECT_EQ(stream->Read(buffer, -1, 0), 0);
  EXPECT_EQ(stream->Read(buffer, 4, -1), 0);
  EXPECT_EQ(stream->GetPosition(), 0);
  // Offset 3 leaves room for one byte, so a count of 10 reads one byte.
  EXPECT_EQ(stream->Read(buffer, 10, 3), 1);
  EXPECT_EQ(buffer[3], Iota(16)[0]);
}

TEST(StreamSpans, WriteIsCutToTheSpanToo) {
  TMemoryStream stream;
  const std::array<uint8_t, 3> bytes{1, 2, 3};
  // Offset 1 leaves two bytes of the three, so only bytes 2 and 3 are written.
  EXPECT_EQ(stream.Write(bytes, 10, 1), 2);
  EXPECT_EQ(stream.GetSize(), 2);
  EXPECT_EQ(stream.Bytes()[0], 2);
  EXPECT_EQ(stream.Write(bytes, 1, 3), 0);
}

TEST(StreamTypedReads, LittleAndBigEndian) {
  auto stream = MemoryWith({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
  EXPECT_EQ(stream->ReadUInt32(), 0x04030201u);
  stream->SetPosition(0);
  EXPECT_EQ(stream->ReadUInt32BE(), 0x01020304u);
  stream->SetPosition(0);
  EXPECT_EQ(stream->ReadUInt64(), 0x0807060504030201ull);
  // Position 6 leaves two bytes; the big-endian read takes both, so the following byte read finds
  // the end and throws.
  stream->SetPosition(6);
  EXPECT_EQ(stream->ReadUInt16BE(), 0x0708);
  EXPECT_THROW(stream->ReadByte(), EStreamReadError);
}

TEST(StreamTypedReads, StringsRoundTrip) {
  TMemoryStream stream;
  TString text(3000, u'x');
  text[0] = u'\u00e9';
  text[2999] = u'\u4e2d';
  stream.WriteString(text);
  stream.WriteAnsiString("tail");
  // 3000 UTF-16 units take 6000 bytes and "tail" takes 4, so neither write adds a length or a
  // terminator.
  EXPECT_EQ(stream.GetSize(), 6004);
  stream.SetPosition(0);
  TString back;
  EXPECT_EQ(stream.ReadStringUnits(back, 0, 3000), 3000);
  EXPECT_EQ(back, text);
  std::string ansi = "..";
  // The read starts at index 2 and keeps the two dots; only 4 of the 10 requested bytes remain.
  EXPECT_EQ(stream.ReadAnsiChars(ansi, 2, 10), 4);
  EXPECT_EQ(ansi.substr(0, 6), "..tail");
}

// --------------------------------------------------------------------------

TEST(MemoryStream, CapacityGrowsInTheFixedSequence) {
  TMemoryStream stream;
  std::vector<int64_t> capacities;
  const uint8_t byte = 1;
  for (int i = 0; i < 700; ++i) {
    ASSERT_EQ(stream.Write(std::span<const uint8_t>(&byte, 1), 1), 1);
    // Capacity is recorded only when it differs from the last value recorded, so each step of
    // growth appears once over the 700 single-byte writes.
    if (capacities.empty() || capacities.back() != stream.Capacity()) capacities.push_back(stream.Capacity());
  }
  const std::vector<int64_t> expected{16, 32, 48, 112, 176, 240, 304, 608, 1216};
  EXPECT_EQ(capacities, expected);
}

// Exposes the growth step so that the limit can be checked without
// allocating half a gigabyte.
class TGrowthProbe : public TMemoryStream {
 public:
  // Lifts the protected EnsureCapacity out so a test can call it directly.
  bool Grow(int64_t n) { return EnsureCapacity(n); }
};

TEST(MemoryStream, GrowthStopsAtTheLimit) {
  TGrowthProbe probe;
  // A request over kMaxCapacity fails and leaves the capacity untouched at zero.
  EXPECT_FALSE(probe.Grow(TMemoryStream::kMaxCapacity + 1));
  EXPECT_EQ(probe.Capacity(), 0);
  EXPECT_TRUE(probe.Grow(1000));
  // Asking for 1000 lands on the 1216 step of the sequence rather than on exactly 1000.
  EXPECT_EQ(probe.Capacity(), 1216);
}

TEST(MemoryStream, PositionIsClampedAndSizeChangesPullItBack) {
  auto stream = MemoryWith(Iota(10));
  // The position is clamped to between zero and the size.
  stream->SetPosition(50);
  EXPECT_EQ(stream->GetPosition(), 10);
  stream->SetPosition(-5);
  EXPECT_EQ(stream->GetPosition(), 0);
  stream->SetPosition(8);
  // Shrinking below the position pulls the position back to the new size.
  stream->SetSize(4);
  EXPECT_EQ(stream->GetPosition(), 4);
  stream->SetSize(20);
  // An explicit size sets the capacity to exactly that size rather than to a growth step.
  EXPECT_EQ(stream->Capacity(), 20);
  EXPECT_EQ(stream->Bytes()[19], 0);  // grown bytes read as zero
  // A size of zero frees the memory as well as the capacity.
  stream->SetSize(0);
  EXPECT_EQ(stream->GetSize(), 0);
  EXPECT_EQ(stream->Capacity(), 0);
  EXPECT_EQ(stream->Memory(), nullptr);
}

TEST(MemoryStream, CopyFromAKnownSizeReadsOnceAtTheSourcePosition) {
  TRecordingStream source;
  source.Write(Iota(100));
  source.SetPosition(40);
  TMemoryStream target;
  // Copying starts at the source's position 40, so the count of 1000 is cut to the 60 bytes left,
  // and a known size lets that be done in one read.
  EXPECT_EQ(target.CopyFrom(source, 1000), 60);
  ASSERT_EQ(source.readSizes.size(), 1u);
  EXPECT_EQ(source.readSizes[0], 60u);
  EXPECT_EQ(target.Bytes()[0], Iota(100)[40]);
}

TEST(MemoryStream, LoadFromRestoresTheSourcePosition) {
  auto source = MemoryWith(Iota(50));
  source->SetPosition(17);
  TMemoryStream target;
  target.Write(Iota(5));
  // Replaces the 5 bytes already held, copies from the source's start whatever its position,
  // rewinds the target and puts the source's position back.
  target.LoadFrom(*source);
  EXPECT_EQ(target.GetSize(), 50);
  EXPECT_EQ(target.GetPosition(), 0);
  EXPECT_EQ(source->GetPosition(), 17);
  EXPECT_TRUE(std::equal(target.Bytes().begin(), target.Bytes().end(), Iota(50).begin()));
}

TEST(MemoryStream, LoadFromAnUnknownSizeCopiesUntilTheSourceRunsDry) {
  const auto bytes = Iota(100000);
  TUnknownSizeStream source(bytes);
  // Even with an unknown size, LoadFrom copies from the start and restores the source position of
  // 99 afterwards.
  source.SetPosition(99);
  TMemoryStream target;
  target.LoadFrom(source);
  EXPECT_EQ(target.GetSize(), 100000);
  EXPECT_EQ(target.GetPosition(), 0);
  EXPECT_EQ(source.GetPosition(), 99);
  EXPECT_TRUE(std::equal(target.Bytes().begin(), target.Bytes().end(), bytes.begin()));
}

TEST(StringStream, StartsWithItsStringAndReadsItBack) {
  TStringStream stream("hello");
  EXPECT_EQ(stream.GetSize(), 5);
  EXPECT_EQ(stream.GetPosition(), 0);
  stream.SetPosition(5);
  // Writing at the end appends to the initial string.
  stream.WriteAnsiString(" world");
  EXPECT_EQ(stream.DataString(), "hello world");
}

// --------------------------------------------------------------------------

TEST(FileStream, WritesReadsResizesAndClears) {
  TempFile file;
  {
    // The writer is destroyed at the end of this scope, before the file is opened again below.
    auto out = TFileStream::CreateWrite(file.path);
    out->Write(Iota(1000));
  }
  TFileStream stream(file.path, TFileCreation::OpenExisting, fsRead, faReadWrite);
  EXPECT_EQ(stream.GetSize(), 1000);
  stream.SetPosition(990);
  std::array<uint8_t, 32> buffer{};
  // Only 10 of the 32 bytes remain after position 990.
  EXPECT_EQ(stream.Read(buffer), 10);
  stream.SetPosition(500);
  // Truncating to 100 keeps the position at 500, past the new end.
  stream.SetSize(100);
  EXPECT_EQ(stream.GetSize(), 100);
  EXPECT_EQ(stream.GetPosition(), 500);  // the position is kept
  stream.Clear();
  EXPECT_EQ(stream.GetSize(), 0);
}

TEST(FileStream, OpenErrorCarriesTheFileNameAndStreamErrorsTheSystemText) {
  try {
    // The open error carries the file name as its message and a non-zero system error code.
    TFileStream::OpenRead("/nonexistent/folder/file.bin");
    FAIL() << "no error";
  } catch (const EFileOpenError& e) {
    EXPECT_EQ(e.Message(), "/nonexistent/folder/file.bin");
    EXPECT_NE(e.ErrorCode(), 0);
  }
  // A default-constructed file stream has no file, so seeking, sizing and reading throw.
  TFileStream closed;
  EXPECT_THROW(closed.SetPosition(3), EStreamSeekError);
  EXPECT_THROW(closed.GetSize(), EStreamError);
  std::array<uint8_t, 4> buffer{};
  try {
    closed.Read(buffer);
    FAIL() << "no error";
  } catch (const EStreamReadError& e) {
    // The read error carries the system text for a bad file descriptor.
    EXPECT_EQ(e.Message(), std::strerror(EBADF));
  }
}

TEST(FileStream, CopyFromAnUnknownSizeSourceCopiesEverything) {
  TempFile file;
  // Three megabytes and five bytes, so the copy passes whole megabytes and ends on a short tail.
  const auto bytes = Iota(3 * 1048576 + 5);
  TUnknownSizeStream source(bytes);
  auto out = TFileStream::CreateWrite(file.path);
  // The largest count means copying until the unknown-size source yields nothing more.
  EXPECT_EQ(out->CopyFrom(source, std::numeric_limits<int64_t>::max()), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(out->GetSize(), static_cast<int64_t>(bytes.size()));
  TFileStream closed;
  auto again = MemoryWith(bytes);
  // A target with no file copies nothing and returns zero instead of throwing.
  EXPECT_EQ(closed.CopyFrom(*again, 10), 0);
}

TEST(FileStream, SaveToFileReportsFailureInsteadOfRaising) {
  auto stream = MemoryWith(Iota(10));
  // A missing folder makes SaveToFile return false rather than throw.
  EXPECT_FALSE(stream->SaveToFile("/nonexistent/folder/out.bin"));
  TempFile file;
  stream->SetPosition(3);
  // All 10 bytes are saved whatever the position, and position 3 is put back afterwards.
  EXPECT_TRUE(stream->SaveToFile(file.path));
  EXPECT_EQ(stream->GetPosition(), 3);
  EXPECT_EQ(std::filesystem::file_size(file.path), 10u);
}

TEST(BufferedFileStream, ReadsTheSameBytesWhateverTheReadSizesAndSeeks) {
  TempFile file;
  const auto bytes = Iota(300000);
  TFileStream::CreateWrite(file.path)->Write(bytes);
  auto stream = TBufferedFileStream::OpenRead(file.path);
  EXPECT_EQ(stream->GetSize(), 300000);
  // A fixed-seed linear congruential sequence makes the positions and sizes the same on every run.
  uint32_t x = 7;
  std::vector<uint8_t> buffer(200000);
  for (int i = 0; i < 300; ++i) {
    x = x * 1664525u + 1013904223u;
    // Positions run up to 300099, so some reads start up to 99 bytes past the end.
    const int64_t at = (x >> 8) % 300100;  // sometimes past the end
    // Every tenth read asks for 100000 to 199999 bytes, the others for 1 to 700.
    const int32_t count = static_cast<int32_t>(i % 10 == 0 ? 100000 + (x % 100000) : 1 + (x % 700));
    stream->SetPosition(at);
    const int32_t got = stream->Read(buffer, count);
    // Expected count is what remains, clamped at zero: at 299990 a count of 50 gives 10, at 300050
    // it gives 0.
    const int64_t expected = std::max<int64_t>(0, std::min<int64_t>(count, 300000 - at));
    ASSERT_EQ(got, expected) << at << " " << count;
    // The source iterator is clamped to the end so a start past the end never forms an iterator
    // beyond the vector.
    ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + got, bytes.begin() + std::min<int64_t>(at, 300000)));
    // A position past the end is kept, and a read there leaves it unchanged.
    ASSERT_EQ(stream->GetPosition(), at + got);
  }
  EXPECT_THROW(stream->SetPosition(-1), EStreamSeekError);
}

TEST(BufferedFileStream, WritesAreSeenByLaterReads) {
  TempFile file;
  TFileStream::CreateWrite(file.path)->Write(Iota(1000));
  TBufferedFileStream stream(file.path, TFileCreation::OpenExisting, fsRead, faReadWrite);
  std::array<uint8_t, 16> buffer{};
  ASSERT_EQ(stream.Read(buffer), 16);  // fills the read-ahead
  stream.SetPosition(4);
  const std::array<uint8_t, 2> patch{0xAB, 0xCD};
  // The patch lands inside the bytes already read ahead, so the later read must see it rather than
  // stale data.
  ASSERT_EQ(stream.Write(patch), 2);
  EXPECT_EQ(stream.GetPosition(), 6);
  stream.SetPosition(0);
  ASSERT_EQ(stream.Read(buffer), 16);
  EXPECT_EQ(buffer[4], 0xAB);
  EXPECT_EQ(buffer[5], 0xCD);
  // The byte right after the patch still holds the file's original value.
  EXPECT_EQ(buffer[6], Iota(1000)[6]);
}

// --------------------------------------------------------------------------

TEST(PartialStream, RefusesAWindowPastTheSourceEnd) {
  auto source = MemoryWith(Iota(100));
  try {
    // A window of 50 bytes at offset 60 would end at 110, past the 100-byte source.
    TPartialStream window(*source, 60, 50);
    FAIL() << "no error";
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "Insufficient Source Size");
  }
  // Ending exactly at the source's end is allowed.
  EXPECT_NO_THROW(TPartialStream(*source, 50, 50));
}

TEST(PartialStream, ReadsOnlyItsWindowAndMapsPositions) {
  auto source = MemoryWith(Iota(100));
  TPartialStream window(*source, 20, 30);
  // The constructor moves the source to the window's start at offset 30.
  EXPECT_EQ(source->GetPosition(), 30);
  EXPECT_EQ(window.GetSize(), 20);
  std::vector<uint8_t> buffer(64);
  // Only the window's 20 bytes are read, though the buffer holds 64.
  EXPECT_EQ(window.Read(buffer), 20);
  EXPECT_EQ(buffer[0], Iota(100)[30]);
  EXPECT_EQ(buffer[19], Iota(100)[49]);
  EXPECT_EQ(window.GetPosition(), 20);
  EXPECT_EQ(source->GetPosition(), 50);
  window.SetPosition(5);
  // Window position 5 maps to source position 30 + 5.
  EXPECT_EQ(source->GetPosition(), 35);
  EXPECT_THROW(window.SetSize(10), EStreamError);
}

TEST(PartialStream, AReadAtTheEndDoesNotTouchTheSource) {
  TRecordingStream source;
  source.Write(Iota(100));
  // The window covers source bytes 0 to 9, so position 10 is its end.
  TPartialStream window(source, 10, 0);
  window.SetPosition(10);
  std::array<uint8_t, 8> buffer{};
  EXPECT_EQ(window.Read(buffer), 0);
  // At the end the window returns zero without calling the source's read at all.
  EXPECT_TRUE(source.readSizes.empty());
}

TEST(PartialStream, ChunkSizeFollowsTheCallback) {
  auto source = MemoryWith(Iota(100000));
  TPartialStream window(*source, 100000, 0);
  // Without a callback the window reads in chunks of 32768 bytes.
  EXPECT_EQ(window.ChunkSize(), 32768);
  int calls = 0;
  window.SetProgressCallback(32768, [&] { ++calls; });
  // A callback limits the chunk to 256 bytes here, and to its own value of 100 further down.
  EXPECT_EQ(window.ChunkSize(), 256);
  std::vector<uint8_t> buffer(1000);
  EXPECT_EQ(window.Read(buffer), 1000);
  EXPECT_EQ(calls, 4);  // 256 + 256 + 256 + 232
  window.SetProgressCallback(100, [&] { ++calls; });
  EXPECT_EQ(window.ChunkSize(), 100);
  window.SetProgressCallback(100, nullptr);
  // Clearing the callback restores the default chunk size.
  EXPECT_EQ(window.ChunkSize(), 32768);
}

TEST(PartialStream, ACallbackCanAbortTheRead) {
  auto source = MemoryWith(Iota(10000));
  TPartialStream window(*source, 10000, 0);
  int calls = 0;
  window.SetProgressCallback(256, [&] {
    if (++calls == 3) throw EAbort();
  });
  std::vector<uint8_t> buffer(10000);
  EXPECT_THROW(window.Read(buffer), EAbort);
  // The third callback throws, yet all three chunks of 256 bytes already count, giving position
  // 768.
  EXPECT_EQ(window.GetPosition(), 768);
}

TEST(PartialStream, WritesAndCopiesStopAtTheWindowEnd) {
  auto source = MemoryWith(std::vector<uint8_t>(100, 0));
  TPartialStream window(*source, 10, 20);
  const auto bytes = Iota(50);
  // Only the 10 bytes of the window are written, into source bytes 20 to 29.
  EXPECT_EQ(window.Write(bytes), 10);
  EXPECT_EQ(source->Bytes()[30], 0);  // the byte after the window is untouched
  window.SetPosition(0);
  auto from = MemoryWith(bytes);
  // A copy bigger than the room in the window raises a write error instead of being cut short, and
  // byte 30 stays untouched.
  EXPECT_THROW(window.CopyFrom(*from, 50), EStreamWriteError);
  EXPECT_EQ(source->Bytes()[30], 0);
  window.SetPosition(0);
  from->SetPosition(0);
  // A copy of exactly the window's size fits, its last byte landing at source byte 29.
  EXPECT_EQ(window.CopyFrom(*from, 10), 10);
  EXPECT_EQ(source->Bytes()[29], bytes[9]);
}

TEST(PartialStream, AnOwnedSourceGoesWithTheWindow) {
  // This constructor takes ownership of the source stream, which goes away together with the
  // window.
  auto window = std::make_unique<TPartialStream>(MemoryWith(Iota(10)), 5, 5);
  std::array<uint8_t, 5> buffer{};
  EXPECT_EQ(window->Read(buffer), 5);
  EXPECT_EQ(buffer[0], Iota(10)[5]);
  window.reset();  // the sanitizer build catches a leak or a double free here
}

// --------------------------------------------------------------------------

TEST(CacheStream, FillsInBlocksAsReadingReachesThem) {
  const auto bytes = Iota(10000);
  TUnknownSizeStream unknown(bytes);
  auto source = MemoryWith(bytes);
  // The size is known from the source before anything is cached.
  TCacheStream cache(*source);
  EXPECT_EQ(cache.GetSize(), 10000);
  EXPECT_EQ(cache.CachedSize(), 0);
  std::array<uint8_t, 10> buffer{};
  EXPECT_EQ(cache.Read(buffer), 10);
  // A 10-byte read caches the whole first block of 4096 bytes.
  EXPECT_EQ(cache.CachedSize(), 4096);
  cache.SetPosition(5000);
  // Seeking alone caches every block up to and including the one holding position 5000, giving
  // 8192.
  EXPECT_EQ(cache.CachedSize(), 8192);
  EXPECT_EQ(cache.Read(buffer), 10);
  EXPECT_EQ(buffer[0], bytes[5000]);
  cache.SetPosition(9995);
  // Only 5 bytes remain; the last block is partial, so the cached size stops at 10000.
  EXPECT_EQ(cache.Read(buffer), 5);
  EXPECT_EQ(cache.CachedSize(), 10000);
  EXPECT_EQ(buffer[4], bytes[9999]);
}

TEST(CacheStream, PositioningBeyondTheSourceIsSilentlyAborted) {
  auto source = MemoryWith(Iota(100));
  TCacheStream cache(*source);
  // A position past the source raises EAbort, while a position exactly at its end is accepted.
  EXPECT_THROW(cache.SetPosition(101), EAbort);
  EXPECT_NO_THROW(cache.SetPosition(100));
}

TEST(CacheStream, ASourceShorterThanItsSizeIsAReadError) {
  // A window claims 100 bytes; shrink its source afterwards so the bytes are missing.
  auto source = MemoryWith(Iota(100));
  TPartialStream window(*source, 100, 0);
  TCacheStream cache(window);
  // Shrinking the source leaves the window claiming 100 bytes of which only 50 exist.
  source->SetSize(50);
  std::array<uint8_t, 80> buffer{};
  // When filling the cache finds bytes missing, the read fails with a read error.
  EXPECT_THROW(cache.Read(buffer), EStreamReadError);
}

}  // namespace
}  // namespace zel
