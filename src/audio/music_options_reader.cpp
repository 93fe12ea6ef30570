#include "audio/music_options_reader.h"

#include <optional>
#include <vector>

#include "audio/composite_params.h"
#include "audio/music_track_placement.h"
#include "audio/sound_comment.h"
#include "ini/ini_document.h"

namespace zel {

namespace {

// Objects nest at most this deep; deeper ones are not music.
constexpr int32_t kMaxObjectDepth = 256;

// "error" is what the authoring program writes for a comment whose file
// it lost.
bool NamesCommentFile(TStringView fileName) { return !fileName.empty() && IniFold(fileName) != u"error"; }

// What a "music" object holds, in project order.
struct TMusicContent {
  std::vector<TMusicTrack> tracks;
  std::optional<TMusicItemKeys> comment;
  bool repeat = false;
};

// Every track object starts a new track for the items after it, wherever
// they are met (a muted track is left out with what it holds); items before
// any track make a track of their own.
class TMusicWalk {
 public:
  TMusicContent Take(const TIniIdentList& music) {
    Walk(music, 0);
    return std::move(fContent);
  }

 private:
  void Walk(const TIniIdentList& owner, int32_t depth) {
    if (depth >= kMaxObjectDepth) return;
    for (const TIniObject* o = owner.FirstObject(); o; o = owner.NextObject(o)) {
      const TString type = IniFold(o->Type());
      if (type == u"tmusictrack") {
        if (o->ReadString(u"IsMute", u"") == u"1") continue;
        fNewTrack = true;
        Walk(*o, depth + 1);
      } else if (type == u"tmusicitem") {
        if (fNewTrack || fContent.tracks.empty()) fContent.tracks.emplace_back();
        fNewTrack = false;
        fContent.tracks.back().push_back(ReadMusicItemKeys(*o));
      } else if (type == u"tmusicoptions") {
        fContent.repeat = o->ReadInteger(u"IsRepeat", 0) > 0;
      } else if (type == u"tsoundcomment") {
        TMusicItemKeys keys = ReadMusicItemKeys(*o);
        if (NamesCommentFile(keys.FileName))
          fContent.comment = std::move(keys);
        else
          fContent.comment.reset();
      }
    }
  }

  TMusicContent fContent;
  bool fNewTrack = false;
};

}  // namespace

bool TMusicOptionsReader::HoldsSoundComment(const TIniIdentList& music) {
  return TMusicWalk().Take(music).comment.has_value();
}

void TMusicOptionsReader::Compile(const TIniIdentList* music, const TExtraMusicItemArray& videoSounds,
                                  int64_t maxCommentLength) {
  const TMusicContent content = music ? TMusicWalk().Take(*music) : TMusicContent{};
  fRepeat = content.repeat;

  TCompositeParams tracks;
  fMusicLength = PlaceMusicTracks(content.tracks, fLinks, tracks);
  tracks.Duration = DescriptionInt(fMusicLength);
  fMusicText = fMusicLength > 0 ? WriteCompositeDescription(tracks) : TString();

  TCompositeParams comment;
  fCommentLength =
      PlaceSoundComment(content.comment ? &*content.comment : nullptr, videoSounds, maxCommentLength, comment);
  fCommentText = fCommentLength > 0 ? WriteCompositeDescription(comment) : TString();
}

}  // namespace zel
