// Readers, the reader registry, line cutting and the writers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ini/text_reader.h"

namespace zel {
namespace {

using namespace std::string_literals;

// Holds one parsed line: its text, and the line-end kind as the int32_t that LineEnd() returns,
// compared with leNone, leCRLF and the like.
struct TLine {
  TString text;
  int32_t end;
  bool operator==(const TLine&) const = default;
};

// The stream is rewound to 0 after the write, so a reader made on it starts at the first byte.
std::unique_ptr<TMemoryStream> StreamOf(const std::string& bytes) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  stream->SetPosition(0);
  return stream;
}

// Collects every line through FirstLine and NextLine, checking on the way that LineIndex counts
// from zero in step with the lines gathered.
std::vector<TLine> Lines(const std::string& bytes) {
  auto stream = StreamOf(bytes);
  TTextParser parser(*stream);
  std::vector<TLine> lines;
  for (bool more = parser.FirstLine(); more; more = parser.NextLine()) {
    EXPECT_EQ(parser.LineIndex(), static_cast<int32_t>(lines.size()));
    lines.push_back({parser.Line(), parser.LineEnd()});
  }
  return lines;
}

// Writes the low byte first for each unit. mark=false lets a caller put its own mark, or none, in
// front.
std::string Utf16LE(const TString& text, bool mark = true) {
  std::string bytes = mark ? "\xFF\xFE" : "";
  for (char16_t c : text) bytes += static_cast<char>(c & 0xFF), bytes += static_cast<char>(c >> 8);
  return bytes;
}

// Returns an empty string when no reader is made.
std::string ReaderClassFor(const std::string& bytes) {
  auto stream = StreamOf(bytes);
  auto reader = CreateReaderForStream(*stream);
  return reader ? reader->ClassName() : "";
}

// The mark alone picks the reader. Two bytes of the three-byte UTF-8 mark, or an empty stream,
// fall to TAnsiReader, which comes last in the registered names.
TEST(ReaderRegistry, ChoosesByByteOrderMark) {
  EXPECT_EQ(ReaderClassFor("\xFF\xFE"
                           "a\0"s),
            "TUnicodeReader");
  EXPECT_EQ(ReaderClassFor("\xFE\xFF\0a"s), "TUnicodeBEReader");
  EXPECT_EQ(ReaderClassFor("\xEF\xBB\xBF"
                           "a"),
            "TUTF8Reader");
  EXPECT_EQ(ReaderClassFor("abc"), "TAnsiReader");
  EXPECT_EQ(ReaderClassFor("\xEF\xBB"), "TAnsiReader");  // a cut mark is no mark
  EXPECT_EQ(ReaderClassFor(""), "TAnsiReader");
  EXPECT_EQ(RegisteredReaderNames(),
            (std::vector<std::string>{"TUnicodeReader", "TUnicodeBEReader", "TUTF8Reader", "TAnsiReader"}));
}

// The ANSI reader starts again at byte 0, so both mark bytes become characters: five in all, with
// 'x' third.
TEST(ReaderRegistry, RefusedMarkLeavesStreamWhereItWas) {
  auto stream = StreamOf("\xEF\xBBxyz");
  auto reader = CreateReaderForStream(*stream);
  char16_t out[8];
  ASSERT_EQ(reader->Read(out, 8), 5);
  EXPECT_EQ(out[0], 0xEF);  // cp1252: U+00EF
  EXPECT_EQ(out[2], u'x');
}

// Big endian puts the high byte first, so 0x20 0xAC gives the single unit U+20AC after the CR LF
// pair.
TEST(Utf16Reader, LittleAndBigEndian) {
  EXPECT_EQ(Lines("\xFF\xFE"
                  "a\0"s),
            (std::vector<TLine>{{u"a", leNone}}));
  EXPECT_EQ(Lines("\xFE\xFF\0a\0\r\0\n\x20\xAC"s), (std::vector<TLine>{{u"a", leCRLF}, {u"\u20AC", leNone}}));
}

// "c" lacks its second byte and is dropped, so only "ab" comes out.
TEST(Utf16Reader, OddTrailingByteIsDropped) {
  EXPECT_EQ(Lines("\xFF\xFE"
                  "a\0b\0c"s),
            (std::vector<TLine>{{u"ab", leNone}}));
}

// A lone low surrogate first and a lone high one last come through as read, with no error.
TEST(Utf16Reader, SurrogatesPassUnchecked) {
  EXPECT_EQ(Lines(Utf16LE(u"\xDC00x\xD800")), (std::vector<TLine>{{u"\xDC00x\xD800", leNone}}));
}

// The four-byte sequence gives a value above U+FFFF, which comes out as the pair D83D DE00.
TEST(Utf8Reader, DecodesAndSplitsSupplementaryCharacters) {
  EXPECT_EQ(Lines("\xEF\xBB\xBF"
                  "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
            (std::vector<TLine>{{u"\u00E9\u20AC\xD83D\xDE00", leNone}}));
}

// C0 80 decodes to U+0000. The length 3 is given because the literal would otherwise end at that
// zero.
TEST(Utf8Reader, OverlongFormsAccepted) {
  // clang-format off
  EXPECT_EQ(Lines("\xEF\xBB\xBF" "a\xC0\x80" "b"), (std::vector<TLine>{{TString(u"a\0b", 3), leNone}}));
  // clang-format on
}

// A stray continuation byte, a byte that starts no sequence, and a lead byte followed by 'A' each
// raise EInvalidChar.
TEST(Utf8Reader, InvalidBytesRaise) {
  // clang-format off
  EXPECT_THROW(Lines("\xEF\xBB\xBF" "\x80"), EInvalidChar);
  EXPECT_THROW(Lines("\xEF\xBB\xBF" "\xFE"), EInvalidChar);
  EXPECT_THROW(Lines("\xEF\xBB\xBF" "\xC3\x41"), EInvalidChar);
  // clang-format on
}

// The EInvalidChar handler comes first, so that class, if thrown, fails the test rather than
// reaching the general handler that checks the message.
TEST(Utf8Reader, ValueBeyondSurrogateRangeRaises) {
  try {
    Lines(
        "\xEF\xBB\xBF"
        "\xF7\xBF\xBF\xBF");
    FAIL() << "no exception";
  } catch (const EInvalidChar&) {
    FAIL() << "wrong class";
  } catch (const TCommonException& e) {
    EXPECT_EQ(e.Message(), "Illegal char range for surrogates");
  }
}

// ReadChars gets the string, a start of 1 and a count, and the string has room for one unit. A
// position taken between the two halves includes the pending low surrogate, so restoring it
// delivers DE00 again. Then comes 'z', and the stream ends after two of the four units asked.
TEST(Utf8Reader, OneUnitOfRoomDeliversHighThenLowSurrogate) {
  auto stream = StreamOf(
      "\xEF\xBB\xBF"
      "\xF0\x9F\x98\x80z");
  auto reader = CreateReaderForStream(*stream);
  TString text(1, u' ');
  ASSERT_EQ(reader->ReadChars(text, 1, 5), 1);  // n is cut to the room
  EXPECT_EQ(text[0], 0xD83D);
  auto position = reader->GetPosition();
  ASSERT_EQ(reader->ReadChars(text, 1, 1), 1);
  EXPECT_EQ(text[0], 0xDE00);
  // Back to the saved position: the pending low surrogate comes again.
  reader->SetPosition(*position);
  TString rest(4, u' ');
  ASSERT_EQ(reader->ReadChars(rest, 1, 4), 2);
  EXPECT_EQ(rest.substr(0, 2), u"\xDE00z");
}

// 3 mark bytes plus 32,764 'a' fill 32,767 bytes, so 0xE2 is the buffer's last byte and 0x82 0xAC
// come with the next fill. The line is 32,764 + 2 = 32,766 units.
TEST(Utf8Reader, SequenceAcrossByteBufferRefill) {
  // The 32,768-byte buffer ends in the middle of a three-byte sequence.
  std::string bytes = "\xEF\xBB\xBF" + std::string(32764, 'a') +
                      "\xE2\x82\xAC"
                      "b";
  auto lines = Lines(bytes);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text.size(), 32766u);
  EXPECT_EQ(lines[0].text.substr(32764),
            u"\u20AC"
            "b");
}

// Byte 0x80 becomes U+20AC, not U+0080.
TEST(AnsiReader, TextWithoutMarkIsReadThroughCodePageEvenIfValidUtf8) {
  // "é" in UTF-8 is two bytes; through code page 1252 they are two characters.
  EXPECT_EQ(Lines("\xC3\xA9\x80"), (std::vector<TLine>{{u"\u00C3\u00A9\u20AC", leNone}}));
}

// The double-byte tables answer both lead-byte tests and pairs; a number with no table gives page
// 1252 instead of failing.
TEST(AnsiCodePage, DoubleByteTables) {
  const TAnsiCodePage sjis(932);
  ASSERT_EQ(sjis.CodePage(), 932);
  EXPECT_TRUE(sjis.IsLeadByte(0x82));
  EXPECT_FALSE(sjis.IsLeadByte(0x41));
  EXPECT_EQ(sjis.Double(0x82, 0xA0), 0x3042);  // HIRAGANA LETTER A
  EXPECT_EQ(sjis.Single(0x41), u'A');
  const TAnsiCodePage big5(950);
  EXPECT_TRUE(big5.IsLeadByte(0xA4));
  EXPECT_EQ(big5.Double(0xA4, 0x40), 0x4E00);
  const TAnsiCodePage unknown(99999);
  EXPECT_EQ(unknown.CodePage(), 1252);
}

// After 4500 characters the position points at 'Q'. Reading on and then restoring that position
// brings 'Q' back.
TEST(AnsiReader, PositionRoundTrip) {
  std::string bytes(5000, 'x');
  bytes[4500] = 'Q';
  auto stream = StreamOf(bytes);
  TAnsiReader reader(*stream);
  std::vector<char16_t> out(5000);
  ASSERT_EQ(reader.Read(out.data(), 4500), 4500);
  auto position = reader.GetPosition();
  ASSERT_EQ(reader.Read(out.data(), 10), 10);
  EXPECT_EQ(out[0], u'Q');
  reader.SetPosition(*position);
  ASSERT_EQ(reader.Read(out.data(), 1), 1);
  EXPECT_EQ(out[0], u'Q');
}

// A position belongs to the reader that made it. Another TUnicodeReader on an equal stream refuses
// it, and so does a reader of another class.
TEST(TextReader, ForeignPositionRejected) {
  auto a = StreamOf(Utf16LE(u"ab"));
  auto b = StreamOf(Utf16LE(u"ab"));
  TUnicodeReader readerA(*a), readerB(*b);
  auto position = readerA.GetPosition();
  EXPECT_THROW(readerB.SetPosition(*position), EIncorrectPositionValue);
  TAnsiReader ansi(*b);
  EXPECT_THROW(ansi.SetPosition(*position), EIncorrectPositionValue);
}

// The stream holds 5001 characters; after 5000 are skipped only one is left, so asking for 10
// returns 1, the count actually skipped.
TEST(TextReader, SkipChars) {
  auto stream = StreamOf(std::string(5000, 'a') + "b");
  TAnsiReader reader(*stream);
  EXPECT_EQ(reader.SkipChars(0), 0);
  EXPECT_EQ(reader.SkipChars(5000), 5000);
  EXPECT_EQ(reader.SkipChars(10), 1);
}

// "\n\r" is one LFCR end, but "\r\r" is two CR ends with an empty line between, just as "\n\n" is
// two LF ends.
TEST(LineParser, LineEndKinds) {
  EXPECT_EQ(Lines("x\r\ny"), (std::vector<TLine>{{u"x", leCRLF}, {u"y", leNone}}));
  EXPECT_EQ(Lines("x\n\ry"), (std::vector<TLine>{{u"x", leLFCR}, {u"y", leNone}}));
  EXPECT_EQ(Lines("x\r\ry"), (std::vector<TLine>{{u"x", leCR}, {u"", leCR}, {u"y", leNone}}));
  EXPECT_EQ(Lines("x\n\ny\n"), (std::vector<TLine>{{u"x", leLF}, {u"", leLF}, {u"y", leLF}}));
}

// A final line end adds no empty line after it, while "\r\n" alone still makes one empty line; a
// mark with nothing after it gives no line.
TEST(LineParser, NoTrailingEmptyLineAndNoLineForEmptyText) {
  EXPECT_EQ(Lines("a\r\n"), (std::vector<TLine>{{u"a", leCRLF}}));
  EXPECT_TRUE(Lines("").empty());
  EXPECT_TRUE(Lines("\xFF\xFE").empty());
  EXPECT_EQ(Lines("\r\n"), (std::vector<TLine>{{u"", leCRLF}}));
}

// 4095 'a' put the first unit of the pair at the end of a 4096-unit fill and the second at the
// start of the next, and the pair must still count as one end. Text without a mark goes through
// the ANSI reader here.
TEST(LineParser, LineEndPairAcrossCharacterBufferBoundary) {
  for (const char* end : {"\r\n", "\n\r"}) {
    std::string text(4095, 'a');
    text += end;
    text += "b";
    const auto lines = Lines(text);
    ASSERT_EQ(lines.size(), 2u) << end;
    EXPECT_EQ(lines[0].text.size(), 4095u);
    EXPECT_EQ(lines[0].end, end[0] == '\r' ? leCRLF : leLFCR);
    EXPECT_EQ(lines[1].text, u"b");
  }
  // CR as the last unit of the buffer, CR again in the next fill: two ends.
  std::string text(4095, 'a');
  text += "\r\rb";
  EXPECT_EQ(Lines(text).size(), 3u);
  // A line straddling several refills is joined.
  std::string longLine(10000, 'z');
  const auto lines = Lines("q\n" + longLine + "\r\nw");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].text, Utf8ToString(longLine));
}

