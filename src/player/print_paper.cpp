/*
 * Picks the paper size. SystemPaper reads /etc/papersize and the environment, ChoosePaper prefers
 * a name the file gives, and PaperFromLocale falls back to the locale's region. The parsing works
 * on text and a reader function, so it never touches the system itself.
 */
#include "player/print_paper.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace zel {

namespace {

// Only ASCII letters change; no locale is involved.
std::string Lower(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  // "  a4 \r" becomes "a4"; a line of blanks becomes empty.
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// "language_REGION.codeset@modifier": the region, or nothing.
std::string_view Region(std::string_view locale) {
  const size_t underscore = locale.find('_');
  if (underscore == std::string_view::npos) return {};
  const std::string_view rest = locale.substr(underscore + 1);
  // "en_US.UTF-8" gives "US" and "fr_CA@euro" gives "CA"; "C" or "POSIX" gives nothing, which
  // means A4.
  return rest.substr(0, rest.find_first_of(".@"));
}

}  // namespace

TPageSize PaperPoints(TPaper paper) {
  switch (paper) {
    case TPaper::Letter: return {612, 792};
    case TPaper::A4: break;
  }
  // A4 is 595 x 842 points.
  return {595, 842};
}

std::optional<TPaper> PaperFromName(std::string_view fileText) {
  while (!fileText.empty()) {
    const size_t end = fileText.find('\n');
    const std::string_view line = Trim(fileText.substr(0, end));
    fileText = end == std::string_view::npos ? std::string_view() : fileText.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    // The first name is the one that counts.
    const std::string name = Lower(line);
    if (name == "a4") return TPaper::A4;
    if (name == "letter") return TPaper::Letter;
    // The first line that is not a comment decides: an unknown name there gives nothing, and the
    // locale decides even if a later line says "letter".
    return std::nullopt;
  }
  return std::nullopt;
}

TPaper PaperFromLocale(const TEnvironmentReader& environment) {
  // The first of these that is set and not empty decides, as for the C
  // library's LC_PAPER category.
  for (const char* name : {"LC_ALL", "LC_PAPER", "LANG"}) {
    const char* value = environment(name);
    // An empty value counts as unset, so LC_ALL="" moves on to LC_PAPER.
    if (!value || !*value) continue;
    const std::string_view region = Region(value);
    // The first variable that is set decides even without a region: LC_PAPER=C gives A4 though
    // LANG is en_US.
    return region == "US" || region == "CA" ? TPaper::Letter : TPaper::A4;
  }
  return TPaper::A4;
}

TPaper ChoosePaper(std::optional<std::string_view> papersizeFile, const TEnvironmentReader& environment) {
  if (papersizeFile)
    if (const std::optional<TPaper> named = PaperFromName(*papersizeFile)) return *named;
  return PaperFromLocale(environment);
}

TPaper SystemPaper() {
  std::ifstream file("/etc/papersize");
  std::optional<std::string> text;
  // A file that is missing or unreadable leaves the text empty, so the locale decides; an empty
  // file gives no name and leads to the same result.
  if (file) text = std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return ChoosePaper(text ? std::optional<std::string_view>(*text) : std::nullopt,
                     [](const char* name) { return std::getenv(name); });
}

}  // namespace zel
