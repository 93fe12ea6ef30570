/*
 * Reads sound through the media library bridge for three callers: a converter that decodes one
 * audio stream of a named file into the global output format, a WMA decoder library that accepts
 * only ASF files and keeps at most two channels, and a probe that marks a file with a decodable
 * audio stream as the media-library kind. The converter and the WMA decoder open a media handle on
 * the caller's stream, then one audio stream on it, and close that stream before the file; the two
 * probes only open the file, read its facts and close it. RegisterMediaLibraryAudio must run
 * before the player's decoder factory, decoder-library table and identification parser can reach
 * any of them.
 */
#include "video/ffmpeg/media_audio.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "audio/decoder_factory.h"
#include "audio/media_info_extractor.h"
#include "audio/stream_gate.h"
#include "audio/wave_out.h"

namespace zel {

namespace {

// The name a file is opened under when only its extension is known: FFmpeg
// takes the extension as a hint.
const TString kAnonymousName = u"qwe";

// Milliseconds of a duration in µs, rounded and kept in range.
int32_t DurationMsOf(int64_t us) {
  // Negative durations count as 0, and the quotient is rounded to nearest: 1,234,567 µs gives
  // 1234.567 and so 1235 ms.
  const double ms = std::nearbyint(static_cast<double>(std::max<int64_t>(us, 0)) / 1000.0);
  // Clamped while still a double, so a duration beyond INT32_MAX milliseconds (about 24.8 days)
  // gives INT32_MAX instead of an out-of-range conversion.
  return static_cast<int32_t>(std::min(ms, static_cast<double>(std::numeric_limits<int32_t>::max())));
}

// Opens the file and its audio stream number; none (and the file closed
// again) when either fails.
std::unique_ptr<TMediaHandle> OpenAudioFile(TFFMpegDll& dll, TStringView name, TStream& stream, int32_t number,
                                            TAudioStreamInfo& info) {
  auto handle = dll.OpenMediaFile(name, stream);
  if (!handle) return nullptr;
  // Both the stream facts and the decoder must succeed; on either failure the half-opened file is
  // closed here, so callers only ever get a fully opened handle or none.
  if (!dll.GetAudioInfo(*handle, number, info) || !dll.OpenAudioStream(*handle, number)) {
    dll.CloseMediaFile(std::move(handle));
    return nullptr;
  }
  return handle;
}

void CloseAudioFile(TFFMpegDll& dll, std::unique_ptr<TMediaHandle> handle) {
  if (!handle) return;
  // The audio stream is closed before the file that holds it; a null handle is ignored.
  dll.CloseAudioStream(*handle);
  dll.CloseMediaFile(std::move(handle));
}

// A WMA decoder: one open file, its PCM handed to the output.
class TWmaDecoder : public TDllDec::TDecoder {
 public:
  TWmaDecoder(std::unique_ptr<TMediaHandle> handle, TDllDec::TOutput output)
      : fHandle(std::move(handle)), fOutput(std::move(output)) {}
  ~TWmaDecoder() override { CloseAudioFile(*fDll, std::move(fHandle)); }

  bool Decode() override {
    // GetNextAudioFrame leaves the PCM in the handle's AudioBuffer and returns its byte count;
    // zero or less ends decoding.
    const int64_t bytes = fDll->GetNextAudioFrame(*fHandle);
    if (bytes <= 0) return false;
    // Without an output callback the frame is still decoded, then dropped.
    if (fOutput) fOutput(fHandle->AudioBuffer.data(), bytes);
    return true;
  }
  // Negative positions are moved to the start.
  bool SetPosition(double ms) override { return fDll->SeekAudio(*fHandle, std::max(ms, 0.0)); }

