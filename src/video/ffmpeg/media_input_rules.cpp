#include "video/ffmpeg/media_input_rules.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <atomic>
#include <string>

#include "core/log.h"

namespace zel {

namespace {

// Demuxers that open other files or streams by the names their input
// holds. Nested opens are refused anyway (ConfineToOwnInput), but their
// refusal would come only after such a demuxer has parsed its list; some
// open through a context of their own.
constexpr std::string_view kOtherFileDemuxers[] = {
    "concat", "hls", "applehttp", "dash", "imf", "sdp", "rtp", "rtsp", "sap",
};

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() > end.size() && text.substr(text.size() - end.size()) == end;
}

int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

}  // namespace

bool PictureSizeAllowed(int64_t width, int64_t height, int64_t maxPixels) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= maxPixels;
}

// Single pictures (FFmpeg's "image2" and "..._pipe" readers): that also
// keeps FFmpeg's external picture decoders, which do not all survive
// malformed files, out of reach of a show's video and sound.
TDemuxerRefusal RefusalOf(std::string_view demuxerName) {
  if (demuxerName == "image2" || demuxerName == "image2pipe" || EndsWith(demuxerName, "_pipe")) {
    return TDemuxerRefusal::Picture;
  }
  for (const std::string_view name : kOtherFileDemuxers) {
    if (demuxerName == name) return TDemuxerRefusal::OtherFiles;
  }
  return TDemuxerRefusal::None;
}

void LogRefusal(TDemuxerRefusal refusal, std::string_view demuxerName) {
  static std::atomic<bool> saidPicture{false};
  static std::atomic<bool> saidOtherFiles{false};
  const std::string name(demuxerName);
  if (refusal == TDemuxerRefusal::Picture && !saidPicture.exchange(true)) {
    Log().Write("The media library opens no single pictures (" + name + ")");
  } else if (refusal == TDemuxerRefusal::OtherFiles && !saidOtherFiles.exchange(true)) {
    Log().Write("The media library opens no lists of other files or streams (" + name + ")");
  }
}

bool ConfineToOwnInput(AVFormatContext* format) {
  format->io_open = RefuseNestedOpen;
  // "none" names no protocol: nested contexts inherit the list.
  format->protocol_whitelist = av_strdup("none");
  return format->protocol_whitelist != nullptr;
}

}  // namespace zel
