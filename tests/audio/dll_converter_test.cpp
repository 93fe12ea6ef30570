/*
 * Tests the converter that decodes through a plug-in library, using a fake library that serves PCM
 * from memory in pieces of chosen sizes. A fixture opens the converter, and Take pulls bytes with
 * Fill, then consumes them from Output. The tests check four things: whole frames come out in
 * order, followed by zero padding; Seek empties Input and Output and moves the decoder; Open
 * refuses what it cannot decode; and the per-kind library registry stores and returns entries. A
 * death test, run in a fresh process, checks that the message about libraries not being loaded is
 * logged only once.
 */
#include "audio/dll_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/obj.h"
#include "log_capture.h"

namespace zel {
namespace {

using TBytes = std::vector<uint8_t>;

// A library over PCM in memory: each Decode hands out the next piece, the
// sizes taken in turn from a list (0: a call that delivers nothing), so
// that pieces split frames anywhere.
class TFakeDec : public TDllDec {
 public:
  TFakeDec(TBytes pcm, TWaveFormat format, std::vector<int64_t> pieces)
      : Pcm(std::move(pcm)), Format(format), Pieces(std::move(pieces)) {}

  // The decoder that CreateDecoder hands out. Cursor is a byte offset into the owner's Pcm, and
  // Next counts calls into Pieces modulo its size, so the list repeats.
  struct TFakeDecoder : TDecoder {
    TFakeDec& Owner;
    TOutput Output;
    int64_t Cursor = 0;
    size_t Next = 0;
    TFakeDecoder(TFakeDec& owner, TOutput output) : Owner(owner), Output(std::move(output)) {}
    bool Decode() override {
      const auto size = static_cast<int64_t>(Owner.Pcm.size());
      if (Cursor >= size) return false;
      // The piece is capped at what remains. For example, with Pieces {3, 0, 5} and 4 bytes left,
      // the calls deliver 3, then 0 (still returning true), then 1, and the next call returns
      // false.
      const int64_t piece = std::min(Owner.Pieces[Next++ % Owner.Pieces.size()], size - Cursor);
      Output(Owner.Pcm.data() + Cursor, piece);
      Cursor += piece;
      return true;
    }
    bool SetPosition(double ms) override {
      Owner.Positions.push_back(ms);
      // Rounds milliseconds to a whole frame before multiplying by BlockAlign, so the cursor lands
      // on a frame boundary. At 1000 frames a second and 4 bytes a frame, 2500 ms gives byte
      // 10000.
      Cursor = std::llround(ms * Owner.Format.SamplesPerSec / 1000) * Owner.Format.BlockAlign;
      return true;
    }
  };

  // Never supplies media info; the tests give Open the info themselves through InfoOf.
  bool GetMediaInfo(TStream&, int32_t&, int64_t&, TWaveFormat&) override { return false; }
  std::unique_ptr<TDecoder> CreateDecoder(TStream&, TOutput output) override {
    // FailCreate makes the library behave as one that cannot make a decoder.
    if (FailCreate) return nullptr;
    return std::make_unique<TFakeDecoder>(*this, std::move(output));
  }

  TBytes Pcm;
  TWaveFormat Format;
  std::vector<int64_t> Pieces;
  std::vector<double> Positions;
  bool FailCreate = false;
};

TBytes Pattern(size_t count) {
  TBytes bytes(count);
  uint32_t state = 12345;
  // A linear congruential step, so that a piece that is lost, repeated or misplaced shows as a
  // mismatch.
  for (auto& b : bytes) b = static_cast<uint8_t>((state = state * 1103515245 + 12345) >> 16);
  return bytes;
}

TMediaInfo InfoOf(const TWaveFormat& format) {
  TMediaInfo info;
  info.Kind = TMediaKind::Ogg;
  info.Format = format;
  return info;
}

// The converter over a fake library, opened.
struct TFixture {
  std::shared_ptr<TFakeDec> Library;
  TMemoryStream Stream;  // never read: the library reads for itself
  TDllConverter Converter;

