/*
 * Implements a stream family in which TStream clamps Read and Write to the caller's buffer before
 * the virtual DoRead and DoWrite, and adds copying, loading, exact reads and writes and
 * little-endian number I/O on top of them. TMemoryStream keeps the bytes in a realloc'd buffer,
 * and TStringStream starts one from text. TPartialStream maps positions onto a window of another
 * stream, borrowed or owned, and moves data in chunks with progress calls. TCacheStream is a
 * read-only memory stream that reads its source block by block, only as far as a position or read
 * needs.
 */
#include "core/streams.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace zel {

// ---------------------------------------------------------------------------
// TStream

int32_t TStream::ClampCount(size_t size) {
  // Sizes above INT32_MAX become INT32_MAX, so a size passed as a count never turns negative.
  return static_cast<int32_t>(std::min<size_t>(size, std::numeric_limits<int32_t>::max()));
}

int32_t TStream::Read(std::span<uint8_t> buffer, int32_t count, int32_t offset) {
  // A non-positive count, a negative offset or an offset at or past the buffer's end reads
  // nothing. Otherwise the count is cut to the room after the offset: a buffer of 10, offset 4 and
  // count 100 pass 6 bytes to DoRead.
  if (count <= 0 || offset < 0 || static_cast<size_t>(offset) >= buffer.size()) return 0;
  const size_t room = buffer.size() - static_cast<size_t>(offset);
  const auto n = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(room)));
  return DoRead(buffer.subspan(static_cast<size_t>(offset), n));
}

int32_t TStream::Write(std::span<const uint8_t> buffer, int32_t count, int32_t offset) {
  // Same bounds as Read: only bytes inside the buffer after offset are passed to DoWrite.
  if (count <= 0 || offset < 0 || static_cast<size_t>(offset) >= buffer.size()) return 0;
  const size_t room = buffer.size() - static_cast<size_t>(offset);
  const auto n = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(room)));
  return DoWrite(buffer.subspan(static_cast<size_t>(offset), n));
}

void TStream::Clear() {
  SetPosition(0);
  SetSize(0);
}

// A read of zero or less ends the copy, so the total may be below count. A short write raises
// EStreamWriteError instead.
int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  constexpr int32_t kBufferSize = 32768;
  uint8_t buffer[kBufferSize];
  int64_t total = 0;
  while (count > 0) {
    const auto want = static_cast<int32_t>(std::min<int64_t>(count, kBufferSize));
    const int32_t got = source.Read(buffer, want);
    if (got <= 0) break;
    if (Write(std::span<const uint8_t>(buffer, static_cast<size_t>(got)), got) != got) throw EStreamWriteError();
    total += got;
    count -= got;
  }
  return total;
}

void TStream::LoadFrom(TStream& source) {
  // Replaces the contents with the whole source from its start. On success and on failure alike
  // the source gets its position back and this stream is left at 0.
  Clear();
  const int64_t sourcePosition = source.GetPosition();
  auto restore = [&] {
    source.SetPosition(sourcePosition);
    SetPosition(0);
  };
  try {
    source.SetPosition(0);
    const int64_t size = source.GetSize();
    // -1 means the size is unknown, so bytes are copied until the source ends.
    if (size == -1) {
      CopyFrom(source, std::numeric_limits<int64_t>::max());
    } else {
      // A known size is set first, and a copy that falls short raises EStreamError.
      SetSize(size);
      if (CopyFrom(source, size) != size) throw EStreamError();
    }
  } catch (...) {
    try {
      // A failure while restoring is swallowed so that the rethrow below carries the first
      // failure.
      restore();
    } catch (...) {
      // The first failure is the one worth reporting.
    }
    throw;
  }
  restore();
}

void TStream::ReadExact(void* destination, int32_t count) {
  // A count of 0 reads nothing and passes. A negative count also makes Read return 0, which
  // differs from the count and raises.
  if (Read(std::span<uint8_t>(static_cast<uint8_t*>(destination), static_cast<size_t>(count)), count) != count)
    throw EStreamReadError();
}

