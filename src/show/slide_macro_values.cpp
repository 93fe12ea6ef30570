/*
 * Computes what a text object's macros stand for, from the slide that the text lies on. Value
 * routes each question. Slide position and count come from the host's source. The rest come from
 * the slide's main picture, found by FindMainPicture. The picture and its file metadata are each
 * cached in the instance on first use.
 */
#include "show/slide_macro_values.h"

#include "imaging/bitmap_store.h"
#include "package/file_accessor.h"
#include "show/picture_object.h"
#include "show/video_object.h"
#include "show/zel_slide.h"
#include "show/zel_slide_host.h"
#include "show/zel_source.h"

namespace zel {

namespace {

bool IsPictureType(const TString& type) { return type == u"image" || type == u"mainimage"; }
bool IsVideoType(const TString& type) { return type == u"video" || type == u"mainvideo"; }

// The object itself as a main picture, when it is one.
TMainPicture AsMainPicture(const TZelObject& object) {
  const auto* picture = dynamic_cast<const TZelImage*>(&object);
  // An object counts only when both its class and its type name agree and its ImageIndex is set.
  if (picture && IsPictureType(object.TypeName()) && picture->ImageIndex() != kImageIndexNotSet) return {picture};
  const auto* video = dynamic_cast<const TZelVideo*>(&object);
  if (video && IsVideoType(object.TypeName()) && video->ImageIndex() != kImageIndexNotSet) return {nullptr, video};
  return {};
}

}  // namespace

TString TMainPicture::FileName() const {
  if (picture) return picture->ImageName();
  return video ? video->FileName() : TString();
}

TMainPicture FindMainPicture(const TZelObject& root) {
  // Each child is tested before its own descendants, and the first hit anywhere ends the search.
  for (const TZelObject* child : root.Children()) {
    if (TMainPicture main = AsMainPicture(*child)) return main;
    if (TMainPicture inner = FindMainPicture(*child)) return inner;
  }
  return {};
}

TString TSlideMacroValues::Value(TMacroValue which) {
  const TZelSlide* slide = fText.Slide();
  const TZelSlideHost* host = slide ? slide->SlideHost() : nullptr;
  const TZelSource* source = host ? host->Source() : nullptr;
  const int64_t count = source ? source->SlideCount() : 0;
  switch (which) {
    case TMacroValue::SlideIndex: {
      if (!slide) return {};
      // Slides of later rounds of a repeating show count from 1 again.
      const int64_t index = slide->Index();
      // Example: with 5 slides, index 7 gives position 2 and the text "3", and index -1 gives 4
      // and "5". Without a count, the raw index is used.
      const int64_t position = count > 0 ? ((index % count) + count) % count : index;
      return IntToStr(position + 1);
    }
    // With no slide, host or source, the count is 0.
    case TMacroValue::SlidesCount: return IntToStr(count);
    case TMacroValue::Width:
    case TMacroValue::Height: return PictureSize(which == TMacroValue::Width);
    case TMacroValue::PathNameExt: return MainPicture().FileName();
    case TMacroValue::ExifDateTime: return Metadata().ExifDateTime;
    case TMacroValue::ExifComment: return Metadata().ExifComment;
    case TMacroValue::ExifDescription: return Metadata().ExifDescription;
    default: return Metadata().Iptc(IptcDatasetOf(which));
  }
}

const TMainPicture& TSlideMacroValues::MainPicture() {
  // The flag, not fMain, records that the search ran, so a slide without a main picture is not
  // searched again.
  if (!fMainLooked) {
    fMainLooked = true;
    if (const TZelSlide* slide = fText.Slide()) fMain = FindMainPicture(*slide);
  }
  return fMain;
}

TString TSlideMacroValues::PictureSize(bool width) {
  const TMainPicture& found = MainPicture();
  if (found.video) {
    // A video's frame size, once its source has reported it.
    const TVideoSourceInfo& info = found.video->SourceInfo();
    if (info.width <= 0 || info.height <= 0) return {};
    return IntToStr(width ? info.width : info.height);
  }
  const TZelImage* main = found.picture;
  if (!main) return {};
  if (const TImage* picture = main->Picture()) return IntToStr(width ? picture->Width() : picture->Height());
  // Not loaded yet: the picture cache hands out the one copy the object
  // will show.
  TZelSlideHost* host = fText.Host();
  // The requested copy is used only for its size and is freed on return.
  std::unique_ptr<TImage> picture = host ? host->RequestPicture(main->ImageName()) : nullptr;
  return picture ? IntToStr(width ? picture->Width() : picture->Height()) : TString();
}

const TPictureMetadata& TSlideMacroValues::Metadata() {
  if (fMetadata) return *fMetadata;
  // Emplacing first means that a missing picture, accessor or name leaves empty metadata, which is
  // then returned on every later call.
  fMetadata.emplace();
  // Videos carry no picture metadata.
  const TZelImage* main = MainPicture().picture;
  const TZelSlideHost* host = fText.Host();
  TFileAccessor* accessor = host && host->Source() ? host->Source()->Accessor() : nullptr;
  if (main && accessor && !main->ImageName().empty()) *fMetadata = ReadPictureMetadata(*accessor, main->ImageName());
  return *fMetadata;
}

}  // namespace zel
