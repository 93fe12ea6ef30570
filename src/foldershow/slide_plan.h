// The plan of a folder show, in numbers: how each picture is fitted to the
// slide, how it moves, which transition brings it in, when each slide
// ends and how the music is laid under the slides. Nothing here reads a
// file; the project text is written from these numbers (show_text.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zel {

// --- Transitions ---------------------------------------------------------------

// A transition of the catalogue as a slide asks for it: its class, its
// variant (the character "Effect_Type" holds), its own keys and its length.
struct TTransitionChoice {
  std::string name;
  int effectClass = 0;
  char variant = '1';
  std::vector<std::pair<std::string, std::string>> keys;
};

// The names "--transition" takes, in the catalogue's order.
std::vector<std::string> TransitionNames();
std::optional<TTransitionChoice> FindTransition(const std::string& name);
// The transition into the slide at a position (0-based) when none is
// asked for: cross-fades, every other one something livelier.
TTransitionChoice RotationTransition(size_t position);
// The classes "--transition random" lets the show's effect pool choose from.
std::vector<int> RandomTransitionClasses();

// --- Fitting and motion ------------------------------------------------------------

enum class TSlideFit : uint8_t {
  Cover,        // the picture fills the slide, its overhang cut off
  BlurredFill,  // the whole picture, over a blurred, darkened copy that fills the slide
};

// Pictures whose width-to-height ratio lies within this factor of the
// slide's are fitted to cover it; others keep their whole picture.
inline constexpr double kCoverAspectLimit = 1.4;
TSlideFit ChooseFit(double pictureAspect, double slideAspect);

// A picture's place at one moment: its scale in per cent of the fitted
// size, its centre's offset in per cent of half the slide's width and
// height (as key points give "Position").
struct TPanZoom {
  double scale = 100;
  double x = 0;
  double y = 0;
};
struct TMotion {
  TPanZoom from;  // at the slide's beginning
  TPanZoom to;    // at its end
};

// How far a picture cover-fitted to the slide at this scale can move from
// the centre, in the units of TPanZoom, before an edge of the slide shows.
std::pair<double, double> CoverSlack(double scale, double pictureAspect, double slideAspect);

// The gentle pan and zoom of the picture at a position: a rotation of
// zooms in and out, pans across and drifts, never showing an edge of a
// covering picture. Without motion the picture stands still at 100 %.
TMotion PlanMotion(size_t position, TSlideFit fit, double pictureAspect, double slideAspect, bool motion);

// --- Times ------------------------------------------------------------------------------

struct TSlideTimesPlan {
  std::vector<int64_t> ends;  // every slide's end ("opt_synchpos"), ms
  int transitionMs = 0;       // every transition's length
};

// The slides' ends: every slide slideMs long, or, fitted to the music
// (when there is music), the music's length shared out so that the last
// slide ends with it (each slide at least kMinSlideMs; the ends are whole
// milliseconds, the last exactly the music's length). Transitions last a
// second, or a third of a slide when that is shorter.
TSlideTimesPlan PlanSlideTimes(size_t count, std::optional<int> slideMs, bool fitToMusic, int64_t musicMs);

// --- Music --------------------------------------------------------------------------------

// One item of the show's music track: a file (by its index among the
// music files), how much of it plays, and its fades.
struct TMusicPiece {
  size_t file = 0;
  int64_t durationMs = 0;
  int64_t fadeInMs = 0;
  int64_t fadeOutMs = 0;
};

// The music files one after the other under a show of showMs: again from
// the first when the show is longer, the last piece cut where the show
// ends and faded out over its last seconds (left out when that would be
// shorter than the fade). Files that last nothing are left out; no music
// gives no pieces.
std::vector<TMusicPiece> PlanMusic(const std::vector<int64_t>& fileDurations, int64_t showMs);

// The fade at the end of the music.
inline constexpr int64_t kMusicFadeOutMs = 3000;

}  // namespace zel