void TStream::WriteExact(const void* source, int32_t count) {
  if (Write(std::span<const uint8_t>(static_cast<const uint8_t*>(source), static_cast<size_t>(count)), count) != count)
    throw EStreamWriteError();
}

namespace {

template <typename T>
T FromLittleEndian(const uint8_t* b) {
  T v = 0;
  // Byte i goes to bits 8*i: the bytes 0x34, 0x12 read as 0x1234.
  for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(static_cast<T>(b[i]) << (8 * i));
  return v;
}

template <typename T>
void ToLittleEndian(T v, uint8_t* b) {
  // The inverse of FromLittleEndian: 0x1234 is written as 0x34, 0x12.
  for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

uint8_t TStream::ReadByte() {
  uint8_t b;
  ReadExact(&b, 1);
  return b;
}

uint16_t TStream::ReadUInt16() {
  uint8_t b[2];
  ReadExact(b, 2);
  return FromLittleEndian<uint16_t>(b);
}

uint32_t TStream::ReadUInt32() {
  uint8_t b[4];
  ReadExact(b, 4);
  return FromLittleEndian<uint32_t>(b);
}

uint64_t TStream::ReadUInt64() {
  uint8_t b[8];
  ReadExact(b, 8);
  return FromLittleEndian<uint64_t>(b);
}

uint16_t TStream::ReadUInt16BE() {
  uint8_t b[2];
  ReadExact(b, 2);
  // The first byte is the most significant: the bytes 0x12, 0x34 read as 0x1234.
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

uint32_t TStream::ReadUInt32BE() {
  uint8_t b[4];
  ReadExact(b, 4);
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

float TStream::ReadFloat() {
  const uint32_t bits = ReadUInt32();
  float f;
  // memcpy reinterprets the 32 bits as a float without breaking aliasing rules.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void TStream::WriteByte(uint8_t value) { WriteExact(&value, 1); }

void TStream::WriteUInt16(uint16_t value) {
  uint8_t b[2];
  ToLittleEndian(value, b);
  WriteExact(b, 2);
}

void TStream::WriteUInt32(uint32_t value) {
  uint8_t b[4];
  ToLittleEndian(value, b);
  WriteExact(b, 4);
}

void TStream::WriteAnsiString(std::string_view text) {
  constexpr size_t kChunk = 1024;
  // The bytes go as they are in 1024-byte chunks, with no length or terminator; empty text writes
  // nothing.
  for (size_t i = 0; i < text.size(); i += kChunk) {
    const auto n = static_cast<int32_t>(std::min(kChunk, text.size() - i));
    WriteExact(text.data() + i, n);
  }
}

void TStream::WriteString(TStringView text) {
  constexpr size_t kChunkUnits = 512;  // 1024 bytes
  uint8_t buffer[kChunkUnits * 2];
  for (size_t i = 0; i < text.size(); i += kChunkUnits) {
    const size_t n = std::min(kChunkUnits, text.size() - i);
    // Each UTF-16 unit becomes two little-endian bytes, 512 units per buffer.
    for (size_t k = 0; k < n; ++k) ToLittleEndian<uint16_t>(text[i + k], buffer + 2 * k);
    WriteExact(buffer, static_cast<int32_t>(n * 2));
  }
}

int32_t TStream::ReadStringUnits(TString& text, size_t index, int32_t count) {
  if (count <= 0) return 0;
  // The text only grows, to hold index + count units. Units past a short read stay as resize left
  // them.
  if (text.size() < index + static_cast<size_t>(count)) text.resize(index + static_cast<size_t>(count));
  constexpr int32_t kChunkUnits = 1024;  // 2048 bytes
  uint8_t buffer[kChunkUnits * 2];
  int32_t done = 0;
  while (done < count) {
    const int32_t want = std::min(kChunkUnits, count - done);
    const int32_t got = Read(buffer, want * 2) / 2;
    for (int32_t k = 0; k < got; ++k)
      text[index + static_cast<size_t>(done + k)] = FromLittleEndian<uint16_t>(buffer + 2 * k);
    done += got;
    // A chunk that comes back short means the stream has ended, so no further reads are tried.
    if (got < want) break;
  }
  return done;
}

int32_t TStream::ReadAnsiChars(std::string& text, size_t index, int32_t count) {
  if (count <= 0) return 0;
  if (text.size() < index + static_cast<size_t>(count)) text.resize(index + static_cast<size_t>(count));
  constexpr int32_t kChunk = 1024;
  int32_t done = 0;
  while (done < count) {
    const int32_t want = std::min(kChunk, count - done);
    // The bytes land straight in the string's storage from index on, with no staging buffer.
    const int32_t got =
        Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data() + index + static_cast<size_t>(done)),
                                static_cast<size_t>(want)),
             want);
    done += got;
    if (got < want) break;
  }
  return done;
}

bool TStream::SaveToFile(const std::string& fileName) {
  try {
    const int64_t position = GetPosition();
    // Any exception from opening, seeking or copying turns into a false result.
    auto file = TFileStream::CreateWrite(fileName);
    SetPosition(0);
    const int64_t size = GetSize();
    const int64_t copied = file->CopyFrom(*this, size < 0 ? std::numeric_limits<int64_t>::max() : size);
    SetPosition(position);
    // With an unknown size (-1) whatever was copied counts as success.
    return size < 0 || copied == size;
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// TMemoryStream

TMemoryStream::~TMemoryStream() { FreeBuffer(); }

// Leaves the stream empty with no buffer, at size and position 0; noexcept because the destructor
// calls it.
void TMemoryStream::FreeBuffer() noexcept {
  std::free(fMemory);
  fMemory = nullptr;
  fCapacity = 0;
  fSize = 0;
  fPosition = 0;
}

bool TMemoryStream::EnsureCapacity(int64_t needed) {
  // Grows by 16 below 33, by 64 below 257 and by doubling after that: from 0 to 40 goes 16, 32,
  // 48. Past kMaxCapacity or on a failed realloc it returns false and leaves the buffer as it was.
  if (needed <= fCapacity) return true;
  if (needed > kMaxCapacity) return false;
  int64_t capacity = fCapacity;
  while (capacity < needed) {
    if (capacity < 33) {
      capacity += 16;
    } else if (capacity < 257) {
      capacity += 64;
    } else {
      capacity *= 2;
    }
  }
  auto* grown = static_cast<uint8_t*>(std::realloc(fMemory, static_cast<size_t>(capacity)));
  if (!grown) return false;
  fMemory = grown;
  fCapacity = capacity;
  return true;
}

// Positions are clamped to [0, size], so a write never leaves a gap after the end.
void TMemoryStream::SetPosition(int64_t position) { fPosition = std::clamp<int64_t>(position, 0, fSize); }

void TMemoryStream::SetSize(int64_t size) {
  // A size of zero or less frees the buffer entirely rather than keeping its capacity.
  if (size <= 0) {
    FreeBuffer();
    return;
  }
  if (size > fSize) {
    // Growth reallocates to exactly the new size, with no spare capacity; shrinking keeps the
    // buffer and only lowers the size.
    auto* grown = static_cast<uint8_t*>(std::realloc(fMemory, static_cast<size_t>(size)));
    if (!grown) throw EStreamError("Out of memory: a memory stream cannot grow to " + std::to_string(size) + " bytes");
    fMemory = grown;
    fCapacity = size;
    // New bytes read as zero rather than as whatever the heap held.
    std::memset(fMemory + fSize, 0, static_cast<size_t>(size - fSize));
  }
  fSize = size;
  fPosition = std::min(fPosition, fSize);
}

int32_t TMemoryStream::DoRead(std::span<uint8_t> destination) {
  const int64_t available = std::max<int64_t>(0, fSize - fPosition);
  const auto n = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(destination.size()), available));
  if (n <= 0) return 0;
  std::memcpy(destination.data(), fMemory + fPosition, static_cast<size_t>(n));
  fPosition += n;
  return n;
}

int32_t TMemoryStream::DoWrite(std::span<const uint8_t> source) {
  const auto n = static_cast<int64_t>(source.size());
  if (n <= 0) return 0;
  // A failed growth writes nothing, so callers that check the count, such as WriteExact, raise.
  if (!EnsureCapacity(fPosition + n)) return 0;
  std::memcpy(fMemory + fPosition, source.data(), static_cast<size_t>(n));
  fPosition += n;
  fSize = std::max(fSize, fPosition);
  return static_cast<int32_t>(n);
}

int64_t TMemoryStream::CopyFrom(TStream& source, int64_t count) {
  const int64_t sourceSize = source.GetSize();
  // A source of unknown size goes through the chunked base copy.
  if (sourceSize == -1) return TStream::CopyFrom(source, count);
  // Only what lies after the source's position is copied, in one Read straight into the buffer;
  // more than INT32_MAX bytes raises.
  const int64_t n = std::min(count, sourceSize - source.GetPosition());
  if (n <= 0) return 0;
  if (n > std::numeric_limits<int32_t>::max() || !EnsureCapacity(fPosition + n)) throw EStreamWriteError();
  const auto want = static_cast<int32_t>(n);
  if (source.Read(std::span<uint8_t>(fMemory + fPosition, static_cast<size_t>(want)), want) != want)
    throw EStreamReadError();
  fPosition += n;
  fSize = std::max(fSize, fPosition);
  return n;
}

// ---------------------------------------------------------------------------
// TStringStream

TStringStream::TStringStream(std::string_view initial) {
  if (!initial.empty()) {
    // Back to 0 after the write, so reading starts at the text's first byte.
    Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(initial.data()), initial.size()));
    SetPosition(0);
  }
}

