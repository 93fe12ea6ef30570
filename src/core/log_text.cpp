#include "core/log_text.h"

namespace zel {

namespace {

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendMarker(std::string& out, size_t moreCharacters) {
  out += " ... (";
  out += std::to_string(moreCharacters);
  out += moreCharacters == 1 ? " more character)" : " more characters)";
}

// The length in code units of the first maxCharacters characters, and the
// number of characters after them. Continuation units belong to the
// character they continue, so a cut never splits one.
template <typename Char, typename IsContinuation>
size_t CutPoint(std::basic_string_view<Char> text, size_t maxCharacters, IsContinuation continuation,
                size_t& moreCharacters) {
  size_t characters = 0;
  size_t cut = text.size();
  moreCharacters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (continuation(text[i])) continue;
    if (characters == maxCharacters) cut = i;
    if (characters >= maxCharacters) ++moreCharacters;
    ++characters;
  }
  return cut;
}

}  // namespace

void AppendCutText(std::string& out, std::string_view text, size_t maxCharacters) {
  // No text has more characters than bytes: short lines need no counting.
  if (text.size() <= maxCharacters) {
    out += text;
    return;
  }
  size_t more = 0;
  const size_t cut = CutPoint(text, maxCharacters, IsUtf8Continuation, more);
  out.append(text.substr(0, cut));
  if (more > 0) AppendMarker(out, more);
}

std::string CutText(std::string_view text, size_t maxCharacters) {
  std::string out;
  AppendCutText(out, text, maxCharacters);
  return out;
}

std::string QuoteShowText(std::string_view text) { return CutText(text, kLogQuoteCharacters); }

std::string QuoteShowText(TStringView text) {
  if (text.size() <= kLogQuoteCharacters) return StringToUtf8(text);
  size_t more = 0;
  const size_t cut = CutPoint(text, kLogQuoteCharacters, IsLowSurrogate, more);
  std::string out = StringToUtf8(text.substr(0, cut));
  if (more > 0) AppendMarker(out, more);
  return out;
}

}  // namespace zel
