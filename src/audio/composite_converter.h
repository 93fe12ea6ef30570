// The composite decoder: plays a composite description (composite_params.h)
// as one sound in the global output format. It opens the member files
// through its owner's stream opener a little before they are needed,
// decodes them, applies their envelopes and mixes them chunk by chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "audio/composite_params.h"
#include "audio/media_info.h"
#include "audio/stream_gate.h"
#include "audio/wav_converter.h"
#include "core/strings.h"

namespace zel {

class TMusicPlayer;

// Where the members' streams come from and go back to: the opener and
// closer of the channel that plays the sound, or of the tool that renders
// it (either may be empty: a file on disk, freed on close).
struct TCompositeStreamOwner {
  TStreamOpener Opener;
  TStreamCloser Closer;
};

// `TCompositeItem2`: an item with what playing it takes.
class TCompositeItem2 : public TCompositeItem {
 public:
  ~TCompositeItem2() override;

  // Opens the member through the owner and makes its decoder, converting
  // to the global output format; false, the stream closed again and what
  // failed in failure, when any step fails (the caller logs it).
  bool OpenMember(const TCompositeStreamOwner& owner, std::string& failure);
  // Returns the stream to the owner and drops the decoder.
  void CloseMember();

  // The item's length as compiled: min(Duration, composite - TimeLine).
  int64_t LengthMs = 0;
  // The byte position of its start on the composite's time line.
  int64_t StartPos() const { return CompositeBytePos(TimeLine); }

  std::unique_ptr<TWavConverter> Decoder;
  bool Opened = false;
  // Byte offset inside the current chunk where the item begins; -1: none.
  int64_t StartInChunk = -1;
  // A failure of this member was logged (it is tried again and again).
  bool FailureLogged = false;

 private:
  std::unique_ptr<TStream> fStream;
  TStreamCloser fCloser;
};

// `TCompositeParams2`: a description whose items are `TCompositeItem2`.
class TCompositeParams2 : public TCompositeParams {
 protected:
  std::unique_ptr<TCompositeItem> MakeItem() override { return std::make_unique<TCompositeItem2>(); }
};

// `TCompositeConverter`.
class TCompositeConverter : public TWavConverter {
 public:
  // Bytes mixed at a time: 2500 frames, about 56.7 ms.
  static constexpr int64_t kMixChunk = 10000;
  // Members are opened at most this long before they start.
  static constexpr int64_t kLookAheadMs = 5000;
  // Members open (opened or active) at one time, at most.
  static constexpr size_t kMaxOpenMembers = 64;
  // Members a seek, or the look-ahead after a chunk, tries to open at most.
  static constexpr size_t kMaxOpenAttempts = 32;
  // Members whose failure is logged; one more line says the rest are not.
  static constexpr size_t kMaxFailureLines = 10;

  TCompositeConverter(TStringView description, TCompositeStreamOwner owner);
  // Closes every open member.
  ~TCompositeConverter() override;

  // Reads the description and compiles every envelope; false when it is
  // not usable. info is not needed: the format is always the global one.
  // Members shorter than TVolumeParamsList::kShortestAudibleMs, or that
  // start at or after the composite's end, are left out: they cannot sound.
  // The members are opened by the first Seek (or Fill, as a seek to 0).
  bool Open(const TMediaInfo& info) override;
  // Every member back to waiting, then the ones within reach of ms opened
  // and positioned (at most kMaxOpenAttempts tried; the others within reach
  // are left to the look-ahead).
  void Seek(double ms) override;
  // Output holds n bytes, mixed chunk by chunk; false when the composite's
  // end was reached before any of them (the rest padded with silence).
  bool Fill(int64_t n) override;
  bool ReadMore() override { return true; }
  bool Decode(TLocalBuffer& input) override;

  // The output position in bytes (whole chunks mixed since the seek).
  int64_t OutputPos() const { return fOutputPos; }
  // Item counts per state, for tests and diagnostics.
  size_t WaitingCount() const { return fRetry.size() + (fItems.size() - fNext); }
  size_t OpenedCount() const { return fOpened.size(); }
  size_t ActiveCount() const { return fActive.size(); }
  size_t FinishedCount() const { return fFinished.size(); }
  const TCompositeParams2* Params() const { return fParams.get(); }

 private:
  using TItemList = std::vector<TCompositeItem2*>;

  // Closes every open member and empties the state lists.
  void CloseAll();
  // Mixes one chunk into Output.
  void MixChunk();
  void ActivateOpened();
  // Adds the item's next chunk to the accumulators; false once it is done.
  bool MixItem(TCompositeItem2& item);
  void ApplyMainVolumes();
  void StoreChunk();
  void LookAhead();
  // Room for one more open member, and attempts left in this seek or
  // look-ahead.
  bool MayOpen() const;
  // One attempt: opens the member and seeks its decoder to seekMs.
  bool OpenAndPosition(TCompositeItem2& item, int64_t seekMs);
  // Opened by the look-ahead: positioned at BeginTime, into Opened.
  bool OpenAhead(TCompositeItem2& item);
  // Closes the member; it plays no more until the next seek.
  void Retire(TCompositeItem2& item);
  // The first kMaxFailureLines members that fail are logged, once each.
  void LogFailure(TCompositeItem2& item, const std::string& what);

  TString fDescription;
  TCompositeStreamOwner fOwner;
  std::unique_ptr<TCompositeParams2> fParams;
  // Waiting: every item that can sound, by TimeLine; those from fNext on
  // have not come within the look-ahead's reach since the seek.
  TItemList fItems;
  size_t fNext = 0;
  // Waiting within reach but not open (failed, or not tried yet): tried
  // again, in turn, by each look-ahead until their start passes.
  std::deque<TCompositeItem2*> fRetry;
  TItemList fOpened, fActive, fFinished;
  size_t fAttempts = 0;
  size_t fFailures = 0;
  int64_t fOutputPos = 0;
  int64_t fEndPos = 0;
  // Opened but not yet positioned.
  bool fSeekPending = false;
  std::vector<int32_t> fMix;
  std::vector<int16_t> fChunk;
};

}  // namespace zel
