// The values behind a text's macros: the place of its slide in the show and
// the slide's main picture (its name, size and the metadata in its file).
#pragma once

#include <optional>

#include "core/strings.h"
#include "imaging/picture_metadata.h"
#include "show/text_macros.h"

namespace zel {

class TZelImage;
class TZelObject;
class TZelVideo;

// A slide's main picture: a picture object or a video object.
struct TMainPicture {
  const TZelImage* picture = nullptr;
  const TZelVideo* video = nullptr;
  explicit operator bool() const { return picture || video; }
  TString FileName() const;
};

// The slide's main picture: the first picture or video object ("image",
// "mainimage", "video", "mainvideo"), depth first in project order, with
// "ImageIndex" set; none when there is none.
TMainPicture FindMainPicture(const TZelObject& root);

// Answers a text's value questions; the main picture is looked up, and its
// file's metadata read, at most once for all the questions of one text.
class TSlideMacroValues {
 public:
  explicit TSlideMacroValues(const TZelObject& text) : fText(text) {}
  TString Value(TMacroValue which);

 private:
  const TMainPicture& MainPicture();
  TString PictureSize(bool width);
  const TPictureMetadata& Metadata();

  const TZelObject& fText;
  bool fMainLooked = false;
  TMainPicture fMain;
  std::optional<TPictureMetadata> fMetadata;
};

}  // namespace zel
