/*
 * Reads where each slide starts and which audio items are linked to it from the project's INI
 * document. The constructor builds the start table from the main section, then passes each
 * "SlideN" section's "LinkedAudio" through BracedGroups into the GUID map. After construction both
 * tables are only read.
 */
#include "audio/music_slide_links.h"

#include <algorithm>

#include "ini/ini_document.h"

namespace zel {

namespace {

int32_t SectionCount(const TIniStorage& document) {
  // Only section items are counted; this bounds the slide count.
  int32_t count = 0;
  for (const TCommonIniItem* item = document.First(); item; item = item->Next())
    if (item->Kind() == TIniKind::Section) ++count;
  return count;
}

}  // namespace

std::vector<TString> BracedGroups(TStringView text) {
  std::vector<TString> groups;
  size_t from = 0;
  while ((from = text.find(u'{', from)) != TStringView::npos) {
    // The close brace is searched after the open one. An unclosed "{" ends the scan, and "{a{b}"
    // gives one group, "{a{b}".
    const size_t close = text.find(u'}', from + 1);
    if (close == TStringView::npos) break;
    groups.emplace_back(text.substr(from, close - from + 1));
    from = close + 1;
  }
  return groups;
}

TMusicSlideLinks::TMusicSlideLinks() : fStarts(1, 0) {}

TMusicSlideLinks::TMusicSlideLinks(const TIniStorage& document, const TIniSection& main) {
  // The upper bound is at least 1, so the clamp's low bound never exceeds its high bound.
  const int32_t count = std::clamp(main.ReadInteger(u"opt_slidescount", 0), 1, std::max(SectionCount(document), 1));
  fStarts.reserve(static_cast<size_t>(count));
  fStarts.push_back(0);
  for (int32_t i = 1; i < count; ++i) {
    const int64_t value = main.ReadInteger(u"opt_synchpos" + IntToStr(i), 0);
    // Starts never decrease: values 0, 5000, 3000 become 0, 5000, 5000.
    fStarts.push_back(std::max(fStarts.back(), value));
  }
  for (int32_t i = 0; i < count; ++i) {
    if (const TIniSection* slide = document.FindSection(u"Slide" + IntToStr(int64_t{i} + 1))) ReadLinks(*slide, i);
  }
}

void TMusicSlideLinks::ReadLinks(const TIniSection& slide, int32_t index) {
  // emplace leaves an existing key alone, so the first slide to name a GUID keeps it.
  for (TString& guid : BracedGroups(slide.ReadString(u"LinkedAudio", u""))) fLinks.emplace(std::move(guid), index);
}

int64_t TMusicSlideLinks::SlideStart(int32_t index) const noexcept {
  return index >= 0 && index < Count() ? fStarts[static_cast<size_t>(index)] : 0;
}

std::optional<int32_t> TMusicSlideLinks::LinkedSlide(TStringView guid) const {
  // A missing GUID gives nullopt.
  const auto found = fLinks.find(TString(guid));
  if (found == fLinks.end()) return std::nullopt;
  return found->second;
}

}  // namespace zel
