#include "audio/video_sounds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "audio/music_file_opener.h"
#include "ini/ini_document.h"

namespace zel {

namespace {

constexpr int64_t kOpenEnd = std::numeric_limits<int32_t>::max();
constexpr int32_t kMaxObjectDepth = 256;

// Whole ms; what is not a number counts as 0, and the rest stays within
// what later sums of 64-bit times can hold.
int64_t RoundMs(double value) {
  if (!std::isfinite(value)) return 0;
  return std::llround(std::clamp(value, -1e15, 1e15));
}

// Transitions are off without "opt_fx_enable" or when every transition
// list from "opt_fx_eff1" up to the first missing one is empty.
bool TransitionsOff(const TIniSection& main) {
  if (!main.ReadBool(u"opt_fx_enable", true)) return true;
  for (int32_t n = 1;; ++n) {
    const TIniIdent* key = main.FindKey(u"opt_fx_eff" + IntToStr(n));
    if (!key) return true;
    if (!key->ValueView().empty()) return false;
  }
}

// The transition that leads out of slide `number` into the next one.
int64_t TransitionAfter(const TIniStorage& document, const TIniSection& main, int64_t number) {
  const TIniSection* next = document.FindSection(u"Slide" + IntToStr(number + 1));
  if (!next) return 0;
  const bool off = TransitionsOff(main);
  int64_t time = 0;
  if (next->ReadBool(u"Pers_Effect", false)) {
    const int32_t effectClass = next->ReadInteger(u"Effect_Class", 0);
    if (effectClass != 0 && !(off && effectClass == -1)) time = next->ReadInteger(u"EffectTime", 0);
  } else if (!off) {
    time = main.ReadInteger(u"opt_fx_time", 0);
  }
  return std::max<int64_t>(time, 0);
}

struct TSlideWindow {
  int64_t start = 0;
  int64_t length = kOpenEnd;
};

TSlideWindow WindowOf(const TIniStorage& document, const TIniSection& main, const TIniSection& slide) {
  const TString name = slide.Name();
  const auto number = TryStrToInt(TStringView(name).substr(std::min<size_t>(5, name.size())));
  if (!number || *number < 1 || *number > kOpenEnd) return {};
  TSlideWindow window;
  window.start = *number == 1 ? 0 : main.ReadInteger(u"opt_synchpos" + IntToStr(*number - 1), 0);
  const int64_t end = main.ReadInteger(u"opt_synchpos" + IntToStr(*number), static_cast<int32_t>(kOpenEnd));
  // A slide whose end lies before its start shows nothing of its own.
  window.length = std::max<int64_t>(end - window.start, 0) + TransitionAfter(document, main, *number);
  return window;
}

// The "tracks" object holds the show's clips: looked for in the main
// section, then among the objects before the first section.
const TIniObject* TracksObject(const TIniStorage& document, const TIniSection& main) {
  const TIniIdentList* owners[] = {&main, &document};
  for (const TIniIdentList* owner : owners) {
    for (const TIniObject* o = owner->FirstObject(); o; o = owner->NextObject(o))
      if (IniFold(o->Name()) == u"tracks") return o;
  }
  return nullptr;
}

const TIniObject* FindClip(const TIniObject* tracks, TStringView guid) {
  if (!tracks || guid.empty()) return nullptr;
  for (const TIniObject* o = tracks->FirstObject(); o; o = tracks->NextObject(o))
    if (IniFold(o->Type()) == u"videoclip" && o->ReadString(u"ClipGUID", u"") == guid) return o;
  return nullptr;
}

TString SoundFileName(const TIniIdentList& keys) {
  TString name = keys.ReadString(u"FileName", u"");
  if (!name.empty() && keys.ReadBool(u"LoadFromDisk", false)) name.insert(0, kLoadFromDiskPrefix);
  return name;
}

bool Audible(const TIniIdentList& keys) {
  return !keys.ReadBool(u"Mute", false) && keys.ReadFloat(u"FPSMultiplier", 1) == 1.0;
}

class TVideoSoundWalk {
 public:
  TVideoSoundWalk(const TIniStorage& document, const TIniSection& main, const TIniSection& slide)
      : fMain(main), fTracks(TracksObject(document, main)), fWindow(WindowOf(document, main, slide)) {}

  void Walk(const TIniIdentList& owner, int32_t depth = 0) {
    // Objects nest at most this deep; deeper ones are never shown either.
    if (depth >= kMaxObjectDepth) return;
    for (const TIniObject* o = owner.FirstObject(); o; o = owner.NextObject(o)) {
      const TString type = IniFold(o->Type());
      if (type == u"keypoint") continue;
      if (type == u"video" || type == u"mainvideo") Visit(*o);
      Walk(*o, depth + 1);
    }
  }
  TExtraMusicItemArray Take() { return std::move(fItems); }

 private:
  void Visit(const TIniObject& video) {
    const TString guid = video.ReadString(u"ClipGUID", u"");
    if (const TIniObject* clip = FindClip(fTracks, guid)) {
      VisitClip(*clip, guid);
      return;
    }
    if (!Audible(video)) return;
    const int64_t start = RoundMs(video.ReadFloat(u"StartZELTime", 0));
    const double duration = std::min(static_cast<double>(fWindow.length - start), video.ReadFloat(u"Duration", 0));
    Add(SoundFileName(video), start, RoundMs(video.ReadFloat(u"StartVideoTime", 0)), RoundMs(duration));
  }

  void VisitClip(const TIniObject& clip, const TString& guid) {
    if (!Audible(clip) || fUsedClips.contains(guid)) return;
    const int32_t baseSlide = clip.ReadInteger(u"StartSlideIdx", 0);
    const int64_t base = baseSlide == 0 ? 0 : fMain.ReadInteger(u"opt_synchpos" + IntToStr(baseSlide), 0);
    // A clip that began on an earlier slide sounds from there.
    const int64_t firstShown = base + RoundMs(clip.ReadFloat(u"StartZELTime", 0));
    if (firstShown < fWindow.start) return;
    fUsedClips.insert(guid);
    // Its start counts from the slide its times are given for, which need
    // not be this one.
    Add(SoundFileName(clip), firstShown - fWindow.start, RoundMs(clip.ReadFloat(u"StartVideoTime", 0)),
        RoundMs(clip.ReadFloat(u"Duration", 0)));
  }

  void Add(TString fileName, int64_t start, int64_t begin, int64_t duration) {
    if (fileName.empty() || duration <= 0) return;
    fItems.push_back({std::move(fileName), start, begin, duration, 1.0});
  }

  const TIniSection& fMain;
  const TIniObject* fTracks;
  TSlideWindow fWindow;
  std::unordered_set<TString> fUsedClips;
  TExtraMusicItemArray fItems;
};

}  // namespace

TExtraMusicItemArray CollectVideoSounds(const TIniStorage& document, const TIniSection& main,
                                        const TIniSection& slide) {
  TVideoSoundWalk walk(document, main, slide);
  walk.Walk(slide);
  return walk.Take();
}

}  // namespace zel
