// Where the slides of a show begin, as the music sees them, and which
// music items start with which slide ("LinkedAudio").
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/strings.h"

namespace zel {

class TIniSection;
class TIniStorage;

class TMusicSlideLinks {
 public:
  // No slides: one slide that starts at 0, nothing linked.
  TMusicSlideLinks();
  // Slide i (0-based) starts at "opt_synchpos" + i of the main section,
  // never before the slide ahead of it; slide 0 at 0. "opt_slidescount"
  // gives the number of slides, at least 1 and at most the number of
  // sections the document holds (a count of two billion must not cost two
  // billion entries). Each braced GUID in "LinkedAudio" of the section
  // "Slide" + (i + 1) links that item to slide i; the first slide to name
  // an item keeps it.
  TMusicSlideLinks(const TIniStorage& document, const TIniSection& main);

  int32_t Count() const noexcept { return static_cast<int32_t>(fStarts.size()); }
  // 0 for an index outside the table.
  int64_t SlideStart(int32_t index) const noexcept;
  // The 0-based slide an item's GUID (with its braces, compared exactly)
  // is linked to.
  std::optional<int32_t> LinkedSlide(TStringView guid) const;

 private:
  void ReadLinks(const TIniSection& slide, int32_t index);

  std::vector<int64_t> fStarts;
  std::unordered_map<TString, int32_t> fLinks;
};

// Every group that runs from "{" to the next "}" (braces included), in
// order: "{A}{B}" gives "{A}" and "{B}"; text outside braces is ignored.
std::vector<TString> BracedGroups(TStringView text);

}  // namespace zel
