/*
 * Reads the show-wide video clips out of the project's main section. FindVideoClip finds the first
 * object named "tracks" by a bounded depth-first search, scans its "videoclip" children for the
 * wanted GUID and passes the match to ReadVideoClip. ReadVideoClip copies the clip's keys and
 * reads the clip's base time from the main section.
 */
#include "show/video_clip.h"

#include "ini/ini_document.h"

namespace zel {
namespace {

// Only the object's name is lowered, and the literal it is compared with is already lower case, so
// any casing of "tracks" matches.
bool NamedTracks(const TIniObject& object) { return LowerCase(object.Name()) == u"tracks"; }

// Project objects nest; the search stops at this depth so that a
// malformed project cannot make it recurse without bound.
constexpr int32_t kMaxTracksDepth = 64;

// An object's own name is checked before its descendants, and the first match in list order wins.
// A subtree past the depth limit counts as no match, and the search goes on with that subtree's
// siblings.
const TIniObject* FindTracks(const TIniIdentList& list, int32_t depth) {
  if (depth > kMaxTracksDepth) return nullptr;
  for (const TIniObject* object = list.FirstObject(); object; object = list.NextObject(object)) {
    if (NamedTracks(*object)) return object;
    if (const TIniObject* inner = FindTracks(*object, depth + 1)) return inner;
  }
  return nullptr;
}

}  // namespace

TVideoClip2 ReadVideoClip(const TIniIdentList& clip, const TIniIdentList& main) {
  TVideoClip2 result;
  result.guid = clip.ReadString(u"ClipGUID", u"");
  result.loadFromDisk = clip.ReadBool(u"LoadFromDisk", false);
  result.fileName = clip.ReadString(u"FileName", u"");
  result.timing.duration = clip.ReadFloat(u"Duration", 0);
  result.timing.startInVideo = clip.ReadFloat(u"StartVideoTime", 0);
  result.timing.startOnSlide = clip.ReadFloat(u"StartZELTime", 0);
  result.timing.speed = clip.ReadFloat(u"FPSMultiplier", 1);
  result.caption = clip.ReadString(u"ClipCaption", u"");
  result.startSlideIdx = clip.ReadInteger(u"StartSlideIdx", 0);
  result.mute = clip.ReadBool(u"Mute", false);
  result.masterId = clip.ReadString(u"MasterID", u"");
  // Example: StartSlideIdx 3 reads "opt_synchpos3", and a missing key gives 0. An index of 0 skips
  // the lookup, so the base time stays 0.
  if (result.startSlideIdx != 0) result.baseTime = main.ReadFloat(u"opt_synchpos" + IntToStr(result.startSlideIdx), 0);
  return result;
}

std::optional<TVideoClip2> FindVideoClip(const TIniIdentList& main, TStringView guid) {
  if (guid.empty()) return std::nullopt;
  const TIniObject* tracks = FindTracks(main, 0);
  if (!tracks) return std::nullopt;
  const TString wanted = LowerCase(guid);
  for (const TIniObject* object = tracks->FirstObject(); object; object = tracks->NextObject(object)) {
    if (LowerCase(object->Type()) != u"videoclip") continue;
    // Each child is tested by its GUID alone; only the first match is read in full.
    if (LowerCase(object->ReadString(u"ClipGUID", u"")) == wanted) return ReadVideoClip(*object, main);
  }
  return std::nullopt;
}

}  // namespace zel
