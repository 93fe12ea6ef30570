// What the media library lets FFmpeg read: one stream, through the
// bridge's own I/O callbacks, and pictures of a bounded size. A show's
// media is never a list of other files (playlists, concatenation scripts,
// picture sequences, session descriptions), never a URL, and never a
// single picture (the player's own picture decoders read those).
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string_view>

namespace zel {

// The longest side of a picture decoded or converted.
constexpr int kMaxPictureSide = 8192;

// Whether a picture of this size may be decoded: both sides within
// kMaxPictureSide and its area within maxPixels.
bool PictureSizeAllowed(int64_t width, int64_t height, int64_t maxPixels);

// Why a demuxer is not used, or nothing when it may be.
enum class TDemuxerRefusal : uint8_t {
  None,
  Picture,     // a single picture or a picture sequence
  OtherFiles,  // reads other files or network streams named in its input
};
TDemuxerRefusal RefusalOf(std::string_view demuxerName);

// Says once per kind of refusal in the log why a file was not opened.
void LogRefusal(TDemuxerRefusal refusal, std::string_view demuxerName);

// Makes the format context open nothing but its own I/O context: nested
// opens fail and no protocol is on its (inherited) whitelist.
bool ConfineToOwnInput(AVFormatContext* format);

}  // namespace zel
