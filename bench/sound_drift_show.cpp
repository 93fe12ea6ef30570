/*
 * Writes the drift benchmark's show to disk: WriteDriftShow writes the clicks file, then the
 * project text that names it. WriteClicks builds one slide's worth of samples (click, then
 * silence) and writes it once per slide after a WAV header. ProjectText gives the file the whole
 * show's length and one sync position per slide.
 */
#include "sound_drift_show.h"

#include <fstream>
#include <stdexcept>
#include <vector>

#include "audio/media_info.h"
#include "audio/wav_header.h"

namespace zel::drift_bench {

namespace {

constexpr uint8_t kSilence = 128;
// A square wave of 1 kHz at 8 kHz: every sample of the click is loud, the
// first included.
constexpr int64_t kHalfPeriodSamples = 4;

// One 8-bit mono sample is one byte, so BlockAlign is 1 and the bytes per second equal the rate.
TWaveFormat Pcm8MonoFormat(uint32_t rate) {
  TWaveFormat format;
  format.FormatTag = static_cast<uint16_t>(TWaveFormatTag::Pcm);
  format.Channels = 1;
  format.SamplesPerSec = rate;
  format.BlockAlign = 1;
  format.AvgBytesPerSec = rate;
  format.BitsPerSample = 8;
  return format;
}

// The whole show's length of silence, a click at the start of every slide.
void WriteClicks(const std::string& path, const TDriftShowShape& shape) {
  // With the default shape: 10,000 ms at 8,000 Hz is 80,000 samples, and the 5-ms click is 40.
  const int64_t slideSamples = shape.SlideMs * shape.Rate / 1000;
  const int64_t clickSamples = shape.ClickMs * shape.Rate / 1000;
  std::vector<uint8_t> slide(static_cast<size_t>(slideSamples), kSilence);
  // Samples 0 to 3 are 255 (128 + 127), 4 to 7 are 1, and so on, so the click's first sample is
  // already loud.
  for (int64_t i = 0; i < clickSamples; ++i)
    slide[static_cast<size_t>(i)] = (i / kHalfPeriodSamples) % 2 == 0
                                        ? static_cast<uint8_t>(kSilence + shape.ClickLevel)
                                        : static_cast<uint8_t>(kSilence - shape.ClickLevel);
  // 80,000 × 360 = 28,800,000 bytes, the data length the header states.
  const int64_t bytes = slideSamples * shape.Slides;
  const auto header = WavHeader(Pcm8MonoFormat(shape.Rate), bytes);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  for (int32_t i = 0; i < shape.Slides; ++i)
    out.write(reinterpret_cast<const char*>(slide.data()), static_cast<std::streamsize>(slide.size()));
  // Stream errors stick, so this single check catches any failed write above.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ProjectText(const TDriftShowShape& shape) {
  const std::string showMs = std::to_string(shape.ShowMs());
  std::string text = "[main]\nopt_usemusic=1\nopt_syncmode=1\nopt_repeatmusic=0\nopt_repeat=stop\nopt_slidescount=" +
                     std::to_string(shape.Slides) +
                     "\nopt_music_count=1\nopt_music1=clicks.wav\nopt_lengthlist1=" + showMs + "\n";
  for (int32_t i = 1; i <= shape.Slides; ++i)
    text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * shape.SlideMs) + "\n";
  for (int32_t i = 1; i <= shape.Slides; ++i) text += "[Slide" + std::to_string(i) + "]\n";
  return text;
}

}  // namespace

std::string WriteDriftShow(const std::string& folder, const TDriftShowShape& shape) {
  WriteClicks(folder + "/clicks.wav", shape);
  const std::string project = folder + "/show.zel";
  std::ofstream out(project, std::ios::binary);
  out << ProjectText(shape);
  if (!out) throw std::runtime_error("cannot write " + project);
  return project;
}

}  // namespace zel::drift_bench
