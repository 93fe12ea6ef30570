// `TMusicOptionsReader` compiles one "music" object of a project (of the
// main section or of a slide) into composite descriptions: its tracks
// ("tmusictrack" holding "tmusicitem" objects) into the music, its sound
// comment ("tsoundcomment") with the slide's video sounds into the comment.
#pragma once

#include <cstdint>

#include "audio/music_slide_links.h"
#include "audio/video_sounds.h"
#include "core/strings.h"

namespace zel {

class TIniIdentList;
class TIniSection;
class TIniStorage;

class TMusicOptionsReader {
 public:
  // Without a project: one slide at 0, nothing linked.
  TMusicOptionsReader() = default;
  // The slide starts and links of the project (see TMusicSlideLinks).
  TMusicOptionsReader(const TIniStorage& document, const TIniSection& main) : fLinks(document, main) {}

  // Compiles a "music" object (none: only the video sounds); a comment is
  // cut to maxCommentLength when that is above 0. Replaces the results of
  // the compilation before.
  void Compile(const TIniIdentList* music, const TExtraMusicItemArray& videoSounds, int64_t maxCommentLength);

  // The tracks: a description (empty when they play nothing) and its
  // length in ms.
  const TString& MusicText() const noexcept { return fMusicText; }
  int64_t MusicLength() const noexcept { return fMusicLength; }
  // The comment and the video sounds.
  const TString& CommentText() const noexcept { return fCommentText; }
  int64_t CommentLength() const noexcept { return fCommentLength; }
  // "IsRepeat" of its "tmusicoptions".
  bool Repeat() const noexcept { return fRepeat; }

  const TMusicSlideLinks& Links() const noexcept { return fLinks; }

  // Whether the object holds a sound comment that names a file (where the
  // compilation finds one).
  static bool HoldsSoundComment(const TIniIdentList& music);

 private:
  TMusicSlideLinks fLinks;
  TString fMusicText;
  int64_t fMusicLength = 0;
  TString fCommentText;
  int64_t fCommentLength = 0;
  bool fRepeat = false;
};

}  // namespace zel
