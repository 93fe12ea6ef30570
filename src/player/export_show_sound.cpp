#include "player/export_show_sound.h"

#include <vector>

#include "audio/music_player.h"
#include "audio/show_sound_session.h"
#include "core/clock.h"
#include "core/log.h"

namespace zel {

struct TExportShowSound::TState {
  TVirtualClock* clock = nullptr;
  std::unique_ptr<TShowSoundSession> session;
  // Where the device's frames go while a frame's sound is made.
  std::vector<int16_t>* out = nullptr;

  void Open(TZelSource& source) {
    session.reset();
    clock = dynamic_cast<TVirtualClock*>(&Clock());
    if (!clock) {
      Log().Write("!!! export: no virtual clock; the show's sound is left out");
      return;
    }
    session = std::make_unique<TShowSoundSession>(
        source,
        [this](const int16_t* samples, int64_t frames) {
          if (out) out->insert(out->end(), samples, samples + 2 * frames);
        },
        *clock);
  }
};

namespace {

// The engine's face of the session: the player itself, except that the
// session, not the engine, ends it.
class TExportMusic final : public TShowMusic {
 public:
  explicit TExportMusic(std::shared_ptr<TExportShowSound::TState> state) : fState(std::move(state)) {}
  // The engine lets its music go before its show: the session, which plays
  // that show, goes with it (what still fades is not written).
  ~TExportMusic() override { fState->session.reset(); }
  bool Start() override { return true; }
  void Stop() override {}
  void Run(bool run) override { Player().Run(run); }
  void SetTime(double time, double limit) override { Player().SetTime(time, limit); }
  double Position() override { return Player().Position(); }
  bool Ready() const override { return fState->session->Player().Ready(); }
  double LastLimit() const override { return fState->session->Player().LastLimit(); }
  float MasterVolume() override { return Player().MasterVolume(); }
  void SetMasterVolume(float volume) override { Player().SetMasterVolume(volume); }

 private:
  TZelMusicPlayer& Player() { return fState->session->Player(); }
  std::shared_ptr<TExportShowSound::TState> fState;
};

class TExportSessionSound final : public TExportSound {
 public:
  explicit TExportSessionSound(std::shared_ptr<TExportShowSound::TState> state) : fState(std::move(state)) {}

  void SoundUntil(uint64_t clockMs, bool, int64_t sampleFrames, std::vector<int16_t>& out) override {
    if (!fState->session) {
      out.insert(out.end(), static_cast<size_t>(2 * sampleFrames), 0);
      return;
    }
    fState->out = &out;
    fState->session->RenderFrames(sampleFrames);
    fState->out = nullptr;
    // The session moved the clock along the frame's samples; the export's
    // own reading stands.
    fState->clock->Set(clockMs);
  }
  void Finish() override {
    if (fState->session) fState->session->Finish();
  }

 private:
  std::shared_ptr<TExportShowSound::TState> fState;
};

}  // namespace

TExportShowSound::TExportShowSound() : fState(std::make_shared<TState>()) {}

TExportShowSound::~TExportShowSound() = default;

TShowMusicFactory TExportShowSound::MusicFactory() {
  return [state = fState](TZelSource& source) -> std::unique_ptr<TShowMusic> {
    state->Open(source);
    if (!state->session) return std::make_unique<TSilentShowMusic>();
    return std::make_unique<TExportMusic>(state);
  };
}

std::unique_ptr<TExportSound> TExportShowSound::MakeSound() { return std::make_unique<TExportSessionSound>(fState); }

}  // namespace zel
