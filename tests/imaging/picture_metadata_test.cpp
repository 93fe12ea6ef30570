// The EXIF and IPTC values of picture files written here byte by byte: both
// TIFF byte orders, every user comment code, IPTC in ANSI and UTF-8, and
// damaged files that must give empty values without crashing or hanging.
#include "imaging/picture_metadata.h"

#include <gtest/gtest.h>

#include "core/streams.h"
#include "imaging/metadata_pictures.h"
#include "package/package_test_support.h"
#include "package/show_locator.h"

namespace zel {
namespace {

using namespace zel::testing;

// Written as ASCII into the EXIF entries and searched for as raw bytes in the truncation test.
constexpr std::string_view kDateTime = "2009:07:14 18:22:05";
// The date-time is read only from IFD0, while description and comment are also found in the EXIF
// sub-directory, as the tests below show.
constexpr uint16_t kDescription = 0x010E, kDate = 0x0132, kComment = 0x9286;

// A camera-like layout: description and date in IFD0, the user comment in the EXIF sub-directory,
// in either byte order.
TTiffLayout CameraExif(bool bigEndian, TByteVector comment) {
  TTiffLayout layout;
  layout.BigEndian = bigEndian;
  layout.Ifd0 = {AsciiEntry(kDescription, "Harbour at dusk"), AsciiEntry(kDate, kDateTime)};
  layout.Exif = {UndefinedEntry(kComment, std::move(comment))};
  return layout;
}

// Adds the segments to a small JPEG and reads its metadata from the bytes in memory.
TPictureMetadata ReadJpegWith(const std::vector<TByteVector>& segments) {
  return ReadPictureMetadata(WithSegments(SmallJpeg(), segments));
}
// Reads EXIF from a single EXIF segment built from the TIFF layout.
TPictureMetadata ReadExif(const TTiffLayout& layout) { return ReadJpegWith({ExifSegment(MakeTiff(layout))}); }
TString ReadComment(bool bigEndian, const TByteVector& comment) {
  return ReadExif(CameraExif(bigEndian, comment)).ExifComment;
}

TEST(PictureMetadataExif, ReadsDateCommentAndDescriptionInBothByteOrders) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "Motorola" : "Intel");
    // The ASCII comment's trailing spaces are trimmed, and ExifDate and ExifTime split the
    // date-time at its space.
    const auto m = ReadExif(CameraExif(big, UserComment("ASCII", TextBytes("Sunny day   "))));
    EXPECT_EQ(m.ExifDateTime, u"2009:07:14 18:22:05");
    EXPECT_EQ(m.ExifDate(), u"2009:07:14");
    EXPECT_EQ(m.ExifTime(), u"18:22:05");
    EXPECT_EQ(m.ExifComment, u"Sunny day");
    EXPECT_EQ(m.ExifDescription, u"Harbour at dusk");
    // No IPTC was written, so its values stay empty, while the EXIF ones make the result
    // non-empty.
    EXPECT_TRUE(m.Iptc(5).empty());
    EXPECT_FALSE(m.Empty());
  }
}

TEST(PictureMetadataExif, UnicodeCommentsFollowTheTiffByteOrderUnlessMarked) {
  const std::u16string text = u"Grüße € 日本";
  // Without a byte order mark the UTF-16 comment is read in the TIFF's order: little-endian for
  // false, big-endian for true.
  EXPECT_EQ(ReadComment(false, UserComment("UNICODE", Utf16Bytes(text, false))), text);
  EXPECT_EQ(ReadComment(true, UserComment("UNICODE", Utf16Bytes(text, true))), text);
  // A byte order mark overrides the file's order.
  EXPECT_EQ(ReadComment(false, UserComment("UNICODE", Utf16Bytes(u"\uFEFF" + text, true))), text);
  // A NUL ends the text.
  EXPECT_EQ(ReadComment(true, UserComment("UNICODE", Utf16Bytes(std::u16string(u"ab\0cd", 5), true))), u"ab");
}

