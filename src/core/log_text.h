// Bounds on the text a log line carries.
//
// A show can put any amount of text where the log quotes it (a command of
// hundreds of kilobytes, a file name); written as it is, every mention would
// cost that much log. Show text is therefore quoted up to a short length,
// and the log cuts any line past a longer one as a last guard.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/strings.h"

namespace zel {

// How many characters of a show's text a log line quotes.
inline constexpr size_t kLogQuoteCharacters = 200;
// The longest line the log writes, in characters, before its cut marker.
inline constexpr size_t kLogLineCharacters = 4000;

// Appends the UTF-8 text, cut after maxCharacters characters (code points)
// with " ... (N more characters)" when it is longer.
void AppendCutText(std::string& out, std::string_view text, size_t maxCharacters);
std::string CutText(std::string_view text, size_t maxCharacters);

// The show's text as a log line quotes it: at most kLogQuoteCharacters
// characters and the cut marker. Adds no quotation marks of its own.
std::string QuoteShowText(std::string_view text);
// The same for text inside the player; only what is kept is converted.
std::string QuoteShowText(TStringView text);

}  // namespace zel
