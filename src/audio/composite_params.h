// The shared API of the composite description: a sound made of several
// audio files placed on one time line, each with its start, length, offset
// into its file and volume envelopes, plus optional envelopes over the whole
// mix. The music list builds a `TCompositeParams` and writes it as a
// description (a string that stands where a sound file name is expected);
// the channel layer recognises such a string and plays it through the
// composite decoder (composite_converter.h).
//
// Description text: the GUID kCompositeGuid followed by an INI document on
// one line ("/n" for a line break, "//" for "/"), several such parts may be
// concatenated (each later part plays after the durations of those before,
// and each part's mix envelopes apply to that part only).
//   [Main]        Duration=ms of the whole sound
//   [MainVolume]  FadeCount=n            (only when there are main envelopes)
//   [0], [1], ... FileName, TimeLine, BeginTime, Duration (ms), FadeCount
//   [Vol_<owner>_<e>_<p>]  0=time ms, 1=gain in thousandths
//                 (owner: the item number or "MainVolume")
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/volume_params.h"
#include "core/strings.h"

namespace zel {

// The global output format in which composite sounds are mixed: PCM,
// 44100 frames a second, 2 channels, 16 bits.
inline constexpr int64_t kCompositeBytesPerSecond = 176400;
inline constexpr int64_t kCompositeFrameBytes = 4;

// The byte position of ms in the output format, always a whole frame:
// (ms * 176400 div 4000) * 4, in 64 bits.
int64_t CompositeBytePos(int64_t ms);

// "9213AB40-17BB-458F-9C4C-1806F44BEB65", the mark every description (and
// every concatenated part of one) starts with.
extern const char16_t* const kCompositeGuid;
inline constexpr size_t kCompositeGuidLength = 36;

// Envelopes one owner (an item, or the mix) keeps when a description is
// read; more are left out.
inline constexpr size_t kMaxEnvelopesPerOwner = 64;

// Not empty and starting with the GUID.
bool IsCompositeDescription(TStringView text);

// `TCompositeItem`: one member file on the composite's time line.
class TCompositeItem {
 public:
  TCompositeItem() : Volumes(true) {}
  virtual ~TCompositeItem() = default;
  TCompositeItem(const TCompositeItem&) = delete;
  TCompositeItem& operator=(const TCompositeItem&) = delete;

  TString FileName;
  int32_t TimeLine = 0;   // ms: where it starts in the composite
  int32_t BeginTime = 0;  // ms: where playing starts inside the file
  int32_t Duration = 0;   // ms: how long it plays
  // Its envelopes; compilation adds the 10 ms edge fades.
  TVolumeParamsList Volumes;
};

// `TCompositeParams`: the whole description.
class TCompositeParams {
 public:
  TCompositeParams() = default;
  virtual ~TCompositeParams() = default;
  TCompositeParams(const TCompositeParams&) = delete;
  TCompositeParams& operator=(const TCompositeParams&) = delete;

  // Appends a fresh item (of the class MakeItem gives) and returns it.
  TCompositeItem& AddItem();
  // The envelopes over the whole mix, made on first use.
  TVolumeParamsList& MainVolumes();
  // A duration above 0 and at least one item.
  bool Usable() const { return Duration > 0 && !Items.empty(); }

  std::vector<std::unique_ptr<TCompositeItem>> Items;
  int32_t Duration = 0;  // ms
  // None when the mix has no envelopes of its own (never edge-faded).
  std::unique_ptr<TVolumeParamsList> MainVolume;

 protected:
  // The item class: players make items that carry a decoder.
  virtual std::unique_ptr<TCompositeItem> MakeItem() { return std::make_unique<TCompositeItem>(); }
};

// The description of params, GUID first, every item's "TimeLine" moved by
// timeLineShift (kept in 32 bits: a shifted time that does not fit is
// clamped). Automatic envelopes are not written. Returns an empty string,
// with one log line, when a file name contains the GUID (such a value would
// split the description into parts when it is read back) or a line break
// (it would end its INI line).
TString WriteCompositeDescription(const TCompositeParams& params, int64_t timeLineShift = 0);

// Reads a description (also several concatenated parts: their items are
// numbered on and their "TimeLine" shifted by the durations of the parts
// before, in 64 bits) into out, whose content is replaced. "FadeCount" is
// capped at the "Vol_" sections present, and an owner keeps at most
// kMaxEnvelopesPerOwner envelopes (one log line when any are left out); an
// envelope without readable points changes nothing and is left out. The
// mix envelopes of a part that is not the whole description are kept to
// that part: unity points 1 ms outside it, its gain at its start and its
// last point held to its end (see ConfineToPart in the reader). Returns
// out.Usable(); a text that is not a description or whose one-line INI is
// malformed gives false and no items.
bool ReadCompositeDescription(TStringView text, TCompositeParams& out);

// The "VolumeParams" text of the music list: comma-separated pairs
// "position:gain", position in samples at 44100 a second from the file's
// start, gain in 16.16 fixed point (65536 = unchanged). Each pair adds the
// point (position ms - beginTime, gain in thousandths), each time above the
// previous one's; pairs without ":" are ignored. A pair that is not numeric
// gives false, out unchanged and one log line starting with "!!!": the
// caller drops that envelope (and logs nothing more).
bool ParseVolumeParamsText(TStringView text, int32_t beginTime, TVolumeParams& out);

}  // namespace zel