TEST(PictureMetadataExif, OtherCommentCodesAndAnsiText) {
  // An empty character code: 17 bytes of leading spaces, text and NUL padding give just the words.
  EXPECT_EQ(ReadComment(false, UserComment("", TextBytes(std::string("  plain words \0\0\0", 17)))), u"plain words");
  EXPECT_EQ(ReadComment(false, UserComment("JIS", {0x46, 0x7C, 0x4B, 0x5C})), u"日本");
  // No known code: the whole value is text.
  EXPECT_EQ(ReadComment(false, TextBytes("Holiday at sea")), u"Holiday at sea");
  // Even a value shorter than a character code field is read as text.
  EXPECT_EQ(ReadComment(false, TextBytes("Hi")), u"Hi");
  // A comment of only spaces becomes empty.
  EXPECT_EQ(ReadComment(false, UserComment("ASCII", TextBytes(std::string(40, ' ')))), u"");
  // Bytes above 127 are in the ANSI code page (é is the same in 1252 and Latin-1).
  EXPECT_EQ(ReadComment(false, UserComment("ASCII", TextBytes("Caf\xE9"))), u"Café");
}

TEST(PictureMetadataExif, DateTimeComesOnlyFromTheFirstDirectory) {
  TTiffLayout layout;
  // IFD0 holds only a comment; the sub-directory holds a date, a description and a second comment;
  // IFD1 holds another date.
  layout.Ifd0 = {UndefinedEntry(kComment, UserComment("ASCII", TextBytes("first")))};
  layout.Exif = {AsciiEntry(kDate, kDateTime), AsciiEntry(kDescription, "in the sub-directory"),
                 UndefinedEntry(kComment, UserComment("ASCII", TextBytes("second")))};
  layout.Ifd1 = {AsciiEntry(kDate, "2001:01:01 00:00:00")};
  const auto m = ReadExif(layout);
  // Neither the sub-directory's date nor IFD1's is used, the description comes from the
  // sub-directory, and the comment from IFD0, found first, beats the later one.
  EXPECT_EQ(m.ExifDateTime, u"");
  EXPECT_EQ(m.ExifDescription, u"in the sub-directory");
  EXPECT_EQ(m.ExifComment, u"first");
}

TEST(PictureMetadataExif, DateAndTimeSplitAtTheFirstSpace) {
  TPictureMetadata m;
  m.ExifDateTime = u"2009:07:14";
  EXPECT_EQ(m.ExifDate(), u"2009:07:14");
  EXPECT_EQ(m.ExifTime(), u"");
  m.ExifDateTime = u"2009:07:14 18:22:05 UTC";
  EXPECT_EQ(m.ExifDate(), u"2009:07:14");
  EXPECT_EQ(m.ExifTime(), u"18:22:05 UTC");
}

TEST(PictureMetadataExif, FoundBehindOtherSegmentsAndInPng) {
  const TByteVector tiff = MakeTiff(CameraExif(true, UserComment("ASCII", TextBytes("x"))));
  const TByteVector xmp = JpegSegment(0xE1, TextBytes(std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 34)));
  TTiffLayout other;
  other.Ifd0 = {AsciiEntry(kDate, "1999:12:31 23:59:59")};
  // The xmp segment and a JPEG comment come before the EXIF segment, and a second EXIF segment
  // with another date follows it.
  EXPECT_EQ(
      ReadJpegWith({xmp, JpegSegment(0xFE, TextBytes("a comment")), ExifSegment(tiff), ExifSegment(MakeTiff(other))})
          .ExifDateTime,
      u"2009:07:14 18:22:05");  // the first EXIF segment counts
  // Only the segments before the scan are looked at.
  TByteVector late = SmallJpeg();
  const TByteVector segment = ExifSegment(tiff);
  // end() - 2 puts the segment before the closing end marker, after the scan, where it must be
  // ignored.
  late.insert(late.end() - 2, segment.begin(), segment.end());
  EXPECT_TRUE(ReadPictureMetadata(late).Empty());

  TByteVector png = MakePngColor(PatternImage(4, 3, 1), false);
  // In PNG the same TIFF bytes travel in an eXIf chunk.
  EXPECT_EQ(ReadPictureMetadata(WithPngChunk(png, PngChunk("eXIf", tiff))).ExifDescription, u"Harbour at dusk");
  // This copy's eXIf chunk goes 12 bytes before the end, the size of the final empty chunk
  // (length, type, CRC).
  TByteVector pngLate = png;
  const TByteVector chunk = PngChunk("eXIf", tiff);
  pngLate.insert(pngLate.end() - 12, chunk.begin(), chunk.end());  // after the picture data
  EXPECT_TRUE(ReadPictureMetadata(pngLate).Empty());
}

