// Video objects read from a project: their keys and clips, the video time
// they show, the source they share, what the source's report makes of
// their size and limits, and how long their drawing waits for a frame.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "draw/null_drawer.h"
#include "ini/ini_document.h"
#include "show/object_kinds.h"
#include "show/show_project_support.h"
#include "show/zel_slide.h"
#include "show/zel_slide_host.h"
#include "show/zel_source.h"
#include "video/yuv_image.h"

namespace zel {
namespace {

using show_testing::ParseProject;

// Stands for the video layer's source: keeps what it is asked and reports
// what the test sets.
class TFakeVideoSource : public TVideoFrameSource {
 public:
  // Records the file and the disk flag so a test can check which file each made source was pointed
  // at once the object or its clip has decided.
  void SetFile(const TString& fileName, bool loadFromDisk) override {
    file = fileName;
    fromDisk = loadFromDisk;
  }
  // Kept so a test can see which kind of frame an object asked for; a video mask asks for
  // Luminance, as the viewport test expects.
  void SetFrameKind(TVideoFrameKind kind) override { frameKind = kind; }
  // Returns whatever the test last put in `info`, so a test that changes `info` must call
  // SetTimeAndUpdate again before the objects see the new report.
  TVideoSourceInfo Info() const override { return info; }
  // Appends each requested time in call order, so a test can compare the whole list, as the
  // preload test does with {1200}.
  void Prepare(double videoTime) override { prepared.push_back(videoTime); }
  // Logs the time and the wait mode of every take and counts one hold; every call hands out the
  // same `frame`, so a mask layer's video pointer can be compared against it.
  TYUVImage* TakeFrame(double videoTime, TFrameWait wait) override {
    taken.push_back(videoTime);
    waits.push_back(wait);
    ++held;
    return frame.Get();
  }
  // Undoes one hold from TakeFrame; after drawing, `held` back at 0 means every frame taken was
  // given back.
  void ReleaseFrame() override { --held; }

