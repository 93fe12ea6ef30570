/*
 * Writes a folder show as project text. A Main section holds the slide end times, screen size,
 * random-transition pool and music track, followed by an optional RotationState section. Each
 * picture then gets a section with its transition, its pan and zoom key points, an optional
 * blurred fill, caption and, on the first slide, the title. TProjectLines builds the indented
 * text; BuildFolderShowProject plans slide times and music, names every file through the caller's
 * naming functions, writes the sections in that order and passes the result through the project
 * parser and writer before listing the files it uses.
 */
#include "foldershow/show_text.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "core/streams.h"
#include "foldershow/slide_plan.h"
#include "ini/ini_parser.h"

namespace zel {

namespace fs = std::filesystem;

namespace {

// The folder shows' project version: the one of the player they were made for.
constexpr const char* kZelVersion = ZEL_VERSION;
// The blurred copy behind a picture of another shape: larger than the
// slide so that its blurred edges lie outside, darker so that the picture
// stands out. The blur is in thousandths of the frame's width.
constexpr double kFillScale = 118;
// The fill's scale at the end of the slide, used only with motion; without it the fill stays at
// kFillScale.
constexpr double kFillScaleEnd = 126;
// Blur and colour go into every fill key point through WriteKeyPoints' extra argument.
constexpr const char* kFillBlur = "24";
constexpr const char* kFillColor = "120,120,120";
// The fade from black at the start and to black at the end, in ms.
constexpr int64_t kEndFadeMs = 1500;

std::string Number(double value) {
  char text[32];
  // Six significant digits, and anything within 1e-9 of zero written as 0, so -0 or 1e-12 never
  // reach the text; 1.23456789 becomes 1.23457.
  std::snprintf(text, sizeof text, "%.6g", std::fabs(value) < 1e-9 ? 0.0 : value);
  return text;
}

// Project lines with the nesting of objects.
class TProjectLines {
 public:
  // Two spaces per open object; Open and Close must pair, or later lines are indented wrongly.
  void Line(const std::string& text) { fText += std::string(static_cast<size_t>(fDepth) * 2, ' ') + text + "\n"; }
  void Blank() { fText += "\n"; }
  void Comment(const std::string& text) { Line("; " + text); }
  void Section(const std::string& name) { Line("[" + name + "]"); }
  // Values are made one line so a caption or title cannot break the line structure.
  void Key(const std::string& key, const std::string& value) { Line(key + "=" + OneLine(value)); }
  void Open(const std::string& name, const std::string& type) {
    Line("object " + name + ": " + type);
    ++fDepth;
  }
  void Close() {
    --fDepth;
    Line("end");
  }
  const std::string& Text() const { return fText; }

  static std::string OneLine(std::string value) {
    for (char& c : value)
      if (c == '\r' || c == '\n') c = ' ';
    return value;
  }