TEST(PictureMetadataExif, LongValuesAreCut) {
  TTiffLayout layout;
  // 20,000 x's and a y: the value is cut to kMaxMetadataChars characters, all x, so that limit
  // lies below 20,000.
  layout.Ifd0 = {AsciiEntry(kDescription, std::string(20000, 'x') + "y")};
  const auto m =
      ReadPictureMetadata(WithPngChunk(MakePngColor(PatternImage(2, 2, 1), false), PngChunk("eXIf", MakeTiff(layout))));
  EXPECT_EQ(m.ExifDescription, TString(kMaxMetadataChars, u'x'));
}

// ---------------------------------------------------------------------------

TByteVector IptcSegment(const std::vector<TIptcValue>& values) {
  // Wraps the IPTC records as Photoshop resource 0x0404 inside a Photoshop segment.
  return PhotoshopSegment(PhotoshopResource(0x0404, MakeIptc(values)));
}

TEST(PictureMetadataIptc, ReadsEveryMacroDatasetFirstValueTrimmed) {
  // Record 1 dataset 5 and record 2 dataset 0 are outside the macro fields and must not disturb
  // them.
  std::vector<TIptcValue> values = {{1, 5, "envelope destination"}, {2, 0, std::string("\0\4", 2)}};
  for (const auto& field : kIptcFields)
    values.push_back({2, field.Dataset, "  value " + std::to_string(field.Dataset) + " \r\n"});
  // Extra values come after the fields, one for dataset 25, which is not in the table; each field
  // must keep the value read first.
  values.push_back({2, 80, "Second Author"});
  values.push_back({2, 25, "a keyword"});
  const auto m = ReadJpegWith({IptcSegment(values)});
  for (size_t i = 0; i < kIptcFields.size(); ++i) {
    const TString expected = u"value " + IntToStr(kIptcFields[i].Dataset);
    // IptcValues follows kIptcFields order, and Iptc finds the same value by dataset number.
    EXPECT_EQ(m.IptcValues[i], expected);
    EXPECT_EQ(m.Iptc(kIptcFields[i].Dataset), expected);
  }
  EXPECT_EQ(m.Iptc(25), u"");  // not one of the macros' datasets
  EXPECT_EQ(m.ExifDateTime, u"");
}

TEST(PictureMetadataIptc, TextIsUtf8OnlyWhenTheEnvelopeSaysSo) {
  const TIptcValue utf8Marker{1, 90, "\x1B%G"};
  // With the envelope's utf8Marker the bytes are read as UTF-8.
  EXPECT_EQ(ReadJpegWith({IptcSegment({utf8Marker, {2, 90, "Z\xC3\xBCrich"}})}).Iptc(90), u"Zürich");
  // Without it they are ANSI: the single byte 0xFC reads as ü.
  EXPECT_EQ(ReadJpegWith({IptcSegment({{2, 90, "Z\xFCrich"}})}).Iptc(90), u"Zürich");
  // UTF-8 bytes without the marker come out as two ANSI characters.
  EXPECT_EQ(ReadJpegWith({IptcSegment({{2, 90, "Z\xC3\xBCrich"}})}).Iptc(90), u"Z\u00C3\u00BCrich");
}