  TString file;
  bool fromDisk = false;
  TVideoFrameKind frameKind = TVideoFrameKind::Color;
  // Starts out empty, which leaves the object's size at 0 x 0 until a test fills in a report.
  TVideoSourceInfo info;
  std::vector<double> prepared;
  std::vector<double> taken;
  std::vector<TFrameWait> waits;
  // One small luma frame shared by all takes; the mask test checks the drawer got this very frame.
  TRef<TYUVImage> frame = MakeRef<TYUVImage>(64, 48, TYUVLayout::Luma);
  // Net count of takes minus releases, read in the middle of DrawMask through the recorder's
  // check.
  int held = 0;
};

// Keeps the mask layers handed over.
class TMaskRecorder : public TNullDrawer {
 public:
  // Copies the layers because the span is only borrowed for this call; `holdCheck` is sampled
  // while the mask is being drawn, so the test learns whether the frame was still held then.
  void DrawMask(std::span<const TMaskLayer> layers, TDrawItem& item, const TMaskGrid* grid) override {
    maskLayers.assign(layers.begin(), layers.end());
    heldWhileDrawing = holdCheck ? holdCheck() : 0;
    TNullDrawer::DrawMask(layers, item, grid);
  }
  std::vector<TMaskLayer> maskLayers;
  // Left empty, it makes `heldWhileDrawing` stay 0.
  std::function<int()> holdCheck;
  int heldWhileDrawing = 0;
};

// The single clip in the tracks table; one test passes it lowercased and still finds the clip,
// while the clip keeps this spelling.
const char* const kClipGuid = "{0A1B2C3D-0000-4000-8000-00000000C11F}";

// The main section's clip table: one clip that starts on slide 2.
std::string Tracks() {
  // The clip sits under Music and Tracks objects in the main section; StartSlideIdx=2 together
  // with opt_synchpos2=5000 gives the clip a base time of 5,000 ms, and its Mute=1 wins over an
  // object's Mute=0.
  return std::string("object Music: TMusic\n  object Tracks: TTracks\n    object Clip: VideoClip\n      ClipGUID=") +
         kClipGuid +
         "\n      FileName=clips\\walk.mp4\n      LoadFromDisk=1\n      Duration=600000\n"
         "      StartVideoTime=300\n      StartZELTime=0\n      FPSMultiplier=1\n      ClipCaption=Walk\n"
         "      StartSlideIdx=2\n      Mute=1\n      MasterID=M7\n    end\n  end\nend\n";
}

// Builds a four-slide show whose slides start at 1,000, 5,000, 9,000 and 13,000 ms, with one
// shared clip table in the main section.
class VideoObjects : public ::testing::Test {
 protected:
  // Slide `position` of a four-slide show, starting at `start`, holding the
  // objects; the main section carries the clip table and slide starts.
  TZelSlide& Load(const std::string& objects, int64_t position = 0, double start = 0) {
    std::string project =
        "[Main]\nopt_slidescount=4\nopt_synchpos1=1000\nopt_synchpos2=5000\nopt_synchpos3=9000\nopt_synchpos4=13000\n" +
        Tracks() + "[Slide1]\n[Slide2]\n[Slide3]\n[Slide4]\n";
    // The chosen slide's header is written a second time so that the test's objects follow it at
    // the end of the project text.
    project += "[Slide" + std::to_string(position + 1) + "]\n" + objects;
    fSource = std::make_unique<TZelSource>(nullptr, false, ParseProject(project).release(), true, u"zelplayer");
    // Members are declared source, host, slide, so by default they are destroyed slide first, then
    // host, then source; one test reverses the host and slide on purpose.
    fHost = std::make_unique<TZelSlideHost>(fSource.get());
    // Kept apart from Load so a test can build a second instance of a slide on the same host and
    // source.
    fSlide = MakeSlide(position, start);
    return *fSlide;
  }
  std::unique_ptr<TZelSlide> MakeSlide(int64_t position, double start) {
    auto slide = std::make_unique<TZelSlide>(fHost.get(), position);
    slide->SetLayout({800, 600}, 100, 100, {400, 300, 0});
    // The time range given to Load starts at `start` and ends 60,000 ms later, so a video's time
    // can be traced against the slide clock.
    slide->Load(fSource->MainSection(), *fSource->SlideSection(position), true,
                {start, start + 60000, 0, 0, start + 60000, u""});
    // Brings the slide to its first moment, so values read right after Load are those at the
    // slide's start.
    slide->SetTimeAndUpdate(start);
    return slide;
  }
  template <typename T = TZelVideo>
  T& Child(size_t i, TZelSlide* slide = nullptr) {
    // With no slide given, looks in the fixture's slide; the type defaults to TZelVideo, so most
    // tests just write Child(i).
    auto* object = dynamic_cast<T*>((slide ? slide : fSlide.get())->Children()[i]);
    EXPECT_NE(object, nullptr);
    return *object;
  }
  // Every source the factory made, in order.
  TServiceOverride<TVideoSourceFactory> InstallFakeSources() {
    // The returned override must be kept alive in a local for the whole test; each call of the
    // factory logs the key it was given and keeps its own reference to the source it made.
    return TServiceOverride<TVideoSourceFactory>(gVideoSourceFactory, [this](const TString& key, TFileAccessor*) {
      fMadeKeys.push_back(key);
      auto source = MakeRef<TFakeVideoSource>();
      fMade.push_back(source);
      return TRef<TVideoFrameSource>(source);
    });
  }

