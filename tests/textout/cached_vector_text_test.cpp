/*
 * Checks how text gets built into cached vector form and how that form travels. Built text draws
 * its glyphs from a shared TFontCache, and the glyph caches can be written to and read back from
 * streams. Several tests write the text stream by hand as a line count, six text-level UInt32
 * values and a glyph count per line. Each glyph pointer in that stream is an X, a float size
 * stored as its bits, a UInt16 glyph index and a length-prefixed font key. The last tests run
 * TTextPictureHost against an in-memory package, which either supplies stored outlines or lets the
 * host generate missing texts into its font cache.
 */
#include <cstring>
#include <map>

#include <gtest/gtest.h>

#include "core/stream_errors.h"
#include "textout/cached_vector_text.h"
#include "textout/font_fixture.h"
#include "textout/ft_vectorizer.h"
#include "textout/text_host.h"
#include "textout/text_params.h"

namespace zel {
namespace {

// Entries held in memory, as a show package would give them.
class TMemorySource : public TFileSource {
 public:
  // Package contents by entry name, with bytes copied into a fresh stream on each Open.
  std::map<TString, std::vector<uint8_t>> Entries;
  // Records every name asked for, including names that have no entry.
  std::vector<TString> Opened;
  std::unique_ptr<TStream> Open(TStringView name) override {
    Opened.emplace_back(name);
    auto it = Entries.find(TString(name));
    // A null stream reports the entry as absent, which lets the host build the text itself.
    if (it == Entries.end()) return nullptr;
    auto stream = std::make_unique<TMemoryStream>();
    stream->Write(it->second);
    // Rewinds so the reader starts at the first byte rather than at the end left by Write.
    stream->SetPosition(0);
    return stream;
  }
};

// Copies the whole buffer whatever the current position is, so callers need not rewind first.
std::vector<uint8_t> BytesOf(TMemoryStream& stream) { return {stream.Bytes().begin(), stream.Bytes().end()}; }

// Makes a synthetic glyph under font key "Box:": a w by h rectangle from (0, -h) to (w, 0), so it
// stands on the baseline in y-down coordinates. Its eight metrics are read by the tests as B = w,
// an advance of w + 1 and a height of 13.
TGlyphData Box(uint16_t index, float size, float w, float h) {
  TGlyphData glyph;
  glyph.Info.ID = {u"Box:", index, size};
  glyph.Info.Metrics = {0, static_cast<int32_t>(w), 1, static_cast<int32_t>(w) + 1, 10, 3, 13, 0};
  glyph.Path.AddRectangle(0, -h, w, 0);
  return glyph;
}

class CachedTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::RegisterTestFonts();
    // Characters the requested font lacks, such as the Armenian letter below, fall back to DejaVu
    // Sans.
    TFontReplacer::Instance().SetCandidates({u"DejaVu Sans"});
  }
  static TFontParams Arial() {
    TFontParams font;
    font.FontName = u"Arial";
    return font;
  }
};

TEST_F(CachedTextTest, BuiltTextMatchesTheSimpleOneGlyphForGlyph) {
  TFontCache cache;
  // The empty second line checks that a line with no glyphs still gets metrics.
  const auto text = TCachedVectorText::Build(Arial(), {u"Hello", u""}, &cache);
  ASSERT_EQ(text->LineCount(), 2);
  ASSERT_EQ(text->GlyphCount(0), 5);
  EXPECT_EQ(text->GlyphCount(1), 0);
  // "l" twice: one glyph in the cache.
  ASSERT_NE(cache.Find(u"Arial:"), nullptr);
  // "Hello" has five glyphs but only four distinct ones (H, e, l, o), so the cache shares the
  // repeated l.
  EXPECT_EQ(cache.Find(u"Arial:")->Count(), 4u);
  TFtVectorizer vectorizer;
  TFtTextElement element(Arial(), u"Hello");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(text->GlyphMetrics(0, i), element.GlyphInfo(i).Metrics) << i;
    // Each cached glyph must match what the FreeType element and vectorizer produce directly.
    EXPECT_EQ(text->GlyphPath(0, i), vectorizer.GlyphPath(element.GlyphInfo(i))) << i;
  }
  // A line without glyphs has the text's own ascent and descent.
  const TLineMetrics empty = text->LineMetrics(1);
  EXPECT_EQ(empty.Ascent, text->FontMetrics().Ascent);
  EXPECT_EQ(empty.Descent, text->FontMetrics().Descent);
  EXPECT_EQ(empty.AdvanceWidth, 0);
}

