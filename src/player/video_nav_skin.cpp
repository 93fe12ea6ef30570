/*
 * Reads the video bar's skin from an INI document. Pictures are named by file in the skin's folder
 * and loaded through the given loader. Missing names give empty pictures, and missing caps are 0.
 * The metrics are read last because they take the handle's size.
 */
#include "player/video_nav_skin.h"

#include "core/log.h"
#include "ini/ini_document.h"

namespace zel {

std::optional<TVideoNavSkin> ReadVideoNavSkin(const TIniStorage& document, TStringView folder,
                                              const TNavPictureLoader& load) {
  // Names are appended to the folder directly, so a non-empty folder must end in a slash or
  // backslash.
  if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\') {
    Log().Write("Path delimiter nof found!");
    return std::nullopt;
  }
  auto picture = [&](TStringView section, TStringView key) {
    const TString name = document.ReadString(section, key, u"");
    // An empty name skips the loader and gives an empty picture.
    return name.empty() ? TNavPicture{} : load(TString(folder) + name);
  };
  TVideoNavSkin skin;
  skin.background = picture(u"Common", u"flnm_back");
  skin.backLeft = document.ReadInteger(u"Common", u"BgLeft", 0);
  skin.backRight = document.ReadInteger(u"Common", u"BgRight", 0);
  skin.line = picture(u"Trackbar", u"flnm_Line");
  skin.handle = picture(u"Trackbar", u"flnm_Polzun");
  skin.lineLeft = document.ReadInteger(u"Trackbar", u"TrackLineLeft", 0);
  skin.lineRight = document.ReadInteger(u"Trackbar", u"TrackLineRight", 0);
  // The order is normal, hover, click; the painter falls back to index 0 for an empty look.
  skin.strips[0] = picture(u"Buttons", u"flnm_Normal");
  skin.strips[1] = picture(u"Buttons", u"flnm_Hover");
  skin.strips[2] = picture(u"Buttons", u"flnm_Click");
  // Needs the handle loaded first, since its width and height are passed in.
  skin.metrics = ReadVideoNavMetrics(document, {skin.handle.width, skin.handle.height});
  return skin;
}

}  // namespace zel
