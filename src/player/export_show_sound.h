// The show's own sound in an export: the music player, stepped, on a
// lockstep device whose frames go into the export, so the sound is made in
// step with the frames on the export's virtual clock. The engine's music
// and the export's sound are two faces of the one session.
#pragma once

#include <memory>

#include "audio/show_music.h"
#include "player/export_sound.h"

namespace zel {

class TExportShowSound {
 public:
  TExportShowSound();
  ~TExportShowSound();

  // The engine's music for the show it opens; the session runs on the
  // virtual clock in place then (without one the show's music is silent).
  TShowMusicFactory MusicFactory();
  // The export's sound: each frame's samples, rendered when asked.
  std::unique_ptr<TExportSound> MakeSound();

  // What the faces share.
  struct TState;

 private:
  std::shared_ptr<TState> fState;
};

}  // namespace zel
