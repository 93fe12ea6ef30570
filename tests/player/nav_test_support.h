// Made-up skins for the navigation panel's tests: INI text parsed into a
// document, and textures of plain colours by name.
#pragma once

#include <map>
#include <string>

#include "core/streams.h"
#include "ini/ini_document.h"
#include "ini/ini_parser.h"
#include "player/nav_picture.h"
#include "player/nav_skin.h"

namespace zel::nav_testing {

inline void ParseSkin(TIniStorage& document, const std::string& text) {
  TMemoryStream stream;
  stream.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  stream.SetPosition(0);
  IniParseStream(document, stream);
}

// Textures by file name; unknown names give the empty picture, as a
// missing file does.
class TTextures {
 public:
  void Add(const std::string& name, TNavPicture picture) { fPictures[Utf8ToString(name)] = std::move(picture); }
  TNavPictureLoader Loader() {
    return [this](const TString& name) {
      fAsked.push_back(name);
      const auto found = fPictures.find(name);
      return found == fPictures.end() ? TNavPicture{} : found->second;
    };
  }
  std::vector<TString> fAsked;

 private:
  std::map<TString, TNavPicture> fPictures;
};

inline constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

}  // namespace zel::nav_testing
