/*
 * Plays one instance of a file channel. Make opens a stream and a decoder (or takes a composite
 * decoder from the hook), matches the decoder to the output format and creates a device buffer
 * whose fill callbacks this object serves. Prepare decodes the first fill ahead into fPreload.
 * Play sets up a fade-in and starts the buffer, and Stop arms a fade-out. The feeder's FirstFill,
 * Refill and FadeOutQueued scale the data by the gain under fGainLock. Once a fade-out reaches
 * silence or the data ends, ScheduleEnd works out when the queued audio has sounded and hands the
 * instance to the channel killer.
 */
#include "audio/music_channel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/channel_killer.h"
#include "audio/decoder_factory.h"
#include "audio/music_system.h"
#include "core/clock.h"
#include "core/log.h"

namespace zel {

namespace {

// These are the only sample formats ApplyGain can scale in place.
bool IntegerPcm(const TWaveFormat& format) {
  return format.FormatTag == static_cast<uint16_t>(TWaveFormatTag::Pcm) &&
         (format.BitsPerSample == 8 || format.BitsPerSample == 16);
}

// AvgBytesPerSec is not compared; it follows from the fields that are.
bool SameLayout(const TWaveFormat& a, const TWaveFormat& b) {
  return a.FormatTag == b.FormatTag && a.Channels == b.Channels && a.SamplesPerSec == b.SamplesPerSec &&
         a.BitsPerSample == b.BitsPerSample && a.BlockAlign == b.BlockAlign;
}

// Frames of a fade of ms at the rate; at least one.
int64_t FadeFrames(uint32_t ms, uint32_t rate) { return std::max<int64_t>(1, static_cast<int64_t>(ms) * rate / 1000); }

}  // namespace

TWaveFormat InstanceOutputFormat(const TMediaInfo& info) {
  // Compressed kinds already describe 16-bit output; float, 24 and 32-bit
  // data is converted to 16 bits.
  if (IntegerPcm(info.Format)) return info.Format;
  return Pcm16Format(info.Format.SamplesPerSec, info.Format.Channels);
}

TMusicChannel::TMusicChannel(const TInstanceSetup& setup) : fOwner(setup.Owner), fCloser(setup.Closer) {}

// The constructor is private, so instances come only from here. A failed Open and a thrown
// exception are both logged and give null, and unique_ptr then runs the destructor on the
// half-opened instance.
std::unique_ptr<TMusicChannel> TMusicChannel::Make(const TInstanceSetup& setup) {
  std::unique_ptr<TMusicChannel> instance(new TMusicChannel(setup));
  try {
    if (instance->Open(setup)) return instance;
    Log().Write("Music channel not made: " + QuoteShowText(TStringView(setup.Name)));
  } catch (const std::exception& e) {
    Log().Write("Music channel not made: " + QuoteShowText(TStringView(setup.Name)) + ": " + e.what());
  }
  return nullptr;
}

TMusicChannel::~TMusicChannel() {
  try {
    fBuffer.reset();
    fDecoder.reset();
    // Only a non-composite instance owns a stream. Errors are logged rather than thrown out of the
    // destructor.
    if (fStream) StreamWrapper().Close(std::move(fStream), fCloser);
  } catch (const std::exception& e) {
    Log().Write(std::string("Music channel close: ") + e.what());
  }
}

bool TMusicChannel::Open(const TInstanceSetup& setup) {
  // A copy, because the WAV case below rewrites DataOffset.
  TMediaInfo info = setup.Info;
  fFormat = InstanceOutputFormat(info);
  if (setup.Composite) {
    const TCompositeSoundHooks hooks = gCompositeSoundHooks.Get();
    if (!hooks.MakeDecoder || !setup.MusicSystem) return false;
    fDecoder = hooks.MakeDecoder(*setup.MusicSystem, setup.Name, info, setup.Opener, setup.Closer);
  } else {
    if (info.Kind == TMediaKind::Mpeg && info.MpegInRiff) {
      // The MPEG data of a WAV file reads as a plain MPEG stream.
      fStream = StreamWrapper().OpenShifted(setup.Name, info.DataOffset, setup.Opener);
      // The shifted stream begins at the WAV's data offset, so the decoder's offsets count from 0.
      info.DataOffset = 0;
    } else {
      fStream = StreamWrapper().Open(setup.Name, setup.Opener);
    }
    if (!fStream) return false;
    fDecoder = CreateDecoder(fStream.get(), setup.Name, info);
  }
  if (!fDecoder || !fDecoder->Open(info)) return false;
  // This has to run before the buffer is created, since it may replace fFormat and the buffer is
  // made in fFormat.
  MatchDecoderOutput();
  if (!setup.Device) return false;
  // The buffer calls back into this object through FirstFill, FadeOutQueued and Refill.
  fBuffer = setup.Device->CreateBuffer(fFormat, *this);
  if (!fBuffer) return false;
  fBuffer->SetVolume(setup.DeviceVolume);
  return true;
}

void TMusicChannel::MatchDecoderOutput() {
  const TWaveFormat decoded = fDecoder->OutputFormat();
  if (SameLayout(decoded, fFormat)) return;
  // The converter makes one or two channels; other layouts play as they
  // are decoded.
  if (fFormat.Channels <= 2) {
    fDecoder->SetTargetFormat(fFormat);
  } else if (IntegerPcm(decoded)) {
    // A layout of more than two channels that decodes to non-integer PCM leaves both fFormat and
    // the decoder as they are.
    fFormat = decoded;
  }
}

void TMusicChannel::Prepare(double ms) {
  ZEL_ASSERT(State() == TInstanceState::Idle, "");
  fDecoder->Seek(ms);
  const int64_t size = fBuffer->FirstFillSize();
  // The preload is filled with silence first. A negative first-fill size gives an empty preload.
  std::vector<uint8_t> preload(static_cast<size_t>(std::max<int64_t>(0, size)), Silence());
  const bool more = Decode(preload.data(), static_cast<int64_t>(preload.size()));
  fEndOfData.store(!more, std::memory_order_release);
  // Decoding runs outside the lock because only this thread uses the decoder before playing. Only
  // the shared fields are set under it.
  std::lock_guard lock(fGainLock);
  fStartOffset = ms;
  fPreload = std::move(preload);
  fPrepared = true;
}

bool TMusicChannel::PreparedAt(double ms) {
  std::lock_guard lock(fGainLock);
  // The time is compared exactly, so a preparation only matches the same ms value it was made
  // with.
  return fPrepared && fState == TInstanceState::Idle && fStartOffset == ms;
}

// Copies whatever the decoder has, up to length, and pads the rest with silence. A thrown error is
// logged once, gives a full block of silence and counts as the end of the data.
bool TMusicChannel::Decode(uint8_t* data, int64_t length) {
  try {
    const bool more = fDecoder->Fill(length);
    const int64_t available = std::min(length, fDecoder->Output.Length());
    std::memcpy(data, fDecoder->Output.Data(), static_cast<size_t>(std::max<int64_t>(0, available)));
    if (available < length) std::memset(data + available, Silence(), static_cast<size_t>(length - available));
    fDecoder->Output.Consume(available);
    return more;
  } catch (const std::exception& e) {
    if (!fDecodeFailureLogged) Log().Write(std::string("Music channel decode: ") + e.what());
    fDecodeFailureLogged = true;
    std::memset(data, Silence(), static_cast<size_t>(length));
    return false;
  }
}

bool TMusicChannel::Prepared() {
  std::lock_guard lock(fGainLock);
  return fPrepared;
}

void TMusicChannel::Play(uint32_t fadeMs, int64_t startFrame) {
  // Play without a prior Prepare starts from the beginning of the file.
  if (!Prepared()) Prepare(0);
  {
    std::lock_guard lock(fGainLock);
    fState = TInstanceState::Playing;
    fFadeOutFrames = 0;
    // Without a fade the sound starts at full level: a one-frame ramp from
    // 0 would silence its first frame.
    fFadingIn = fadeMs > 0;
    fGainValue = fFadingIn ? 0.0f : 1.0f;
    // For example, 500 ms at 44100 Hz gives 22050 frames and a step of 1/22050. With fadeMs 0,
    // FadeFrames gives 1.
    fGainStep = 1.0f / static_cast<float>(FadeFrames(fadeMs, fFormat.SamplesPerSec));
  }
  fBuffer->SetStartFrame(startFrame);
  // Both calls are made outside fGainLock, as the header requires.
  fBuffer->Play();
}

void TMusicChannel::Stop(uint32_t fadeMs) {
  // This is read before locking because Position takes fGainLock itself, and std::mutex is not
  // recursive.
  const double position = Position();
  {
    std::lock_guard lock(fGainLock);
    // A repeated stop keeps the position of the first one.
    if (fState != TInstanceState::Stopping) fStopPosition = position;
    fFadeOutFrames = FadeFrames(fadeMs, fFormat.SamplesPerSec);
    fFadingIn = false;
    // The step is sized for a full ramp from 1. Starting from a lower gain, the ramp reaches 0
    // sooner: from 0.5 with 100 frames, silence comes after 50 frames.
    fGainStep = 1.0f / static_cast<float>(fFadeOutFrames);
    fState = TInstanceState::Stopping;
    // A pending fade-out lets ScheduleEnd move the end time even after the instance has been
    // handed over.
    fFadeOutPending = true;
    ++fStops;
  }
  if (fBuffer) fBuffer->Stop();
}

double TMusicChannel::Position() {
  double offset;
  {
    std::lock_guard lock(fGainLock);
    // While stopping, the position is held at the point of the stop.
    if (fState == TInstanceState::Stopping) return fStopPosition;
    offset = fStartOffset;
  }
  return fBuffer ? fBuffer->PlayedTime() + offset : offset;
}

void TMusicChannel::SetDeviceVolume(float volume) {
  if (fBuffer) fBuffer->SetVolume(volume);
}

TInstanceState TMusicChannel::State() {
  std::lock_guard lock(fGainLock);
  return fState;
}

float TMusicChannel::Gain() {
  std::lock_guard lock(fGainLock);
  return fGainValue;
}

int64_t TMusicChannel::KillAfter() {
  std::lock_guard lock(fGainLock);
  return fKillAfter;
}

bool TMusicChannel::DueToFree(uint64_t now) {
  std::lock_guard lock(fGainLock);
  // now - fKillFrom is the time elapsed since scheduling. For example, fKillAfter 120 scheduled at
  // 1000 is due at now 1121. kNotScheduled (-1) is never due.
  return fKillAfter >= 0 && fKillAfter < static_cast<int64_t>(now - fKillFrom);
}

bool TMusicChannel::HandedToKiller() {
  std::lock_guard lock(fGainLock);
  return fHanded;
}

void TMusicChannel::CloseOutput() { fBuffer.reset(); }

bool TMusicChannel::ApplyGain(uint8_t* data, int64_t length, int64_t& handled, bool advance) {
  const bool fadingOut = fFadeOutFrames > 0;
  // Once a fade-out has reached 0, fFadeOutFrames stays set, so all later data is scaled by 0 and
  // the call keeps returning true.
  if (!fFadingIn && !fadingOut) return false;
  const int bits = fFormat.BitsPerSample;
  ZEL_ASSERT(bits == 8 || bits == 16, "");
  const int64_t frameBytes = fFormat.BlockAlign;
  // The count of samples across all channels in one frame: stereo 16-bit has BlockAlign 4, which
  // gives 2.
  const int64_t samples = frameBytes / (bits / 8);
  bool reached = false;
  // A trailing partial frame is left unscaled.
  for (int64_t frame = 0; frame + frameBytes <= length; frame += frameBytes) {
    // The gain is read once per frame, so every channel of a frame gets the same gain.
    const double gain = fGainValue;
    uint8_t* sample = data + frame;
    for (int64_t s = 0; s < samples; ++s) {
      if (bits == 16) {
        int16_t value;
        std::memcpy(&value, sample, 2);
        const long scaled = std::clamp(std::lround(value * gain), -32768L, 32767L);
        value = static_cast<int16_t>(scaled);
        std::memcpy(sample, &value, 2);
        sample += 2;
      } else {
        // 8-bit samples are unsigned, centred on 128: 200 at gain 0.5 becomes 36 + 128 = 164.
        const long scaled = std::lround((static_cast<int>(*sample) - 128) * gain) + 128;
        *sample = static_cast<uint8_t>(std::clamp(scaled, 0L, 255L));
        sample += 1;
      }
    }
    // With advance false the data is still scaled, but the gain holds.
    if (!advance) continue;
    if (fFadingIn) {
      fGainValue += fGainStep;
      if (fGainValue >= 1.0f) {
        fGainValue = 1.0f;
        fFadingIn = false;
      }
    } else if (fadingOut) {
      fGainValue -= fGainStep;
      if (fGainValue <= 0.0f) {
        fGainValue = 0.0f;
        // Only the first frame that reaches 0 sets handled.
        if (!reached) handled = frame + frameBytes;
        reached = true;
      }
    }
  }
  return reached;
}

void TMusicChannel::ScheduleEnd(int64_t handledBytes) {
  // This is read before taking the lock, because buffer calls are made without it.
  const int64_t queued = fBuffer ? fBuffer->QueuedBytes() : 0;
  bool hand = false;
  {
    std::lock_guard lock(fGainLock);
    // Once the instance has been handed over, only a newly armed fade-out can move the end.
    if (fHanded && !fFadeOutPending) return;
    const double bytesPerSecond = std::max<uint32_t>(1, fFormat.AvgBytesPerSec);
    // For example, 17640 bytes at 176400 B/s gives 100 ms, so fKillAfter is 120. With nothing
    // queued or handled, after is 0 and becomes 2000, so fKillAfter is 2020.
    int64_t after = std::llround(static_cast<double>(queued + handledBytes) / bytesPerSecond * 1000.0);
    if (after <= 0) after += kEmptyQueueKillMs;
    fKillAfter = after + kKillMarginMs;
    fKillFrom = Clock().Milliseconds();
    fFadeOutPending = false;
    hand = !fHanded;
    fHanded = true;
  }
  // The first scheduling hands the instance to the killer, outside the lock.
  if (hand) ChannelKiller().Add(this);
}

void TMusicChannel::FirstFill(TWaveOutBuffer& buffer, uint8_t* data, int64_t length) {
  (void)buffer;
  bool reached;
  int64_t handled = 0;
  {
    std::lock_guard lock(fGainLock);
    const int64_t taken = std::min<int64_t>(length, static_cast<int64_t>(fPreload.size()));
    std::memcpy(data, fPreload.data(), static_cast<size_t>(std::max<int64_t>(0, taken)));
    if (taken < length) std::memset(data + taken, Silence(), static_cast<size_t>(length - taken));
    // Swapping with an empty vector frees the preload's memory, which clear would keep.
    std::vector<uint8_t>().swap(fPreload);
    reached = ApplyGain(data, length, handled);
  }
  if (reached) ScheduleEnd(handled);
}

// This only rescales data that is already queued; nothing is decoded here.
void TMusicChannel::FadeOutQueued(TWaveOutBuffer& buffer, uint8_t* data, int64_t length) {
  (void)buffer;
  bool reached;
  int64_t handled = 0;
  {
    std::lock_guard lock(fGainLock);
    reached = ApplyGain(data, length, handled);
  }
  if (reached) ScheduleEnd(handled);
}

void TMusicChannel::Refill(TWaveOutBuffer& buffer, uint8_t* data, int64_t length) {
  (void)buffer;
  uint64_t stopsBefore;
  {
    std::lock_guard lock(fGainLock);
    // fStops is taken before decoding so that a Stop arriving during Decode can be detected
    // afterwards.
    stopsBefore = fStops;
  }
  const bool more = Decode(data, length);
  fEndOfData.store(!more, std::memory_order_release);
  bool reached;
  int64_t handled = 0;
  {
    std::lock_guard lock(fGainLock);
    // A stop that came while this data was decoded is faded over the queue
    // from the device's guard on, this data included: ramping it here too
    // would reach silence early and cut the sound where the fade begins.
    reached = ApplyGain(data, length, handled, fStops == stopsBefore);
  }
  if (!more) {
    // At the end of the data, the end is due once this whole block has sounded after the queue.
    ScheduleEnd(length);
  } else if (reached) {
    ScheduleEnd(handled);
  }
}

}  // namespace zel