TEST_F(CachedTextTest, StreamReadsBackIntoTheSamePointers) {
  TFontCache cache;
  const auto built = TCachedVectorText::Build(Arial(), {u"Ab", u"c\u0531"}, &cache);
  TMemoryStream stream;
  built->WriteTo(stream);
  TCachedVectorText read(&cache);
  std::vector<TString> loaded;
  // The callback runs once for each glyph pointer read, with that pointer's font key.
  read.ReadFrom(stream, [&](const TString& key) { loaded.push_back(key); });
  ASSERT_EQ(read.Lines().size(), 2u);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(read.Lines()[i].Glyphs, built->Lines()[i].Glyphs);
  EXPECT_EQ(read.FontMetrics(), built->FontMetrics());
  // "Ab" and "c" plus one Armenian letter make four pointers, and the last one falls back to
  // DejaVu Sans.
  EXPECT_EQ(loaded.size(), 4u);  // once per pointer
  EXPECT_EQ(loaded.back(), u"DejaVu Sans:");
}

TEST_F(CachedTextTest, GeneratorBuildsTheNamedText) {
  TTextParams params;
  params.FontName = u"Arial";
  params.Style = fsBold;
  // The key is derived from the picture name, so the generator can rebuild the same text from the
  // key alone.
  const TString key = CachedVectorTextKey(BuildTextPictureName(params, {u"Hi: You"}));
  const std::unique_ptr<TStream> stream = GenerateCachedVectorText(key);
  ASSERT_TRUE(stream);
  TCachedVectorText read;
  read.ReadFrom(*stream);
  TFontParams bold = Arial();
  bold.Style = fsBold;
  const auto built = TCachedVectorText::Build(bold, {u"Hi: You"});
  ASSERT_EQ(read.LineCount(), 1);
  EXPECT_EQ(read.Lines()[0].Glyphs, built->Lines()[0].Glyphs);
  // The bold style shows up in the font key after the colon.
  EXPECT_EQ(read.Lines()[0].Glyphs[0].FontKey, u"Arial:Bold");
  // This key was not made by CachedVectorTextKey, so the generator returns no stream.
  EXPECT_EQ(GenerateCachedVectorText(u"Text: Arial"), nullptr);
}

TEST(GlyphCacheFormat, RoundTripsAndDerivesAdvance) {
  TGlyphCache cache(u"Box:");
  cache.Add(Box(3, 72, 8, 10));
  cache.Add(Box(9, 72, 4, 6));
  TMemoryStream stream;
  cache.WriteTo(stream);
  stream.SetPosition(0);
  // The reader starts with a different key, which the stream's own font key replaces.
  TGlyphCache read(u"other");
  read.ReadFrom(stream);
  EXPECT_EQ(read.FontKey(), u"Box:");
  ASSERT_EQ(read.Count(), 2u);
  const TGlyphData* glyph = read.Find(9);
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(glyph->Path, Box(9, 72, 4, 6).Path);
  // The advance comes out as B plus the right bearing: 4 + 1 = 5.
  EXPECT_EQ(glyph->Info.Metrics.Advance, 4 + 1);
  EXPECT_EQ(glyph->Info.Metrics.Height, 13);
}

TEST(GlyphCacheFormat, DamagedStreamsRaiseWithoutHugeAllocations) {
  TGlyphCache cache(u"Box:");
  cache.Add(Box(3, 72, 8, 10));
  TMemoryStream stream;
  cache.WriteTo(stream);
  const std::vector<uint8_t> bytes = BytesOf(stream);
  // Cuts the stream inside the header, a little further on, and one byte before the end. Each cut
  // must raise EStreamReadError rather than yield a partial cache.
  for (size_t cut : {size_t{3}, size_t{10}, bytes.size() - 1}) {
    TMemoryStream shortStream;
    shortStream.Write(std::span<const uint8_t>(bytes.data(), cut));
    shortStream.SetPosition(0);
    TGlyphCache read(u"x");
    EXPECT_THROW(read.ReadFrom(shortStream), EStreamReadError) << cut;
  }
  TMemoryStream huge;
  // A leading value of 0x7FFFFFFF with no data behind it must also raise, instead of leading to an
  // allocation of that size.
  huge.WriteUInt32(0x7FFFFFFF);
  huge.WriteUInt32(0);
  huge.SetPosition(0);
  TGlyphCache read(u"x");
  EXPECT_THROW(read.ReadFrom(huge), EStreamReadError);
}

