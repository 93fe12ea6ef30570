// The sound of an export alone, as a 16-bit stereo 44.1 kHz WAV file. Like
// the video it is written under a temporary name beside the asked one and
// renamed when complete; one destroyed unfinished takes its file away.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace zel {

class TWavSoundFile {
 public:
  TWavSoundFile() = default;
  TWavSoundFile(const TWavSoundFile&) = delete;
  TWavSoundFile& operator=(const TWavSoundFile&) = delete;
  ~TWavSoundFile();

  // Creates the temporary file, so that an unwritable place fails at once.
  bool Open(const std::string& path, std::string& error);
  // Interleaved stereo samples, after those written before.
  bool Write(std::span<const int16_t> interleavedStereo, std::string& error);
  // Completes the header with the data's length and gives the file its name.
  bool Finish(std::string& error);

  int64_t SampleFrames() const { return fDataBytes / 4; }
  const std::string& PartialPath() const { return fPartial; }

 private:
  bool WriteHeader(std::string& error);
  void Discard();

  std::FILE* fFile = nullptr;
  std::string fPath, fPartial;
  int64_t fDataBytes = 0;
};

}  // namespace zel
