// `TZelMusicSource`: the show's music settings turned into what the music
// player schedules: the main play list, and for every slide its sound
// comment and, optionally, its own play list. Built once from the project,
// in either of its two forms: a "music" object in the main section (the
// current form), or the flat "opt_music"... and "Sound"... keys (the old
// form).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "audio/play_list.h"
#include "core/exceptions.h"
#include "core/obj.h"
#include "core/strings.h"
#include "show/slide_times.h"

namespace zel {

class TIniObject;
class TIniSection;
class TMusicOptionsReader;
class TZelSource;

// A project whose music cannot be built: "Slide not Found" for a missing
// slide section, "Incorrect music time" for a sound comment of negative
// length. (An empty "SubMusic" file is the assertion "unknown name", a
// negative "SubMusicLength" the assertion "incorrect music time".)
ZEL_DECLARE_EXCEPTION(EMusicSourceError, TCommonException);
extern const char* const kSlideNotFoundMessage;       // "Slide not Found"
extern const char* const kIncorrectMusicTimeMessage;  // "Incorrect music time"

// `TSlideMusicInfo`: the music of one slide.
struct TSlideMusicInfo {
  TSlideInfo Timing;                       // the slide's times on the show clock
  int32_t SlideNumber = 0;                 // 1-based; 0 for the last slide
  TString CommentFile;                     // a file or a composite description; empty: none
  double CommentLength = 0;                // ms
  std::unique_ptr<TPlayList> OwnPlayList;  // the slide's own music, or none
};

class TZelMusicSource : public TObj {
 public:
  // The playing time in ms of a file of the show (0 when unknown): the
  // length of an old-form main list entry whose length the project leaves
  // out.
  using TFileLength = std::function<int64_t(const TString& fileName)>;

  // Builds everything from the source's project; raises EMusicSourceError
  // or EAssertionFailed (see above) when the project's music is faulty.
  // The source must outlive the music source.
  explicit TZelMusicSource(TZelSource& source, TFileLength fileLength = {});
  ~TZelMusicSource() override;

  // Music is configured.
  bool UseMusic() const noexcept { return fUseMusic; }
  // The main music follows the show clock; slides' own lists are not used.
  bool SyncMode() const noexcept { return fSyncMode; }
  // The main play list repeats.
  bool Repeat() const noexcept { return fRepeat; }
  // A sound comment is cut at the end of its slide.
  bool FitSoundToSlide() const noexcept { return fFitSoundToSlide; }

  int32_t SlideCount() const noexcept { return static_cast<int32_t>(fSlides.size()); }
  // The record of a 0-based slide index.
  const TSlideMusicInfo& SlideMusicInfo(int32_t index) const;
  double ShowLength() const;
  const TPlayList& MainPlayList() const noexcept { return fMainPlayList; }
  TZelSource& Source() const noexcept { return fSource; }

 private:
  void BuildCurrentForm(const TIniSection& main, const TIniObject& music);
  void BuildOldForm(const TIniSection& main);
  void AddCurrentFormSlides(TMusicOptionsReader& reader);
  void AddCurrentFormSlide(TMusicOptionsReader& reader, const TIniSection& section, double windowEnd,
                           TSlideMusicInfo& record);
  void AddOldFormSlides();
  TSlideMusicInfo NewSlideRecord(int32_t index, const TIniSection*& section) const;
  void ApplyRepeatRule();

  TZelSource& fSource;
  TFileLength fFileLength;
  bool fUseMusic = false;
  bool fSyncMode = false;
  bool fRepeat = false;
  bool fFitSoundToSlide = true;
  TPlayList fMainPlayList;
  std::vector<TSlideMusicInfo> fSlides;
};

// The first child object named "music" of a section, or none.
const TIniObject* FindMusicObject(const TIniSection& section);

}  // namespace zel