TEST(PictureMetadataIptc, FoundAmongOtherResourcesAndAcrossSegments) {
  const TByteVector iptc = MakeIptc({{2, 105, "Headline"}, {2, 120, std::string(300, 'c')}});
  // A resource with another ID comes first, so the reader must step over resources by their
  // lengths.
  TByteVector resources = PhotoshopResource(0x03ED, {1, 2, 3, 4, 5});
  const TByteVector block = PhotoshopResource(0x0404, iptc);
  resources.insert(resources.end(), block.begin(), block.end());
  auto m = ReadJpegWith({PhotoshopSegment(resources)});
  EXPECT_EQ(m.Iptc(105), u"Headline");
  EXPECT_EQ(m.Iptc(120), TString(300, u'c'));
  // Resources continued in a second segment, with another segment between.
  const TByteVector first(resources.begin(), resources.begin() + 40), rest(resources.begin() + 40, resources.end());
  m = ReadJpegWith({PhotoshopSegment(first), JpegSegment(0xE2, {1, 2}), PhotoshopSegment(rest)});
  EXPECT_EQ(m.Iptc(105), u"Headline");
  EXPECT_EQ(m.Iptc(120), TString(300, u'c'));
}

TEST(PictureMetadata, MacroValuesInTableOrder) {
  auto m = ReadJpegWith({ExifSegment(MakeTiff(CameraExif(false, UserComment("ASCII", TextBytes("note"))))),
                         IptcSegment({{2, 5, "Title"}, {2, 122, "Writer"}})});
  const auto values = MetadataMacroValues(m);
  // Four EXIF entries come first, then one entry for each IPTC field, set or not.
  ASSERT_EQ(values.size(), 4 + kIptcFields.size());
  EXPECT_EQ(values[0], (std::pair<std::string_view, TString>("Exif.Date", u"2009:07:14")));
  EXPECT_EQ(values[1], (std::pair<std::string_view, TString>("Exif.Time", u"18:22:05")));
  EXPECT_EQ(values[2], (std::pair<std::string_view, TString>("Exif.Comment", u"note")));
  EXPECT_EQ(values[3], (std::pair<std::string_view, TString>("Exif.Description", u"Harbour at dusk")));
  EXPECT_EQ(values[4], (std::pair<std::string_view, TString>("IPTC.DocumentTitle", u"Title")));
  // Unset fields keep their place, named from the table.
  EXPECT_EQ(values[7].first, "IPTC.AuthorTitle");
  EXPECT_EQ(values.back(), (std::pair<std::string_view, TString>("IPTC.CaptionWriter", u"Writer")));
}

// ---------------------------------------------------------------------------

TEST(PictureMetadataDamaged, BrokenDirectoriesGiveEmptyValuesAroundThem) {
  TTiffLayout pastEnd = CameraExif(false, TextBytes("comment"));
  // With IFD0 placed past the end nothing is read, not even the comment in the sub-directory.
  pastEnd.Ifd0Offset = 0xFFFFFF00;
  EXPECT_TRUE(ReadExif(pastEnd).Empty());

  for (bool big : {false, true}) {
    TTiffLayout selfLoop = CameraExif(big, TextBytes("comment"));
    selfLoop.NextIfd = 8;  // IFD0 is its own successor
    // The loop is cut after one pass, and IFD0's date still reads.
    EXPECT_EQ(ReadExif(selfLoop).ExifDateTime, u"2009:07:14 18:22:05");

    TTiffLayout subLoop;
    subLoop.BigEndian = big;
    // Two entries of type 4 whose value 8 points back at IFD0; following them must not recurse
    // without end.
    subLoop.Ifd0 = {AsciiEntry(kDate, kDateTime), RawEntry(0x8769, 4, 1, 8), RawEntry(0xA005, 4, 1, 8)};
    EXPECT_EQ(ReadExif(subLoop).ExifDateTime, u"2009:07:14 18:22:05");

    TTiffLayout huge;
    huge.BigEndian = big;
    // Entries with counts or offsets far beyond the data are skipped one by one, while the intact
    // date among them still reads.
    huge.Ifd0 = {RawEntry(kDescription, 2, 0x7FFFFFFF, 8), AsciiEntry(kDate, kDateTime),
                 RawEntry(kComment, 7, 0xFFFFFFFF, 16), RawEntry(0x8769, 4, 1, 0xFFFFFFF0)};
    const auto m = ReadExif(huge);
    EXPECT_EQ(m.ExifDateTime, u"2009:07:14 18:22:05");
    EXPECT_EQ(m.ExifDescription, u"");
    EXPECT_EQ(m.ExifComment, u"");

    TTiffLayout farValue;
    farValue.BigEndian = big;
    // The only entry points its value at 0xFFFFFF00, far past the data, so nothing is read.
    farValue.Ifd0 = {RawEntry(kDate, 2, 20, 0xFFFFFF00)};
    EXPECT_TRUE(ReadExif(farValue).Empty());
  }
}

