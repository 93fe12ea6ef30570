// Reading and writing composite descriptions: the GUID, then an INI
// document on one line.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "audio/composite_params.h"
#include "core/log.h"
#include "ini/ini_document.h"
#include "ini/ini_parser.h"

namespace zel {

namespace {

constexpr char16_t kMain[] = u"Main";
constexpr char16_t kMainVolume[] = u"MainVolume";
constexpr char16_t kDuration[] = u"Duration";
constexpr char16_t kFadeCount[] = u"FadeCount";
// More envelopes than this on one owner read as none.
constexpr int32_t kMaxFadeCount = 1000000;

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

TString PointSection(TStringView owner, size_t envelope, size_t point) {
  return TString(u"Vol_") + TString(owner) + u"_" + IntToStr(static_cast<int64_t>(envelope)) + u"_" +
         IntToStr(static_cast<int64_t>(point));
}

// ---------------------------------------------------------------------------
// Writing

bool WritableName(TStringView name) {
  // A GUID inside would split the description when it is read back; a line
  // break would end the INI line early.
  return name.find(kCompositeGuid) == TStringView::npos && name.find_first_of(u"\r\n") == TStringView::npos;
}

size_t WrittenEnvelopeCount(const TVolumeParamsList& list) {
  return static_cast<size_t>(
      std::count_if(list.Envelopes.begin(), list.Envelopes.end(), [](const auto& e) { return !e->Automatic; }));
}

// Points with a negative gain end an envelope when it is read back.
void WriteEnvelopes(TIniStorage& doc, TStringView section, TStringView owner, const TVolumeParamsList& list) {
  doc.WriteInteger(section, kFadeCount, static_cast<int64_t>(WrittenEnvelopeCount(list)));
  size_t e = 0;
  for (const auto& envelope : list.Envelopes) {
    if (envelope->Automatic) continue;
    for (size_t p = 0; p < envelope->Items.size(); ++p) {
      const TString name = PointSection(owner, e, p);
      doc.WriteInteger(name, u"0", envelope->Items[p].Time);
      doc.WriteInteger(name, u"1", envelope->Items[p].Value);
    }
    ++e;
  }
}

// ---------------------------------------------------------------------------
// Reading

// The envelope numbers that have "Vol_" sections, by owner (folded). Only
// these can have points: an owner's "FadeCount" never makes more envelopes
// than its sections, whatever number it states.
using TEnvelopeIndexes = std::map<TString, std::set<int64_t>>;

TEnvelopeIndexes EnvelopeIndexes(const TIniStorage& doc) {
  std::vector<TString> names;
  doc.SectionNames(names);
  TEnvelopeIndexes indexes;
  for (const TString& name : names) {
    const TString folded = IniFold(name);
    if (folded.rfind(u"vol_", 0) != 0) continue;
    const size_t ownerEnd = folded.find(u'_', 4);
    if (ownerEnd == TString::npos) continue;
    const size_t envelopeEnd = folded.find(u'_', ownerEnd + 1);
    if (envelopeEnd == TString::npos) continue;
    const auto e = TryStrToInt(TStringView(folded).substr(ownerEnd + 1, envelopeEnd - ownerEnd - 1));
    if (e && *e >= 0 && *e < kMaxFadeCount) indexes[folded.substr(4, ownerEnd - 4)].insert(*e);
  }
  return indexes;
}

void ReadEnvelope(const TIniStorage& doc, TStringView owner, int64_t e, TVolumeParams& out) {
  for (size_t p = 0;; ++p) {
    const TIniSection* section = doc.FindSection(PointSection(owner, static_cast<size_t>(e), p));
    if (!section) return;
    const int32_t value = section->ReadInteger(u"1", -1);
    if (value < 0) return;
    out.Add(section->ReadInteger(u"0", 0), value);
  }
}

// What reading one description keeps track of.
struct TReadState {
  // Whether an owner lost envelopes to kMaxEnvelopesPerOwner (logged once).
  bool EnvelopesCut = false;
};

// The envelopes of an owner whose "FadeCount" is in section, added to out
// while it holds fewer than kMaxEnvelopesPerOwner (every envelope costs
// work on every frame the owner sounds). One without readable points would
// leave the sound unchanged: it is not kept.
void ReadEnvelopes(const TIniStorage& doc, const TIniSection& section, TStringView owner,
                   const TEnvelopeIndexes& indexes, TVolumeParamsList& out, TReadState& state) {
  const int64_t count = section.ReadInteger(kFadeCount, 0);
  if (count <= 0 || count > kMaxFadeCount) return;
  const auto present = indexes.find(IniFold(owner));
  if (present == indexes.end()) return;
  for (const int64_t e : present->second) {
    if (e >= count) break;
    TVolumeParams envelope;
    ReadEnvelope(doc, owner, e, envelope);
    if (envelope.Items.empty()) continue;
    if (out.Count() >= kMaxEnvelopesPerOwner) {
      state.EnvelopesCut = true;
      break;
    }
    out.AddEnvelope().Items = std::move(envelope.Items);
  }
}

// A part's mix envelope (points from the part's start) kept to the part,
// which lies at start .. start + length ms of the whole: unity until 1 ms
// before it, the gain the envelope alone gives at the part's start, its
// points inside the part, its last point held to the part's end (as the
// part alone would compile it), and unity again from 1 ms after it when a
// later part follows. The joins ramp over that 1 ms outside the part.
void ConfineToPart(TVolumeParams& envelope, int64_t start, int64_t length, int64_t total) {
  TVolumeParams alone;
  alone.Items = envelope.Items;
  alone.Compile(length);
  alone.SetPosition(0);
  const int32_t atStart = ClampToInt32(std::llround(alone.Gain() * 1000));
  const int32_t atEnd = envelope.Items.back().Value;
  std::vector<TVolumeItem> points;
  if (start > 0) points.push_back({ClampToInt32(start - 1), 1000});
  points.push_back({ClampToInt32(start), atStart});
  for (const TVolumeItem& point : envelope.Items) {
    if (point.Time >= 0 && point.Time < length) points.push_back({ClampToInt32(start + point.Time), point.Value});
  }
  points.push_back({ClampToInt32(start + length), atEnd});
  // Last: the copy compilation makes at the composite's end is unity.
  if (start + length < total) points.push_back({ClampToInt32(start + length + 1), 1000});
  envelope.Items = std::move(points);
}

// A part's mix envelopes, until every part is read.
struct TPartMainVolumes {
  int64_t Start = 0;
  int64_t Length = 0;
  std::vector<std::unique_ptr<TVolumeParams>> Envelopes;
};

// One part's items (placed shift ms later) and its main envelopes.
void ReadPart(const TIniStorage& doc, int64_t shift, int64_t length, TCompositeParams& out,
              std::vector<TPartMainVolumes>& mains, TReadState& state) {
  const auto indexes = EnvelopeIndexes(doc);
  for (int64_t i = 0;; ++i) {
    const TString owner = IntToStr(i);
    const TIniSection* section = doc.FindSection(owner);
    if (!section) break;
    TString fileName = section->ReadString(u"FileName", u"");
    if (fileName.empty()) break;
    TCompositeItem& item = out.AddItem();
    item.FileName = std::move(fileName);
    item.TimeLine = ClampToInt32(shift + section->ReadInteger(u"TimeLine", 0));
    item.BeginTime = section->ReadInteger(u"BeginTime", 0);
    item.Duration = section->ReadInteger(kDuration, 0);
    ReadEnvelopes(doc, *section, owner, indexes, item.Volumes, state);
  }
  // Each part's mix envelopes are timed from the part's start.
  if (const TIniSection* main = doc.FindSection(kMainVolume)) {
    TVolumeParamsList list(false);
    ReadEnvelopes(doc, *main, kMainVolume, indexes, list, state);
    if (!list.Envelopes.empty()) mains.push_back({shift, length, std::move(list.Envelopes)});
  }
}

// The parts' mix envelopes into out, at most kMaxEnvelopesPerOwner in all.
// A part that is the whole composite keeps its envelopes as they are;
// every other part's are kept to the part (a part without length loses
// them), so that one part's fades never reach another.
void AddMainVolumes(std::vector<TPartMainVolumes>& mains, int64_t total, TCompositeParams& out, TReadState& state) {
  for (TPartMainVolumes& part : mains) {
    const bool whole = part.Start == 0 && part.Length >= total;
    if (!whole && part.Length <= 0) continue;
    for (auto& envelope : part.Envelopes) {
      if (out.MainVolumes().Count() >= kMaxEnvelopesPerOwner) {
        state.EnvelopesCut = true;
        return;
      }
      if (!whole) ConfineToPart(*envelope, part.Start, part.Length, total);
      out.MainVolumes().Envelopes.push_back(std::move(envelope));
    }
  }
}

}  // namespace

TString WriteCompositeDescription(const TCompositeParams& params, int64_t timeLineShift) {
  for (const auto& item : params.Items) {
    if (!WritableName(item->FileName)) {
      Log().Write("Composite description refused, file name: " + QuoteShowText(TStringView(item->FileName)));
      return {};
    }
  }
  TIniStorage doc;
  doc.WriteInteger(kMain, kDuration, params.Duration);
  for (size_t i = 0; i < params.Items.size(); ++i) {
    const TCompositeItem& item = *params.Items[i];
    const TString section = IntToStr(static_cast<int64_t>(i));
    doc.WriteString(section, u"FileName", item.FileName);
    doc.WriteInteger(section, u"TimeLine", ClampToInt32(timeLineShift + item.TimeLine));
    doc.WriteInteger(section, u"BeginTime", item.BeginTime);
    doc.WriteInteger(section, kDuration, item.Duration);
    WriteEnvelopes(doc, section, section, item.Volumes);
  }
  if (params.MainVolume && WrittenEnvelopeCount(*params.MainVolume) > 0)
    WriteEnvelopes(doc, kMainVolume, kMainVolume, *params.MainVolume);
  TString text;
  if (!IniToSingleLine(doc, text)) return {};
  return kCompositeGuid + text;
}

bool ReadCompositeDescription(TStringView text, TCompositeParams& out) {
  out.Items.clear();
  out.MainVolume.reset();
  out.Duration = 0;
  const TStringView guid(kCompositeGuid);
  int64_t total = 0;
  size_t pos = 0;
  TReadState state;
  std::vector<TPartMainVolumes> mains;
  while (text.substr(pos).starts_with(guid)) {
    pos += guid.size();
    const size_t next = text.find(guid, pos);
    const size_t end = next == TStringView::npos ? text.size() : next;
    TIniStorage doc;
    // A malformed part reads as an empty one: it adds nothing.
    if (SingleLineToIni(text.substr(pos, end - pos), doc)) {
      const int64_t length = std::max<int32_t>(0, doc.ReadInteger(kMain, kDuration, 0));
      ReadPart(doc, total, length, out, mains, state);
      total += length;
    }
    pos = end;
  }
  AddMainVolumes(mains, total, out, state);
  out.Duration = ClampToInt32(total);
  if (state.EnvelopesCut) {
    Log().WriteInt("Composite description: envelopes past the first ", static_cast<int64_t>(kMaxEnvelopesPerOwner),
                   " of an owner left out");
  }
  return out.Usable();
}

bool ParseVolumeParamsText(TStringView text, int32_t beginTime, TVolumeParams& out) {
  std::vector<TVolumeItem> points;
  int64_t previous = out.Items.empty() ? std::numeric_limits<int64_t>::min() : out.Items.back().Time;
  for (const TString& pair : IniSplitList(text)) {
    const size_t colon = pair.find(u':');
    if (colon == TString::npos) continue;
    const auto position = TryStrToInt(TStringView(pair).substr(0, colon));
    const auto gain = TryStrToInt(TStringView(pair).substr(colon + 1));
    if (!position || !gain) {
      Log().Write("!!! VolumeParams not numeric, envelope dropped: " + QuoteShowText(text));
      return false;
    }
    int64_t time = std::llround(static_cast<double>(*position) / 44100.0 * 1000.0) - beginTime;
    if (time <= previous) time = previous + 1;
    // Times keep rising up to the last one an envelope can hold; points
    // that would lie beyond it are left out.
    if (time > std::numeric_limits<int32_t>::max()) {
      if (previous >= std::numeric_limits<int32_t>::max()) break;
      time = std::numeric_limits<int32_t>::max();
    }
    time = ClampToInt32(time);
    previous = time;
    points.push_back(
        {static_cast<int32_t>(time), ClampToInt32(std::llround(static_cast<double>(*gain) / 65536.0 * 1000.0))});
  }
  out.Items.insert(out.Items.end(), points.begin(), points.end());
  return true;
}

}  // namespace zel
