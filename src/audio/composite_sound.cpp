#include "audio/composite_sound.h"

#include <algorithm>
#include <cstring>

#include "audio/music_system.h"
#include "audio/wave_out.h"

namespace zel {

bool RecogniseComposite(TStringView name, TMediaInfo& info) {
  // Most names are files: the GUID test costs nothing.
  if (!IsCompositeDescription(name)) return false;
  TCompositeParams params;
  if (!ReadCompositeDescription(name, params)) return false;
  info = TMediaInfo();
  info.Kind = TMediaKind::Composite;
  info.Format = GlobalOutputFormat();
  info.Duration = params.Duration;
  info.DataSize = CompositeBytePos(params.Duration);
  return true;
}

void RegisterCompositeSound() {
  TCompositeSoundHooks hooks;
  hooks.Recognise = &RecogniseComposite;
  // Called under the channel's lock: the members go through the channel's
  // own opener and closer. Asking the music system for its ones would take
  // its lock here, the reverse of the order in which it takes the
  // channels' locks (setting the master volume), and could deadlock.
  hooks.MakeDecoder = [](TMusicPlayer&, TStringView name, const TMediaInfo&, const TStreamOpener& opener,
                         const TStreamCloser& closer) -> std::unique_ptr<TWavConverter> {
    return std::make_unique<TCompositeConverter>(name, TCompositeStreamOwner{opener, closer});
  };
  gCompositeSoundHooks.Install(std::move(hooks));
}

bool RenderComposite(TStringView description, const TCompositeStreamOwner& owner, int64_t fromMs, int64_t toMs,
                     const TPcmSink& sink) {
  TCompositeConverter converter(description, owner);
  TMediaInfo info;
  if (!RecogniseComposite(description, info) || !converter.Open(info)) return false;
  if (toMs < 0) toMs = info.Duration;
  fromMs = std::max<int64_t>(0, fromMs);
  converter.Seek(static_cast<double>(fromMs));
  int64_t left = CompositeBytePos(toMs) - CompositeBytePos(fromMs);
  // Whole mixing chunks at a time keep the converter's buffer small.
  constexpr int64_t kPiece = 8 * TCompositeConverter::kMixChunk;
  std::vector<int16_t> piece;
  while (left > 0) {
    const int64_t n = std::min(left, kPiece);
    converter.Fill(n);
    piece.resize(static_cast<size_t>(n / 2));
    std::memcpy(piece.data(), converter.Output.Data(), static_cast<size_t>(n));
    converter.Output.Consume(n);
    if (!sink(piece)) return false;
    left -= n;
  }
  return true;
}

bool RenderComposite(TStringView description, const TCompositeStreamOwner& owner, int64_t fromMs, int64_t toMs,
                     std::vector<int16_t>& out) {
  out.clear();
  return RenderComposite(description, owner, fromMs, toMs, [&out](std::span<const int16_t> samples) {
    out.insert(out.end(), samples.begin(), samples.end());
    return true;
  });
}

}  // namespace zel