 private:
  TFFMpegDllRef fDll;
  std::unique_ptr<TMediaHandle> fHandle;
  TDllDec::TOutput fOutput;
};

}  // namespace

// ---------------------------------------------------------------------------

TFFMpegConverter::TFFMpegConverter(TStream* stream, TStringView name) : TWavConverter(stream), fName(name) {}

TFFMpegConverter::~TFFMpegConverter() {
  if (!fHandle) return;
  // fAudioOpen is set only after OpenAudioFile opened the audio stream, so the stream is closed
  // only when it was opened.
  if (fAudioOpen) fDll->CloseAudioStream(*fHandle);
  fDll->CloseMediaFile(std::move(fHandle));
}

bool TFFMpegConverter::Open(const TMediaInfo& info) {
  // A converter without a stream, or one already open, fails without touching the open handle.
  if (!Stream() || fHandle) return false;
  int32_t number = -1;
  // The "?N" suffix picks the audio stream; without one, number stays -1 and stream 0 is opened.
  const TString file = StripStreamSuffix(fName, &number);
  TAudioStreamInfo audio;
  fHandle = OpenAudioFile(*fDll, file, *Stream(), std::max(number, 0), audio);
  if (!fHandle) return false;
  fAudioOpen = true;
  const TWaveFormat target = GlobalOutputFormat();
  // Sources reporting fewer than 8 bits are taken as 16, the width GetAudioInfo reports for
  // decoded samples.
  const int32_t bits = audio.BitsPerSample < 8 ? 16 : audio.BitsPerSample;
  TWaveFormat decoded = Pcm16Format(static_cast<uint32_t>(audio.SampleRate), static_cast<uint16_t>(audio.Channels));
  // Example: a 44,100 Hz stereo source with a 48,000 Hz stereo global format differs in rate, so
  // the library is told to resample to 48,000 Hz stereo and the buffers are opened for that
  // format; when rate, channels and bits all match, the source's own 16-bit format is kept.
  if (static_cast<uint32_t>(audio.SampleRate) != target.SamplesPerSec || audio.Channels != target.Channels ||
      bits != target.BitsPerSample) {
    // FFmpeg's resampler makes the global format directly, from any layout.
    fDll->SetAudioOutput(*fHandle, static_cast<int32_t>(target.SamplesPerSec), target.Channels);
    decoded = target;
  }
  OpenBuffers(info, decoded);
  return true;
}

void TFFMpegConverter::Seek(double ms) {
  // Buffered output is cleared before the library seeks so no samples from the old position reach
  // the caller; Position records the requested time even when no file is open.
  ms = std::max(ms, 0.0);
  ClearBuffers();
  if (fHandle) fDll->SeekAudio(*fHandle, ms);
  Position = ms;
}

// The input buffer is unused because the library reads the stream itself (see ReadMore).
bool TFFMpegConverter::Decode(TLocalBuffer&) {
  if (!fHandle) return false;
  const int64_t bytes = fDll->GetNextAudioFrame(*fHandle);
  if (bytes <= 0) return false;
  Deliver(std::span<const uint8_t>(fHandle->AudioBuffer.data(), static_cast<size_t>(bytes)));
  return true;
}

// ---------------------------------------------------------------------------

bool TWmaDec::GetMediaInfo(TStream& stream, int32_t& durationMs, int64_t& dataOffset, TWaveFormat& format) {
  TFFMpegDllRef dll;
  // Only the extension reaches FFmpeg, as a format hint; the container is then required to be ASF,
  // so other files are refused even when they open.
  auto handle = dll->OpenMediaFile(kAnonymousName + u".wma", stream);
  if (!handle) return false;
  TAudioStreamInfo audio;
  const bool ok = handle->Data->Container == TContainer::Asf && dll->GetAudioInfo(*handle, 0, audio);
  if (ok) {
    durationMs = DurationMsOf(handle->Duration);
    dataOffset = 0;
    // Channels are capped at 2 to match the downmix CreateDecoder sets up for sources with more.
    format = Pcm16Format(static_cast<uint32_t>(audio.SampleRate), static_cast<uint16_t>(std::min(audio.Channels, 2)));
  }
  dll->CloseMediaFile(std::move(handle));
  return ok;
}

std::unique_ptr<TDllDec::TDecoder> TWmaDec::CreateDecoder(TStream& stream, TOutput output) {
  TFFMpegDllRef dll;
  TAudioStreamInfo audio;
  auto handle = OpenAudioFile(*dll, kAnonymousName + u".wma", stream, 0, audio);
  if (!handle) return nullptr;
  // Sources with more than two channels are downmixed to stereo at their own rate, as GetMediaInfo
  // reports.
  if (audio.Channels > 2) dll->SetAudioOutput(*handle, audio.SampleRate, 2);
  return std::make_unique<TWmaDecoder>(std::move(handle), std::move(output));
}

// ---------------------------------------------------------------------------

bool IdentifyWithMediaLibrary(TStream& stream, const TString& extension, int32_t streamIndex, TMediaInfo& info) {
  TFFMpegDllRef dll;
  auto handle = dll->OpenMediaFile(kAnonymousName + extension, stream);
  if (!handle) return false;
  TAudioStreamInfo audio;
  // A negative streamIndex asks for the first audio stream.
  const bool ok = dll->GetAudioInfo(*handle, std::max(streamIndex, 0), audio);
  if (ok) {
    info.Kind = TMediaKind::MediaLibrary;
    info.Duration = DurationMsOf(handle->Duration);
    // The output format is the global one because TFFMpegConverter resamples into it whenever the
    // source differs.
    info.Format = GlobalOutputFormat();
  }
  dll->CloseMediaFile(std::move(handle));
  return ok;
}

void RegisterMediaLibraryAudio() {
  // Installs the three paths: converters for the media-library kind, the WMA decoder library for
  // the WMA kind, and this identification in the shared parser.
  SetDecoderMaker(TMediaKind::MediaLibrary,
                  [](TStream* stream, TStringView name, const TMediaInfo&) -> std::unique_ptr<TWavConverter> {
                    return std::make_unique<TFFMpegConverter>(stream, name);
                  });
  SetDllDec(TMediaKind::Wma, std::make_shared<TWmaDec>());
  gMediaLibraryParser.Install(&IdentifyWithMediaLibrary);
}

}  // namespace zel
