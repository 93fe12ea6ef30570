/*
 * Runs the live sound output: TMusicPlayerClass owns the wave-out device, a timer made on first
 * use, and a list of raw channel pointers. fLock guards that list, the master volume, the stream
 * opener and closer, and the timer's creation. CreateMusicSystem makes the device, checks that it
 * is ready and starts the clock, logging any failure and returning nullptr. CreateChannel
 * registers each channel it returns and Unlist removes one. The destructor deletes the channels
 * still listed before releasing the timer and then the device.
 */
#include "audio/music_system.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "audio/channel.h"
#include "core/log.h"

namespace zel {

void TMusicPlayer::FreeChannel(TChannelMusic* channel) { delete channel; }

TMusicPlayerClass::TMusicPlayerClass(std::unique_ptr<TWaveOutDevice> device) : fDevice(std::move(device)) {}

TMusicPlayerClass::~TMusicPlayerClass() {
  // Each channel waits for its instances; the list's lock is not held then,
  // since a channel being freed leaves the list itself.
  for (;;) {
    // The pointer is taken under the lock but deleted outside it, because the channel's destructor
    // unlists itself, which takes the same lock.
    TChannelMusic* channel;
    {
      std::lock_guard lock(fLock);
      if (fChannels.empty()) break;
      channel = fChannels.back();
    }
    delete channel;
    std::lock_guard lock(fLock);
    // In case the channel did not leave the list on its own.
    std::erase(fChannels, channel);
  }
  // The timer, made by the device, is released before the device.
  fTimer.reset();
  fDevice.reset();
}

bool TMusicPlayerClass::IsReady() { return fDevice && fDevice->IsReady(); }

float TMusicPlayerClass::GetVolume() {
  std::lock_guard lock(fLock);
  return fMasterVolume;
}

void TMusicPlayerClass::SetVolume(float volume) {
  std::lock_guard lock(fLock);
  fMasterVolume = volume;
  // Channels already made get the new volume; new ones get it in CreateChannel.
  for (TChannelMusic* channel : fChannels) channel->SetMasterVolume(volume);
}

void TMusicPlayerClass::SetStreamCloser(TStreamCloser closer) {
  std::lock_guard lock(fLock);
  fCloser = std::move(closer);
}

void TMusicPlayerClass::SetStreamOpener(TStreamOpener opener) {
  std::lock_guard lock(fLock);
  fOpener = std::move(opener);
}

TStreamOpener TMusicPlayerClass::GetStreamOpener() {
  std::lock_guard lock(fLock);
  return fOpener;
}

TStreamCloser TMusicPlayerClass::GetStreamCloser() {
  std::lock_guard lock(fLock);
  return fCloser;
}

TTimerChannel& TMusicPlayerClass::Timer() {
  // Made on first use; StartClock and GetTime call this with fLock held.
  if (!fTimer) {
    ZEL_ASSERT(fDevice != nullptr, "");
    fTimer = fDevice->CreateTimer();
    ZEL_ASSERT(fTimer != nullptr, "");
  }
  // A stopped timer is started again on every call.
  if (!fTimer->IsRunning()) fTimer->Start();
  return *fTimer;
}

void TMusicPlayerClass::StartClock() {
  std::lock_guard lock(fLock);
  Timer();
}

double TMusicPlayerClass::GetTime() {
  std::lock_guard lock(fLock);
  try {
    return Timer().GetTime();
  } catch (const std::exception& e) {
    if (!fClockFailureLogged) Log().Write(std::string("Music system has no clock: ") + e.what());
    fClockFailureLogged = true;
    return 0;
  }
}

TChannelMusic* TMusicPlayerClass::CreateChannel(TStringView name, double startMs) {
  // Returns nullptr when the device is not ready or the channel was not created.
  if (!IsReady()) return nullptr;
  auto channel = std::make_unique<TChannelMusic>(*this, *fDevice, name, GetStreamOpener(), GetStreamCloser());
  if (!channel->Created()) return nullptr;
  const float volume = GetVolume();
  if (volume != 1.0f) channel->SetMasterVolume(volume);
  // -1 means no seek.
  if (startMs != -1) channel->Seek(startMs);
  std::lock_guard lock(fLock);
  // The pointer is listed before ownership passes out, so the destructor deletes any channel still
  // listed.
  fChannels.push_back(channel.get());
  return channel.release();
}

int64_t TMusicPlayerClass::DeviceFrameAt(double clockMs) {
  std::lock_guard lock(fLock);
  // -1 until the timer exists.
  return fTimer ? fTimer->DeviceFrameAt(clockMs) : -1;
}

void TMusicPlayerClass::Unlist(TChannelMusic* channel) {
  std::lock_guard lock(fLock);
  std::erase(fChannels, channel);
}

int TMusicPlayerClass::ChannelCount() {
  std::lock_guard lock(fLock);
  return static_cast<int>(fChannels.size());
}

std::unique_ptr<TMusicPlayer> CreateMusicSystem(const TWaveOutDeviceChoice& choice) {
  std::unique_ptr<TWaveOutDevice> device;
  try {
    device = CreateWaveOutDevice(choice);
  } catch (const std::exception& e) {
    Log().Write(std::string("Sound device not made: ") + e.what());
    return nullptr;
  }
  if (!device || !device->IsReady()) {
    Log().Write("Sound device not ready");
    return nullptr;
  }
  auto musicSystem = std::make_unique<TMusicPlayerClass>(std::move(device));
  try {
    musicSystem->StartClock();
  } catch (const std::exception& e) {
    Log().Write(std::string("Sound device clock not made: ") + e.what());
    return nullptr;
  }
  return musicSystem;
}

}  // namespace zel
