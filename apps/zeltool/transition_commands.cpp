// transition: one frame of a transition between a red slide A and a blue
// slide B, drawn through the catalogue on the offscreen device and saved;
// or, with --describe, the numbers the catalogue computed for it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/streams.h"
#include "effects/draw_filter.h"
#include "effects/sweep_catalogue.h"
#include "effects/transition_catalogue.h"
#include "effects/transition_preview.h"
#include "effects/turning_description.h"
#include "imaging/bitmap.h"
#include "imaging/image_lib_store.h"
#include "imaging/pixel_format.h"
#include "render/draw_device.h"
#include "render/drawer_3d.h"
#include "render/engine_3d.h"
#include "show/zel_filter.h"
#include "show/zel_source.h"
#include "tool.h"

namespace zel::tool {

namespace {

constexpr const char* kName = "transition";
// The transition's length in ms: a progress P is shown at filter time P x 1000, so 0.25 is 250 ms.
constexpr double kDuration = 1000;

// A progress of -1 means none was given: Describe then reports the quarters, and the picture path
// refuses it. The frame is 200 x 100 unless --frame.
struct TTransitionOptions {
  TSlideEffect effect;
  double progress = -1;
  int width = 200, height = 100;
  bool describe = false;
  std::string out;
};

// Accepts only text strtod consumes entirely and that is finite, so "12abc", "inf" and "nan" give
// nothing. The empty check is needed because on "" strtod leaves end at the terminator, which
// would otherwise pass.
std::optional<double> Number(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The rolls', overturn's and swap's parameters; false for another key.
bool SetTurningParam(const std::string& key, double value, TEffectParams& p) {
  // Flags take any non-zero value as on (0.5 is on); the back colour is rounded to an integer
  // before it becomes a colour.
  const auto real = static_cast<float>(value);
  const bool on = value != 0;
  if (key == "rollvariants")
    p.rollVariants = on;
  else if (key == "roll3d")
    p.roll3D = on;
  else if (key == "rollcurving")
    p.rollCurving = real;
  else if (key == "rollusebackcolor")
    p.rollUseBackColor = on;
  else if (key == "rollbackcolor")
    p.rollBackColor = RgbFromInteger(static_cast<int32_t>(std::lround(value)));
  else if (key == "flipcenter")
    p.flipCenter = on;
  else if (key == "flipcurving")
    p.flipCurving = real;
  else if (key == "flipsmooth")
    p.flipSmooth = on;
  else if (key == "swapdepth")
    p.swapDepth = real;
  else if (key == "swapwidth")
    p.swapWidth = real;
  else if (key == "swapmaxangle")
    p.swapMaxAngle = real;
  else
    return false;
  return true;
}

// KEY=VALUE of the effect's parameters, by their names in lower case.
std::string SetParam(const std::string& text, TEffectParams& p) {
  // Splits at the first '=', so in "a=b=c" the value is "b=c" and is refused as not a number. Keys
  // match only in lower case.
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return "--param needs KEY=VALUE: " + text;
  const std::string key = text.substr(0, equals);
  const auto value = Number(text.substr(equals + 1));
  if (!value) return "--param " + key + " needs a number";
  // Integer keys get the value rounded half away from zero (2.5 gives 3, -2.5 gives -3); the
  // others get it as a float.
  const auto whole = static_cast<int32_t>(std::lround(*value));
  const auto real = static_cast<float>(*value);
  // Keys not named here go on to the turning parameters; an empty result means the pair was taken.
  if (key == "smoothline")
    p.smoothLine = real;
  else if (key == "broomoffset")
    p.broomOffset = real;
  else if (key == "rolldiameter")
    p.rollDiameter = real;
  else if (key == "centerx")
    p.centerX = whole;
  else if (key == "centery")
    p.centerY = whole;
  else if (key == "mosaicdx")
    p.mosaicDX = whole;
  else if (key == "mosaicdy")
    p.mosaicDY = whole;
  else if (key == "mosaicsc")
    p.mosaicSC = whole;
  else if (key == "seed")
    p.seed = whole;
  else if (!SetTurningParam(key, *value, p))
    return "unknown --param " + key;
  return {};
}

// Returns an empty string when the arguments are accepted, else the one-line refusal.
std::string ParseOptions(TArguments arguments, TTransitionOptions& o) {
  o.effect.duration = kDuration;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--describe") {
      o.describe = true;
      continue;
    }
    // Any argument not starting with "--" is OUT, so a second one, even "-5", is refused.
    if (a.rfind("--", 0) != 0) {
      if (!o.out.empty()) return "too many arguments";
      o.out = a;
      continue;
    }
    // Every option other than --describe takes the next argument as its value and skips it.
    if (i + 1 >= arguments.size()) return a + " needs a value";
    const std::string& v = arguments[++i];
    if (a == "--param") {
      if (std::string refusal = SetParam(v, o.effect.params); !refusal.empty()) return refusal;
    } else if (a == "--frame") {
      // With no 'x' the height is missing and the frame is refused. Sizes are truncated, so
      // "100.7x50" gives 100 by 50.
      const size_t x = v.find('x');
      const auto w = Number(v.substr(0, x)), h = x == std::string::npos ? std::nullopt : Number(v.substr(x + 1));
      if (!w || !h || *w < 1 || *h < 1 || *w > 8192 || *h > 8192) return "--frame must be WxH, 1 to 8192 each";
      o.width = static_cast<int>(*w);
      o.height = static_cast<int>(*h);
    } else if (const auto number = Number(v); !number) {
      return a + " needs a number";
    } else if (a == "--class") {
      // The cast truncates: 2.9 gives class 2.
      o.effect.effectClass = static_cast<int32_t>(*number);
    } else if (a == "--variant") {
      o.effect.variant = static_cast<int32_t>(*number);
    } else if (a == "--progress") {
      o.progress = *number;
    } else {
      return "unknown option " + a;
    }
  }
  // --describe needs neither OUT nor a progress.
  if (o.describe) return {};
  if (o.out.empty()) return "OUT.png is needed";
  // Refuses the default -1, so the picture path always has a progress in 0..1.
  if (!(o.progress >= 0 && o.progress <= 1)) return "--progress must lie in 0..1";
  return {};
}

int Describe(const TTransitionOptions& o) {
  const TRect view{0, 0, o.width, o.height};
  // Returns nothing for a class and variant the catalogue does not make; that prints "none" and
  // still succeeds.
  auto filter = MakeTransition(view, o.effect.effectClass, o.effect.variant, nullptr, o.effect.params, kDuration);
  if (!filter) {
    std::printf("none\n");
    return 0;
  }
  // The roll diameter is rounded only for printing.
  std::printf("class %d variant %d smooth %g reverse %d broom %g roll %g\n", filter->EffectClass(), filter->Variant(),
              filter->SmoothWidth(), filter->Reverse() ? 1 : 0, filter->Params().broomOffset,
              std::round(filter->Params().rollDiameter));
  std::printf("%s", DescribeSweep(*filter, o.progress).c_str());
  // Set after the sweep description and before the turning ones, so DescribeSweep sees the filter
  // as MakeTransition left it.
  filter->SetTargetRect(view);
  // At the progress asked for, else at the quarters.
  const bool given = o.progress >= 0 && o.progress <= 1;
  // Without a progress this prints the turning description five times, at 0, 0.25, 0.5, 0.75 and
  // 1.
  for (const double progress : given ? std::vector<double>{o.progress} : std::vector<double>{0, 0.25, 0.5, 0.75, 1})
    std::fputs(DescribeTurning(*filter, progress).c_str(), stdout);
  return 0;
}

}  // namespace