TEST(PictureMetadataDamaged, TruncatedAndEmptySegments) {
  const TByteVector exif = ExifSegment(MakeTiff(CameraExif(false, UserComment("ASCII", TextBytes("later")))));
  const TByteVector full = WithSegments(SmallJpeg(), {exif});
  // Cut right after the date-time: what the segment holds so far still reads.
  const auto dateAt = std::search(full.begin(), full.end(), kDateTime.begin(), kDateTime.end());
  ASSERT_NE(dateAt, full.end());
  const TByteVector cut(full.begin(), dateAt + static_cast<std::ptrdiff_t>(kDateTime.size()) + 1);
  const auto m = ReadPictureMetadata(cut);
  EXPECT_EQ(m.ExifDateTime, u"2009:07:14 18:22:05");
  EXPECT_EQ(m.ExifComment, u"");
  // Prefixes of up to 20 bytes hold no complete segment and must read as empty without throwing.
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{5}, size_t{12}, size_t{20}})
    EXPECT_TRUE(ReadPictureMetadata(std::span(full).first(n)).Empty()) << n;

  // An empty APP1 is skipped; a length below 2 ends the walk.
  EXPECT_FALSE(ReadJpegWith({TByteVector{0xFF, 0xE1, 0, 2}, exif}).Empty());
  EXPECT_TRUE(ReadJpegWith({TByteVector{0xFF, 0xE1, 0, 0}, exif}).Empty());
  // An APP1 segment holding only "Exif" and no TIFF data gives nothing.
  EXPECT_TRUE(ReadJpegWith({JpegSegment(0xE1, TextBytes("Exif"))}).Empty());
  // Fill bytes before a marker are allowed.
  EXPECT_FALSE(ReadJpegWith({TByteVector{0xFF, 0xFF, 0xFF}, exif}).Empty());
  // Bytes with no picture signature give empty metadata.
  EXPECT_TRUE(ReadPictureMetadata(TextBytes("not a picture at all")).Empty());
}

TEST(PictureMetadataDamaged, BrokenIptcKeepsWhatCameBefore) {
  TByteVector overlong = MakeIptc({{2, 5, "Title"}});
  overlong.insert(overlong.end(), {0x1C, 2, 40, 0x7F, 0xFF, 'x'});  // claims 32767 bytes
  // The dataset stated as longer than its data ends the reading, but Title, read before it, stays.
  EXPECT_EQ(ReadJpegWith({PhotoshopSegment(PhotoshopResource(0x0404, overlong))}).Iptc(5), u"Title");

  TByteVector hugeResource = PhotoshopResource(0x0404, MakeIptc({{2, 5, "Title"}}));
  // With bytes 8 to 11 set to 0xFF, the whole resource is dropped, Title included.
  for (size_t i = 8; i < 12; ++i) hugeResource[i] = 0xFF;
  EXPECT_TRUE(ReadJpegWith({PhotoshopSegment(hugeResource)}).Empty());
  TByteVector foreign = PhotoshopResource(0x0404, MakeIptc({{2, 5, "Title"}}));
  // Resources begin with the 8BIM signature; changing its first byte makes the block unknown.
  foreign[0] = 'X';
  EXPECT_TRUE(ReadJpegWith({PhotoshopSegment(foreign)}).Empty());
  // Signature and two ID bytes, then nothing: too short for a resource.
  EXPECT_TRUE(ReadJpegWith({PhotoshopSegment({'8', 'B', 'I', 'M', 4, 4})}).Empty());
  // Length bytes 0x80 0x04 set the top bit, which asks for a four-byte extended length, but only
  // one byte follows.
  EXPECT_TRUE(ReadJpegWith({PhotoshopSegment(PhotoshopResource(0x0404, {0x1C, 2, 5, 0x80, 0x04, 0xFF}))}).Empty());
}