  std::unique_ptr<TZelSource> fSource;
  std::unique_ptr<TZelSlideHost> fHost;
  std::unique_ptr<TZelSlide> fSlide;
  // Keys in the order the factory was asked; two objects that share a source add only one entry.
  std::vector<TString> fMadeKeys;
  // The test's own references, which is why a fully released source still has a count of 1 and not
  // 0.
  std::vector<TRef<TFakeVideoSource>> fMade;
};

TEST_F(VideoObjects, DefaultsOfEveryKey) {
  // Without InstallFakeSources no source is ever made, so only the keys' defaults can be checked
  // here.
  Load("object A: Video\nend\n");
  const TZelVideo& a = Child(0);
  EXPECT_TRUE(a.Inline());
  EXPECT_TRUE(a.ClipGuid().empty());
  EXPECT_FALSE(a.Muted());
  EXPECT_FALSE(a.LoadFromDisk());
  EXPECT_TRUE(a.FileName().empty());
  EXPECT_EQ(a.OwnTiming(), (TVideoTiming{0, 0, 0, 1}));
  EXPECT_TRUE(a.AntialiasedBorder());
  EXPECT_FALSE(a.BorderParams().borderEnabled);
  EXPECT_FALSE(a.BorderParams().cropEnabled);
  EXPECT_FALSE(a.BorderParams().aspectEnabled);
  EXPECT_FLOAT_EQ(a.BorderParams().borderWidth, 3.4f);
  EXPECT_EQ(a.BorderParams().borderColor, 0xFFFFFFFFu);
  EXPECT_EQ(a.Deinterlace(), TDeinterlaceMode::Auto);
  EXPECT_FALSE(a.WaitForConvert());
  EXPECT_EQ(a.ChromaKey(), (std::array<float, 3>{0, 0, 0}));
  EXPECT_FLOAT_EQ(a.ChromaDelta(), 0);
  EXPECT_EQ(a.ImageIndex(), kImageIndexNotSet);
  // No video layer: no source and nothing to size the object by.
  EXPECT_EQ(a.Source(), nullptr);
  EXPECT_EQ(a.Size(), (TObjectSize{0, 0}));
}

TEST_F(VideoObjects, EveryKeyAsGiven) {
  Load(
      "object A: MainVideo\n  Mute=1\n  StartZELTime=1500\n  FPSMultiplier=0.5\n  Duration=4000\n"
      "  StartVideoTime=250\n  LoadFromDisk=1\n  FileName=C:\\v\\a.avi\n  AntialiasedBorder=0\n  EnableBorder=1\n"
      "  BorderWidth=5\n  DeinterlaceType=bobodd\n  WaitForConvert=1\n  Chromakey=0.1,0.5,0.25\n  ChromaDelta=0.3\n"
      "  ImageIndex=4\nend\n"
      "object B: Video\n  DeinterlaceType=WAVE\nend\n"
      "object C: Video\n  DeinterlaceType=Weave\nend\n");
  const TZelVideo& a = Child(0);
  EXPECT_TRUE(a.Muted());
  // The timing fields line up as StartZELTime, StartVideoTime, Duration and FPSMultiplier, in that
  // order.
  EXPECT_EQ(a.OwnTiming(), (TVideoTiming{1500, 250, 4000, 0.5}));
  EXPECT_TRUE(a.LoadFromDisk());
  EXPECT_EQ(a.FileName(), u"C:\\v\\a.avi");
  EXPECT_FALSE(a.AntialiasedBorder());
  EXPECT_TRUE(a.BorderParams().borderEnabled);
  EXPECT_FLOAT_EQ(a.BorderParams().borderWidth, 5);
  EXPECT_EQ(a.Deinterlace(), TDeinterlaceMode::BobOdd);
  EXPECT_TRUE(a.WaitForConvert());
  EXPECT_EQ(a.ChromaKey(), (std::array<float, 3>{0.1f, 0.5f, 0.25f}));
  EXPECT_FLOAT_EQ(a.ChromaDelta(), 0.3f);
  EXPECT_EQ(a.ImageIndex(), 4);
  // "bobodd" and "WAVE" are matched whatever their case, while "Weave" matches no mode and falls
  // back to Auto.
  EXPECT_EQ(Child(1).Deinterlace(), TDeinterlaceMode::Wave);
  EXPECT_EQ(Child(2).Deinterlace(), TDeinterlaceMode::Auto);
}

TEST_F(VideoObjects, VideoTimeFollowsTheSlidesClock) {
  // Trace: the slide starts at 20,000 and the video at 1,000 into it, running at speed 2 from
  // 5,000. At 1,500 that is 500 x 2 = 1,000, giving 6,000. At 3,000 it is 2,000 x 2 = 4,000,
  // giving 9,000, which is the end (5,000 + 4,000), so it stays there at 40,000.
  Load("object A: Video\n  StartZELTime=1000\n  StartVideoTime=5000\n  FPSMultiplier=2\n  Duration=4000\nend\n", 1,
       20000);
  TZelVideo& a = Child(0);
  const struct { double into, video; } steps[] = {{0, 5000}, {500, 5000}, {1500, 6000}, {3000, 9000}, {40000, 9000}};
  for (const auto& step : steps) {
    fSlide->SetTimeAndUpdate(20000 + step.into);
    EXPECT_DOUBLE_EQ(a.VideoTime(), step.video) << step.into;
    // VideoTimeAt gives the same value for a time it is handed, without the slide being moved
    // there first.
    EXPECT_DOUBLE_EQ(a.VideoTimeAt(20000 + step.into), step.video) << step.into;
  }
}

TEST_F(VideoObjects, DeltaTime1HoldsTheFirstFrameLonger) {
  // The first frame is held until 2,000; then the clock counts from StartZELTime 1,000, so the
  // video jumps straight to 100 + 1,000 rather than starting at 100.
  Load("object A: Video\n  DeltaTime1=2000\n  StartZELTime=1000\n  StartVideoTime=100\n  Duration=90000\nend\n");
  TZelVideo& a = Child(0);
  fSlide->SetTimeAndUpdate(1999);
  EXPECT_DOUBLE_EQ(a.VideoTime(), 100);
  fSlide->SetTimeAndUpdate(2000);
  EXPECT_DOUBLE_EQ(a.VideoTime(), 100 + 1000);
}

TEST_F(VideoObjects, SpeedZeroOrBelowPlaysAtOne) {
  Load(
      "object A: Video\n  FPSMultiplier=0\n  Duration=3000\nend\n"
      "object B: Video\n  FPSMultiplier=-4\n  Duration=3000\nend\n");
  fSlide->SetTimeAndUpdate(1200);
  // With speed 0 and -4, 1,200 ms of slide make 1,200 ms of video, the same as speed 1.
  EXPECT_DOUBLE_EQ(Child(0).VideoTime(), 1200);
  EXPECT_DOUBLE_EQ(Child(1).VideoTime(), 1200);
  fSlide->SetTimeAndUpdate(9000);
  // At 9,000 the video stops at its duration of 3,000.
  EXPECT_DOUBLE_EQ(Child(0).VideoTime(), 3000);
}

TEST_F(VideoObjects, ClipFromTheTracksTakesOverFileAndTiming) {
  // The clip starts on slide 2 (5,000 ms); this slide starts at 9,000.
  Load(std::string("object A: Video\n  ClipGUID=") + StringToUtf8(LowerCase(Utf8ToString(kClipGuid))) +
           "\n  FileName=own.mp4\n  StartVideoTime=99999\n  Duration=1\n  Mute=0\nend\n",
       3, 9000);
  const TZelVideo& a = Child(0);
  ASSERT_FALSE(a.Inline());
  const TVideoClip2& clip = *a.Clip();
  EXPECT_EQ(clip.guid, Utf8ToString(kClipGuid));
  EXPECT_EQ(clip.fileName, u"clips\\walk.mp4");
  EXPECT_TRUE(clip.loadFromDisk);
  EXPECT_EQ(clip.timing, (TVideoTiming{0, 300, 600000, 1}));
  EXPECT_EQ(clip.caption, u"Walk");
  EXPECT_EQ(clip.startSlideIdx, 2);
  EXPECT_EQ(clip.masterId, u"M7");
  // The base time is the start of slide 2 (opt_synchpos2), the clip's StartSlideIdx.
  EXPECT_DOUBLE_EQ(clip.baseTime, 5000);
  EXPECT_EQ(a.FileName(), u"clips\\walk.mp4");
  EXPECT_TRUE(a.LoadFromDisk());
  EXPECT_TRUE(a.Muted());
  EXPECT_EQ(a.Timing(), clip.timing);
  // At this slide's start the clip has run 4,000 ms.
  EXPECT_DOUBLE_EQ(a.VideoTime(), 300 + 4000);
  fSlide->SetTimeAndUpdate(9500);
  EXPECT_DOUBLE_EQ(a.VideoTime(), 300 + 4500);
}

TEST_F(VideoObjects, GuidThatNamesNoClipMakesAnInlineVideo) {
  Load(
      "object A: Video\n  ClipGUID={FFFFFFFF-0000-4000-8000-000000000000}\n  FileName=own.mp4\n"
      "  StartVideoTime=700\n  Duration=100\nend\n",
      3, 9000);
  const TZelVideo& a = Child(0);
  EXPECT_TRUE(a.Inline());
  EXPECT_TRUE(a.ClipGuid().empty());
  EXPECT_EQ(a.FileName(), u"own.mp4");
  // StartZELTime defaults to 0, so at the slide's start the video shows its own StartVideoTime of
  // 700.
  EXPECT_DOUBLE_EQ(a.VideoTime(), 700);
}

TEST_F(VideoObjects, ClipWithoutStartSlideHasBaseTimeZero) {
  const TString clipGuid = Utf8ToString(kClipGuid);
  // Here opt_synchpos0 exists, yet StartSlideIdx=0 still yields base time 0; the kind is written
  // in lowercase "videoclip" and is still found.
  auto project = ParseProject(
      "[Main]\nopt_synchpos0=4000\nobject Tracks: T\n  object C: videoclip\n    ClipGUID=" + std::string(kClipGuid) +
      "\n    StartSlideIdx=0\n  end\n  object D: Other\n"
      "    ClipGUID={X}\n  end\nend\n");
  const TIniSection& main = *project->FindSection(u"Main");
  const std::optional<TVideoClip2> clip = FindVideoClip(main, clipGuid);
  ASSERT_TRUE(clip.has_value());
  EXPECT_DOUBLE_EQ(clip->baseTime, 0);
  // Only "videoclip" children count, and an empty GUID names nothing.
  EXPECT_FALSE(FindVideoClip(main, u"{X}").has_value());
  EXPECT_FALSE(FindVideoClip(main, u"").has_value());
}

TEST_F(VideoObjects, ASlideFreedAfterItsHostLetsGoOfItsSources) {
  // The player frees its slide producer (the host) before the slides still
  // on screen: their video objects must let go of their sources safely.
  const auto sources = InstallFakeSources();
  Load("object A: Video\n  FileName=a.mp4\nend\n");
  ASSERT_NE(Child(0).Source(), nullptr);
  ASSERT_EQ(fMade.size(), 1u);
  EXPECT_EQ(fMade[0]->RefCount(), 3);  // the test, the table and the object
  // The host goes first; freeing the slide afterwards must drop both the table's and the object's
  // references, leaving only the one in fMade.
  fHost.reset();
  fSlide.reset();
  EXPECT_EQ(fMade[0]->RefCount(), 1);
}

TEST_F(VideoObjects, ObjectsShowingTheSameClipOnOneSlideInstanceShareASource) {
  const auto sources = InstallFakeSources();
  const std::string clipKey = std::string("  ClipGUID=") + kClipGuid + "\n";
  Load("object A: Video\n" + clipKey + "end\nobject B: Video\n" + clipKey +
           "end\nobject C: Video\n  GUID={00000000-0000-4000-8000-00000000000C}\n  FileName=c.mp4\nend\n",
       3, 9000);
  // A clip's source key is the slide position, a colon and the clip GUID; the inline object C uses
  // its own GUID instead.
  const TString clipSourceKey = u"3:" + Utf8ToString(kClipGuid);
  EXPECT_EQ(Child(0).SourceKey(), clipSourceKey);
  EXPECT_EQ(Child(2).SourceKey(), u"3:{00000000-0000-4000-8000-00000000000C}");
  // A and B show the same clip, so the factory is asked only twice: once for the clip and once for
  // C.
  ASSERT_EQ(fMadeKeys, (std::vector<TString>{clipSourceKey, Child(2).SourceKey()}));
  EXPECT_EQ(Child(0).Source(), Child(1).Source());
  EXPECT_NE(Child(0).Source(), Child(2).Source());
  EXPECT_EQ(fHost->VideoSources().Users(clipSourceKey), 2);
  EXPECT_EQ(fMade[0]->file, u"clips\\walk.mp4");
  EXPECT_TRUE(fMade[0]->fromDisk);
  EXPECT_EQ(fMade[1]->file, u"c.mp4");
  EXPECT_FALSE(fMade[1]->fromDisk);

  // The same slide instance built again (as the slide loader may while
  // the old one is still shown) shares the sources too.
  std::unique_ptr<TZelSlide> again = MakeSlide(3, 9000);
  EXPECT_EQ(Child(0, again.get()).Source(), Child(0).Source());
  // The second instance adds its two clip objects as users of the same entry instead of making a
  // new source.
  EXPECT_EQ(fHost->VideoSources().Users(clipSourceKey), 4);

  again.reset();
  EXPECT_EQ(fHost->VideoSources().Users(clipSourceKey), 2);
  fSlide.reset();
  EXPECT_EQ(fHost->VideoSources().Users(clipSourceKey), 0);
  // The table has let go of both: only the test's references are left.
  EXPECT_EQ(fMade[0]->RefCount(), 1);
  EXPECT_EQ(fMade[1]->RefCount(), 1);
}

TEST_F(VideoObjects, OtherSlideInstancesMakeOtherSources) {
  const auto sources = InstallFakeSources();
  // Slide 2, position 1, starting at 1,000.
  Load(std::string("object A: Video\n  ClipGUID=") + kClipGuid + "\nend\n", 1, 1000);
  // Slide 2's objects again at position 5 (the second round of a show of
  // four): the key carries the instance.
  auto later = std::make_unique<TZelSlide>(fHost.get(), 5);
  later->Load(fSource->MainSection(), *fSource->SlideSection(1), true, {61000, 65000, 0, 0, 65000, u""});
  later->SetTimeAndUpdate(61000);
  EXPECT_EQ(Child(0, later.get()).SourceKey(), u"5:" + Utf8ToString(kClipGuid));
  EXPECT_NE(Child(0, later.get()).Source(), Child(0).Source());
  EXPECT_EQ(fMadeKeys.size(), 2u);
}

TEST_F(VideoObjects, SourceReportSizesTheObjectAndLimitsAnInlineVideo) {
  const auto sources = InstallFakeSources();
  Load(
      "object A: Video\n  StartVideoTime=70000\n  Duration=50000\n  FitMode=None\nend\n"
      "object B: Video\n  ClipGUID=" +
          std::string(kClipGuid) + "\nend\n",
      3, 9000);
  TZelVideo& a = Child(0);
  // Before any report the object has no size, and its start of 70,000 stays as given.
  EXPECT_EQ(a.Size(), (TObjectSize{0, 0}));
  EXPECT_DOUBLE_EQ(a.Timing().startInVideo, 70000);  // no length yet

  fMade[0]->info = {720, 576, TVideoDisplayAspect::Standard, 60000};
  fMade[1]->info = {720, 576, TVideoDisplayAspect::Wide, 60000};
  fSlide->SetTimeAndUpdate(9000);
  EXPECT_EQ(a.SourceInfo(), fMade[0]->info);
  // A Standard report widens 720 x 576 to 576 x 4 / 3 = 768 x 576; the Wide clip below gets 576 x
  // 16 / 9 = 1,024.
  EXPECT_EQ(a.Size(), (TObjectSize{768, 576}));
  EXPECT_NEAR(a.PixelScale(), 768.0 / 720.0, 1e-12);
  // The start of 70,000 lies past the 60,000 ms video, so it becomes 0, while a duration of 50,000
  // still fits and is kept.
  EXPECT_DOUBLE_EQ(a.Timing().startInVideo, 0);
  EXPECT_DOUBLE_EQ(a.Timing().duration, 50000);
  EXPECT_DOUBLE_EQ(a.VideoTime(), 0);
  // A clip's values are its own: the limits are not applied on reading.
  const TZelVideo& b = Child(1);
  EXPECT_EQ(b.Size(), (TObjectSize{1024, 576}));
  EXPECT_DOUBLE_EQ(b.Timing().duration, 600000);

  fMade[0]->info.length = 40000;  // a longer duration than the video: the whole video
  fSlide->SetTimeAndUpdate(9000);
  // With the video only 40,000 long, the duration is cut to the whole video.
  EXPECT_DOUBLE_EQ(a.Timing().duration, 40000);
}

TEST_F(VideoObjects, VideoMaskPlaysMutedWithHardEdges) {
  // Mute=0 and AntialiasedBorder=1 are overridden for a mask, while Invert is read as given and
  // defaults to off.
  Load(
      "object V: Viewport\n  object M: VideoMask\n    Mute=0\n    AntialiasedBorder=1\n    Invert=1\n  end\n"
      "  object N: VideoMask\n  end\nend\n");
  const TZelObject& viewport = *fSlide->Children()[0];
  const auto& m = dynamic_cast<const TZelVideoMask&>(*viewport.Children()[0]);
  EXPECT_TRUE(m.Muted());
  EXPECT_FALSE(m.AntialiasedBorder());
  EXPECT_TRUE(m.Invert());
  const auto& n = dynamic_cast<const TZelVideoMask&>(*viewport.Children()[1]);
  EXPECT_FALSE(n.Invert());
  EXPECT_EQ(n.DrawParams().antialiased, 0);
}

TEST_F(VideoObjects, NewVideoTimeMarksTheObjectChanged) {
  Load("object A: Video\n  StartZELTime=1000\n  Duration=5000\nend\n");
  TZelVideo& a = Child(0);
  a.ResetChangeTracking(false);
  // The video starts at 1,000, so at 500 the frame is the same first one and nothing counts as
  // changed.
  fSlide->SetTime(500, true);  // still holding the first frame
  EXPECT_FALSE(a.ContentChanged());
  fSlide->SetTime(1500, true);
  EXPECT_TRUE(a.ContentChanged());
  a.ResetChangeTracking(false);
  fSlide->SetTime(1500, true);
  EXPECT_FALSE(a.ContentChanged());
  // A step of only 40 ms still gives a new video time and so a change.
  fSlide->SetTime(1540, true);
  EXPECT_TRUE(a.ContentChanged());
  a.ResetChangeTracking(false);
  // The video ends at 1,000 + 5,000 = 6,000, so 30,000 moves it once to the last frame and 40,000
  // leaves it there.
  fSlide->SetTime(30000, true);  // past the end: the last frame
  EXPECT_TRUE(a.ContentChanged());
  a.ResetChangeTracking(false);
  fSlide->SetTime(40000, true);
  EXPECT_FALSE(a.ContentChanged());
}

TEST_F(VideoObjects, PreloadAsksTheSourceForTheFrameOfThatTime) {
  const auto sources = InstallFakeSources();
  Load("object A: Video\n  StartVideoTime=200\n  Duration=9000\nend\n", 2, 30000);
  // Slide 3 starts at 30,000, so 31,000 is 1,000 into it, and with StartVideoTime 200 the source
  // is asked to prepare 1,200.
  fSlide->Preload(31000);
  ASSERT_EQ(fMade.size(), 1u);
  EXPECT_EQ(fMade[0]->prepared, std::vector<double>{1200});
}

TEST_F(VideoObjects, DrawParamsCarryWhatTheDrawerNeeds) {
  const auto sources = InstallFakeSources();
  Load(
      "object A: Video\n  DeinterlaceType=BobEven\n  ChromaDelta=0.2\n  EnableCrop=1\n  CropRect=0,10,0,0\nend\n"
      "object B: Video\n  DeinterlaceType=BobOdd\n  AntialiasedBorder=0\nend\n"
      "object C: Video\n  DeinterlaceType=Wave\nend\n");
  // Every source gets the same report before the update, so sizes and crops are worked out against
  // 640 x 480.
  for (const TRef<TFakeVideoSource>& source : fMade) source->info = {640, 480, TVideoDisplayAspect::Unknown, 1000};
  fSlide->SetTimeAndUpdate(0);
  const TVideoDrawParams a = Child(0).DrawParams();
  EXPECT_EQ(a.deinterlace, 1);
  EXPECT_EQ(a.antialiased, 1);
  EXPECT_FLOAT_EQ(a.chromaKeyThreshold, 0.2f);
  // CropRect's 10 is taken as a share of the height: 10 % of 480 is 48, which is also why the size
  // below is 480 - 48 = 432 high.
  EXPECT_FLOAT_EQ(a.source.top, 48);
  EXPECT_FLOAT_EQ(a.source.bottom, 480);
  EXPECT_FLOAT_EQ(a.opacity, Child(0).EffectiveOpacity());
  EXPECT_EQ(Child(0).Size(), (TObjectSize{640, 432}));
  const TVideoDrawParams b = Child(1).DrawParams();
  EXPECT_EQ(b.deinterlace, 2);
  EXPECT_EQ(b.antialiased, 0);
  // Wave gives the same mode number, 1, as BobEven.
  EXPECT_EQ(Child(2).DrawParams().deinterlace, 1);
}

TEST_F(VideoObjects, FieldModeFollowsTheFileForAutoAndTheKeyOtherwise) {
  const auto sources = InstallFakeSources();
  Load(
      "object A: Video\n  FileName=a.mpg\nend\nobject B: Video\n  FileName=b.mpg\n  DeinterlaceType=Wave\nend\n"
      "object C: Video\n  FileName=c.mpg\n  DeinterlaceType=bobodd\nend\n");
  ASSERT_EQ(fMade.size(), 3u);
  const struct {
    TVideoFieldOrder order;
    uint8_t autoMode;
  } cases[] = {{TVideoFieldOrder::Progressive, 0}, {TVideoFieldOrder::TopFirst, 1}, {TVideoFieldOrder::BottomFirst, 2}};
  for (const auto& c : cases) {
    for (const TRef<TFakeVideoSource>& source : fMade) {
      source->info = {720, 576, TVideoDisplayAspect::Standard, 4000, c.order};
    }
    // Needed after each report change so the objects read the new field order.
    fSlide->SetTimeAndUpdate(0);
    EXPECT_EQ(Child(0).DrawParams().deinterlace, c.autoMode);
    EXPECT_EQ(Child(1).DrawParams().deinterlace, 1);
    EXPECT_EQ(Child(2).DrawParams().deinterlace, 2);
  }
}

TEST_F(VideoObjects, KeyColourBecomesTheChromaTheDrawerCompares) {
  Load(
      "object A: Video\n  Chromakey=0,1,0\n  ChromaDelta=0.1\nend\n"
      "object B: Video\n  Chromakey=0,255,0\n  ChromaDelta=25.5\nend\n"
      "object C: Video\nend\n");
  const TVideoDrawParams a = Child(0).DrawParams(), b = Child(1).DrawParams(), c = Child(2).DrawParams();
  // Pure green in studio range: Cb 54, Cr 34.
  EXPECT_NEAR(a.keyChromaU * 255, 54, 0.6);
  EXPECT_NEAR(a.keyChromaV * 255, 34, 0.6);
  // The key 0,255,0 with delta 25.5 comes out the same as 0,1,0 with 0.1, as if each were divided
  // by 255.
  EXPECT_FLOAT_EQ(b.keyChromaU, a.keyChromaU);
  EXPECT_FLOAT_EQ(b.keyChromaV, a.keyChromaV);
  EXPECT_FLOAT_EQ(a.chromaKeyThreshold, 0.1f);
  EXPECT_FLOAT_EQ(b.chromaKeyThreshold, 0.1f);
  EXPECT_EQ(c.chromaKeyThreshold, 0);
  EXPECT_EQ(KeyTolerance(-3), 0);
  // KeyTolerance keeps its result between 0 and 1.
  EXPECT_EQ(KeyTolerance(1000), 1);
  // Black, white and grey keys have no chroma of their own.
  EXPECT_NEAR(KeyChroma({1, 1, 1}).u, 128 / 255.0, 1e-3);
  EXPECT_NEAR(KeyChroma({0, 0, 0}).v, 128 / 255.0, 1e-3);
}

TEST_F(VideoObjects, AViewportMasksWithTheVideoFrameAndGivesItBack) {
  const auto sources = InstallFakeSources();
  Load(
      "object V: Viewport\n  Size=400,300\n"
      "  object M: VideoMask\n    FileName=mask.mp4\n    Invert=1\n  end\n"
      "  object B: Box\n  end\nend\n");
  ASSERT_EQ(fMade.size(), 1u);
  TFakeVideoSource& source = *fMade[0];
  // A source made for a mask is asked for Luminance frames as soon as it is created, before any
  // drawing.
  EXPECT_EQ(source.frameKind, TVideoFrameKind::Luminance);
  source.info = {64, 48, TVideoDisplayAspect::Unknown, 4000};
  fSlide->SetTimeAndUpdate(1000);
  TMaskRecorder drawer;
  drawer.holdCheck = [&] { return source.held; };
  drawer.Draw(*fSlide);
  ASSERT_EQ(drawer.maskLayers.size(), 1u);
  const TMaskLayer& layer = drawer.maskLayers[0];
  EXPECT_EQ(layer.video, source.frame.Get());
  EXPECT_EQ(layer.picture, nullptr);
  EXPECT_EQ(layer.videoParams.invert, 1);
  const TZelObject& viewport = *fSlide->Children()[0];
  const TZelObject& mask = *viewport.Children()[0];
  // The mask layer's opacity is the viewport's effective opacity scaled by the mask's own opacity
  // in percent.
  EXPECT_FLOAT_EQ(layer.videoParams.opacity, viewport.EffectiveOpacity() * mask.Opacity() / 100);
  // The layer's source rectangle reaches the frame's reported width of 64.
  EXPECT_FLOAT_EQ(layer.videoParams.source.right, 64);
  // Asked for the frame of its time, held while drawn, given back after.
  ASSERT_FALSE(source.taken.empty());
  // The frame taken for drawing is the one for the same time that was prepared last.
  EXPECT_EQ(source.prepared.back(), source.taken.back());
  EXPECT_EQ(drawer.heldWhileDrawing, 1);
  EXPECT_EQ(source.held, 0);
}

TEST_F(VideoObjects, DrawingWaitsForTheExactFrameWithWaitForConvertOrWhenTheHostSaysSo) {
  const auto sources = InstallFakeSources();
  Load(
      "object A: Video\n  StartVideoTime=200\n  Duration=9000\nend\n"
      "object B: Video\n  Duration=9000\n  WaitForConvert=1\nend\n"
      "object V: Viewport\n  Size=400,300\n  object M: VideoMask\n    FileName=mask.mp4\n  end\nend\n");
  ASSERT_EQ(fMade.size(), 3u);
  for (const TRef<TFakeVideoSource>& source : fMade) source->info = {640, 480, TVideoDisplayAspect::Unknown, 9000};
  fSlide->SetTimeAndUpdate(1000);
  TNullDrawer drawer;
  ASSERT_TRUE(drawer.Draw(*fSlide));
  // A is asked for 1,200 (1,000 into the slide plus StartVideoTime 200) and only waits Live, while
  // B with WaitForConvert waits Exact.
  EXPECT_EQ(fMade[0]->taken, std::vector<double>{1200});
  EXPECT_EQ(fMade[0]->waits, std::vector<TFrameWait>{TFrameWait::Live});
  EXPECT_EQ(fMade[1]->taken, std::vector<double>{1000});
  EXPECT_EQ(fMade[1]->waits, std::vector<TFrameWait>{TFrameWait::Exact});
  EXPECT_EQ(fMade[2]->waits, std::vector<TFrameWait>{TFrameWait::Live});  // the mask
  // Frames drawn for export are exact whatever the object says.
  fHost->SetExactVideoFrames(true);
  fSlide->SetTimeAndUpdate(1040);
  ASSERT_TRUE(drawer.Draw(*fSlide));
  EXPECT_EQ(fMade[0]->taken, (std::vector<double>{1200, 1240}));
  EXPECT_EQ(fMade[0]->waits, (std::vector<TFrameWait>{TFrameWait::Live, TFrameWait::Exact}));
  EXPECT_EQ(fMade[1]->waits, (std::vector<TFrameWait>{TFrameWait::Exact, TFrameWait::Exact}));
  EXPECT_EQ(fMade[2]->waits, (std::vector<TFrameWait>{TFrameWait::Live, TFrameWait::Exact}));
}

}  // namespace
}  // namespace zel
