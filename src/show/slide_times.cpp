/*
 * Turns the main section's slide end times into a table of each slide's start, end and effect
 * times, repeated round after round. The table answers both directions: the times of a play
 * position, and the position playing at a given time. Separate helpers read per-slide settings:
 * the slide's id, what happens at its end and a program to run.
 */
#include "show/slide_times.h"

#include <algorithm>
#include <cmath>

#include "core/obj.h"
#include "ini/ini_document.h"

namespace zel {

const char* const kIncorrectTimeMessage = "Incorrect time";

TSlideAnchorTimes SlideAnchorTimes(const TSlideInfo& info) {
  return TSlideAnchorTimes(info.start, info.end, info.inEffect, info.outEffect);
}

TString SlideIdOf(const TIniIdentList* slideSection) {
  if (!slideSection) return {};
  TString id = slideSection->ReadString(u"slideid", u"");
  if (!id.empty()) return id;
  // Pictures are named with Windows folders ("C:\Photos\Trip\img_01.jpg").
  TString name = slideSection->ReadString(u"picture", u"");
  while (!name.empty() && name.back() == u'\\') name.pop_back();
  // Folders go before the extension, so a dot in a folder name is never taken for one. A name
  // without a dot is kept whole.
  if (const size_t slash = name.rfind(u'\\'); slash != TString::npos) name.erase(0, slash + 1);
  if (const size_t dot = name.rfind(u'.'); dot != TString::npos) name.erase(dot);
  return name;
}

// Example: ends 5 and 12, with effect durations 2, 3 and 1 for indexes 0 to 2, give slide 0 from 0
// to 5 with inEffect 2, outEffect 3 and outEnd 8. Slide 1 runs from 5 to 12 with inEffect 3,
// outEffect 1 and outEnd 13, and fTotal is 12.
TSlideTimeTable TSlideTimeTable::Build(const TIniIdentList& main, int32_t count, const TSectionAt& sectionAt,
                                       const TEffectDurationAt& effectDurationAt) {
  TSlideTimeTable table;
  table.fSlides.reserve(static_cast<size_t>(std::max(count, 0)));
  double prev = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Keys count from 1, so opt_synchpos1 belongs to slide 0. A missing key reads as 0, and any
    // end below the one before throws.
    const double e = main.ReadInteger(u"opt_synchpos" + IntToStr(int64_t{i} + 1), 0);
    if (e < prev) throw ESlideTimeError(kIncorrectTimeMessage);
    TSlideInfo info;
    info.start = prev;
    info.end = e;
    // The in effect is clipped to the slide's length. The out effect is the next slide's, so for
    // the last slide it is asked at index count.
    info.inEffect = std::min(effectDurationAt(i), info.end - info.start);
    info.outEffect = effectDurationAt(i + 1);
    info.outEnd = info.end + info.outEffect;
    info.slideId = SlideIdOf(sectionAt(i));
    table.fSlides.push_back(std::move(info));
    table.fEnds.push_back(e);
    prev = e;
  }
  table.fTotal = prev;
  return table;
}

TSlideInfo TSlideTimeTable::SlideTimes(int64_t position) const {
  ZEL_ASSERT(!fSlides.empty(), "Slide times asked without slides");
  const auto count = static_cast<int64_t>(fSlides.size());
  TSlideInfo info;
  // Position -1 is the time before the show, and its out effect is the first slide's in effect.
  if (position == -1) {
    info.start = kBeforeShowStart;
    info.outEffect = fSlides.front().inEffect;
    info.outEnd = info.outEffect;
    return info;
  }
  if (position < -1) {
    info.start = kFarBeforeShowStart;
    info.end = info.outEnd = kBeforeShowStart;
    return info;
  }
  // Later rounds repeat the table shifted by whole totals: with the table above, position 3 is
  // slide 1 from 17 to 24.
  info = fSlides[static_cast<size_t>(position % count)];
  const double shift = static_cast<double>(position / count) * fTotal;
  info.start += shift;
  info.end += shift;
  info.outEnd += shift;
  return info;
}

int64_t TSlideTimeTable::SlideAtTime(double time) const {
  ZEL_ASSERT(!fSlides.empty(), "Slide times asked without slides");
  const auto count = static_cast<int64_t>(fSlides.size());
  if (std::isnan(time) || (time >= kBeforeShowStart && time <= 0)) return -1;
  if (time < kBeforeShowStart) return -2;
  // With no show length, every time maps to the last slide.
  if (fTotal <= 0) return count - 1;
  // Slides follow each other without gaps, so the first position whose end
  // is not before the time is the one: its start is the previous end. Find
  // the round first, then the slide inside it.
  constexpr double kMaxRounds = 9007199254740992.0;  // 2^53: positions stay exact
  double rounds = std::floor(time / fTotal);
  if (rounds * static_cast<double>(count) >= kMaxRounds) rounds = std::floor(kMaxRounds / static_cast<double>(count));
  double local = time - rounds * fTotal;
  // A time on a round's boundary belongs to the end of the round before.
  if (local <= 0 && rounds > 0) {
    rounds -= 1;
    local = fTotal;
  }
  local = std::min(local, fTotal);
  // With the table above, time 17 gives round 1, local 5 and slide 0, so position 2. Time 24 gives
  // round 2 and local 0, which moves to round 1 and local 12, so position 3.
  const auto slide = std::lower_bound(fEnds.begin(), fEnds.end(), local) - fEnds.begin();
  return static_cast<int64_t>(rounds) * count + std::min<int64_t>(slide, count - 1);
}

TSlideEndBehaviour SlideEndBehaviourOf(const TIniIdentList* slideSection, const TIniIdentList& main,
                                       const TSlideInfo& times) {
  if (slideSection && slideSection->ReadBool(u"UsePersonal", false)) {
    const TIniIdent* action = slideSection->FindKey(u"Pers_EndAction");
    if (!action) return {};
    const TStringView value = action->ValueView();
    if (value == u"pause") return {true, 0};
    if (value == u"loop") {
      // A loop replays the part of the slide after its in effect.
      const double length = times.end - times.start - times.inEffect;
      // A loop of no length would replay the slide for ever without moving.
      return length > 0 ? TSlideEndBehaviour{false, length} : TSlideEndBehaviour{};
    }
    // Any other non-empty action gives the default. An empty one falls through to the main
    // section's opt_manualshow setting.
    if (!value.empty()) return {};
  }
  return {main.ReadString(u"opt_manualshow", u"") == u"1", 0};
}

std::optional<TString> SlideProgramOf(const TIniIdentList* slideSection) {
  // Both UsePersonal and Pers_RunApp must be on, and an empty RunAppFN gives no program.
  if (!slideSection || !slideSection->ReadBool(u"UsePersonal", false) || !slideSection->ReadBool(u"Pers_RunApp", false))
    return std::nullopt;
  TString program = slideSection->ReadString(u"RunAppFN", u"");
  if (program.empty()) return std::nullopt;
  return program;
}

}  // namespace zel
