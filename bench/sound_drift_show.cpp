#include "sound_drift_show.h"

#include <fstream>
#include <stdexcept>
#include <vector>

#include "audio/media_info.h"
#include "audio/wav_header.h"

namespace zel::drift_bench {

namespace {

constexpr uint32_t kRate = 44100;
// A square wave of about 1 kHz: every frame is loud, the first included.
constexpr int64_t kHalfPeriodFrames = 22;

void WriteClick(const std::string& path, const TDriftShowShape& shape) {
  const int64_t clickFrames = shape.ClickMs * kRate / 1000;
  std::vector<int16_t> samples(static_cast<size_t>(2 * shape.CommentMs * kRate / 1000));
  for (int64_t i = 0; i < clickFrames; ++i) {
    const int16_t v = (i / kHalfPeriodFrames) % 2 == 0 ? shape.ClickLevel : static_cast<int16_t>(-shape.ClickLevel);
    samples[static_cast<size_t>(2 * i)] = v;
    samples[static_cast<size_t>(2 * i + 1)] = v;
  }
  const int64_t bytes = static_cast<int64_t>(samples.size() * sizeof(int16_t));
  const auto header = WavHeader(Pcm16Format(kRate, 2), bytes);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  // The header is little-endian and so is every machine this runs on.
  out.write(reinterpret_cast<const char*>(samples.data()), bytes);
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ProjectText(const TDriftShowShape& shape) {
  std::string text = "[main]\nopt_usemusic=1\nopt_repeat=stop\nopt_slidescount=" + std::to_string(shape.Slides) + "\n";
  for (int32_t i = 1; i <= shape.Slides; ++i)
    text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * shape.SlideMs) + "\n";
  // Slide 1 is silent: its sound would start with the show, and the
  // player's first pass after "run" comes a step later, so it would sound
  // from a few ms into the file: a start, not a drift.
  text += "[Slide1]\n";
  for (int32_t i = 2; i <= shape.Slides; ++i)
    text += "[Slide" + std::to_string(i) + "]\nSound=click.wav\nSoundLength=" + std::to_string(shape.CommentMs) + "\n";
  return text;
}

}  // namespace

std::string WriteDriftShow(const std::string& folder, const TDriftShowShape& shape) {
  WriteClick(folder + "/click.wav", shape);
  const std::string project = folder + "/show.zel";
  std::ofstream out(project, std::ios::binary);
  out << ProjectText(shape);
  if (!out) throw std::runtime_error("cannot write " + project);
  return project;
}

}  // namespace zel::drift_bench