std::string TStringStream::DataString() const {
  // The whole contents, whatever the current position.
  const auto bytes = Bytes();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// ---------------------------------------------------------------------------
// TPartialStream

TPartialStream::TPartialStream(TStream& source, int64_t windowSize, int64_t windowStart)
    : fSource(&source), fWindowSize(windowSize), fWindowStart(windowStart) {
  // Borrows the source, which must outlive this stream.
  Init();
}

TPartialStream::TPartialStream(std::unique_ptr<TStream> source, int64_t windowSize, int64_t windowStart)
    : fOwnedSource(std::move(source)), fSource(fOwnedSource.get()), fWindowSize(windowSize), fWindowStart(windowStart) {
  // Owns the source and destroys it with this stream.
  Init();
}

void TPartialStream::Init() {
  // The window must lie inside the source: a source of 100 bytes with start 90 and size 20 leaves
  // 10 < 20 and raises.
  if (!fSource || fWindowSize < 0 || fWindowStart < 0 || fSource->GetSize() - fWindowStart < fWindowSize)
    throw EStreamError("Insufficient Source Size");
  SetProgressCallback(kDefaultChunkSize, nullptr);
  // Moves the source to the window's start.
  SetPosition(0);
}

void TPartialStream::SetProgressCallback(int32_t requestedChunkSize, TProgressCallback callback) {
  fCallback = std::move(callback);
  // With a callback the chunk is clamped to [1, kCallbackChunkSize]; without one it is
  // kDefaultChunkSize. fChunk's length is the chunk size, and its bytes are CopyFrom's buffer.
  const int32_t chunk = fCallback ? std::clamp(requestedChunkSize, 1, kCallbackChunkSize) : kDefaultChunkSize;
  fChunk.assign(static_cast<size_t>(chunk), 0);
  // Releases the memory of an earlier, larger chunk.
  fChunk.shrink_to_fit();
}

// The window's position is the source's, offset by the start, so moving the source moves the
// window too.
int64_t TPartialStream::GetPosition() { return fSource->GetPosition() - fWindowStart; }

void TPartialStream::SetPosition(int64_t position) { fSource->SetPosition(fWindowStart + position); }

void TPartialStream::SetSize(int64_t) { throw EStreamError("Stream Cannot be resized"); }

int32_t TPartialStream::DoRead(std::span<uint8_t> destination) {
  const auto chunk = static_cast<int64_t>(fChunk.size());
  int64_t position = GetPosition();
  size_t done = 0;
  // Each step is capped by the rest of the request, the rest of the window and the chunk size.
  // Reading stops at the window's end or at the source's first empty read.
  while (done < destination.size() && position < fWindowSize) {
    const int64_t want = std::min({static_cast<int64_t>(destination.size() - done), fWindowSize - position, chunk});
    const auto n = static_cast<int32_t>(want);
    const int32_t got = fSource->Read(destination.subspan(done, static_cast<size_t>(n)), n);
    Progress();
    if (got <= 0) break;
    done += static_cast<size_t>(got);
    position += got;
  }
  return static_cast<int32_t>(done);
}

int32_t TPartialStream::DoWrite(std::span<const uint8_t> source) {
  const auto chunk = static_cast<int64_t>(fChunk.size());
  int64_t position = GetPosition();
  size_t done = 0;
  // Writes are cut the same way, so nothing is written past the window's end.
  while (done < source.size() && position < fWindowSize) {
    const int64_t want = std::min({static_cast<int64_t>(source.size() - done), fWindowSize - position, chunk});
    const auto n = static_cast<int32_t>(want);
    const int32_t put = fSource->Write(source.subspan(done, static_cast<size_t>(n)), n);
    Progress();
    if (put <= 0) break;
    done += static_cast<size_t>(put);
    position += put;
  }
  return static_cast<int32_t>(done);
}

int64_t TPartialStream::CopyFrom(TStream& source, int64_t count) {
  // The chunks go through the window's own Write, so a copy never runs past
  // the window's end into the bytes that follow it in the source.
  int64_t total = 0;
  while (count > 0) {
    const auto want = static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(fChunk.size())));
    // fChunk serves as the transfer buffer, so each step moves at most one chunk.
    const int32_t got = source.Read(fChunk, want);
    Progress();
    if (got <= 0) break;
    if (Write(fChunk, got) != got) throw EStreamWriteError();
    Progress();
    total += got;
    count -= got;
  }
  return total;
}

