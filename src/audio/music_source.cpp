/*
 * Builds the music model of a show from its project. The constructor takes the current form when
 * the main section has a "music" object, and the old form otherwise. Both forms set the flags,
 * fill the main play list and make one TSlideMusicInfo per slide of the source. ApplyRepeatRule
 * then settles the main list's repeat from its own length and the show's length. The current form
 * reuses one TMusicOptionsReader for the main music and every slide, reading its results right
 * after each Compile. ShowLength comes from the source's TotalLength, so the repeat rule depends
 * on the source's slide times.
 */
#include "audio/music_source.h"

#include <algorithm>
#include <cmath>

#include "audio/music_options_reader.h"
#include "audio/video_sounds.h"
#include "core/obj.h"
#include "ini/ini_document.h"
#include "show/zel_source.h"

namespace zel {

const char* const kSlideNotFoundMessage = "Slide not Found";
const char* const kIncorrectMusicTimeMessage = "Incorrect music time";

namespace {

// A repeating main list with SyncMode must fit into the show with this
// much to spare, or it would start again just before the show does.
constexpr double kRepeatMarginMs = 200;

// Only identifier items count; this caps "opt_music_count" in the old form.
int32_t KeyCount(const TIniIdentList& keys) {
  int32_t count = 0;
  for (const TCommonIniItem* item = keys.First(); item; item = item->Next())
    if (item->Kind() == TIniKind::Ident) ++count;
  return count;
}

bool HasOwnPlayList(const TIniSection& slide) {
  // Both values are compared exactly as the strings "1" and "2".
  return slide.ReadString(u"UsePersonal", u"") == u"1" && slide.ReadString(u"MusicAction", u"") == u"2";
}

}  // namespace

const TIniObject* FindMusicObject(const TIniSection& section) {
  for (const TIniObject* o = section.FirstObject(); o; o = section.NextObject(o))
    if (IniFold(o->Name()) == u"music") return o;
  return nullptr;
}

TZelMusicSource::TZelMusicSource(TZelSource& source, TFileLength fileLength)
    : fSource(source), fFileLength(std::move(fileLength)) {
  const TIniSection& main = source.MainSection();
  // "opt_wmapath" and "opt_oggpath" name decoder plug-ins inside the show;
  // this player has those decoders built in and never loads them.
  if (const TIniObject* music = FindMusicObject(main))
    BuildCurrentForm(main, *music);
  else
    BuildOldForm(main);
  // Must follow either build, since it reads fSyncMode and the main list's length.
  ApplyRepeatRule();
}

TZelMusicSource::~TZelMusicSource() = default;

const TSlideMusicInfo& TZelMusicSource::SlideMusicInfo(int32_t index) const {
  // An out-of-range index fails the assertion instead of indexing past fSlides.
  ZEL_ASSERT(index >= 0 && index < SlideCount(), "Slide music index out of range");
  return fSlides[static_cast<size_t>(index)];
}

double TZelMusicSource::ShowLength() const { return fSource.TotalLength(); }

void TZelMusicSource::BuildCurrentForm(const TIniSection& main, const TIniObject& music) {
  fUseMusic = true;
  TMusicOptionsReader reader(fSource.Document(), main);
  // The main music compiles with no extra items and a window of 0.
  reader.Compile(&music, {}, 0);
  // Music of no length adds nothing, leaving the main list empty.
  if (reader.MusicLength() > 0) fMainPlayList.Add(reader.MusicText(), static_cast<double>(reader.MusicLength()));
  fRepeat = reader.Repeat();
  fSyncMode = main.ReadBool(u"opt_syncmode", false);
  fFitSoundToSlide = !main.ReadBool(u"opt_fullyplaysound", false);
  AddCurrentFormSlides(reader);
}

void TZelMusicSource::BuildOldForm(const TIniSection& main) {
  fUseMusic = main.ReadBool(u"opt_usemusic", false);
  if (!fUseMusic) return;
  fSyncMode = main.ReadBool(u"opt_syncmode", false);
  fRepeat = main.ReadBool(u"opt_repeatmusic", true);
  fFitSoundToSlide = !main.ReadBool(u"opt_fullyplaysound", false);
  AddOldFormSlides();
  // No more files than the section has keys.
  const int32_t count = std::min(main.ReadInteger(u"opt_music_count", 0), KeyCount(main));
  for (int32_t i = 1; i <= count; ++i) {
    const TString name = main.ReadString(u"opt_music" + IntToStr(i), u"");
    const TString lengthKey = u"opt_lengthlist" + IntToStr(i);
    // A list without its lengths plays each file for as long as it lasts.
    double length = 0;
    // An explicit length key wins, even 0. Without one the callback gives the length, or 0 when
    // there is no callback.
    if (main.FindKey(lengthKey))
      length = main.ReadInteger(lengthKey, 0);
    else if (fFileLength)
      length = static_cast<double>(fFileLength(name));
    fMainPlayList.Add(name, length);
  }
}

TSlideMusicInfo TZelMusicSource::NewSlideRecord(int32_t index, const TIniSection*& section) const {
  TSlideMusicInfo record;
  record.Timing = fSource.SlideTimes(index);
  // With 3 slides the numbers are 1, 2, 0.
  record.SlideNumber = index + 1 == fSource.SlideCount() ? 0 : index + 1;
  section = fSource.SlideSection(index);
  // The out parameter is set before the throw; a missing section aborts the whole build.
  if (!section) throw EMusicSourceError(kSlideNotFoundMessage);
  return record;
}

void TZelMusicSource::AddCurrentFormSlides(TMusicOptionsReader& reader) {
  const int32_t count = fSource.SlideCount();
  std::vector<const TIniSection*> sections(static_cast<size_t>(count));
  std::vector<TSlideMusicInfo> records;
  records.reserve(sections.size());
  // All records are made first, because the backward pass reads later slides' times.
  for (size_t i = 0; i < sections.size(); ++i) records.push_back(NewSlideRecord(static_cast<int32_t>(i), sections[i]));

  // A comment that may outlive its slide runs until the next slide with a
  // comment of its own begins (the end of the slide before it), or to the
  // end of the show.
  std::vector<double> windowEnds(sections.size());
  // Backward pass. With slide ends 10, 20, 30 and a comment on slide 2 only, windows end at 20,
  // 20, 30: slide 0's comment may run through slide 1. With fFitSoundToSlide, each slide uses its
  // own end.
  double nextCommentAt = count > 0 ? records.back().Timing.end : 0;
  for (size_t i = sections.size(); i-- > 0;) {
    windowEnds[i] = fFitSoundToSlide ? records[i].Timing.end : nextCommentAt;
    const TIniObject* music = FindMusicObject(*sections[i]);
    if (i > 0 && music && TMusicOptionsReader::HoldsSoundComment(*music)) nextCommentAt = records[i - 1].Timing.end;
  }
  for (size_t i = 0; i < sections.size(); ++i) AddCurrentFormSlide(reader, *sections[i], windowEnds[i], records[i]);
  fSlides = std::move(records);
}

void TZelMusicSource::AddCurrentFormSlide(TMusicOptionsReader& reader, const TIniSection& section, double windowEnd,
                                          TSlideMusicInfo& record) {
  const TIniObject* music = FindMusicObject(section);
  const TExtraMusicItemArray videoSounds = CollectVideoSounds(fSource.Document(), fSource.MainSection(), section);
  if (music || !videoSounds.empty()) {
    // The window is passed in whole ms, measured from the slide's start.
    reader.Compile(music, videoSounds, std::llround(windowEnd - record.Timing.start));
    if (reader.CommentLength() < 0) throw EMusicSourceError(kIncorrectMusicTimeMessage);
    if (reader.CommentLength() > 0) {
      record.CommentFile = reader.CommentText();
      record.CommentLength = static_cast<double>(reader.CommentLength());
    }
  }
  // SyncMode gives no slide its own list; neither does a missing UsePersonal "1" with MusicAction
  // "2".
  if (fSyncMode || !HasOwnPlayList(section)) return;
  record.OwnPlayList = std::make_unique<TPlayList>();
  // Without a music object the list is still made, though empty, so the slide still counts as
  // having its own list.
  if (!music) return;
  if (reader.MusicLength() > 0) record.OwnPlayList->Add(reader.MusicText(), static_cast<double>(reader.MusicLength()));
  // An own list repeats only when it has a positive length.
  record.OwnPlayList->SetRepeat(reader.Repeat() && record.OwnPlayList->TotalLength() > 0);
}

void TZelMusicSource::AddOldFormSlides() {
  const int32_t count = fSource.SlideCount();
  fSlides.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const TIniSection* section = nullptr;
    TSlideMusicInfo record = NewSlideRecord(i, section);
    const TString sound = section->ReadString(u"Sound", u"");
    // "@" counts as no sound.
    if (!sound.empty() && sound != u"@") {
      double length = section->ReadInteger(u"SoundLength", -1);
      // A missing "SoundLength" reads as -1 and throws.
      if (length < 0) throw EMusicSourceError(kIncorrectMusicTimeMessage);
      // The comment is cut to the slide's duration.
      if (fFitSoundToSlide) length = std::min(length, record.Timing.end - record.Timing.start);
      record.CommentFile = sound;
      record.CommentLength = length;
    }
    if (!fSyncMode && HasOwnPlayList(*section)) {
      record.OwnPlayList = std::make_unique<TPlayList>();
      const int32_t files = section->ReadInteger(u"MusicCount", 0);
      for (int32_t k = 1; k <= files; ++k) {
        const TString name = section->ReadString(u"SubMusic" + IntToStr(k), u"");
        ZEL_ASSERT(!name.empty(), "unknown name");
        const int32_t length = section->ReadInteger(u"SubMusicLength" + IntToStr(k), -1);
        ZEL_ASSERT(length >= 0, "incorrect music time");
        record.OwnPlayList->Add(name, length);
      }
      // Old-form own lists take the main repeat setting.
      record.OwnPlayList->SetRepeat(fRepeat && record.OwnPlayList->TotalLength() > 0);
    }
    fSlides.push_back(std::move(record));
  }
}

void TZelMusicSource::ApplyRepeatRule() {
  // A list of no length would start again at once, for ever.
  if (fMainPlayList.TotalLength() <= 0) fRepeat = false;
  // Show 60000 and list 59900: 59900 + 200 > 60000, so the list does not repeat.
  if (fSyncMode && fRepeat && fMainPlayList.TotalLength() + kRepeatMarginMs > ShowLength()) fRepeat = false;
  fMainPlayList.SetRepeat(fRepeat);
}

}  // namespace zel