// LineStart counts units from the first unit after the mark: a, b, CR and LF take 0 to 3, so "cd"
// starts at 4. After the last line, NextLine leaves Line() empty, and FirstLine reads from the
// start again with LineIndex back at 0.
TEST(LineParser, LineStartOffsetsAndRestart) {
  auto stream = StreamOf("\xFF\xFE" + Utf16LE(u"ab\r\ncd", false));
  TTextParser parser(*stream);
  ASSERT_TRUE(parser.FirstLine());
  EXPECT_EQ(parser.LineStart(), 0);
  ASSERT_TRUE(parser.NextLine());
  EXPECT_EQ(parser.LineStart(), 4);
  EXPECT_FALSE(parser.NextLine());
  EXPECT_TRUE(parser.Line().empty());
  ASSERT_TRUE(parser.FirstLine());  // read the text a second time
  EXPECT_EQ(parser.Line(), u"ab");
  EXPECT_EQ(parser.LineIndex(), 0);
}

// A parser made without a stream has no first line.
TEST(LineParser, NoStream) {
  TTextParser parser;
  EXPECT_FALSE(parser.FirstLine());
}

// In "  ab;c " the positions run from 1 to 7, with blanks at 1, 2 and 7. A search that finds
// nothing returns one past the far end: 8 searching forward, and 4 searching backward from 7 to 5.
// FindCharBackward with "ba" stops at 'b' on 4, the first of either character from the right.
TEST(StringParser, ScanHelpers) {
  auto stream = StreamOf("  ab;c ");
  TTextParser parser(*stream);
  ASSERT_TRUE(parser.FirstLine());
  EXPECT_EQ(parser.SkipForward(1, 7, IsBlank), 3);
  EXPECT_EQ(parser.SkipBackward(7, 1, IsBlank), 6);
  EXPECT_EQ(parser.FindCharForward(1, 7, u";"), 5);
  EXPECT_EQ(parser.FindCharForward(1, 7, u"xy"), 8);
  EXPECT_EQ(parser.FindCharBackward(7, 1, u"ba"), 4);
  EXPECT_EQ(parser.FindCharBackward(7, 5, u"a"), 4);
  EXPECT_EQ(parser.FindForward(1, 7, IsBlank), 1);
}

