/*
 * Opens the three places an export's frames can go: numbered PNG files in a checked folder, a
 * video encoder that runs on its own thread with an optional sound track, or an output that drops
 * every frame. TPngFrames counts the frames it has written and names each by its index.
 * TVideoFrames passes each call straight to the encoder and passes sound on only when the settings
 * asked for audio. Each Open function checks its destination before any frame is drawn: the folder
 * is made and probed with a test file, and the encoder's Open must succeed.
 */
#include "player/frame_outputs.h"

#include <cstdio>
#include <filesystem>

#include "core/streams.h"
#include "imaging/bitmap.h"
#include "imaging/image_lib_store.h"
#include "player/export_sound.h"
#include "video/threaded_video_encoder.h"

namespace zel {

namespace {

// The samples given to WriteSound reach AddAudio unconverted, so the two rates and the two channel
// counts must agree.
static_assert(kExportSoundRate == kVideoSoundRate && kExportSoundChannels == kVideoSoundChannels,
              "the export's sound goes into the video as it is");

// Returns an empty string on success, else the reason. It makes any missing nested folders, then
// tests writing by creating a probe file and removing it again.
std::string CheckDirectory(const std::string& directory) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error || !std::filesystem::is_directory(directory)) return "cannot make the folder " + directory;
  const std::filesystem::path probe = std::filesystem::path(directory) / ".zel-export-probe";
  try {
    // The returned stream is a temporary, destroyed at once; only whether creating it throws
    // matters.
    TFileStream::CreateWrite(probe.string());
  } catch (const std::exception&) {
    return "cannot write into " + directory;
  }
  // A failed removal is ignored; the folder has already proved writable.
  std::filesystem::remove(probe, error);
  return {};
}

// Each frame is written under a temporary name and renamed when complete,
// so no half-written frame ever bears a frame name.
class TPngFrames : public TFrameOutput {
 public:
  explicit TPngFrames(std::filesystem::path directory) : fDirectory(std::move(directory)) {}

  bool Write(const TBitmap& frame, std::string& error) override {
    char name[32];
    // The index is padded to six digits, so fIndex 42 gives "frame-000042.png"; beyond 999999 the
    // number simply grows wider, and 32 bytes hold any long long.
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(fIndex));
    const std::filesystem::path partial = fDirectory / (std::string(name) + ".part");
    try {
      {
        auto stream = TFileStream::CreateWrite(partial.string());
        SavePng(frame, *stream, TPngWriting::FastOpaque);
      }
      std::filesystem::rename(partial, fDirectory / name);
    } catch (const std::exception& e) {
      error = "cannot write " + partial.string() + ": " + e.what();
      return false;
    }
    // The index advances only after the rename succeeds, so the frame names stay consecutive.
    ++fIndex;
    return true;
  }
  bool Finish(std::string&) override { return true; }

 private:
  std::filesystem::path fDirectory;
  int64_t fIndex = 0;
};

class TVideoFrames : public TFrameOutput {
 public:
  TVideoFrames(std::unique_ptr<TVideoEncoder> encoder, bool sound) : fEncoder(std::move(encoder)), fSound(sound) {}
  bool Write(const TBitmap& frame, std::string& error) override { return fEncoder->AddFrame(frame, error); }
  bool TakesYuv() const override { return true; }
  bool WriteYuv(std::span<const uint8_t> planes, std::string& error) override {
    return fEncoder->AddYuvFrame(planes, error);
  }
  bool Repeat(std::string& error) override { return fEncoder->RepeatFrame(error); }
  bool SetFadeEnds(const TBitmap& from, const TBitmap& to, std::string& error) override {
    return fEncoder->SetFadeEnds(from, to, error);
  }
  bool WriteFade(uint8_t alpha, std::string& error) override { return fEncoder->AddFadeFrame(alpha, error); }
  bool WriteSound(std::span<const int16_t> interleavedStereo, std::string& error) override {
    // Without a sound track the samples are accepted and dropped.
    return !fSound || fEncoder->AddAudio(interleavedStereo, error);
  }
  bool KeepsSound() const override { return fSound; }
  bool Finish(std::string& error) override { return fEncoder->Finish(error); }

 private:
  std::unique_ptr<TVideoEncoder> fEncoder;
  bool fSound;
};

// Write discards every frame. The base class's defaults refuse YUV planes, repeats and fades, so
// this output must be fed bitmaps only.
class TNoFrames : public TFrameOutput {
 public:
  bool Write(const TBitmap&, std::string&) override { return true; }
  bool Finish(std::string&) override { return true; }
};

}  // namespace

// On failure, returns null and sets error to the reason.
std::unique_ptr<TFrameOutput> OpenPngFrames(const std::string& directory, std::string& error) {
  error = CheckDirectory(directory);
  if (!error.empty()) return nullptr;
  return std::make_unique<TPngFrames>(directory);
}

std::unique_ptr<TFrameOutput> OpenVideoFrames(const TVideoSettings& settings, std::string& error) {
  // The next frame is drawn while the encoder works on the last one.
  auto encoder = std::make_unique<TThreadedVideoEncoder>(CreateVideoEncoder());
  if (!encoder->Open(settings, error)) return nullptr;
  // settings.audio decides whether WriteSound keeps the sound it is given or lets it pass.
  return std::make_unique<TVideoFrames>(std::move(encoder), settings.audio);
}

std::unique_ptr<TFrameOutput> OpenNoFrames() { return std::make_unique<TNoFrames>(); }

}  // namespace zel
