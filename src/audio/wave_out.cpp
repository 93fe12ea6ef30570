/*
 * Defines the global output format and converts between linear volumes and attenuations. It also
 * makes the output device, through an installed factory when one is set.
 */
#include "audio/wave_out.h"

#include <cmath>
#include <mutex>
#include <utility>

#include "audio/null_wave_out_device.h"
#include "audio/wav_file_device.h"

namespace zel {

TWaveFormat GlobalOutputFormat() { return Pcm16Format(44100, 2); }

int32_t VolumeToAttenuation(float volume) {
  // NaN fails every comparison, so it takes the silent branch too.
  if (!(volume > 0.0f)) return kSilentAttenuation;
  if (volume >= 1.0f) return 0;
  // Minus 600 per halving: a volume of 0.5 gives -600 and 0.25 gives -1200, which
  // AttenuationToVolume's exp2(a / 600) turns back into 0.5 and 0.25.
  const double attenuation = std::round(-600.0 * std::log2(1.0 / static_cast<double>(volume)));
  if (attenuation <= kSilentAttenuation) return kSilentAttenuation;
  return static_cast<int32_t>(attenuation);
}

float AttenuationToVolume(int32_t attenuation) {
  if (attenuation >= 0) return 1.0f;
  if (attenuation <= kSilentAttenuation) return 0.0f;
  return static_cast<float>(std::exp2(attenuation / 600.0));
}

double AttenuationGain(int32_t attenuation) {
  if (attenuation >= 0) return 1.0;
  if (attenuation <= kSilentAttenuation) return 0.0;
  // Gain is 10^(a / 2000), reading a as hundredths of a decibel: -600 gives about 0.501, close to
  // but not the 0.5 that AttenuationToVolume gives.
  return std::pow(10.0, attenuation / 2000.0);
}

std::unique_ptr<TWaveOutDevice> MakeChosenWaveOutDevice(const TWaveOutDeviceChoice& choice) {
  switch (choice.Kind) {
    case TWaveOutDeviceKind::Sdl: return CreateSdlWaveOutDevice();
    case TWaveOutDeviceKind::Null: return std::make_unique<TNullWaveOutDevice>();
    case TWaveOutDeviceKind::WavFile: return std::make_unique<TWavFileWaveOutDevice>(choice.Path);
  }
  // Reached only for a Kind outside the listed values, which then gets the silent device.
  return std::make_unique<TNullWaveOutDevice>();
}

std::unique_ptr<TWaveOutDevice> CreateWaveOutDevice(const TWaveOutDeviceChoice& choice) {
  // Called outside the service's lock: a factory may itself swap factories.
  if (const TWaveOutDeviceFactory factory = gWaveOutDeviceFactory.Get()) return factory(choice);
  return MakeChosenWaveOutDevice(choice);
}

}  // namespace zel