int RunTransition(TArguments arguments) {
  TTransitionOptions o;
  if (const std::string refusal = ParseOptions(arguments, o); !refusal.empty()) return Fail(kName, refusal);
  if (o.describe) return Describe(o);
  // Overwrites any driver already set, so the frame is drawn offscreen even when a display is
  // present. It is set before the engine starts.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  try {
    T3DEngineScope engineScope;
    auto window = TDeviceWindow::Create(o.width, o.height, false, "zeltool transition");
    if (!window) return Fail(kName, "cannot open a device window");
    // Declared outside the block below, so it outlives the drawer that copies into it.
    TDirectBitmap frame(o.width, o.height, FormatA8R8G8B8());
    bool copied = false;
    {
      T3DDrawer drawer;
      drawer.Init(&window->Device());
      // Copies the screen when the frame ends; copied stays false if no frame end came or the copy
      // failed.
      drawer.SetFrameNotification([&](TDeviceDrawer& d, TDrawItem*, TFrameStage stage) {
        if (stage == TFrameStage::FrameEnd) copied = d.CopyScreen(frame);
      });
      // Slide A is red and slide B blue, each the size of the frame.
      TColourSlide a(MakeColor(255, 0, 0), o.width, o.height), b(MakeColor(0, 0, 255), o.width, o.height);
      TZelFilter filter(o.effect);
      // Progress 0.5 sets the filter to 500 ms.
      filter.SetTime(o.progress * kDuration);
      TTransitionFrame root(a, b, filter);
      drawer.Draw(root);
    }
    if (!copied) return Fail(kName, "the device cannot draw");
    std::unique_ptr<TFileStream> out;
    try {
      // A file that cannot be created throws EFileError, reported as one line rather than by the
      // catch-all below.
      out = TFileStream::CreateWrite(o.out);
    } catch (const EFileError&) {
      return Fail(kName, "cannot write " + o.out);
    }
    SavePng(frame, *out);
    return 0;
  } catch (const std::exception& e) {
    return Fail(kName, e.what());
  }
}

}  // namespace zel::tool
