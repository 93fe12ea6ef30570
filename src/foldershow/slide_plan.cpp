/*
 * Turns a folder show into plain numbers using fixed tables and arithmetic: a catalogue of named
 * transitions, a rotation that alternates cross-fades with a fixed list of livelier variants, fits
 * and pan/zoom paths worked out from aspect ratios, slide end times, and the music pieces laid
 * under the slides. Lively() builds its list through FindTransition, which searches Catalogue(),
 * so every name Lively uses must exist in the catalogue.
 */
#include "foldershow/slide_plan.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "foldershow/folder_show_options.h"

namespace zel {

namespace {

using TKeys = std::vector<std::pair<std::string, std::string>>;

// Shared by softwipe and diagonalwipe.
const TKeys kSoftEdge = {{"EffectUseSmoothline", "1"}, {"EffectSmoothline", "60"}};

// The catalogue by name: each class once, with the variant and keys that
// look best in a photo show.
const std::vector<TTransitionChoice>& Catalogue() {
  static const std::vector<TTransitionChoice> catalogue = {
      {"crossfade", 2, '1', {}},
      {"softwipe", 9, '1', kSoftEdge},
      {"wipe", 9, '1', {}},
      {"diagonalwipe", 10, '1', kSoftEdge},
      {"push", 12, '1', {}},
      {"slidein", 13, '2', {}},
      {"circle", 4, '2', {{"EffectCenterX", "50"}, {"EffectCenterY", "50"}}},
      {"rhomb", 5, '2', {}},
      {"square", 6, '2', {}},
      {"blinds", 7, '1', {}},
      {"diagonallines", 8, '1', {}},
      {"clock", 3, '1', {}},
      {"broom", 11, '1', {}},
      {"mosaic", 1, '1', {{"EffectMosaicDX", "16"}, {"EffectMosaicDY", "9"}, {"EffectMosaicSC", "6"}}},
      {"roll", 14, '1', {}},
      {"diagonalroll", 15, '1', {}},
      {"overturn", 16, '1', {}},
      {"swap", 17, '1', {}},
  };
  return catalogue;
}

// Dereferences the lookup without a check, so the name must be one of the catalogue's.
TTransitionChoice Variant(const std::string& name, char variant) {
  TTransitionChoice choice = *FindTransition(name);
  choice.variant = variant;
  return choice;
}

// The lively ones between the cross-fades, in turn.
const std::vector<TTransitionChoice>& Lively() {
  static const std::vector<TTransitionChoice> lively = {
      Variant("softwipe", '1'),     Variant("push", '1'), Variant("circle", '2'),   Variant("slidein", '2'),
      Variant("diagonalwipe", '1'), Variant("swap", '1'), Variant("softwipe", '2'), Variant("push", '2'),
  };
  return lively;
}

}  // namespace

std::vector<std::string> TransitionNames() {
  std::vector<std::string> names;
  for (const TTransitionChoice& choice : Catalogue()) names.push_back(choice.name);
  return names;
}

std::optional<TTransitionChoice> FindTransition(const std::string& name) {
  for (const TTransitionChoice& choice : Catalogue())
    if (choice.name == name) return choice;
  return std::nullopt;
}

// Even positions cross-fade, and odd ones step through Lively() at position / 2. For example,
// position 5 gives index 2 (circle '2'), and position 17 gives 8 % 8 = 0 (softwipe '1') again.
TTransitionChoice RotationTransition(size_t position) {
  if (position % 2 == 0) return *FindTransition("crossfade");
  return Lively()[(position / 2) % Lively().size()];
}

// softwipe and wipe share class 9, so duplicates are skipped. The result is the distinct classes
// in ascending order.
std::vector<int> RandomTransitionClasses() {
  std::vector<int> classes;
  for (const TTransitionChoice& choice : Catalogue())
    if (std::find(classes.begin(), classes.end(), choice.effectClass) == classes.end())
      classes.push_back(choice.effectClass);
  std::sort(classes.begin(), classes.end());
  return classes;
}

TSlideFit ChooseFit(double pictureAspect, double slideAspect) {
  // Written as !(a > 0) so that NaN as well as zero or negative aspects falls back to BlurredFill.
  if (!(pictureAspect > 0) || !(slideAspect > 0)) return TSlideFit::BlurredFill;
  // Symmetric ratio, so wider and taller pictures are judged alike. A 4:3 picture on 16:9 gives
  // 1.78 / 1.33 = 1.33, which is within 1.4, so Cover. A 3:4 portrait gives 2.37, so BlurredFill.
  const double ratio = std::max(pictureAspect / slideAspect, slideAspect / pictureAspect);
  return ratio <= kCoverAspectLimit ? TSlideFit::Cover : TSlideFit::BlurredFill;
}

// Along the overhanging axis, the picture spans s * r half-slides, so its centre may move (s * r -
// 1) half-slides. For 4:3 on 16:9 at scale 112: x = 12, y = (1.12 * 1.333 - 1) * 100 ≈ 49.3. A
// negative result (a picture smaller than the slide) becomes 0.
std::pair<double, double> CoverSlack(double scale, double pictureAspect, double slideAspect) {
  const double s = scale / 100;
  const bool wider = pictureAspect >= slideAspect;
  const double rx = wider ? pictureAspect / slideAspect : 1;
  const double ry = wider ? 1 : slideAspect / pictureAspect;
  return {std::max(0.0, (s * rx - 1) * 100), std::max(0.0, (s * ry - 1) * 100)};
}

TMotion PlanMotion(size_t position, TSlideFit fit, double pictureAspect, double slideAspect, bool motion) {
  if (!motion) return {};
  // Blurred fills only zoom between 100 and 106, alternating direction, with no pan, since they
  // have no cover slack.
  if (fit == TSlideFit::BlurredFill)
    return position % 2 == 0 ? TMotion{{100, 0, 0}, {106, 0, 0}} : TMotion{{106, 0, 0}, {100, 0, 0}};
  const auto slack = [&](double scale) { return CoverSlack(scale, pictureAspect, slideAspect); };
  // Six patterns in turn. Every offset is a fraction (0.5–0.7) of the slack at the smaller of the
  // pattern's two scales, so it stays inside the slack at both ends.
  switch (position % 6) {
    case 0: return {{100, 0, 0}, {112, 0, 0}};
    case 1: {
      const double x = 0.7 * slack(112).first;
      return {{112, x, 0}, {112, -x, 0}};
    }
    case 2: return {{114, 0, 0}, {102, 0, 0}};
    case 3: {
      const double x = 0.6 * slack(110).first;
      return {{110, -x, 0}, {114, x, 0}};
    }
    case 4: {
      const auto [x, y] = slack(108);
      return {{108, -0.5 * x, -0.5 * y}, {116, 0.5 * x, 0.5 * y}};
    }
    default: {
      const double y = 0.7 * slack(112).second;
      return {{112, 0, y}, {112, 0, -y}};
    }
  }
}

TSlideTimesPlan PlanSlideTimes(size_t count, std::optional<int> slideMs, bool fitToMusic, int64_t musicMs) {
  TSlideTimesPlan plan;
  if (count == 0) return plan;
  const auto n = static_cast<int64_t>(count);
  // Fitting needs music at least kMinSlideMs per slide. Otherwise the fixed length is used:
  // slideMs if given, else kMinSlideMs when music exists but is too short, else kDefaultSlideMs.
  const bool fitted = fitToMusic && musicMs >= n * kMinSlideMs;
  const int64_t slide =
      fitted ? musicMs / n : slideMs.value_or(fitToMusic && musicMs > 0 ? kMinSlideMs : kDefaultSlideMs);
  // Fitted ends are rounded to the nearest millisecond. With 3 slides and 10000 ms of music they
  // are (10000 + 1) / 3 = 3333, 6667 and 10000.
  for (int64_t k = 1; k <= n; ++k) plan.ends.push_back(fitted ? (musicMs * k + n / 2) / n : slide * k);
  if (fitted) plan.ends.back() = musicMs;
  // The length is based on the nominal slide length. For example, 2400 ms slides give 800 ms
  // transitions, and 3333 ms slides are capped at 1000.
  plan.transitionMs = static_cast<int>(std::min<int64_t>(1000, slide / 3));
  return plan;
}

std::vector<TMusicPiece> PlanMusic(const std::vector<int64_t>& fileDurations, int64_t showMs) {
  std::vector<TMusicPiece> pieces;
  const bool any = std::any_of(fileDurations.begin(), fileDurations.end(), [](int64_t d) { return d > 0; });
  if (!any || showMs <= 0) return pieces;
  int64_t left = showMs;
  // Cycles through the files, skipping non-positive ones. This ends because at least one file is
  // positive, and each such file lowers `left`.
  for (size_t i = 0; left > 0; i = (i + 1) % fileDurations.size()) {
    if (fileDurations[i] <= 0) continue;
    TMusicPiece piece;
    piece.file = i;
    piece.durationMs = std::min(fileDurations[i], left);
    left -= piece.durationMs;
    // Only a piece cut short by the show's end can be shorter than its file, and only that piece
    // fades out. fadeInMs stays 0. For example, files 60000, 0 and 45000 under 110000 ms give
    // 60000, 45000, then 5000 of file 0 with a 2500 fade.
    if (piece.durationMs < fileDurations[i]) piece.fadeOutMs = std::min(kMusicFadeOutMs, piece.durationMs / 2);
    pieces.push_back(piece);
  }
  // A file begun again only to be faded out at once is left out: the show
  // ends in the silence after the music before it.
  if (pieces.size() > 1 && pieces.back().durationMs < kMusicFadeOutMs && pieces.back().fadeOutMs > 0) pieces.pop_back();
  return pieces;
}

}  // namespace zel
