/*
 * Turns lines of text into references to glyph outlines held in a shared font cache, and
 * serializes those references with the font's metrics. Build vectorizes each line and adds any
 * glyph path the cache lacks. It then records, for each glyph, its font key, glyph index, size and
 * X position. WriteTo and ReadFrom store and restore exactly that layout, field for field in the
 * same order. The query methods look each reference up in the cache only when asked, so a text
 * read back yields paths and metrics only once the cache holds its fonts.
 */
#include "textout/cached_vector_text.h"

#include <cmath>

#include "core/stream_errors.h"
#include "textout/stream_fields.h"
#include "textout/text_params.h"

namespace zel {

namespace {

// Entry names must start with this prefix for GenerateCachedVectorText to answer them.
constexpr char16_t kEntryPrefix[] = u"VectTxt2: ";

using stream_fields::ReadInt;
using stream_fields::WriteFloat;
using stream_fields::WriteInt;

// Sends both counts read below through the shared range check with one message, using the per-item
// byte count each caller passes.
int32_t CheckedCount(TStream& s, int32_t count, int64_t bytesEach) {
  return stream_fields::CheckedCount(s, count, bytesEach, "Vector text count out of range");
}

}  // namespace

// A null cache means the process-wide GlobalFontCache, so fCache is never null afterwards and the
// lookups below use it unchecked.
TCachedVectorText::TCachedVectorText(TFontCache* cache) : fCache(cache ? cache : &GlobalFontCache()) {}

// Reads the layout WriteTo produces from the stream's start, whatever the current position, and
// replaces any lines held before.
void TCachedVectorText::ReadFrom(TStream& s, const TGlyphCacheLoader& loader) {
  s.SetPosition(0);
  fLines.clear();
  // Each line holds at least its 4-byte glyph count, hence 4 per line.
  const int32_t lines = CheckedCount(s, ReadInt(s), 4);
  fFontMetrics.Ascent = ReadInt(s);
  fFontMetrics.Descent = ReadInt(s);
  fFontMetrics.UnderlinePosition = s.ReadFloat();
  fFontMetrics.UnderlineSize = s.ReadFloat();
  fFontMetrics.StrikeoutPosition = s.ReadFloat();
  fFontMetrics.StrikeoutSize = s.ReadFloat();
  fLines.resize(static_cast<size_t>(lines));
  fLineCount = lines;
  for (TGlyphLine& line : fLines) {
    // 14 is the fixed part of one glyph record read below: 4 for X, 4 for Size, 2 for the 16-bit
    // index and 4 for the key's length.
    const int32_t glyphs = CheckedCount(s, ReadInt(s), 14);
    line.Glyphs.resize(static_cast<size_t>(glyphs));
    for (TGlyphPointer& p : line.Glyphs) {
      p.X = ReadInt(s);
      p.Size = s.ReadFloat();
      p.GlyphIndex = s.ReadUInt16();
      p.FontKey = ReadCountedString(s, ReadInt(s));
      // Called once per glyph, repeated keys included; an empty loader is skipped.
      if (loader) loader(p.FontKey);
    }
  }
}

// Counts come before their items so ReadFrom can size each vector; the line count is taken from
// fLines, not fLineCount.
void TCachedVectorText::WriteTo(TStream& s) const {
  WriteInt(s, static_cast<int32_t>(fLines.size()));
  WriteInt(s, fFontMetrics.Ascent);
  WriteInt(s, fFontMetrics.Descent);
  WriteFloat(s, fFontMetrics.UnderlinePosition);
  WriteFloat(s, fFontMetrics.UnderlineSize);
  WriteFloat(s, fFontMetrics.StrikeoutPosition);
  WriteFloat(s, fFontMetrics.StrikeoutSize);
  for (const TGlyphLine& line : fLines) {
    WriteInt(s, static_cast<int32_t>(line.Glyphs.size()));
    for (const TGlyphPointer& p : line.Glyphs) {
      WriteInt(s, p.X);
      WriteFloat(s, p.Size);
      s.WriteUInt16(p.GlyphIndex);
      // The length goes first because ReadFrom reads it to know how many characters of key follow.
      WriteInt(s, static_cast<int32_t>(p.FontKey.size()));
      s.WriteString(p.FontKey);
    }
  }
}

std::unique_ptr<TCachedVectorText> TCachedVectorText::Build(const TFontParams& font, const std::vector<TString>& lines,
                                                            TFontCache* cache) {
  auto text = std::make_unique<TCachedVectorText>(cache);
  std::unique_ptr<TVectorizer> vectorizer = CreateVectorizer();
  // Only name and style are carried over; font.Size is not, so glyphs are vectorized at design's
  // own size.
  TFontParams design;
  design.FontName = font.FontName;
  design.Style = font.Style;
  // A name the vectorizer does not take as an outline font is cleared, leaving the choice of face
  // to the vectorizer.
  if (!vectorizer->IsOutlineFont(design)) design.FontName.clear();
  text->fFontMetrics = vectorizer->FontMetrics(design);
  text->fLineCount = static_cast<int>(lines.size());
  for (const TString& source : lines) {
    TGlyphLine line;
    const std::unique_ptr<TTextElementEx> element = vectorizer->CreateTextElement(design, source);
    for (int i = 0; i < element->GlyphCount(); ++i) {
      const TGlyphInfo info = element->GlyphInfo(i);
      TGlyphCache* glyphs = text->fCache->FindOrAdd(info.ID.FontKey);
      // Each glyph index is stored once per font key, at the size it was first vectorized at,
      // which is why lookups rescale to the pointer's own size.
      if (!glyphs->Find(info.ID.GlyphIndex)) glyphs->Add({info, vectorizer->GlyphPath(info)});
      line.Glyphs.push_back({info.ID.FontKey, info.ID.GlyphIndex, info.ID.Size, info.Metrics.X});
    }
    text->fLines.push_back(std::move(line));
  }
  return text;
}

// Null for any line or glyph index out of range, negatives included.
const TGlyphPointer* TCachedVectorText::Pointer(int line, int glyph) const {
  if (line < 0 || line >= static_cast<int>(fLines.size())) return nullptr;
  const auto& glyphs = fLines[static_cast<size_t>(line)].Glyphs;
  if (glyph < 0 || glyph >= static_cast<int>(glyphs.size())) return nullptr;
  return &glyphs[static_cast<size_t>(glyph)];
}

// Null when the cache lacks the pointer's font or that glyph, as for a text read back before its
// fonts were loaded.
const TGlyphData* TCachedVectorText::Data(const TGlyphPointer& pointer) const {
  const TGlyphCache* cache = fCache->Find(pointer.FontKey);
  return cache ? cache->Find(pointer.GlyphIndex) : nullptr;
}

bool TCachedVectorText::PointerMetrics(const TGlyphPointer& pointer, TGlyphMetrics& m) const {
  const TGlyphData* data = Data(pointer);
  if (!data) return false;
  m = data->Info.Metrics;
  // A glyph stored at another size than the pointer's (the same glyph of a
  // substitute font matched at two sizes) keeps its proportions.
  const float stored = data->Info.ID.Size;
  // Example: stored at 20 and pointed at 30, k is 1.5; A of 3 becomes 4.5 and rounds to 4 under
  // the default round-to-even mode, and B of 10 becomes 15. Advance and Height are rebuilt from
  // the rounded parts so they stay their sums. A stored size of 0 or less skips scaling.
  if (stored > 0 && pointer.Size != stored) {
    const double k = pointer.Size / static_cast<double>(stored);
    const auto scaled = [k](int32_t v) { return static_cast<int32_t>(std::nearbyint(v * k)); };
    m.A = scaled(m.A), m.B = scaled(m.B), m.C = scaled(m.C);
    m.Ascent = scaled(m.Ascent), m.Descent = scaled(m.Descent);
    m.Advance = m.A + m.B + m.C;
    m.Height = m.Ascent + m.Descent;
  }
  // X always comes from the pointer, because the cached glyph's X belongs to the text that first
  // laid it out.
  m.X = pointer.X;
  return true;
}

TLineMetrics TCachedVectorText::LineMetrics(int line) const {
  // The builder is seeded with the font's ascent and descent; an out-of-range line adds no glyphs,
  // and glyphs missing from the cache are skipped.
  TLineMetricsBuilder builder(fFontMetrics.Ascent, fFontMetrics.Descent);
  if (line >= 0 && line < static_cast<int>(fLines.size())) {
    for (const TGlyphPointer& p : fLines[static_cast<size_t>(line)].Glyphs) {
      TGlyphMetrics m;
      if (PointerMetrics(p, m)) builder.Add(m);
    }
  }
  return builder.Result();
}

int TCachedVectorText::GlyphCount(int line) const {
  if (line < 0 || line >= static_cast<int>(fLines.size())) return 0;
  return static_cast<int>(fLines[static_cast<size_t>(line)].Glyphs.size());
}

// Empty path when the index is out of range or the glyph is not cached.
TPath TCachedVectorText::GlyphPath(int line, int glyph) const {
  const TGlyphPointer* p = Pointer(line, glyph);
  const TGlyphData* data = p ? Data(*p) : nullptr;
  if (!data) return {};
  // A copy, so scaling never changes the cached path; stored at 20 and pointed at 10, every point
  // is halved.
  TPath path = data->Path;
  const float stored = data->Info.ID.Size;
  if (stored > 0 && stored != p->Size) {
    const float k = p->Size / stored;
    for (TPathPoint& point : path.Points) point.X *= k, point.Y *= k;
  }
  return path;
}

// Default metrics for an out-of-range index; a glyph found here but missing from the cache keeps
// only its X.
TGlyphMetrics TCachedVectorText::GlyphMetrics(int line, int glyph) const {
  TGlyphMetrics m;
  const TGlyphPointer* p = Pointer(line, glyph);
  if (p && !PointerMetrics(*p, m)) m.X = p->X;
  return m;
}

// Null for names without the prefix; otherwise the stream is rewound so it reads from its start.
std::unique_ptr<TStream> GenerateCachedVectorText(TStringView name, TFontCache* cache) {
  if (!name.starts_with(kEntryPrefix)) return nullptr;
  const TString plain = UnescapeText(name);
  // Font name, style words, then the lines field (which may hold ":").
  const TStringView rest = TStringView(plain).substr(10);
  // Example: rest "Sans:bold italic:x" gives first 4 and second 16, so the name is "Sans", the
  // style words are "bold italic" and the lines field is "x".
  const size_t first = rest.find(u':');
  const size_t second = first == TStringView::npos ? TStringView::npos : rest.find(u':', first + 1);
  TFontParams font;
  font.FontName = TString(rest.substr(0, first));
  // Without a second colon, second - first - 1 is huge and substr clamps it, so the style takes
  // the rest; without a first colon, the whole rest is the name and there are no lines.
  if (first != TStringView::npos) font.Style = ParseStyleWords(rest.substr(first + 1, second - first - 1));
  const std::vector<TString> lines =
      ParseLinesField(second == TStringView::npos ? TStringView() : rest.substr(second + 1));
  const std::unique_ptr<TCachedVectorText> text = TCachedVectorText::Build(font, lines, cache);
  auto stream = std::make_unique<TMemoryStream>();
  text->WriteTo(*stream);
  stream->SetPosition(0);
  return stream;
}

}  // namespace zel
