/*
 * Builds navigation panels from the skin file named in the options. It parses the skin as an INI
 * document, loads the skin's pictures through the file accessor, and uses the skin's
 * Common/VideoStyle key to choose between the video-style panel and the standard bar. Failures are
 * caught and logged, and give an empty picture, no glyphs or no panel instead of an exception. The
 * time-display glyphs for the video panel are made here from vector text.
 */
#include "player/nav_panel_maker.h"

#include "core/log.h"
#include "imaging/bitmap.h"
#include "imaging/bitmap_store.h"
#include "imaging/image_loader.h"
#include "imaging/pixel_format.h"
#include "ini/ini_document.h"
#include "ini/ini_parser.h"
#include "package/file_accessor.h"
#include "textout/simple_vector_text.h"
#include "textout/text_producer.h"

namespace zel {

namespace {

// Glyphs are made larger than any display shows them and scaled down.
constexpr float kGlyphScale = 0.5f;

// Copies the bitmap pixel by pixel through its colour reader into the panel's picture type.
TNavPicture PictureOf(const TBitmap& bitmap) {
  TNavPicture picture(bitmap.Width(), bitmap.Height());
  for (int32_t y = 0; y < picture.height; ++y)
    for (int32_t x = 0; x < picture.width; ++x) picture.At(x, y) = bitmap.PixelColor(x, y);
  return picture;
}

TString SkinFolder(TStringView name) {
  // The slash or backslash is kept so the folder can go straight before a file name; a bare name
  // gives an empty folder.
  const size_t slash = name.find_last_of(u"/\\");
  return TString(slash == TStringView::npos ? TStringView{} : name.substr(0, slash + 1));
}

}  // namespace

TNavPicture LoadNavPicture(TFileAccessor& accessor, const TString& name) {
  try {
    auto stream = accessor.OpenStream(name);
    auto image = stream ? LoadImage(std::move(stream), name) : nullptr;
    // Level 0 is taken in A8R8G8B8. A missing stream, image or bitmap falls through to the log
    // line.
    TBitmap* bitmap = image ? image->GetMipLevel(0, FormatA8R8G8B8(), TBitmapClass::Direct) : nullptr;
    if (bitmap) return PictureOf(*bitmap);
    Log().Write("navigation panel: no picture " + QuoteShowText(TStringView(name)));
  } catch (const std::exception& e) {
    Log().Write("navigation panel: picture " + QuoteShowText(TStringView(name)) + " not read: " + e.what());
  }
  // Both failure paths end here with an empty picture.
  return {};
}

TVideoNavGlyphs MakeVideoNavGlyphs() {
  // The digits, the colon and the separator, in the order the glyph array is indexed.
  static const char16_t* const kTexts[12] = {u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u":", u" / "};
  TVideoNavGlyphs glyphs;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    try {
      TTextProducer producer;
      producer.SetVectorText(std::make_unique<TSimpleVectorText>(TFontParams{}, std::vector<TString>{kTexts[i]}));
      const std::unique_ptr<TImage> image = producer.Produce(0xFFFFFFFF, 0x00FFFFFF, kGlyphScale);
      TBitmap* bitmap = image ? image->GetMipLevel(0, FormatA8R8G8B8(), TBitmapClass::Direct) : nullptr;
      // A glyph with no image or bitmap stays empty while the rest are still made.
      if (bitmap) glyphs[i] = PictureOf(*bitmap);
    } catch (const std::exception& e) {
      Log().Write(std::string("navigation panel: time display glyph not made: ") + e.what());
      // An exception abandons every glyph and returns an empty set.
      return {};
    }
  }
  return glyphs;
}

std::unique_ptr<TShowNavPanel> MakeShowNavPanel(TFileAccessor& accessor, const TNavPanelOptions& options,
                                                TNavPanelSetting setting) {
  auto stream = accessor.OpenStream(options.skin);
  if (!stream) {
    Log().Write("navigation panel: no skin " + QuoteShowText(TStringView(options.skin)));
    return nullptr;
  }
  TIniStorage document;
  try {
    // A parse error is caught and logged, so a damaged skin costs only the panel.
    IniParseStream(document, *stream);
  } catch (const std::exception& e) {
    Log().Write(std::string("navigation panel: skin not read: ") + e.what());
    return nullptr;
  }
  const TString folder = SkinFolder(options.skin);
  // Pictures named by the skin are read through the same accessor as the skin itself.
  const TNavPictureLoader load = [&accessor](const TString& name) { return LoadNavPicture(accessor, name); };
  if (document.ReadBool(u"Common", u"VideoStyle", false)) {
    auto skin = ReadVideoNavSkin(document, folder, load);
    if (!skin) return nullptr;
    // Glyphs are made only when the setting asks for them; otherwise the set is empty.
    const TVideoNavGlyphs glyphs = setting.glyphs ? MakeVideoNavGlyphs() : TVideoNavGlyphs{};
    return std::make_unique<TVideoShowNavPanel>(options, setting.area, std::move(*skin), glyphs, setting.length,
                                                setting.volume, setting.screenScale, std::move(setting.volumeChanged));
  }
  auto skin = ReadNavSkin(document, folder, load);
  if (!skin) return nullptr;
  auto bar = std::make_unique<TNavBar>(std::move(*skin), options.showBackground, options.hue);
  // SetButtons drops names the skin does not have and any names beyond its slots.
  bar->SetButtons(options.buttons);
  return std::make_unique<TStandardShowNavPanel>(options, setting.area, std::move(bar));
}

}  // namespace zel
