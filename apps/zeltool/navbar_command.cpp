// navbar: a show's navigation panel made from its options and skin, driven
// by a script of pointer events on the virtual clock; prints what fired
// and the panel's opacity, and saves the area with the bar as it looks at
// the end.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "core/clock.h"
#include "core/streams.h"
#include "imaging/bitmap.h"
#include "imaging/bitmap_store.h"
#include "imaging/image_lib_store.h"
#include "imaging/image_loader.h"
#include "imaging/pixel_format.h"
#include "ini/ini_document.h"
#include "ini/ini_parser.h"
#include "package/file_accessor.h"
#include "package/show_locator.h"
#include "player/nav_panel_maker.h"
#include "tool.h"

namespace zel::tool {

namespace {

constexpr const char* kName = "navbar";

enum class TStepKind : uint8_t { Press, Move, Release, Wait };

struct TStep {
  TStepKind kind;
  int32_t x = 0, y = 0;  // for pointer steps; the wait's milliseconds in x
};

struct TNavbarArguments {
  std::string show, out;
  int32_t width = 1280, height = 720;
  int64_t length = 0, time = 0;  // the video bar's show length and time
  std::vector<TStep> steps;
};

bool ParseArea(const std::string& text, int32_t& width, int32_t& height) {
  char tail = 0;
  return std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &tail) == 2 && width > 0 && height > 0 &&
         width <= 8192 && height <= 8192;
}

// "press X Y; move X Y; release X Y; wait MS"
bool ParseSteps(const std::string& text, std::vector<TStep>& steps) {
  std::stringstream all(text);
  std::string item;
  while (std::getline(all, item, ';')) {
    std::stringstream words(item);
    std::string verb;
    if (!(words >> verb)) continue;
    TStep step{TStepKind::Wait};
    if (verb == "press")
      step.kind = TStepKind::Press;
    else if (verb == "move")
      step.kind = TStepKind::Move;
    else if (verb == "release")
      step.kind = TStepKind::Release;
    else if (verb != "wait")
      return false;
    if (!(words >> step.x)) return false;
    if (step.kind != TStepKind::Wait && !(words >> step.y)) return false;
    if (step.kind == TStepKind::Wait && step.x < 0) return false;
    std::string extra;
    if (words >> extra) return false;
    steps.push_back(step);
  }
  return true;
}

int ParseArguments(TArguments arguments, TNavbarArguments& parsed) {
  std::vector<std::string> positionals;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (a == "--area" && hasValue) {
      if (!ParseArea(arguments[++i], parsed.width, parsed.height)) return Fail(kName, "--area wants WxH");
    } else if (a == "--events" && hasValue) {
      if (!ParseSteps(arguments[++i], parsed.steps)) return Fail(kName, "cannot read the events: " + arguments[i]);
    } else if ((a == "--length" || a == "--time") && hasValue) {
      const auto value = TryStrToInt(Utf8ToString(arguments[++i]));
      if (!value || *value < 0) return Fail(kName, a + " wants milliseconds");
      (a == "--length" ? parsed.length : parsed.time) = *value;
    } else if (a.starts_with("--")) {
      return UsageError(kName);
    } else {
      positionals.push_back(a);
    }
  }
  if (positionals.size() != 2) return UsageError(kName);
  parsed.show = positionals[0];
  parsed.out = positionals[1];
  return 0;
}

// The actions of one event, in order, separated by ", ".
std::string ActionWords(const std::vector<TZelActionInfo>& actions) {
  std::string words;
  for (const TZelActionInfo& action : actions) {
    if (action.Empty()) continue;
    if (!words.empty()) words += ", ";
    words += "kind " + std::to_string(static_cast<int>(action.kind)) + " " + std::to_string(action.number);
    const TString text = ActionText(action);
    if (!text.empty()) words += " " + WordText(text);
  }
  return words.empty() ? "-" : words;
}

}  // namespace