// The writer lives in the inner scope, so it is gone before Bytes() is read; anything it still
// held has then reached the stream.
std::string Written(const std::function<void(TTextWriter&)>& body, bool utf8) {
  TMemoryStream stream;
  {
    std::unique_ptr<TTextWriter> writer;
    if (utf8)
      writer = std::make_unique<TUTF8Writer>(&stream);
    else
      writer = std::make_unique<TUnicodeWriter>(&stream);
    body(*writer);
  }
  const auto bytes = stream.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

// The UTF-8 writer puts out the mark first. A surrogate pair becomes one four-byte sequence, and
// leLFCR writes LF then CR, while WriteLn ends with CR LF. A high surrogate as the last unit is
// written as three bytes, but a high surrogate followed by 'x' raises EInvalidChar.
TEST(Writers, Utf8) {
  EXPECT_EQ(Written([](TTextWriter& w) { w.Write(u"a\u00E9\u20AC\xD83D\xDE00", leLFCR); }, true),
            "\xEF\xBB\xBF"
            "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n\r");
  EXPECT_EQ(Written([](TTextWriter& w) { w.WriteLn(u"x"), w.WriteLineEnd(leCR), w.Write(u"\xD800", leNone); }, true),
            "\xEF\xBB\xBF"
            "x\r\n\r\xED\xA0\x80");
  EXPECT_THROW(Written([](TTextWriter& w) { w.Write(u"\xD800x", leNone); }, true), EInvalidChar);
}

// The length 10 is given because the expected bytes hold zeros: mark, 'a', CR, LF, then LF.
TEST(Writers, Utf16) {
  EXPECT_EQ(Written([](TTextWriter& w) { w.Write(u"a", leCRLF), w.WriteLineEnd(leLF); }, false),
            std::string("\xFF\xFE"
                        "a\0\r\0\n\0\n\0",
                        10));
}

// 40,000 three-byte characters plus the 3-byte mark give 120,003 bytes, and parsing them back
// gives the same text.
TEST(Writers, LargeOutputAcrossBufferFlushes) {
  TString big(40000, u'\u20AC');
  const std::string out = Written([&](TTextWriter& w) { w.Write(big, leNone); }, true);
  ASSERT_EQ(out.size(), 3u + 3u * 40000u);
  auto stream = StreamOf(out);
  TTextParser parser(*stream);
  ASSERT_TRUE(parser.FirstLine());
  EXPECT_EQ(parser.Line(), big);
}

// Passes only half of each write on to the stream, so a writer sees a short write.
class TShortStream : public TMemoryStream {
 protected:
  int32_t DoWrite(std::span<const uint8_t> source) override {
    return TMemoryStream::DoWrite(source.first(source.size() / 2));
  }
};

// The UTF-8 writer already writes in its constructor, so the short write raises there.
TEST(Writers, ShortWriteRaises) {
  TShortStream stream;
  EXPECT_THROW(TUTF8Writer writer(&stream), EStreamWriteError);
}

}  // namespace
}  // namespace zel
