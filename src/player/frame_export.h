// Exporting a show without a display, as PNG frames or as one video file
// with the show's sound, and the sound alone as a WAV file: the engine is
// stepped on this thread with the show time of frame k set to exactly
// from + k x 1000 / fps, while the program's clock runs in virtual time, so
// fades and pacing cost no real waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/export_sound.h"

namespace zel {

class TZelShowLocator;
class TZelSource;

// Makes the show's sound for an export from the source the export plays
// (which outlives the sound); called once, after the show is opened at the
// export's start.
using TExportSoundFactory = std::function<std::unique_ptr<TExportSound>(TZelSource& source)>;

struct TExportOptions {
  std::string directory;       // --export-frames
  std::string videoFile;       // --export-video
  std::string audioFile;       // --export-audio: the sound alone, as a WAV file
  bool noAudio = false;        // --no-audio: the video without a sound track
  std::optional<int32_t> crf;  // the video's quality; the encoder's default without it
  int32_t fps = 30;
  double from = 0;
  std::optional<double> to;
  int32_t width = 0, height = 0;  // 0: the show's design size
  double hold = 3000;             // ms a slide that waits is held
  bool cover = false;
  // The show's sound; without one (or when it makes none) the sound is
  // silence of the frames' length.
  TExportSoundFactory soundFactory;
};

// Takes our "--export-frames", "--export-video" and "--export-audio"
// switches and those that go with them out of the arguments, so that the
// show's own switches never see them. Returns false with the reason when
// one is malformed or they do not go together; requested tells whether an
// export was asked for. "--export-audio" goes with either of the others, or
// alone: the show is stepped as for frames, and only its sound is kept.
bool TakeExportSwitches(std::vector<std::string>& arguments, TExportOptions& options, bool& requested,
                        std::string& error);

// Exports the opened show; 0 on success, else 1 after one line on stderr.
// A video's odd frame size is rounded down to even, with a note on stderr.
int ExportFrames(TZelShowLocator& show, const TExportOptions& options, const std::string& playerPath);

}  // namespace zel
