// What a video object asks of the source of its frames. The video layer
// provides the sources; until it installs its factory every video object
// has none and shows no frames.
#pragma once

#include <cstdint>
#include <functional>

#include "core/obj.h"
#include "core/service.h"
#include "core/strings.h"

namespace zel {

class TFileAccessor;
class TYUVImage;

// The display aspect a video file reports.
enum class TVideoDisplayAspect : uint8_t { Unknown = 0, Standard = 1, Wide = 2 };

// The order in which an interlaced file's fields were taken.
enum class TVideoFieldOrder : uint8_t { Progressive = 0, TopFirst = 1, BottomFirst = 2 };

// What the objects of a source draw of its frames: colour, or only the
// luminance (masks).
enum class TVideoFrameKind : uint8_t { Color = 0, Luminance = 1 };

// What a source knows of its file; all zero until it has opened one.
struct TVideoSourceInfo {
  int32_t width = 0, height = 0;  // frame size, pixels
  TVideoDisplayAspect aspect = TVideoDisplayAspect::Unknown;
  double length = 0;  // ms; 0 while unknown
  TVideoFieldOrder fieldOrder = TVideoFieldOrder::Progressive;
  bool operator==(const TVideoSourceInfo&) const = default;
};

// How long drawing waits for the frame of its time.
enum class TFrameWait : uint8_t {
  // While the show plays: a moment at most, then the nearest frame the
  // source has, so that a late frame never holds up the window.
  Live,
  // Until the frame is decoded (or cannot be): exported frames and objects
  // with "WaitForConvert" show exactly the frame of their time.
  Exact,
};

// One video file's frames, shared by every object that shows the same
// video on the same slide instance.
class TVideoFrameSource : public TRefObj {
 public:
  // Opens the file when the name or the place it is read from changed;
  // the same file again keeps what is open.
  virtual void SetFile(const TString& fileName, bool loadFromDisk) = 0;
  // Said before SetFile; colour unless said otherwise.
  virtual void SetFrameKind(TVideoFrameKind kind) { (void)kind; }
  virtual TVideoSourceInfo Info() const = 0;
  // Asks for the frame at the video time ahead of drawing it.
  virtual void Prepare(double videoTime) = 0;
  // The frame to draw at the video time, held (not decoded into) until
  // ReleaseFrame; none without a file or a decoded frame.
  virtual TYUVImage* TakeFrame(double videoTime, TFrameWait wait) {
    (void)videoTime;
    (void)wait;
    return nullptr;
  }
  // Gives back the frame TakeFrame returned.
  virtual void ReleaseFrame() {}
};

// Makes the source for a sharing key (see VideoSourceKey) that opens its
// files through the show's accessor (null for a host without a show); null
// when there is none. Called once per key while objects hold that key's
// source.
using TVideoSourceFactory = std::function<TRef<TVideoFrameSource>(const TString& key, TFileAccessor* files)>;
inline constinit TService<TVideoSourceFactory> gVideoSourceFactory;

// The key objects share a source under: the slide's instance number, ":"
// and the clip's GUID, or the object's own GUID for an inline video.
TString VideoSourceKey(int64_t slideInstance, TStringView clipOrObjectGuid);

}  // namespace zel