  TFixture(TBytes pcm, TWaveFormat format, std::vector<int64_t> pieces)
      : Library(std::make_shared<TFakeDec>(std::move(pcm), format, std::move(pieces))), Converter(&Stream, Library) {
    EXPECT_TRUE(Converter.Open(InfoOf(format)));
  }

  // Copies exactly n bytes from Output whatever Fill returned. This relies on Fill leaving at
  // least n bytes there, zero-padded once the data is exhausted.
  std::pair<bool, TBytes> Take(int64_t n) {
    const bool result = Converter.Fill(n);
    TBytes bytes(Converter.Output.Data(), Converter.Output.Data() + n);
    Converter.Output.Consume(n);
    return {result, bytes};
  }
};

// Every whole decoded frame, in order, then zeros: the stream ends inside a
// frame, whose broken rest is dropped.
TEST(DllConverter, FillHandsOutExactlyTheDecodedFramesWhateverThePieces) {
  // Two 16-bit channels make 4-byte frames, so the 40003 bytes hold 10000 whole frames and 3 stray
  // bytes.
  const TWaveFormat format = Pcm16Format(8000, 2);
  const TBytes pcm = Pattern(40003);
  const TBytes whole(pcm.begin(), pcm.begin() + 40000);
  // The piece lists cover single bytes, calls that deliver nothing, and one piece larger than the
  // whole file.
  for (const auto& pieces : std::vector<std::vector<int64_t>>{{1}, {3, 0, 5}, {1000, 0, 0, 7}, {4096}, {50000}}) {
    for (const int64_t take : {2, 4, 998, 13000}) {
      SCOPED_TRACE("piece " + std::to_string(pieces[0]) + " take " + std::to_string(take));
      TFixture file(pcm, format, pieces);
      TBytes got;
      for (bool more = true; more;) {
        auto [result, bytes] = file.Take(take);
        more = result;
        got.insert(got.end(), bytes.begin(), bytes.end());
      }
      ASSERT_GE(got.size(), whole.size());
      // Padding comes only from the final Take, so it never exceeds one request.
      EXPECT_LE(got.size() - whole.size(), static_cast<size_t>(take));
      EXPECT_EQ(TBytes(got.begin(), got.begin() + 40000), whole);
      EXPECT_EQ(TBytes(got.begin() + 40000, got.end()), TBytes(got.size() - whole.size(), 0));
      // Position counts what was decoded, not the padding.
      EXPECT_DOUBLE_EQ(file.Converter.Position, 40000 * 1000.0 / format.AvgBytesPerSec);
      // Once the data is exhausted, every further Fill returns false and hands out only zeros.
      EXPECT_EQ(file.Take(300), std::make_pair(false, TBytes(300, 0)));
    }
  }
}

TEST(DllConverter, SeekEmptiesTheBuffersAndPositionsTheDecoder) {
  const TWaveFormat format = Pcm16Format(1000, 2);  // 4000 bytes a second
  const TBytes pcm = Pattern(20000);
  // The 3001-byte pieces are not a multiple of the 4-byte frame, so every piece leaves a partial
  // frame behind.
  TFixture file(pcm, format, {3001});
  file.Take(100);
  file.Converter.Seek(2500.0);
  EXPECT_EQ(file.Converter.Output.Length() + file.Converter.Input.Length(), 0);
  EXPECT_DOUBLE_EQ(file.Converter.Position, 2500.0);
  EXPECT_EQ(file.Library->Positions, (std::vector<double>{2500.0}));
  // 2500 ms at 1000 frames a second is frame 2500, which is byte 10000.
  EXPECT_EQ(file.Take(400).second, TBytes(pcm.begin() + 10000, pcm.begin() + 10400));
  // Position moves by 3000 bytes, not 400. The first 3001-byte piece after the seek holds 3000
  // bytes of whole frames, and 3000 bytes at 4000 a second is 750 ms.
  EXPECT_DOUBLE_EQ(file.Converter.Position, 2500.0 + 3000 * 1000.0 / 4000);
  // Back to the start after the end: decoding goes on again.
  while (file.Converter.Fill(4000)) file.Converter.Output.Clear();
  file.Converter.Seek(0);
  // After running to the end, a seek back makes Fill return true again.
  EXPECT_EQ(file.Take(8), std::make_pair(true, TBytes(pcm.begin(), pcm.begin() + 8)));
}

TEST(DllConverter, OpenRefusesWhatItCannotDecode) {
  const TWaveFormat format = Pcm16Format(8000, 2);
  TWaveFormat eightBit = format;
  eightBit.BitsPerSample = 8;
  // 8 bits per sample, with BlockAlign left at 2 for a stereo frame; this format is refused.
  eightBit.BlockAlign = 2;
  TMemoryStream stream;
  auto library = std::make_shared<TFakeDec>(Pattern(100), format, std::vector<int64_t>{10});
  EXPECT_FALSE(TDllConverter(&stream, nullptr).Open(InfoOf(format)));
  EXPECT_FALSE(TDllConverter(nullptr, library).Open(InfoOf(format)));
  EXPECT_FALSE(TDllConverter(&stream, library).Open(InfoOf(eightBit)));
  library->FailCreate = true;
  TDllConverter failed(&stream, library);
  EXPECT_FALSE(failed.Open(InfoOf(format)));
  // Fill on a converter whose Open failed returns false.
  EXPECT_FALSE(failed.Fill(8));
}

TEST(DllDecRegistry, OnlyTheTwoKindsHoldLibrariesAndSettingGivesThePrevious) {
  // Clears and saves the process-wide entries, so the test starts empty; the last two lines
  // restore them.
  const auto savedOgg = SetDllDec(TMediaKind::Ogg, nullptr);
  const auto savedWma = SetDllDec(TMediaKind::Wma, nullptr);
  auto ogg = std::make_shared<TFakeDec>(TBytes{}, Pcm16Format(8000, 1), std::vector<int64_t>{1});
  EXPECT_EQ(DllDec(TMediaKind::Ogg), nullptr);
  EXPECT_EQ(SetDllDec(TMediaKind::Ogg, ogg), nullptr);
  EXPECT_EQ(DllDec(TMediaKind::Ogg), ogg);
  // Only Ogg holds a library here: Wma was cleared above, and the other kinds never hold one.
  for (const auto kind : {TMediaKind::Wma, TMediaKind::Pcm, TMediaKind::MediaLibrary}) EXPECT_EQ(DllDec(kind), nullptr);
  // Setting any kind other than Ogg or Wma trips an assertion.
  EXPECT_THROW(SetDllDec(TMediaKind::Mpeg, ogg), EAssertionFailed);
  // Setting an entry returns the one it replaces.
  EXPECT_EQ(SetDllDec(TMediaKind::Ogg, nullptr), ogg);
  SetDllDec(TMediaKind::Ogg, savedOgg);
  SetDllDec(TMediaKind::Wma, savedWma);
}

// Once per process, so in a fresh one: the first converter says it, the
// second does not. The exit code carries both counts.
TEST(DllConverterDeathTest, SaysOnceThatThePlugInLibrariesAreNotLoaded) {
  // The threadsafe style re-runs the test binary for the child, so the once-per-process message
  // has not yet been said there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code is 10 times the count after the first Open, plus the final count. 11 means one
  // message after the first converter and none added by the second or by the registry calls.
  EXPECT_EXIT(
      {
        testing_support::TLogCapture log;
        const TWaveFormat format = Pcm16Format(8000, 1);
        TMemoryStream stream;
        auto library = std::make_shared<TFakeDec>(Pattern(100), format, std::vector<int64_t>{10});
        const std::string text = "Plug-in sound libraries are not loaded";
        TDllConverter first(&stream, library);
        first.Open(InfoOf(format));
        const int afterFirst = log.Containing(text);
        TDllConverter second(&stream, library);
        second.Open(InfoOf(format));
        SetDllDec(TMediaKind::Ogg, library);
        DllDec(TMediaKind::Ogg);
        std::_Exit(10 * afterFirst + log.Containing(text));
      },
      ::testing::ExitedWithCode(11), "");
}

}  // namespace
}  // namespace zel