TEST(CachedTextGlyphs, PointerSizeScalesTheStoredOutline) {
  TFontCache fonts;
  fonts.FindOrAdd(u"Box:")->Add(Box(1, 72, 8, 10));
  TMemoryStream stream;
  // One line with one pointer at size 36.
  for (uint32_t v : {1u, 10u, 3u, 0u, 0u, 0u, 0u, 1u, 5u}) stream.WriteUInt32(v);
  const float size = 36;
  uint32_t bits;
  std::memcpy(&bits, &size, 4);
  stream.WriteUInt32(bits);
  stream.WriteUInt16(1);
  stream.WriteUInt32(4);
  stream.WriteString(u"Box:");
  TCachedVectorText text(&fonts);
  // The stored glyph is 72 units in size and the pointer asks for 36, so the outline and widths
  // are halved.
  text.ReadFrom(stream);
  const TPath path = text.GlyphPath(0, 0);
  ASSERT_EQ(path.Points.size(), 4u);
  // The 8-wide rectangle becomes 4 wide, and its top at -10 becomes -5.
  EXPECT_EQ(path.Points[2].X, 4.0f);
  EXPECT_EQ(path.Points[0].Y, -5.0f);
  // X is taken from the pointer as written, while B is the stored 8 scaled by 36 / 72.
  EXPECT_EQ(text.GlyphMetrics(0, 0).X, 5);
  EXPECT_EQ(text.GlyphMetrics(0, 0).B, 4);
}

TEST(CachedTextGlyphs, MissingGlyphDataDrawsNothingAndIsNotMeasured) {
  TFontCache fonts;
  fonts.FindOrAdd(u"Box:")->Add(Box(1, 72, 8, 10));
  TMemoryStream stream;
  for (uint32_t v : {1u, 10u, 3u, 0u, 0u, 0u, 0u, 2u}) stream.WriteUInt32(v);
  const float size = 72;
  uint32_t bits;
  std::memcpy(&bits, &size, 4);
  // Glyph 1 is cached but glyph 2 is not. The second pointer sits at X = 9, right after the first
  // glyph's advance.
  for (uint16_t index : {1, 2}) {
    stream.WriteUInt32(index == 1 ? 0 : 9);
    stream.WriteUInt32(bits);
    stream.WriteUInt16(index);
    stream.WriteUInt32(4);
    stream.WriteString(u"Box:");
  }
  TCachedVectorText text(&fonts);
  text.ReadFrom(stream);
  EXPECT_TRUE(text.GlyphPath(0, 1).Empty());
  const TLineMetrics line = text.LineMetrics(0);
  // The first glyph's advance is 0 + 8 + 1 = 9. The missing glyph adds no width.
  EXPECT_EQ(line.AdvanceWidth, 9);  // only the first glyph's advance
}

TEST(CachedTextGlyphs, ZeroLinesHaveNoGlyphs) {
  TMemoryStream stream;
  // A line count of zero followed only by the six text-level values.
  for (uint32_t v : {0u, 10u, 3u, 0u, 0u, 0u, 0u}) stream.WriteUInt32(v);
  TCachedVectorText text;
  text.ReadFrom(stream);
  EXPECT_EQ(text.LineCount(), 0);
  // Asking for a line that does not exist gives zero glyphs rather than failing.
  EXPECT_EQ(text.GlyphCount(0), 0);
}

TEST(FontCacheOwner, ChangedOwnerEmptiesTheCache) {
  TFontCache fonts;
  fonts.SetOwnerKey(u"{A}");
  fonts.FindOrAdd(u"Box:");
  // Setting the same owner key again keeps the cached fonts.
  fonts.SetOwnerKey(u"{A}");
  EXPECT_EQ(fonts.Count(), 1u);
  fonts.SetOwnerKey(u"{B}");
  // A different owner key clears every cached font.
  EXPECT_EQ(fonts.Count(), 0u);
  // Keys compare exactly.
  fonts.FindOrAdd(u"Box:");
  EXPECT_EQ(fonts.Find(u"box:"), nullptr);
}

