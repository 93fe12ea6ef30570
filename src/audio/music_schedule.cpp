// The music player's scheduling of a window of show time: the main music's
// rounds when it follows the show, and every slide's sound comment and own
// play list that begins in the window.
#include <algorithm>
#include <cmath>

#include "audio/music_player.h"
#include "audio/music_source.h"
#include "core/log.h"
#include "show/zel_source.h"

namespace zel {

namespace {

// A window never schedules more than this many rounds of the show or slides
// (a show of very short slides must not make items without end).
constexpr int64_t kMostRoundsPerWindow = 64;
constexpr int64_t kMostSlidesPerWindow = 1024;

int64_t Whole(double value) { return static_cast<int64_t>(std::clamp(std::trunc(value), -9.0e15, 9.0e15)); }

}  // namespace

void TZelMusicPlayer::ScheduleWindow(double start, double end, bool first) {
  ScheduleSyncedRounds(start, end, first);
  ScheduleSlides(start, end, first);
}

void TZelMusicPlayer::ScheduleSyncedRounds(double start, double end, bool first) {
  const TPlayList& main = fMusicSource->MainPlayList();
  if (!fSyncMode || main.Count() == 0) return;
  const double length = fMusicSource->ShowLength();
  if (!(length > 0)) {
    // A show without length has one round, from its start.
    if (first) AddSequence(main, start, start);
    return;
  }
  const bool repeats = fSource.RepeatMode() == TRepeatMode::Repeat;
  int64_t round = Whole(start / length);
  const int64_t last = repeats ? Whole(end / length) : 0;
  if (!first) ++round;
  round = std::max(round, last - kMostRoundsPerWindow);
  for (; round <= last; ++round) {
    const double roundStart = length * static_cast<double>(round);
    if (start < roundStart) {
      AddSequence(main, roundStart, 0);
    } else {
      AddSequence(main, start, start - roundStart);
    }
  }
}

void TZelMusicPlayer::ScheduleSlides(double start, double end, bool first) {
  const int64_t count = std::min<int64_t>(fSource.SlideCount(), fMusicSource->SlideCount());
  if (count <= 0) return;
  const bool repeats = fSource.RepeatMode() == TRepeatMode::Repeat;
  const int64_t current = fSource.SlideAtTime(start);
  fSlideIndex = current;
  int64_t from = first ? std::max<int64_t>(0, current - count) : current + 1;
  int64_t to = fSource.SlideAtTime(end);
  if (!repeats) to = std::min(to, count - 1);
  from = std::max(from, to - kMostSlidesPerWindow);
  for (int64_t i = std::max<int64_t>(from, 0); i <= to; ++i) ScheduleSlide(i, start);
}

void TZelMusicPlayer::ScheduleSlide(int64_t position, double windowStart) {
  const int64_t count = fMusicSource->SlideCount();
  const TSlideMusicInfo& info = fMusicSource->SlideMusicInfo(static_cast<int32_t>(position % count));
  double at = fSource.SlideTimes(position).start;
  if (!info.CommentFile.empty()) {
    Log().Write("New Comment begin " + QuoteShowText(TStringView(info.CommentFile)));
    double off = 0;
    if (windowStart > at) {
      off = windowStart - at;
      at = windowStart;
    }
    if (off < info.CommentLength) {
      const double values[] = {at, off, info.CommentLength};
      Log().WriteFloats("~~~~~~~~~~~~~~~~~~~~~~~New Comment params ", values);
      const auto filePos = static_cast<int32_t>(std::clamp(std::round(off), 0.0, 2147483647.0));
      fItems.push_back(std::make_unique<TPlayComment>(static_cast<TPlayItemHost&>(*this), info.CommentFile, filePos, at,
                                                      at + info.CommentLength - off));
    }
  }
  if (position >= fSlideIndex && info.OwnPlayList) AddSequence(*info.OwnPlayList, at, 0);
}

}  // namespace zel