 private:
  std::string fText;
  int fDepth = 0;
};

// One key point: its anchor and time, where the picture is, how opaque.
struct TKeyPlace {
  std::string origin;  // empty: SlideBegin
  int64_t time = 0;
  TPanZoom place;
  double opacity = 100;
};

TPanZoom Between(const TPanZoom& a, const TPanZoom& b, double f) {
  // Linear between the two places: f 0 gives a, 1 gives b, and 0.5 the midpoint of scale and
  // position.
  return {a.scale + (b.scale - a.scale) * f, a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
}

// The key points of a moving picture over a slide of the given length:
// from its start to the end of the transition out of it, fading in from
// black on the first slide and out to black on the last.
std::vector<TKeyPlace> KeyPlaces(const TMotion& motion, int64_t slideMs, int transitionMs, bool first, bool last) {
  // The motion runs over the slide and the transition that follows, so the picture is still moving
  // while it leaves; the last slide has none after it.
  const double span = static_cast<double>(slideMs + (last ? 0 : transitionMs));
  // The fade is at most a third of the slide: 5000 gives 1500, 3000 gives 1000.
  const int64_t fade = std::min<int64_t>(kEndFadeMs, slideMs / 3);
  std::vector<TKeyPlace> places;
  places.push_back({"", 0, motion.from, first ? 0.0 : 100.0});
  // With 5000 ms slides and 1000 ms transitions, the first slide's second key is at 1500 ms, a
  // quarter of the 6000 ms span along the motion.
  if (first && fade > 0) places.push_back({"", fade, Between(motion.from, motion.to, fade / span), 100});
  if (last && fade > 0)
    places.push_back({"", slideMs - fade, Between(motion.from, motion.to, (slideMs - fade) / span), 100});
  // Anchored at the slide end with time 0; a single slide gets all four keys.
  places.push_back({"SlideEnd", 0, motion.to, last ? 0.0 : 100.0});
  return places;
}

void WriteKeyPoints(TProjectLines& lines, const std::vector<TKeyPlace>& places, const std::string& extra = {}) {
  int number = 1;
  for (const TKeyPlace& k : places) {
    lines.Open("K" + std::to_string(number++), "KeyPoint");
    if (!k.origin.empty()) lines.Key("Origin", k.origin);
    lines.Key("Time", std::to_string(k.time));
    // Position and opacity are left out at their centred and fully opaque values, while scale is
    // always written.
    if (k.place.x != 0 || k.place.y != 0) lines.Key("Position", Number(k.place.x) + "," + Number(k.place.y));
    if (k.opacity != 100) lines.Key("Opacity", Number(k.opacity));
    lines.Key("ScaleX", Number(k.place.scale));
    lines.Key("ScaleY", Number(k.place.scale));
    // Only the fill passes extra, its colour, and its key points also get the blur.
    if (!extra.empty()) {
      lines.Key("Blur", kFillBlur);
      lines.Key("Color", extra);
    }
    lines.Close();
  }
}

struct TSlideWriting {
  // A reference, so the entry must outlive the writing.
  const TPictureEntry& picture;
  TString name;  // the picture's name in the project
  // Zero-based; 0 makes the slide the first, with the fade in and the title.
  size_t position;
  int64_t slideMs;
  int transitionMs;
  bool last;
};

void WriteFill(TProjectLines& lines, const TSlideWriting& slide, const TFolderShowOptions& options) {
  lines.Open("Fill", "Image");
  lines.Key("ImageName", StringToUtf8(slide.name));
  lines.Key("FitMode", "Cover");
  // Scale only, centred; it grows from kFillScale to kFillScaleEnd when motion is on.
  TMotion still{{kFillScale, 0, 0}, {options.motion ? kFillScaleEnd : kFillScale, 0, 0}};
  WriteKeyPoints(lines, KeyPlaces(still, slide.slideMs, slide.transitionMs, slide.position == 0, slide.last),
                 kFillColor);
  lines.Close();
}

void WritePhoto(TProjectLines& lines, const TSlideWriting& slide, const TFolderShowOptions& options) {
  constexpr double kSlideAspect = static_cast<double>(kFolderShowWidth) / kFolderShowHeight;
  // The height is taken as at least 1, so a zero height gives a wide aspect instead of dividing by
  // zero.
  const double aspect = static_cast<double>(slide.picture.width) / std::max(1, slide.picture.height);
  const TSlideFit fit = ChooseFit(aspect, kSlideAspect);
  // The fill is written ahead of the photo object, and only for the blurred-fill fit.
  if (fit == TSlideFit::BlurredFill) WriteFill(lines, slide, options);
  lines.Open("Photo", "Image");
  lines.Key("ImageName", StringToUtf8(slide.name));
  lines.Key("ImageIndex", "1");
  lines.Key("FitMode", fit == TSlideFit::Cover ? "Cover" : "PlaceInto");
  const TMotion motion = PlanMotion(slide.position, fit, aspect, kSlideAspect, options.motion);
  WriteKeyPoints(lines, KeyPlaces(motion, slide.slideMs, slide.transitionMs, slide.position == 0, slide.last));
  lines.Close();
}

// "2023:07:14 15:42:10" as "2023-07-14".
std::string CaptionDate(const TString& dateTime) {
  // The first ten characters are the date part; a shorter string is taken whole.
  std::string date = StringToUtf8(dateTime.substr(0, 10));
  for (char& c : date)
    if (c == ':') c = '-';
  return date;
}

std::string CaptionText(const TPictureEntry& picture, TCaptionKind kind) {
  if (kind == TCaptionKind::Name) return fs::path(picture.path).stem().string();
  // An Exif caption for a picture without a date is empty, so no caption object is written.
  if (kind == TCaptionKind::Exif && !picture.dateTime.empty()) return CaptionDate(picture.dateTime);
  return {};
}

void WriteFadingText(TProjectLines& lines, const std::string& position, const std::string& scale, bool left) {
  // Invisible at the end of the transition in, opaque 600 ms later and at the start of the
  // transition out, and invisible again 400 ms after it.
  const std::vector<std::pair<std::string, std::pair<int, bool>>> keys = {{"PrevEffectEnd", {0, false}},
                                                                          {"PrevEffectEnd", {600, true}},
                                                                          {"NextEffectBegin", {0, true}},
                                                                          {"NextEffectBegin", {400, false}}};
  int number = 1;
  for (const auto& [origin, timing] : keys) {
    lines.Open("K" + std::to_string(number++), "KeyPoint");
    lines.Key("Origin", origin);
    lines.Key("Time", std::to_string(timing.first));
    lines.Key("Position", position);
    if (left) lines.Key("CenterPos", "-100,0");
    // Opacity is written only for the hidden keys, as 0.
    if (!timing.second) lines.Key("Opacity", "0");
    lines.Key("ScaleX", scale);
    lines.Key("ScaleY", scale);
    lines.Close();
  }
}

void WriteCaption(TProjectLines& lines, const std::string& text) {
  lines.Open("Caption", "Text");
  lines.Key("Text", QuotedShowText(text));
  lines.Key("TextAlign", "Left");
  lines.Key("ShadowOpacity", "80");
  WriteFadingText(lines, "-94,88", "4.5", true);
  lines.Close();
}

void WriteTitle(TProjectLines& lines, const std::string& title) {
  lines.Open("Title", "Text");
  lines.Key("Text", QuotedShowText(title));
  lines.Key("FontStyle", "Bold");
  lines.Key("ShadowSize", "24");
  WriteFadingText(lines, "0,0", "10", false);
  lines.Close();
}

void WriteTransition(TProjectLines& lines, size_t position, const TFolderShowOptions& options, int transitionMs) {
  // Random slides carry no transition of their own; WriteRandomTransitions lists the pool in Main
  // instead.
  if (options.transition == "random") return;  // the show's effect pool chooses
  const TTransitionChoice choice =
      options.transition.empty() ? RotationTransition(position) : *FindTransition(options.transition);
  lines.Key("UsePersonal", "1");
  lines.Key("Pers_Effect", "1");
  lines.Key("Effect_Class", std::to_string(choice.effectClass));
  // The variant is written as a single character.
  lines.Key("Effect_Type", std::string(1, choice.variant));
  lines.Key("EffectTime", std::to_string(transitionMs));
  // The chosen transition's extra keys follow, in their own order.
  for (const auto& [key, value] : choice.keys) lines.Key(key, value);
}

void WriteSlide(TProjectLines& lines, const TSlideWriting& slide, const TFolderShowOptions& options) {
  lines.Blank();
  lines.Comment(fs::path(slide.picture.path).filename().string() +
                (slide.picture.dateTime.empty() ? "" : ", taken " + StringToUtf8(slide.picture.dateTime)));
  // Sections count from 1 while positions count from 0.
  lines.Section("Slide" + std::to_string(slide.position + 1));
  lines.Key("slideid", fs::path(slide.picture.path).stem().string());
  WriteTransition(lines, slide.position, options, slide.transitionMs);
  WritePhoto(lines, slide, options);
  // The caption is written after the photo, and the title after the caption.
  if (const std::string caption = CaptionText(slide.picture, options.captions); !caption.empty())
    WriteCaption(lines, caption);
  if (slide.position == 0 && !options.title.empty()) WriteTitle(lines, options.title);
}

}  // namespace

namespace {

void WriteRandomTransitions(TProjectLines& lines, int transitionMs) {
  lines.Key("opt_fx_enable", "1");
  lines.Key("opt_fx_time", std::to_string(transitionMs));
  // Class c's variants go under "opt_fx_eff" c + 1: the first key is the
  // group of no transition at all, written empty because readers that walk
  // the lists from the first stop at the first one missing.
  lines.Key("opt_fx_eff1", "");
  for (const int effectClass : RandomTransitionClasses())
    lines.Key("opt_fx_eff" + std::to_string(effectClass + 1), effectClass == 2 ? "1" : "1234");
  lines.Key("opt_fx_smoothline", "60");
  lines.Key("opt_fx_mosaic_dx", "16");
  lines.Key("opt_fx_mosaic_dy", "9");
  lines.Key("opt_fx_mosaic_sc", "6");
}

struct TNamedMusic {
  // Indexed like files.music; pieces refer to files through piece.file.
  std::vector<TString> names;  // by music file
  std::vector<TMusicPiece> pieces;
};

void WriteMusic(TProjectLines& lines, const TNamedMusic& music) {
  // No track at all when no music was planned.
  if (music.pieces.empty()) return;
  lines.Comment("The music: the files one after the other under the slides.");
  lines.Open("music", "tmusic");
  lines.Open("Options", "tmusicoptions");
  lines.Key("IsRepeat", "0");
  lines.Close();
  lines.Open("Track", "tmusictrack");
  for (size_t i = 0; i < music.pieces.size(); ++i) {
    const TMusicPiece& piece = music.pieces[i];
    lines.Open("Music" + std::to_string(i + 1), "tmusicitem");
    lines.Key("FileName", StringToUtf8(music.names[piece.file]));
    lines.Key("Duration", std::to_string(piece.durationMs));
    if (piece.fadeInMs > 0) lines.Key("FadeIn", std::to_string(piece.fadeInMs));
    if (piece.fadeOutMs > 0) lines.Key("FadeOut", std::to_string(piece.fadeOutMs));
    lines.Close();
  }
  lines.Close();
  // Closes the track, then the music object, in reverse of their opening.
  lines.Close();
}

void WriteMain(TProjectLines& lines, const TFolderShowText& text, const TFolderShowOptions& options,
               const TSlideTimesPlan& times, const TNamedMusic& music) {
  lines.Section("Main");
  lines.Key("ZelVersion", kZelVersion);
  if (!text.exeName.empty()) lines.Key("opt_exefn", text.exeName);
  if (!text.caption.empty()) lines.Key("opt_scr_caption", text.caption);
  lines.Key("opt_slidescount", std::to_string(times.ends.size()));
  // Each slide's end, counted from the show's start: opt_synchpos1 is the first slide's end.
  for (size_t i = 0; i < times.ends.size(); ++i)
    lines.Key("opt_synchpos" + std::to_string(i + 1), std::to_string(times.ends[i]));
  lines.Key("opt_scr_width", std::to_string(kFolderShowWidth));
  lines.Key("opt_scr_height", std::to_string(kFolderShowHeight));
  lines.Key("opt_repeat", "close");
  // The random pool is written only for "random"; other choices are written per slide.
  if (options.transition == "random") WriteRandomTransitions(lines, times.transitionMs);
  WriteMusic(lines, music);
}

void WriteRotations(TProjectLines& lines, const std::vector<TPictureEntry>& pictures,
                    const std::vector<TString>& names) {
  bool any = false;
  for (size_t i = 0; i < pictures.size(); ++i) {
    // Pictures that need no turn get no line, and the section itself is written only before the
    // first picture that does.
    if (pictures[i].orientation == 1) continue;
    if (!any) {
      lines.Blank();
      lines.Comment("Photographs turned upright as their EXIF orientation says.");
      lines.Section("RotationState");
      any = true;
    }
    lines.Line(";\"" + StringToUtf8(names[i]) + "\"=" + std::to_string(pictures[i].orientation));
  }
}

// The text parsed by the project parser and saved by its writer.
std::string ParsedAndSaved(const std::string& text) {
  TIniFile document;
  int errors = 0;
  // Any parser error counts, even when loading reports success.
  document.SetErrorCallback([&](TIniStorage&, int32_t, int32_t, int32_t) { ++errors; });
  TStringStream in(text);
  if (!document.LoadFromStream(in) || errors > 0)
    throw std::logic_error("the folder show's project text does not parse (" + std::to_string(errors) + " errors)");
  TStringStream out;
  if (!document.SaveToStream(out)) throw std::logic_error("the folder show's project text cannot be written");
  // The writer's form is returned, so the project text is exactly what the parser read back.
  return out.DataString();
}

void AddFile(TFolderShowProject& project, const TString& name, const std::string& path) {
  for (const auto& [known, knownPath] : project.files)
    if (knownPath == path) return;
  project.files.emplace_back(name, path);
}

}  // namespace

TFolderShowProject BuildFolderShowProject(const TFolderShowFiles& files, const TFolderShowOptions& options,
                                          const TFolderShowText& text) {
  // Checked first because the slide times and lengths below read the last end.
  if (files.pictures.empty()) throw std::logic_error("a folder show needs a picture");
  TFolderShowProject project;
  std::vector<int64_t> durations;
  TNamedMusic music;
  for (const TMusicEntry& entry : files.music) {
    durations.push_back(entry.durationMs);
    music.names.push_back(text.musicNaming(entry.path));
  }
  int64_t musicMs = 0;
  for (const int64_t d : durations) musicMs += d;
  const TSlideTimesPlan times = PlanSlideTimes(files.pictures.size(), options.slideMs, options.fitToMusic, musicMs);
  // Music is laid out up to the last slide's end, which is the show's length.
  music.pieces = PlanMusic(durations, times.ends.back());
  std::vector<TString> names;
  for (const TPictureEntry& picture : files.pictures) names.push_back(text.pictureNaming(picture.path));

  TProjectLines lines;
  lines.Comment("A slide show of " + std::to_string(files.pictures.size()) + " pictures made by zelplayer" +
                (text.origin.empty() ? "" : " from " + TProjectLines::OneLine(text.origin)) + ".");
  lines.Comment("Every slide, its transition, its picture's pan and zoom and the music can be edited here.");
  WriteMain(lines, text, options, times, music);
  WriteRotations(lines, files.pictures, names);
  int64_t start = 0;
  for (size_t i = 0; i < files.pictures.size(); ++i) {
    // Each slide lasts from the previous end to its own, so ends 5000 and 10000 give two slides of
    // 5000 ms.
    const TSlideWriting slide{files.pictures[i],     names[i],           i,
                              times.ends[i] - start, times.transitionMs, i + 1 == files.pictures.size()};
    WriteSlide(lines, slide, options);
    start = times.ends[i];
  }
  project.text = ParsedAndSaved(lines.Text());
  // Pictures are listed first, then each planned music piece's file; a file used by several pieces
  // is listed once.
  for (size_t i = 0; i < names.size(); ++i) AddFile(project, names[i], files.pictures[i].path);
  for (const TMusicPiece& piece : music.pieces) AddFile(project, music.names[piece.file], files.music[piece.file].path);
  project.slideCount = files.pictures.size();
  project.lengthMs = times.ends.back();
  return project;
}

const char* FolderShowVersion() { return kZelVersion; }

std::string QuotedShowText(const std::string& text) {
  std::string clean = TProjectLines::OneLine(text);
  // A space goes between the two characters of each mark, so "a^&b" becomes "a^ &b", and the
  // search resumes after the mark.
  for (const std::string_view mark : {std::string_view("^&"), std::string_view("<%")}) {
    for (size_t at = clean.find(mark); at != std::string::npos; at = clean.find(mark, at + 2))
      clean.insert(at + 1, " ");
  }
  return "\"" + clean + "\"";
}

TProjectNaming AbsoluteNaming() {
  return [](const std::string& path) { return Utf8ToString(path); };
}

TProjectNaming RelativeNaming(const std::string& projectFolder) {
  const fs::path folder = fs::path(projectFolder).lexically_normal();
  return [folder](const std::string& path) {
    const fs::path relative = fs::path(path).lexically_normal().lexically_relative(folder);
    // A path outside the folder, or one with no relative form, keeps its absolute name.
    if (relative.empty() || *relative.begin() == "..") return Utf8ToString(path);
    std::string name;
    // Parts are joined with backslashes: /shows/photos/a.jpg under /shows becomes photos\a.jpg.
    for (const auto& part : relative) name += (name.empty() ? "" : "\\") + part.string();
    return Utf8ToString(name);
  };
}

TString TPackageNaming::NameFor(const std::string& path, bool music) {
  for (const auto& [known, name] : fNames)
    if (known == path) return name;
  const fs::path file(path);
  const std::string folder = music ? "music\\" : "photos\\";
  TString name = Utf8ToString(folder + file.filename().string());
  for (int n = 2;; ++n) {
    const bool taken =
        std::any_of(fNames.begin(), fNames.end(), [&](const auto& entry) { return SameText(entry.second, name); });
    if (!taken) break;
    // Two different a.jpg files become photos\a.jpg and photos\a-2.jpg; n rises until SameText
    // finds no entry alike.
    name = Utf8ToString(folder + file.stem().string() + "-" + std::to_string(n) + file.extension().string());
  }
  fNames.emplace_back(path, name);
  return name;
}

}  // namespace zel
