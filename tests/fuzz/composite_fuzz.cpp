// Fuzz entry point for composite descriptions: any text (the GUID put in
// front when it lacks one) must read without crashing, what it reads must
// write and read back to the same items and envelopes, and a bounded piece
// of it must render through the composite decoder, whose members are small
// WAV files made in memory, opening and closing every stream it uses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "audio/composite_converter.h"
#include "audio/composite_members.h"
#include "audio/composite_params.h"

namespace {

using namespace zel;
using namespace zel::testing;

void Check(bool condition) {
  if (!condition) std::abort();
}

// The members a description may name; other names are missing files.
TMemberFiles& Members() {
  static TMemberFiles files = [] {
    TMemberFiles made;
    made.Files[u"a.wav"] = ConstantWav(300, 12000);
    made.Files[u"b.wav"] = TimeCodeWav(4410);
    made.Files[u"mono8.wav"] = PcmWav(MakeFormat(1, 1, 22050, 8), Noise(2205, 1));
    made.Files[u"float.wav"] = PcmWav(MakeFormat(3, 2, 48000, 32), Noise(3840, 2));
    made.Files[u"six.wav"] = PcmWav(MakeFormat(1, 6, 8000, 16), Noise(960, 3));
    made.Files[u"bad.wav"] = Noise(100, 4);
    return made;
  }();
  return files;
}

void CheckSameEnvelopes(const TVolumeParamsList& a, const TVolumeParamsList& b) {
  Check(a.Count() == b.Count());
  for (size_t e = 0; e < a.Count(); ++e) Check(a[e].Items == b[e].Items);
}

// What was read writes and reads back unchanged (or is refused whole).
void RoundTrip(const TCompositeParams& params) {
  const TString text = WriteCompositeDescription(params);
  if (text.empty()) return;
  Check(IsCompositeDescription(text));
  TCompositeParams back;
  Check(ReadCompositeDescription(text, back) == params.Usable());
  Check(back.Duration == params.Duration && back.Items.size() == params.Items.size());
  for (size_t i = 0; i < params.Items.size(); ++i) {
    const TCompositeItem& x = *params.Items[i];
    const TCompositeItem& y = *back.Items[i];
    Check(x.FileName == y.FileName && x.TimeLine == y.TimeLine && x.BeginTime == y.BeginTime &&
          x.Duration == y.Duration);
    CheckSameEnvelopes(x.Volumes, y.Volumes);
  }
  Check(!params.MainVolume == !back.MainVolume);
  if (params.MainVolume) CheckSameEnvelopes(*params.MainVolume, *back.MainVolume);
}

// A few chunks from the start, then a few after a seek the text chooses.
void Render(const TString& text, uint64_t hash, int32_t duration) {
  TMemberFiles& files = Members();
  files.Opens = files.Closes = files.Attempts = files.MostOpen = 0;
  {
    TCompositeConverter converter(text, files.Owner());
    if (!converter.Open(TMediaInfo())) return;
    constexpr int64_t kPiece = 3 * TCompositeConverter::kMixChunk;
    converter.Fill(kPiece);
    Check(converter.Output.Length() >= kPiece);
    converter.Output.Consume(kPiece);
    converter.Seek(static_cast<double>(hash % (static_cast<uint64_t>(duration) + 2000)));
    Check(converter.Output.Length() == 0);
    const int attempts = files.Attempts;
    converter.Fill(kPiece);
    Check(converter.Output.Length() >= kPiece);
    // Bounded work whatever the text: open members, and open attempts per
    // chunk (three chunks here).
    Check(converter.OpenedCount() + converter.ActiveCount() <= TCompositeConverter::kMaxOpenMembers);
    Check(files.Attempts - attempts <= 3 * static_cast<int>(TCompositeConverter::kMaxOpenAttempts));
    Check(converter.WaitingCount() + converter.OpenedCount() + converter.ActiveCount() + converter.FinishedCount() <=
          converter.Params()->Items.size());
  }
  Check(files.Opens == files.Closes);
}

uint64_t Hash(std::string_view bytes) {
  uint64_t hash = 1469598103934665603ull;
  for (const char c : bytes) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  return hash;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TString text = Utf8ToString(bytes);
  if (!IsCompositeDescription(text)) text = kCompositeGuid + text;
  TCompositeParams params;
  const bool usable = ReadCompositeDescription(text, params);
  Check(usable == params.Usable() && params.Duration >= 0);
  for (const auto& item : params.Items)
    Check(!item->FileName.empty() && item->Volumes.Count() <= kMaxEnvelopesPerOwner);
  Check(!params.MainVolume || params.MainVolume->Count() <= kMaxEnvelopesPerOwner);
  RoundTrip(params);
  if (usable) Render(text, Hash(bytes), params.Duration);
  TVolumeParams envelope;
  if (ParseVolumeParamsText(TStringView(text).substr(kCompositeGuidLength), 100, envelope)) {
    for (size_t i = 1; i < envelope.Items.size(); ++i) Check(envelope.Items[i].Time > envelope.Items[i - 1].Time);
    envelope.Compile(5000);
    envelope.SetPosition(CompositeBytePos(2500));
    for (int f = 0; f < 100; ++f) envelope.Advance(CompositeBytePos(2500) + 4 * f);
  }
  return 0;
}
