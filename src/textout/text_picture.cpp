/*
 * Turns a "Text: " picture name into a picture. The name is parsed into parameters and lines, the
 * vector text comes from the caller's cache when it has one for the name's key, or else is built
 * from the parsed font name, style and lines. The producer then renders it with the parsed
 * alignment, spacing, colour, shift, bars and size.
 */
#include "textout/text_picture.h"

#include "textout/simple_vector_text.h"
#include "textout/text_params.h"

namespace zel {

bool IsTextPictureName(TStringView name) { return name.starts_with(kTextPrefix); }

std::unique_ptr<TImage> ProduceTextPicture(TTextProducer& producer, TStringView name, const TVectorTextSource& cached) {
  const TParsedTextName parsed = ParseTextPictureName(name);
  const TTextParams& p = parsed.Params;
  std::unique_ptr<TVectorText> text;
  if (cached) text = cached(CachedVectorTextKey(name));
  if (!text) {
    TFontParams font;
    font.FontName = p.FontName;
    font.Style = p.Style;
    text = std::make_unique<TSimpleVectorText>(font, parsed.Lines);
  }
  producer.SetVectorText(std::move(text));
  producer.Alignment = p.Alignment;
  producer.LineSpacing = static_cast<float>(p.LineSpacing);
  producer.ClearLineRects();
  std::unique_ptr<TImage> picture =
      producer.Produce(p.Colour, NoAlpha(p.Colour), TString(name), p.ShiftX, p.ShiftY, (p.Style & fsStrikeOut) != 0,
                       (p.Style & fsUnderline) != 0, static_cast<float>(p.Size));
  // The wrapper takes a copy of the producer's line rectangles, so later runs of the same producer
  // leave this picture's rectangles unchanged.
  picture->Store().Attach(std::make_unique<TRectListWrapper>(producer.LineRects()));
  return picture;
}

}  // namespace zel