// ---------------------------------------------------------------------------

// Gives its bytes until a point, then fails as a damaged packed entry does.
class TFailingStream : public TStream {
 public:
  // Acts as a stream over the given bytes up to failAt, then throws EStreamReadError from the read
  // that starts there.
  TFailingStream(TByteVector bytes, size_t failAt) : fBytes(std::move(bytes)), fFailAt(failAt) {}
  int64_t GetPosition() override { return static_cast<int64_t>(fPosition); }
  void SetPosition(int64_t position) override { fPosition = static_cast<size_t>(position); }
  // -1 reports that the size is unknown.
  int64_t GetSize() override { return -1; }
  void SetSize(int64_t) override {}

 protected:
  int32_t DoRead(std::span<uint8_t> destination) override {
    if (fPosition >= fFailAt) throw EStreamReadError("damaged entry");
    // Each read stops at failAt, so everything before it is delivered and only the next read
    // throws.
    const size_t n = std::min({destination.size(), fFailAt - fPosition, fBytes.size() - fPosition});
    std::copy_n(fBytes.begin() + static_cast<std::ptrdiff_t>(fPosition), n, destination.begin());
    fPosition += n;
    return static_cast<int32_t>(n);
  }
  int32_t DoWrite(std::span<const uint8_t>) override { return 0; }

 private:
  TByteVector fBytes;
  size_t fFailAt;
  size_t fPosition = 0;
};

// A JPEG of size x size pixels with an EXIF segment whose comment is "streamed" and an IPTC value
// for dataset 101.
TByteVector TaggedPhoto(int size) {
  return WithSegments(MakeJpeg(PatternImage(size, size, 9), 95),
                      {ExifSegment(MakeTiff(CameraExif(true, UserComment("ASCII", TextBytes("streamed"))))),
                       IptcSegment({{2, 101, "Norway"}})});
}

TEST(PictureMetadataStream, ReadsOnlyTheHeaderSegments) {
  const TByteVector photo = TaggedPhoto(200);
  TMemoryStream stream;
  stream.Write(photo);
  stream.SetPosition(0);
  const auto m = ReadPictureMetadata(stream);
  EXPECT_EQ(m.ExifComment, u"streamed");
  EXPECT_EQ(m.Iptc(101), u"Norway");
  // Reading stopped within the first quarter of the file: the header segments were read, not the
  // picture data.
  EXPECT_LT(stream.GetPosition(), static_cast<int64_t>(photo.size() / 4));

  // A failure after the EXIF segment leaves the EXIF values.
  const size_t afterExif = 2 + 4 + (photo[4] << 8 | photo[5]);
  TFailingStream failing(photo, afterExif + 10);
  const auto partial = ReadPictureMetadata(failing);
  EXPECT_EQ(partial.ExifComment, u"streamed");
  EXPECT_EQ(partial.Iptc(101), u"");
}

TEST(PictureMetadataStream, ReadsAPackedPictureByName) {
  testing_support::TTempFolder folder;
  const std::string file = folder.File("meta.ZlShow");
  // A packed show holding a project file and the tagged photo, both deflated.
  testing_support::MakePackage(file, {{u"Project.zel", testing_support::Bytes("[Main]\r\n"), pmDeflated},
                                      {u"Pictures\\photo.jpg", TaggedPhoto(64), pmDeflated}});
  std::string message;
  auto show = OpenExecutableShow(Utf8ToString(file), message);
  ASSERT_NE(show, nullptr) << message;
  // The picture is found by its path in the package and read through the accessor; a missing name
  // gives empty metadata, not an error.
  const auto m = ReadPictureMetadata(show->Accessor(), u"Pictures\\photo.jpg");
  EXPECT_EQ(m.ExifDate(), u"2009:07:14");
  EXPECT_EQ(m.Iptc(101), u"Norway");
  EXPECT_TRUE(ReadPictureMetadata(show->Accessor(), u"Pictures\\missing.jpg").Empty());
}

}  // namespace
}  // namespace zel
