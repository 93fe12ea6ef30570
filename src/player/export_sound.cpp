#include "player/export_sound.h"

#include <string>

#include "core/log.h"

namespace zel {

int64_t ExportSoundFrames(int64_t frames, int32_t fps) {
  // In whole numbers: frames x 44100 / fps, rounded half up, with no
  // floating-point error over hours of frames.
  return (frames * kExportSoundRate * 2 + fps) / (static_cast<int64_t>(fps) * 2);
}

void TSilentExportSound::SoundUntil(uint64_t, bool, int64_t sampleFrames, std::vector<int16_t>& out) {
  out.insert(out.end(), static_cast<size_t>(sampleFrames) * kExportSoundChannels, 0);
}

TExportSoundTrack::TExportSoundTrack(std::unique_ptr<TExportSound> sound, int32_t fps)
    : fSound(sound ? std::move(sound) : std::make_unique<TSilentExportSound>()), fFps(fps) {}

std::span<const int16_t> TExportSoundTrack::NextFrame(uint64_t clockMs, bool showStill) {
  const int64_t due = ExportSoundFrames(fFrames + 1, fFps) - ExportSoundFrames(fFrames, fFps);
  ++fFrames;
  fBuffer.clear();
  fSound->SoundUntil(clockMs, showStill, due, fBuffer);
  const size_t values = static_cast<size_t>(due) * kExportSoundChannels;
  if (fBuffer.size() != values && !fMismatchLogged) {
    // A source that gives a little more or less would move the sound
    // against the pictures: the frame's share is kept exact.
    Log().Write("export: the sound of frame " + std::to_string(fFrames - 1) + " had " +
                std::to_string(fBuffer.size() / kExportSoundChannels) + " samples for " + std::to_string(due) +
                "; cut or padded to fit");
    fMismatchLogged = true;
  }
  fBuffer.resize(values, 0);
  return fBuffer;
}

}  // namespace zel