// ---------------------------------------------------------------------------
// TCacheStream

TCacheStream::TCacheStream(TStream& source) : fSource(source), fSourceSize(source.GetSize()) { fSource.SetPosition(0); }

void TCacheStream::FillTo(int64_t position) {
  // A position past the source's stated size raises EAbort.
  if (position > fSourceSize) throw EAbort();
  // The source is read in order from where the cache ends, never seeked, so nothing else may move
  // its position.
  while (fCached < position) {
    const int64_t block = std::min(kBlockSize, fSourceSize - fCached);
    const int64_t keep = TMemoryStream::GetPosition();
    // The TMemoryStream:: calls bypass this class's overrides: its SetSize raises and its
    // SetPosition would fill again.
    TMemoryStream::SetSize(fCached + block);
    const auto n = static_cast<int32_t>(block);
    const int32_t got = fSource.Read(std::span<uint8_t>(Memory() + fCached, static_cast<size_t>(n)), n);
    // A short block is trimmed off again, so fCached only ever covers bytes really read.
    if (got != n) {
      TMemoryStream::SetSize(fCached);
      TMemoryStream::SetPosition(keep);
      throw EStreamReadError("The cached stream ended before its stated size");
    }
    fCached += block;
    TMemoryStream::SetPosition(keep);
  }
}

void TCacheStream::SetPosition(int64_t position) {
  // Filling comes first because the memory stream clamps positions to what is already cached.
  FillTo(position);
  TMemoryStream::SetPosition(position);
}

void TCacheStream::SetSize(int64_t) { throw EStreamError("Stream Cannot be resized"); }

// Copies nothing into the cache and reports 0 bytes.
int64_t TCacheStream::CopyFrom(TStream&, int64_t) { return 0; }

int32_t TCacheStream::DoRead(std::span<uint8_t> destination) {
  const int64_t position = TMemoryStream::GetPosition();
  // Reads are cut at the source's stated size, then filled up to their end before copying from
  // memory.
  const int64_t count = std::min(static_cast<int64_t>(destination.size()), fSourceSize - position);
  if (count <= 0) return 0;
  FillTo(position + count);
  return TMemoryStream::DoRead(destination.first(static_cast<size_t>(count)));
}

// Nothing is written, so Write through this stream returns 0.
int32_t TCacheStream::DoWrite(std::span<const uint8_t>) { return 0; }

}  // namespace zel
