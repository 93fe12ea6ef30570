/*
 * Renders the program's mix as 16-bit stereo frames in step with the program's clock, and writes
 * them to a WAV file or hands them to a sink. Pump turns the time elapsed into a frame count and
 * calls RenderFrames, which refills, mixes, writes and polls the clocks in chunks. fRenderLock
 * guards the counters these share, and Finish or the destructor writes the final sizes into the
 * header.
 */
#include "audio/wav_file_device.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "audio/wav_header.h"
#include "core/clock.h"
#include "core/log.h"

namespace zel {

namespace {

// Writes the low byte first, so the samples are little-endian as WAV needs, whatever the host's
// byte order.
void PutLe16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

TWavFileWaveOutDevice::TWavFileWaveOutDevice(const TString& path)
    : fPath(StringToUtf8(path)), fOrigin(Clock().Milliseconds()) {
  fFile = std::fopen(fPath.c_str(), "wb");
  if (!fFile) {
    Log().Write("!!! TWavFileWaveOutDevice: cannot create " + fPath);
    throw EAudioDevice("Cannot create the sound file " + fPath);
  }
  // Writes a header with no data yet, holding the place that Finish later fills with the sizes.
  WriteHeader();
  // The destructor does not run when a constructor throws, so the file is closed here before
  // raising.
  if (fFailed) {
    std::fclose(fFile);
    fFile = nullptr;
    throw EAudioDevice("Cannot write the sound file " + fPath);
  }
  Log().Write("TWavFileWaveOutDevice: writing " + fPath);
}

TWavFileWaveOutDevice::TWavFileWaveOutDevice(TFrameSink sink)
    : fSink(std::move(sink)), fOrigin(Clock().Milliseconds()) {}

TWavFileWaveOutDevice::~TWavFileWaveOutDevice() {
  Finish();
  if (fFile) std::fclose(fFile);
}

void TWavFileWaveOutDevice::Pump() {
  std::lock_guard guard(fRenderLock);
  const uint64_t now = Clock().Milliseconds();
  if (now <= fOrigin) return;
  // Frames due since the origin, rounded down: 25 ms gives 25 * 44100 / 1000 = 1102, and only
  // those not yet rendered are rendered now.
  const auto due = static_cast<int64_t>((now - fOrigin) * 44100 / 1000);
  if (due > fFramesRendered) RenderFrames(due - fFramesRendered);
}

void TWavFileWaveOutDevice::RenderFrames(int64_t frames) {
  std::lock_guard guard(fRenderLock);
  while (frames > 0) {
    // Chunks end where the clocks are due, so each poll sees the count of
    // exactly its 10 ms.
    const int64_t chunk = std::min({kChunkFrames, frames, fNextPoll - fFramesRendered});
    RefillAll();
    Mix(fChunk.data(), chunk);
    // With a limit of 1000 and 900 frames rendered, a chunk of 441 keeps 100 and later chunks keep
    // none, while mixing still goes on.
    const int64_t kept = fFrameLimit < 0 ? chunk : std::clamp<int64_t>(fFrameLimit - fFramesRendered, 0, chunk);
    WriteFrames(fChunk.data(), kept);
    fFramesWritten += kept;
    fFramesRendered += chunk;
    frames -= chunk;
    // Chunks stop at fNextPoll, so this equality is met exactly every 441 frames.
    if (fFramesRendered == fNextPoll) {
      fNextPoll += kPollFrames;
      PollTimers();
    }
  }
}

int64_t TWavFileWaveOutDevice::FramesWritten() {
  std::lock_guard guard(fRenderLock);
  return fFramesWritten;
}

void TWavFileWaveOutDevice::SetFrameLimit(int64_t frames) {
  std::lock_guard guard(fRenderLock);
  fFrameLimit = frames;
}

void TWavFileWaveOutDevice::WriteFrames(const int16_t* samples, int64_t frames) {
  if (frames <= 0) return;
  if (fSink) {
    fSink(samples, frames);
    return;
  }
  for (int64_t i = 0; i < 2 * frames; ++i) PutLe16(&fBytes[2 * i], static_cast<uint16_t>(samples[i]));
  const auto bytes = static_cast<size_t>(4 * frames);
  // After the first failure nothing more is written, so the failure is logged once, not once per
  // chunk.
  if (!fFailed && std::fwrite(fBytes.data(), 1, bytes, fFile) != bytes) WriteFailed("write");
}

void TWavFileWaveOutDevice::WriteHeader() {
  // The data size counts only the frames written, not those rendered past the frame limit.
  const auto header = WavHeader(GlobalOutputFormat(), 4 * fFramesWritten);
  // Seeking back to the end afterwards lets rendering go on appending frames after a Finish.
  if (std::fseek(fFile, 0, SEEK_SET) != 0 || std::fwrite(header.data(), 1, header.size(), fFile) != header.size() ||
      std::fseek(fFile, 0, SEEK_END) != 0) {
    WriteFailed("header");
  }
}

void TWavFileWaveOutDevice::Finish() {
  std::lock_guard guard(fRenderLock);
  // With a sink there is no file, so this does nothing.
  if (!fFile || fFailed) return;
  WriteHeader();
  if (std::fflush(fFile) != 0) WriteFailed("flush");
}

void TWavFileWaveOutDevice::WriteFailed(const char* what) {
  if (!fFailed) Log().Write(std::string("!!! TWavFileWaveOutDevice: ") + what + " failed on " + fPath);
  fFailed = true;
}

}  // namespace zel
