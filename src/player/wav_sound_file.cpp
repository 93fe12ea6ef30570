/*
 * Writes export sound as a WAV file under a temporary name. Open creates the file and writes a
 * header with no data, Write appends little-endian samples and counts their bytes, and Finish
 * rewrites the header with that count, closes and renames. Calls must come in that order. The
 * destructor closes the file and removes any temporary file not yet renamed.
 */
#include "player/wav_sound_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "audio/media_info.h"
#include "audio/wav_header.h"
#include "player/export_sound.h"
#include "video/video_encoder.h"

namespace zel {

TWavSoundFile::~TWavSoundFile() { Discard(); }

// A second Open without Finish is refused.
bool TWavSoundFile::Open(const std::string& path, std::string& error) {
  if (fFile) {
    error = "the sound file is open already";
    return false;
  }
  fPath = path;
  // The same temporary name as a video's, so both look alike to the user.
  fPartial = PartialVideoPath(path);
  fFile = std::fopen(fPartial.c_str(), "wb");
  if (!fFile) {
    error = "cannot write " + fPartial + ": " + std::strerror(errno);
    // Cleared so that Discard removes no file that was never created.
    fPartial.clear();
    return false;
  }
  // The header goes first with no data; Finish writes it again with the
  // length.
  return WriteHeader(error);
}

bool TWavSoundFile::WriteHeader(std::string& error) {
  const auto header = WavHeader(Pcm16Format(kExportSoundRate, kExportSoundChannels), fDataBytes);
  // Seeks to the start first. It is called only by Open, before any data, and by Finish, after the
  // last data, so no samples land after the header's rewrite.
  if (std::fseek(fFile, 0, SEEK_SET) != 0 || std::fwrite(header.data(), 1, header.size(), fFile) != header.size()) {
    error = "cannot write " + fPartial + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool TWavSoundFile::Write(std::span<const int16_t> interleavedStereo, std::string& error) {
  if (!fFile) {
    error = "the sound file is not open";
    return false;
  }
  // WAV samples are little-endian whatever the machine.
  std::vector<uint8_t> bytes(interleavedStereo.size() * 2);
  // Low byte first: -2 is 0xFFFE, written as FE then FF.
  for (size_t i = 0; i < interleavedStereo.size(); ++i) {
    const auto value = static_cast<uint16_t>(interleavedStereo[i]);
    bytes[2 * i] = static_cast<uint8_t>(value);
    bytes[2 * i + 1] = static_cast<uint8_t>(value >> 8);
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), fFile) != bytes.size()) {
    error = "cannot write " + fPartial + ": " + std::strerror(errno);
    return false;
  }
  // Counted only after a full write. SampleFrames divides by 4: two channels of two bytes.
  fDataBytes += static_cast<int64_t>(bytes.size());
  return true;
}

bool TWavSoundFile::Finish(std::string& error) {
  if (!fFile) {
    error = "the sound file is not open";
    return false;
  }
  if (!WriteHeader(error)) return false;
  const int closed = std::fclose(fFile);
  // Set to null before the result is checked, so that Discard never closes it twice.
  fFile = nullptr;
  if (closed != 0) {
    error = "cannot complete " + fPartial + ": " + std::strerror(errno);
    return false;
  }
  std::error_code renameError;
  // If the rename fails, fPartial stays set and the destructor removes the temporary file.
  std::filesystem::rename(fPartial, fPath, renameError);
  if (renameError) {
    error = "cannot rename " + fPartial + " to " + fPath + ": " + renameError.message();
    return false;
  }
  // Cleared once renamed, so that Discard does not touch the finished file's old name.
  fPartial.clear();
  return true;
}

void TWavSoundFile::Discard() {
  if (fFile) {
    std::fclose(fFile);
    fFile = nullptr;
  }
  if (!fPartial.empty()) {
    std::error_code ignored;
    std::filesystem::remove(fPartial, ignored);
  }
}

}  // namespace zel