namespace {

// A picture scaled (nearest pixel) into a rectangle of the area at an
// opacity in percent.
void PaintInto(TNavPicture& area, const TNavPicture& picture, const TRect& rect, double opacityPercent) {
  if (picture.Empty() || rect.IsEmpty()) return;
  TNavPicture scaled(rect.Width(), rect.Height());
  const double opacity = std::clamp(opacityPercent / 100, 0.0, 1.0);
  for (int32_t y = 0; y < scaled.height; ++y)
    for (int32_t x = 0; x < scaled.width; ++x) {
      const uint32_t pixel = picture.At(x * picture.width / scaled.width, y * picture.height / scaled.height);
      const auto alpha = static_cast<uint32_t>(std::lround((pixel >> 24) * opacity));
      scaled.At(x, y) = (pixel & 0xFFFFFF) | alpha << 24;
    }
  BlendPicture(area, scaled, rect.Left, rect.Top);
}

void PrintRect(const char* what, const TRect& r) {
  std::printf("%s %d %d %d %d\n", what, r.Left, r.Top, r.Width(), r.Height());
}

void PrintLayout(TShowNavPanel& panel) {
  if (auto* standard = dynamic_cast<TStandardShowNavPanel*>(&panel)) {
    PrintRect("bar", standard->Panel().BarRect());
    const TNavBar& bar = standard->Panel().Bar();
    for (int32_t i = 0; i < bar.ButtonCount(); ++i)
      PrintRect(("button " + StringToUtf8(bar.ButtonName(i))).c_str(), bar.ButtonRect(i));
  } else if (auto* video = dynamic_cast<TVideoShowNavPanel*>(&panel)) {
    PrintRect("bar", video->Panel().BarRect());
    PrintRect("exit", video->Panel().ExitRect());
    std::printf("time %s\n", StringToUtf8(video->Panel().Bar().TimeText()).c_str());
  }
}

int SaveArea(const TShowNavPanel& panel, int32_t width, int32_t height, const std::string& path) {
  TNavPicture area(width, height, 0xFF000000);
  for (const TNavPanelPicture& picture : panel.Pictures())
    PaintInto(area, *picture.picture, picture.rect, panel.Opacity());
  TDirectBitmap frame(width, height, FormatA8R8G8B8());
  // "A8R8G8B8" lies in memory as the little-endian 0xAARRGGBB.
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(frame.ScanLine(y), &area.pixels[static_cast<size_t>(y) * width], static_cast<size_t>(width) * 4);
  try {
    auto out = TFileStream::CreateWrite(path);
    SavePng(frame, *out);
  } catch (const EFileError&) {
    return Fail(kName, "cannot write " + path);
  }
  return 0;
}

void PrintOpacity(const TShowNavPanel& panel) {
  std::printf("%llu opacity %.1f\n", static_cast<unsigned long long>(Clock().Milliseconds()), panel.Opacity());
}

// The show's time stands still at --time; the show plays until the
// panel's actions pause it, as the player would.
struct TToolTicker {
  TShowNavPanel& panel;
  int64_t time;
  bool playing = true;
  void operator()() const { panel.Tick(time, playing); }
  void Follow(const std::vector<TZelActionInfo>& actions) {
    for (const TZelActionInfo& action : actions) {
      if (action.kind == TActionKind::Pause) playing = !playing;
      if (action.kind == TActionKind::SetPaused) playing = action.number == 0;
    }
  }
};

// A wait in steps of 100 ms, the opacity printed after each.
void Wait(TVirtualClock& clock, const TToolTicker& tick, int32_t ms) {
  for (int32_t left = ms; left > 0; left -= 100) {
    clock.Advance(static_cast<uint64_t>(std::min(left, 100)));
    tick();
    PrintOpacity(tick.panel);
  }
}

void RunSteps(TVirtualClock& clock, TToolTicker& tick, const std::vector<TStep>& steps) {
  static constexpr const char* kVerbs[] = {"press", "move", "release"};
  bool held = false;
  for (const TStep& step : steps) {
    if (step.kind == TStepKind::Wait) {
      Wait(clock, tick, step.x);
      continue;
    }
    const auto event = static_cast<TNavPointerEvent>(step.kind);
    // Presses and releases are of the left button; a move carries it while
    // a press is held.
    if (event != TNavPointerEvent::Move) held = event == TNavPointerEvent::Press;
    const std::vector<TZelActionInfo> actions =
        tick.panel.Pointer(event, step.x, step.y, event == TNavPointerEvent::Move ? held : true);
    tick.Follow(actions);
    tick();
    std::printf("%llu %s %d %d %s\n", static_cast<unsigned long long>(clock.Milliseconds()),
                kVerbs[static_cast<int>(step.kind)], step.x, step.y, ActionWords(actions).c_str());
    PrintOpacity(tick.panel);
  }
}

}  // namespace

int RunNavbar(TArguments arguments) {
  TNavbarArguments parsed;
  if (const int code = ParseArguments(arguments, parsed)) return code;
  TVirtualClock clock(0);
  TClockOverride clockOverride(clock);
  TToolShow show;
  if (const int code = OpenToolShow(parsed.show, kName, show)) return code;
  const auto options = ReadNavPanelOptions(*show.locator->Project()->FindSection(u"main"));
  if (!options) return Fail(kName, "the show has no navigation panel (opt_fcp is off)");
  TNavPanelSetting setting;
  setting.area = {0, 0, parsed.width, parsed.height};
  setting.length = parsed.length;
  std::unique_ptr<TShowNavPanel> panel = MakeShowNavPanel(show.locator->Accessor(), *options, std::move(setting));
  if (!panel) return Fail(kName, "the skin is missing or malformed: " + StringToUtf8(options->skin));
  TToolTicker tick{*panel, parsed.time};
  tick();
  PrintLayout(*panel);
  PrintOpacity(*panel);
  RunSteps(clock, tick, parsed.steps);
  return SaveArea(*panel, parsed.width, parsed.height, parsed.out);
}

}  // namespace zel::tool
