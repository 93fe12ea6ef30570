// The sound card through SDL audio: one output stream in the global format
// whose callback mixes every buffer of the device. The buffers are fed by
// feeder threads of their own; the clock polls on a thread of its own; a
// keeper thread opens the card again when it went away (output_keeper.h).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "audio/mixer_device.h"
#include "audio/output_keeper.h"

namespace zel {

class TSdlWaveOutDevice : public TMixerWaveOutDevice, private TOutputPort {
 public:
  // Frames SDL asks for in one callback.
  static constexpr uint16_t kCallbackFrames = 1024;

  // Opens the default output; a failure leaves the device not ready
  // (and says why in a "!!!" log line).
  TSdlWaveOutDevice();
  // Closes the output before the buffers can go.
  ~TSdlWaveOutDevice() override;

  // Ready once the card was opened, also while the keeper waits for it to
  // come back.
  bool IsReady() override { return fReady; }

 private:
  // TOutputPort, on the keeper's thread after the start.
  bool Open() override;
  void Close() override;
  bool Connected() override;
  void Keep();

  uint32_t fDeviceId = 0;
  bool fSubsystemStarted = false;
  bool fReady = false;
  std::unique_ptr<TOutputKeeper> fKeeper;
  std::thread fKeeperThread;
  std::mutex fStopLock;
  std::condition_variable fStopSignal;
  bool fStopping = false;
};

}  // namespace zel
