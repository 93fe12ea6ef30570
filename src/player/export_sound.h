// The show's sound for an export. The export asks for it frame by frame
// through TExportSound; TExportSoundTrack makes sure that what it hands on
// lasts exactly as long as the frames written, so the sound never drifts
// from the pictures, however the frame rate divides the sample rate.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zel {

// The export's sound: interleaved 16-bit stereo at this rate.
constexpr int32_t kExportSoundRate = 44100;
constexpr int32_t kExportSoundChannels = 2;

// Sample frames (one sample for each channel) that sound while the first
// `frames` frames are shown at fps: round(frames x 44100 / fps), halves up.
// The boundary of each frame comes from the count of frames, so the
// rounding never adds up.
int64_t ExportSoundFrames(int64_t frames, int32_t fps);

// The show's sound for an export: the samples that sound while frame k is
// shown.
class TExportSound {
 public:
  virtual ~TExportSound() = default;
  // Called once per written frame, in order, after the frame is drawn, with
  // the program's (virtual) time in ms at the end of that frame (the export
  // moves the clock by a frame per written frame), whether the show stood
  // still during it (a slide that waits for the user, held), and how many
  // sample frames the frame lasts; appends that many interleaved stereo
  // samples to out. More or fewer are cut or padded with silence.
  virtual void SoundUntil(uint64_t clockMs, bool showStill, int64_t sampleFrames, std::vector<int16_t>& out) = 0;
  // After the last frame.
  virtual void Finish() {}
};

// No sound: silence of the frames' length.
class TSilentExportSound : public TExportSound {
 public:
  void SoundUntil(uint64_t clockMs, bool showStill, int64_t sampleFrames, std::vector<int16_t>& out) override;
};

// Asks a TExportSound for each written frame's sound and hands back exactly
// the frame's share of samples.
class TExportSoundTrack {
 public:
  TExportSoundTrack(std::unique_ptr<TExportSound> sound, int32_t fps);

  // The sound of the next written frame, valid until the next call.
  std::span<const int16_t> NextFrame(uint64_t clockMs, bool showStill);
  void Finish() { fSound->Finish(); }

  int64_t Frames() const { return fFrames; }
  // Sample frames handed back so far.
  int64_t SampleFrames() const { return ExportSoundFrames(fFrames, fFps); }

 private:
  std::unique_ptr<TExportSound> fSound;
  int32_t fFps;
  int64_t fFrames = 0;
  std::vector<int16_t> fBuffer;
  bool fMismatchLogged = false;
};

}  // namespace zel
