/*
 * A mixing-device stream that keeps a ring of whole frames between a client that writes ahead and
 * a mixer that reads behind. The client's steps, StartStep and then RefillStep, run on a feeder
 * thread, or inline and pump-driven in lockstep mode. They run under the fill lock, which also
 * orders them against closing. MixInto runs under the ring lock. It reads frames directly when the
 * format matches the output, or through the resampler into a staging area otherwise. Stop only
 * sets a flag and wakes the feeder, whose next refill fades the queued sound beyond the stop
 * guard. The start frame can delay a stream's first sound or trim its late frames.
 */
#include "audio/mixer_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <span>
#include <string>

#include "audio/feeder_thread.h"
#include "audio/mixer_device.h"
#include "core/log.h"

namespace zel {

namespace {

bool IsOutputLayout(const TWaveFormat& format) {
  const TWaveFormat global = GlobalOutputFormat();
  return format.FormatTag == global.FormatTag && format.Channels == global.Channels &&
         format.SamplesPerSec == global.SamplesPerSec && format.BitsPerSample == global.BitsPerSample;
}

int16_t SampleAt(const uint8_t* bytes, int64_t index) {
  int16_t sample;
  // memcpy reads a sample at any byte offset without alignment or aliasing trouble.
  std::memcpy(&sample, bytes + 2 * index, sizeof sample);
  return sample;
}

// Adds count 16-bit samples, scaled by gain and rounded to nearest; a gain
// of exactly 1 passes them unchanged and a gain of 0 adds nothing.
void AddSamples(int32_t* accumulator, const uint8_t* samples, int64_t count, double gain) {
  // lround rounds halves away from zero: 3 at gain 0.5 adds 2. A gain of 0, a negative gain or NaN
  // adds nothing, because gain > 0.0 is false for all three.
  if (gain == 1.0) {
    for (int64_t i = 0; i < count; ++i) accumulator[i] += SampleAt(samples, i);
  } else if (gain > 0.0) {
    for (int64_t i = 0; i < count; ++i) {
      accumulator[i] += static_cast<int32_t>(std::lround(SampleAt(samples, i) * gain));
    }
  }
}

}  // namespace

bool TMixerWaveOutBuffer::Playable(const TWaveFormat& format) {
  if (format.FormatTag != static_cast<uint16_t>(TWaveFormatTag::Pcm)) return false;
  if (format.BitsPerSample != 8 && format.BitsPerSample != 16) return false;
  if (format.Channels != 1 && format.Channels != 2 && format.Channels != 6) return false;
  // A rate no sound card plays would make a ring of gigabytes.
  if (format.SamplesPerSec == 0 || format.SamplesPerSec > kMaxRate) return false;
  // 16-bit stereo needs a block align of 4, and 8-bit 6-channel needs 6.
  return format.BlockAlign == format.Channels * format.BitsPerSample / 8;
}

TMixerWaveOutBuffer::TMixerWaveOutBuffer(TMixerWaveOutDevice& device, const TWaveFormat& format,
                                         TWaveOutBufferClient& client, bool lockstep)
    : fDevice(&device), fFormat(format), fClient(client), fLockstep(lockstep) {
  ZEL_ASSERT(Playable(format), "TMixerWaveOutBuffer: unplayable format");
  fFrameBytes = format.BlockAlign;
  // Half the ring is one second: 44100 Hz at 4 bytes per frame gives 176400 bytes, and the ring is
  // 352800.
  fHalfSize = static_cast<int64_t>(format.SamplesPerSec) * fFrameBytes;
  fSize = 2 * fHalfSize;
  fRing.resize(static_cast<size_t>(fSize));
  if (!IsOutputLayout(format)) fResampler = std::make_unique<TPcmResampler>(format, GlobalOutputFormat());
  // In lockstep mode fFeeder stays null.
  if (!lockstep) fFeeder = std::make_unique<TDSEventThread>([this] { StartStep(); }, [this] { RefillStep(); });
}

TMixerWaveOutBuffer::~TMixerWaveOutBuffer() {
  // Out of the device's list first: after this neither the mixer nor a
  // lockstep pump picks the buffer up, and the fill lock below waits out a
  // refill step a pump had already begun.
  if (fDevice) fDevice->RemoveBuffer(this);
  // fResumed is set only by Play on a non-lockstep buffer, so fFeeder exists whenever it is
  // dereferenced below.
  bool resumed;
  {
    std::lock_guard fill(fFillLock);
    // Once closed, later start and refill steps return early and Play no longer resumes the
    // feeder.
    fClosed = true;
    resumed = fResumed;
  }
  if (resumed && !fFeeder->Quit()) {
    Log().Write("!!! TMixerWaveOutBuffer: the feeder thread did not end");
  }
  fFeeder.reset();
}

int64_t TMixerWaveOutBuffer::StopGuardBytes() const {
  // The division comes before the frame-byte multiply, so the guard is always a whole number of
  // frames.
  return static_cast<int64_t>(fFormat.SamplesPerSec) * TWaveOutBuffer::kStopGuardMs / 1000 * fFrameBytes;
}

float TMixerWaveOutBuffer::GetVolume() {
  const float volume = fVolume.load(std::memory_order_relaxed);
  // A negative value means the volume was never set or was set to NaN; the attenuation then gives
  // the answer.
  if (volume >= 0.0f) return volume;
  return AttenuationToVolume(Attenuation());
}

void TMixerWaveOutBuffer::SetVolume(float volume) {
  // NaN is kept as "unknown": the attenuation (silent) then answers.
  fVolume.store(std::isnan(volume) ? -1.0f : std::max(volume, 0.0f), std::memory_order_relaxed);
  // The attenuation is derived from the unclamped volume, NaN included; the mixer uses only the
  // attenuation.
  fAttenuation.store(VolumeToAttenuation(volume), std::memory_order_relaxed);
}

void TMixerWaveOutBuffer::SetStartFrame(int64_t deviceFrame) {
  fStartFrame.store(deviceFrame, std::memory_order_release);
}

void TMixerWaveOutBuffer::Play() {
  if (fLockstep) {
    StartStep();
    return;
  }
  std::lock_guard fill(fFillLock);
  // A second Play, or a Play after close, does nothing.
  if (fResumed || fClosed) return;
  fResumed = true;
  fFeeder->Resume();
}

void TMixerWaveOutBuffer::Stop() {
  // The flag is taken by the next refill step; Wake only lets the feeder run that step sooner.
  // With no feeder, the next pumped refill takes it.
  fStopRequested.store(true, std::memory_order_release);
  if (fFeeder) fFeeder->Wake();
}

// Three quarters of the ring, rounded down to whole frames: 352800 * 3 / 4 = 264600 bytes, which
// is 66150 four-byte frames.
int64_t TMixerWaveOutBuffer::FirstFillSize() { return fSize * 3 / 4 / fFrameBytes * fFrameBytes; }

int64_t TMixerWaveOutBuffer::QueuedBytes() {
  const int64_t consumed = fConsumed.load(std::memory_order_acquire);
  return fWritten.load(std::memory_order_acquire) - consumed;
}

double TMixerWaveOutBuffer::PlayedTime() {
  const int64_t frames = fConsumed.load(std::memory_order_acquire) / fFrameBytes;
  // Counts only whole consumed frames: 176400 bytes at 44100 Hz and 4 bytes per frame is 1000 ms.
  return static_cast<double>(frames) * 1000.0 / fFormat.SamplesPerSec;
}

void TMixerWaveOutBuffer::StartStep() {
  std::lock_guard fill(fFillLock);
  if (fClosed || fStarted) return;
  fStarted = true;
  const int64_t length = FirstFillSize();
  fClient.FirstFill(*this, Ring(), length);
  // written is published before playing, so a mixer that sees Playing also sees the first fill.
  fWritten.store(length, std::memory_order_release);
  fPlaying.store(true, std::memory_order_release);
}

void TMixerWaveOutBuffer::RefillStep() {
  std::lock_guard fill(fFillLock);
  if (fClosed || !fStarted) return;
  // The exchange clears the request, so each stop fades once, and the fade comes before the new
  // data is written.
  if (fStopRequested.exchange(false, std::memory_order_acq_rel)) FadeQueued();
  WriteFreeRoom();
}

void TMixerWaveOutBuffer::FadeQueued() {
  // The ring lock keeps the mixer out while the queued audio is rewritten,
  // and it freezes consumed, so the region cannot start being played.
  std::lock_guard ring(fRingLock);
  const int64_t written = fWritten.load(std::memory_order_acquire);
  const int64_t from = fConsumed.load(std::memory_order_acquire) + StopGuardBytes();
  if (from >= written) return;  // nothing beyond the guard: nothing fades
  // Wrap example with a ring of 1000: from 900 and written 1200 fade 100 bytes at offset 900, then
  // 200 from the ring's start.
  const int64_t offset = from % fSize;
  const int64_t first = std::min(written - from, fSize - offset);
  fClient.FadeOutQueued(*this, Ring() + offset, first);
  if (first < written - from) fClient.FadeOutQueued(*this, Ring(), written - from - first);
}

void TMixerWaveOutBuffer::WriteFreeRoom() {
  const int64_t written = fWritten.load(std::memory_order_acquire);
  const int64_t queued = written - fConsumed.load(std::memory_order_acquire);
  // No more than half the ring or the free room, rounded down to whole frames. With 300000 of
  // 352800 bytes queued, 52800 bytes are written.
  const int64_t length = std::min(fHalfSize, fSize - queued) / fFrameBytes * fFrameBytes;
  if (length <= 0) return;
  // No ring lock: the mixer reads only below written, and this region lies
  // beyond it until written moves past each part.
  const int64_t offset = written % fSize;
  const int64_t first = std::min(length, fSize - offset);
  fClient.Refill(*this, Ring() + offset, first);
  // Each part is published as soon as it is written, so the mixer can start on the first part
  // before the wrap.
  fWritten.store(written + first, std::memory_order_release);
  if (first < length) {
    fClient.Refill(*this, Ring(), length - first);
    fWritten.store(written + length, std::memory_order_release);
  }
}

void TMixerWaveOutBuffer::MixInto(int32_t* accumulator, int64_t frames, int64_t deviceFrame) {
  if (frames <= 0 || !Playing()) return;
  std::lock_guard ring(fRingLock);
  const int64_t lead = TakeStartLead(frames, deviceFrame);
  if (lead >= frames) return;
  // The accumulator holds two int32 values per output frame, so the lead skips 2 * lead of them.
  accumulator += 2 * lead;
  frames -= lead;
  const double gain = AttenuationGain(Attenuation());
  const int64_t mixed = fResampler ? MixConverted(accumulator, frames, gain) : MixSameFormat(accumulator, frames, gain);
  // Frames the lead left to fill but the mix could not supply count as shortfall.
  NoteShortfall(frames - mixed);
}

int64_t TMixerWaveOutBuffer::MixSameFormat(int32_t* accumulator, int64_t frames, double gain) {
  const int64_t consumed = fConsumed.load(std::memory_order_acquire);
  const int64_t available = (fWritten.load(std::memory_order_acquire) - consumed) / fFrameBytes;
  const int64_t count = std::min(frames, available);
  const int64_t offset = consumed % fSize;
  // The ring holds whole frames, so a frame never straddles the wrap.
  const int64_t first = std::min(count, (fSize - offset) / fFrameBytes);
  AddSamples(accumulator, Ring() + offset, first * 2, gain);
  AddSamples(accumulator + first * 2, Ring(), (count - first) * 2, gain);
  fConsumed.store(consumed + count * fFrameBytes, std::memory_order_release);
  return count;
}

int64_t TMixerWaveOutBuffer::TakeStartLead(int64_t frames, int64_t deviceFrame) {
  const int64_t start = fStartFrame.load(std::memory_order_acquire);
  if (start < 0 || deviceFrame < 0) return 0;
  if (start >= deviceFrame + frames) return frames;
  fStartFrame.store(-1, std::memory_order_release);
  // For a block of 256 frames at device frame 900: a start at 1000 gives a lead of 100; a start at
  // 800 drops 100 late frames with lead 0; a start at 2000 leaves the start frame in place and
  // silences the whole block.
  if (start >= deviceFrame) return start - deviceFrame;
  SkipFrames(deviceFrame - start);
  return 0;
}

void TMixerWaveOutBuffer::SkipFrames(int64_t frames) {
  if (!fResampler) {
    const int64_t consumed = fConsumed.load(std::memory_order_acquire);
    const int64_t available = (fWritten.load(std::memory_order_acquire) - consumed) / fFrameBytes;
    fConsumed.store(consumed + std::min(frames, available) * fFrameBytes, std::memory_order_release);
    return;
  }
  // Skipping in slices of 4096 keeps the staging area from growing to the whole gap.
  constexpr int64_t kStep = 4096;
  while (frames > 0) {
    const int64_t wanted = std::min(frames, kStep);
    StageConverted(wanted);
    // Staged output is 4 bytes per frame.
    const int64_t count = std::min(wanted, fStaging.Length() / 4);
    // Stops when nothing more could be converted, so a short buffer leaves part of the gap
    // unskipped.
    if (count <= 0) return;
    fStaging.Consume(count * 4);
    frames -= count;
  }
}

void TMixerWaveOutBuffer::StageConverted(int64_t frames) {
  constexpr int64_t kOutputFrameBytes = 4;
  const int64_t rate = fFormat.SamplesPerSec;
  const int64_t outputRate = GlobalOutputFormat().SamplesPerSec;
  while (fStaging.Length() < frames * kOutputFrameBytes) {
    const int64_t consumed = fConsumed.load(std::memory_order_acquire);
    const int64_t queuedFrames = (fWritten.load(std::memory_order_acquire) - consumed) / fFrameBytes;
    if (queuedFrames <= 0) return;
    // Just enough input for what is missing (one frame more for the
    // rounding), so that little waits in the staging area.
    const int64_t missing = frames - fStaging.Length() / kOutputFrameBytes;
    // At 22050 Hz input and 44100 Hz output, 100 missing frames ask for 100 * 22050 / 44100 + 1 =
    // 51 input frames.
    const int64_t wanted = std::min(queuedFrames, missing * rate / outputRate + 1);
    const int64_t offset = consumed % fSize;
    // Capped at the ring's end; the rest after the wrap is read on the next pass of the loop.
    const int64_t bytes = std::min(wanted * fFrameBytes, fSize - offset);
    const int64_t used =
        fResampler->Convert(std::span<const uint8_t>(Ring() + offset, static_cast<size_t>(bytes)), fStaging);
    if (used <= 0) return;  // a format the resampler cannot convert
    // consumed moves by the bytes the resampler used, which may be fewer than offered; leftovers
    // are offered again.
    fConsumed.store(consumed + used, std::memory_order_release);
  }
}

int64_t TMixerWaveOutBuffer::MixConverted(int32_t* accumulator, int64_t frames, double gain) {
  StageConverted(frames);
  const int64_t count = std::min(frames, fStaging.Length() / 4);
  AddSamples(accumulator, fStaging.Data(), count * 2, gain);
  fStaging.Consume(count * 4);
  return count;
}

void TMixerWaveOutBuffer::NoteShortfall(int64_t missingFrames) {
  if (missingFrames <= 0) {
    fShort = false;
    return;
  }
  // Logs once per underrun episode; a block mixed in full ends the episode.
  if (fShort) return;
  fShort = true;
  Log().Write("TMixerWaveOutBuffer underrun: " + std::to_string(missingFrames) + " frames of silence, " +
              std::to_string(QueuedBytes()) + " bytes queued");
}

}  // namespace zel
