/*
 * Builds the show-level state from a project document. The constructor first rewrites the main
 * section (screen-saver overrides, a slide count bounded by what the project describes), then
 * reads the show and effect options back from it, and only then builds the slide order and the
 * time table, whose callbacks reach back into SlideSection and EffectDurationForSlide. Every
 * transition choice goes through ChooseEffect, which draws from the shared pool and random
 * generator, so the public entry points hold fChoiceLock around it.
 */
#include "show/zel_source.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

#include "core/log.h"
#include "ini/ini_document.h"
#include "package/file_accessor.h"

namespace zel {

namespace {

const std::array<TString, 3> kRepeatModeNames = {u"repeat", u"close", u"stop"};

// The prefix (in any case) followed by a number.
bool IsNumbered(TStringView name, TStringView prefix) {
  // The name must be strictly longer than the prefix, so "Slide" alone does not count, while
  // "slide3" and "SLIDE3" both do.
  if (name.size() <= prefix.size() || !SameText(name.substr(0, prefix.size()), prefix)) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

int32_t DescribedSlideCount(const TIniStorage& document, const TIniIdentList& main) {
  int64_t sections = 0, ends = 0;
  for (const TCommonIniItem* item = document.First(); item; item = item->Next())
    if (item->Kind() == TIniKind::Section && IsNumbered(static_cast<const TIniSection*>(item)->Name(), u"slide"))
      ++sections;
  for (const TCommonIniItem* item = main.First(); item; item = item->Next())
    if (item->Kind() == TIniKind::Ident && IsNumbered(static_cast<const TIniIdent*>(item)->Key(), u"opt_synchpos"))
      ++ends;
  return static_cast<int32_t>(std::min<int64_t>(std::max(sections, ends), std::numeric_limits<int32_t>::max()));
}

bool IsScreenSaverFileName(TStringView playerFileName) {
  constexpr TStringView kSuffix = u".scr";
  return playerFileName.size() >= kSuffix.size() &&
         SameText(playerFileName.substr(playerFileName.size() - kSuffix.size()), kSuffix);
}

TZelSource::TZelSource(TFileAccessor* accessor, bool ownsAccessor, TIniStorage* document, bool ownsDocument,
                       TStringView playerFileName)
    : fOwnedAccessor(ownsAccessor ? accessor : nullptr), fOwnedDocument(ownsDocument ? document : nullptr),
      fAccessor(accessor), fDocument(document), fScreenSaver(IsScreenSaverFileName(playerFileName)) {
  ZEL_ASSERT(fDocument != nullptr, "TZelSource: no project document");
  fMain = fDocument->FindSection(u"main");
  ZEL_ASSERT(fMain != nullptr, "TZelSource: the project has no main section");
  // Order matters: the overrides and the bounded count are written into the document before
  // ReadOptions reads opt_repeat and opt_slidescount back, and the time table needs fSlideCount,
  // the order and the effect settings in place.
  ApplyScreenSaverOverrides();
  BoundSlideCount();
  ReadOptions();
  ReadEffectSettings();
  fOrder = TSlideRandomList::ForMainSection(*fMain);
  fTimes = TSlideTimeTable::Build(
      *fMain, fSlideCount, [this](int32_t position) -> const TIniIdentList* { return SlideSection(position); },
      [this](int32_t position) { return EffectDurationForSlide(position); });
}

TZelSource::~TZelSource() = default;

void TZelSource::ApplyScreenSaverOverrides() {
  // The rest of the player reads these from the document afterwards.
  auto set = [this](TStringView key, TStringView value) { fMain->FindOrCreateKey(key)->SetValue(value); };
  if (!fScreenSaver) {
    set(u"opt_ssaver", u"0");
    return;
  }
  set(u"opt_ssaver", u"1");
  set(u"opt_fcp", u"0");
  set(u"opt_hidecursor", u"1");
  set(u"opt_scr_full", u"1");
  set(u"opt_repeat", u"repeat");
}

void TZelSource::BoundSlideCount() {
  // Every slide costs memory before its section is read: a show has no
  // more slides than its project describes. The rest of the player reads
  // the count from the document afterwards.
  const int32_t stated = fMain->ReadInteger(u"opt_slidescount", 0);
  const int32_t present = DescribedSlideCount(*fDocument, *fMain);
  if (stated <= present) return;
  Log().Write("opt_slidescount=" + std::to_string(stated) + " but the project describes " + std::to_string(present) +
              " slides: " + std::to_string(present) + " played");
  fMain->FindOrCreateKey(u"opt_slidescount")->SetValue(IntToStr(present));
}

void TZelSource::ReadOptions() {
  fPauseWhenInactive = fMain->ReadBool(u"opt_pausewheninactive", true);
  fRepeatMode = static_cast<TRepeatMode>(fMain->ReadIndex(u"opt_repeat", kRepeatModeNames, 0));
  // A negative count would make every slide look-up fail; it means none.
  fSlideCount = std::max(fMain->ReadInteger(u"opt_slidescount", 0), 0);
  fHiderColor = RgbFromInteger(fMain->ReadInteger(u"opt_scr_hidercolor", 0));
  fUnsharpAmount = fMain->ReadFloat(u"opt_scr_unsharpamount", 0);
  // Kept in 8 bits; out-of-range values saturate instead of wrapping round.
  fUnsharpThreshold = static_cast<uint8_t>(std::clamp(fMain->ReadInteger(u"opt_scr_unsharpthreshold", 0), 0, 255));
}

void TZelSource::ReadEffectSettings() {
  const bool enabled = fMain->ReadBool(u"opt_fx_enable", false);
  // With effects disabled the time is not read at all; a zero or negative time turns them off just
  // as if they were disabled.
  const int32_t time = enabled ? fMain->ReadInteger(u"opt_fx_time", 0) : 0;
  // A negative duration would put transitions before their slides.
  bool on = enabled && time > 0;
  fGlobalParams = ReadGlobalEffectParams(*fMain, on);
  if (on) fRandomRollVariants = fMain->ReadString(u"opt_fx_rollvariants", u"1") == u"3";
  // The pool can switch effects off as well; its answer decides both fEffectsEnabled and whether
  // fEffectDuration is kept.
  on = fPool.Read(*fMain, on);
  fGlobalParams.customEffects = fPool.CustomEffects();
  fEffectsEnabled = on;
  fEffectDuration = on ? time : 0;
}

int64_t TZelSource::SlideIndex(int64_t index) const {
  ZEL_ASSERT(fSlideCount > 0, "TZelSource: effect asked without slides");
  // C++ % keeps the sign of the dividend, so negative results are shifted up: with 4 slides, -1 %
  // 4 is -1 and becomes 3.
  const int64_t index0 = index % fSlideCount;
  return index0 < 0 ? index0 + fSlideCount : index0;
}

TIniSection* TZelSource::SlideSection(int64_t position) const {
  // Without an order the position is the slide number itself; a negative number means no slide,
  // and sections count from 1, so number 0 looks up "Slide1".
  const int32_t number = fOrder ? fOrder->SlideNumber(position) : static_cast<int32_t>(position);
  if (number < 0) return nullptr;
  return fDocument->FindSection(u"Slide" + IntToStr(int64_t{number} + 1));
}

TSlideEffect TZelSource::EffectForSlide(int64_t index) {
  std::lock_guard guard(fChoiceLock);
  return ChooseEffect(index);
}

TSlideEffect TZelSource::ChooseEffect(int64_t index) {
  const int64_t i = SlideIndex(index);
  TSlideEffect effect;
  effect.duration = fEffectDuration;
  effect.params = fGlobalParams;
  // When the roll direction is drawn per transition, a toss above 500 out of 1000 is XORed with
  // the pool's alternation flag.
  if (fRandomRollVariants) effect.params.rollVariants = (fRandom.Next(1000) > 500) != fPool.Alternation();

  const TIniSection* slide = SlideSection(i);
  bool perSlide = false;
  auto takeGlobal = [&] {
    const TEffectChoice choice = fPool.Choose();
    effect.effectClass = choice.effectClass;
    effect.variant = choice.variant;
  };
  // Personal settings take over only when both UsePersonal and Pers_Effect are set; otherwise the
  // global pool picks.
  if (slide && slide->ReadBool(u"UsePersonal", false) && slide->ReadBool(u"Pers_Effect", false)) {
    const int32_t effectClass = slide->ReadInteger(u"Effect_Class", 0);
    const double time = std::max(slide->ReadInteger(u"EffectTime", 0), 0);
    const TString type = slide->ReadString(u"Effect_Type", u"");
    // Class -1 keeps the pool's choice but takes the slide's own duration; a personal class 0
    // matches no branch and leaves effectClass at its default 0, so there is no transition.
    if (effectClass == -1) {
      takeGlobal();
      effect.duration = time;
    } else if (effectClass == kCustomEffectClass) {
      effect.effectClass = effectClass;
      effect.variant = 0;
      effect.params.customEffects = fMain->ReadString(u"opt_fx_custom" + type, u"");
      effect.duration = time;
      perSlide = true;
    } else if (effectClass != 0) {
      effect.effectClass = effectClass;
      effect.variant = type.empty() ? 1 : EffectVariantOfChar(type.front());
      effect.duration = time;
      perSlide = true;
    }
  } else {
    takeGlobal();
  }

  // Any choice ending in class 0, global or personal, is cleared to no variant and no duration,
  // and no slide parameters are applied.
  if (effect.effectClass == 0) {
    effect.variant = 0;
    effect.duration = 0;
  } else if (slide) {
    if (slide->ReadBool(u"EffectUseSmoothline", false)) ApplySlideSmoothLine(*slide, effect.params);
    if (perSlide) ApplySlideEffectParams(*slide, effect.params);
  }
  // Two draws below 4096 combine into a seed of at most 16,777,215, which fits in int32.
  effect.params.seed = static_cast<int32_t>(fRandom.Next(4096) * 4096 + fRandom.Next(4096));
  return effect;
}

double TZelSource::EffectDurationForSlide(int64_t index) {
  // Past the last slide a show that does not repeat gets no further transitions, and returning
  // early makes no choice, so the pool is not advanced.
  if (index >= fSlideCount && fRepeatMode != TRepeatMode::Repeat) return 0;
  std::lock_guard guard(fChoiceLock);
  const TSlideEffect effect = ChooseEffect(index);
  // Only positive classes report their duration; class 0 and any other negative class read from a
  // slide give 0.
  return effect.effectClass > 0 ? effect.duration : 0;
}

TSlideEndBehaviour TZelSource::EndBehaviour(int64_t position) const {
  // Negative positions and a show without slides give the default behaviour; otherwise the section
  // wraps modulo the count while SlideTimes receives the unwrapped position.
  if (position < 0 || fSlideCount == 0) return {};
  return SlideEndBehaviourOf(SlideSection(position % fSlideCount), *fMain, SlideTimes(position));
}

std::optional<TString> TZelSource::SlideProgram(int64_t position) const {
  if (position < 0 || fSlideCount == 0) return std::nullopt;
  return SlideProgramOf(SlideSection(position % fSlideCount));
}

}  // namespace zel