TEST_F(CachedTextTest, HostRendersStoredOutlinesForAMissingFont) {
  // The package carries the text and the glyph cache of a font this
  // machine does not have.
  auto source = MakeRef<TMemorySource>();
  TTextParams params;
  params.FontName = u"Missing Font 77";
  params.Size = 1;
  // The font named here is not registered, so the text can only be drawn from the package's stored
  // outlines.
  const TString name = BuildTextPictureName(params, {u"A"});
  const TString key = CachedVectorTextKey(name);
  {
    TMemoryStream text;
    // One line holding one pointer at X = 0, written in the same layout as the tests above.
    for (uint32_t v : {1u, 10u, 3u, 0u, 0u, 0u, 0u, 1u, 0u}) text.WriteUInt32(v);
    const float size = 72;
    uint32_t bits;
    std::memcpy(&bits, &size, 4);
    text.WriteUInt32(bits);
    text.WriteUInt16(1);
    text.WriteUInt32(4);
    text.WriteString(u"Box:");
    source->Entries[key] = BytesOf(text);
    TGlyphCache glyphs(u"Box:");
    glyphs.Add(Box(1, 72, 8, 10));
    TMemoryStream cache;
    glyphs.WriteTo(cache);
    // The glyph cache is stored under this entry name, where the host looks it up for the "Box:"
    // key.
    source->Entries[u"VectTextCache: Box:"] = BytesOf(cache);
  }
  TFileAccessor accessor(source);
  TFontCache fonts;
  TTextPictureHost host(accessor, &fonts);
  const auto image = host.Produce(name);
  // Box 8 wide plus its right bearing 1: a 9-pixel line, 13 high.
  EXPECT_EQ(image->Width(), 9 + 2);
  EXPECT_EQ(image->Height(), 13 + 2);
  // A pixel inside the rectangle must be fully opaque, which shows the stored outline was filled.
  EXPECT_EQ(AlphaOf(image->Store().GetMipLevel(0)->PixelColor(4, 8)), 255u);
  // The package's glyph cache was loaded into the host's font cache.
  EXPECT_NE(fonts.Find(u"Box:"), nullptr);
}

TEST_F(CachedTextTest, HostBuildsTextsThePackageLacks) {
  auto source = MakeRef<TMemorySource>();
  TFileAccessor accessor(source);
  TFontCache fonts;
  // The source is empty, so every text the host is asked for has to be generated.
  TTextPictureHost host(accessor, &fonts);
  TTextParams params;
  params.FontName = u"Arial";
  params.Size = 0.25;
  const auto image = host.Produce(BuildTextPictureName(params, {u"Hi"}));
  ASSERT_TRUE(image);
  EXPECT_NE(fonts.Find(u"Arial:"), nullptr);  // the generated glyphs went to the host's cache
  int opaque = 0;
  const TBitmap* bitmap = image->Store().GetMipLevel(0);
  for (int y = 0; y < bitmap->Height(); ++y)
    for (int x = 0; x < bitmap->Width(); ++x) opaque += AlphaOf(bitmap->PixelColor(x, y)) == 255;
  EXPECT_GT(opaque, 5);
}

TEST_F(CachedTextTest, HostTakesTheOwnerKeyFromExeGuid) {
  auto source = MakeRef<TMemorySource>();
  TMemoryStream guid;
  guid.WriteUInt32(3);
  // The entry holds a length-prefixed string, which becomes the font cache's owner key.
  guid.WriteString(u"{X}");
  source->Entries[u"ExeGUID"] = BytesOf(guid);
  TFileAccessor accessor(source);
  TFontCache fonts;
  fonts.FindOrAdd(u"Old:");
  // Constructing the host reads ExeGUID. The new owner key clears the "Old:" entry added above.
  TTextPictureHost host(accessor, &fonts);
  EXPECT_EQ(fonts.OwnerKey(), u"{X}");
  EXPECT_EQ(fonts.Count(), 0u);
}

}  // namespace
}  // namespace zel
