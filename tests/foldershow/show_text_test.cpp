/*
 * Builds folder-show projects from a fixed set of three pictures and two music files, then checks
 * the INI text by parsing it back. The player's TZelSource reads slides and lengths from it.
 * Sections and objects carry fit modes, music pieces, captions and the random transition pool, and
 * a parse followed by a save must give the same text. Helpers make picture entries, parse text
 * into a TIniFile and find a named object. The naming tests cover packaged and relative file
 * names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/streams.h"
#include "foldershow/show_text.h"
#include "foldershow/slide_plan.h"
#include "ini/ini_parser.h"
#include "package/file_accessor.h"
#include "show/effect_pool.h"
#include "show/show_random.h"
#include "show/zel_source.h"

namespace zel {
namespace {

// Defaults to orientation 1 and no date taken, so a picture is undated unless given one.
TPictureEntry Picture(const std::string& path, int width, int height, int orientation = 1,
                      const char16_t* taken = u"") {
  TPictureEntry entry;
  entry.path = path;
  entry.width = width;
  entry.height = height;
  entry.orientation = orientation;
  entry.dateTime = taken;
  return entry;
}

// Two landscapes, of which only the first is dated, and a 600 x 800 portrait with orientation 6.
// The 4000 and 8000 ms of music add up to 12 s.
TFolderShowFiles SampleFiles() {
  TFolderShowFiles files;
  files.pictures = {Picture("/photos/wide.jpg", 1600, 900, 1, u"2023:07:14 15:42:10"),
                    Picture("/photos/tall.jpg", 600, 800, 6), Picture("/photos/other/wide.jpg", 1500, 1000)};
  files.music = {{"/photos/a.ogg", 4000}, {"/photos/b.ogg", 8000}};
  return files;
}

// Absolute naming writes each file's own path into the text, so the names expected below are the
// input paths.
TFolderShowText AbsoluteText() {
  TFolderShowText text;
  text.caption = "photos";
  text.origin = "/photos";
  text.pictureNaming = text.musicNaming = AbsoluteNaming();
  return text;
}

// A failed load is reported through EXPECT_TRUE, but the document is still returned, so the checks
// that follow run on whatever was loaded.
std::unique_ptr<TIniFile> Parsed(const std::string& text) {
  auto document = std::make_unique<TIniFile>();
  TStringStream in(text);
  EXPECT_TRUE(document->LoadFromStream(in));
  return document;
}

// Walks the owner's objects in order and returns the first with that name, or null when none has
// it.
const TIniObject* Object(const TIniIdentList& owner, const std::u16string& name) {
  for (const TIniObject* o = owner.FirstObject(); o; o = owner.NextObject(o))
    if (o->Name() == name) return o;
  return nullptr;
}

// With fitToMusic the three slides share the 12 s of music, so the first ends at 4000 ms. The
// second slide's incoming transition lasts 1000 ms.
TEST(ShowText, IsAProjectThePlayerReadsWithASlidePerPicture) {
  TFolderShowOptions options;
  options.fitToMusic = true;
  const TFolderShowProject project = BuildFolderShowProject(SampleFiles(), options, AbsoluteText());
  EXPECT_EQ(project.slideCount, 3u);
  EXPECT_EQ(project.lengthMs, 12000);  // the music's length
  auto document = Parsed(project.text);
  TZelSource source(&DefaultAccessor(), false, document.get(), false, u"zelplayer");
  ASSERT_EQ(source.SlideCount(), 3);
  EXPECT_EQ(source.TotalLength(), 12000);
  EXPECT_EQ(source.SlideInfos()[0].end, 4000);
  EXPECT_EQ(source.SlideInfos()[1].inEffect, 1000);
  EXPECT_EQ(document->ReadString(u"Main", u"opt_scr_width", u""), u"1280");
  EXPECT_EQ(document->ReadString(u"Main", u"opt_repeat", u""), u"close");
  EXPECT_EQ(document->ReadString(u"Main", u"opt_exefn", u"none"), u"none");
}

// The 16:9 picture covers its slide and has no Fill behind it. The 600 x 800 portrait is placed
// whole into its slide, over a covering Fill whose first key object has a blur above zero.
TEST(ShowText, CoversWidePicturesAndFillsBehindTallOnes) {
  const TFolderShowProject project = BuildFolderShowProject(SampleFiles(), {}, AbsoluteText());
  auto document = Parsed(project.text);
  const TIniSection* wide = document->FindSection(u"Slide1");
  const TIniSection* tall = document->FindSection(u"Slide2");
  ASSERT_TRUE(wide && tall);
  const TIniObject* photo = Object(*wide, u"Photo");
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->ReadString(u"FitMode", u""), u"Cover");
  EXPECT_EQ(photo->ReadString(u"ImageName", u""), u"/photos/wide.jpg");
  EXPECT_EQ(photo->ReadString(u"ImageIndex", u""), u"1");
  EXPECT_EQ(Object(*wide, u"Fill"), nullptr);
  const TIniObject* fill = Object(*tall, u"Fill");
  ASSERT_TRUE(fill);
  EXPECT_EQ(fill->ReadString(u"FitMode", u""), u"Cover");
  const TIniObject* firstKey = fill->FirstObject();
  ASSERT_TRUE(firstKey);
  EXPECT_GT(firstKey->ReadFloat(u"Blur", 0), 0);
  EXPECT_EQ(Object(*tall, u"Photo")->ReadString(u"FitMode", u""), u"PlaceInto");
  // Slides after the first come in by a transition of their own.
  EXPECT_EQ(tall->ReadString(u"UsePersonal", u""), u"1");
  EXPECT_NE(tall->ReadInteger(u"Effect_Class", 0), 0);
}

TEST(ShowText, TurnsPhotographsUprightAndPlaysTheMusic) {
  const TFolderShowProject project = BuildFolderShowProject(SampleFiles(), {}, AbsoluteText());
  // The turn of tall.jpg is looked for in the raw text, as a line starting with a semicolon, not
  // in the parsed document.
  EXPECT_NE(project.text.find(";\"/photos/tall.jpg\"=6"), std::string::npos);
  auto document = Parsed(project.text);
  const TIniObject* music = Object(*document->FindSection(u"Main"), u"music");
  ASSERT_TRUE(music);
  const TIniObject* track = Object(*music, u"Track");
  ASSERT_TRUE(track);
  // 15 s of slides over 12 s of music: the first file plays again, cut and faded.
  const TIniObject* third = Object(*track, u"Music3");
  ASSERT_TRUE(third);
  // Without fitting, three slides at the default length run 15000 ms, while the music gives 4000 +
  // 8000 = 12000. The third piece replays a.ogg for the remaining 3000 ms, with a fade-out.
  EXPECT_EQ(third->ReadString(u"FileName", u""), u"/photos/a.ogg");
  EXPECT_EQ(third->ReadInteger(u"Duration", 0), 3000);
  EXPECT_GT(third->ReadInteger(u"FadeOut", 0), 0);
  // Three pictures and two music files, each listed once even though a.ogg plays twice.
  EXPECT_EQ(project.files.size(), 5u);
}

// EXIF captions show the date taken as a quoted 2023-07-14. In the title, the text comes back with
// a space after "<" and another between "^" and "&". With random transitions the first slide does
// not use a transition of its own.
TEST(ShowText, CaptionsTitleAndRandomTransitions) {
  TFolderShowOptions options;
  options.captions = TCaptionKind::Exif;
  options.title = "Summer <%SlideIndex%> ^& more";
  options.transition = "random";
  TFolderShowText text = AbsoluteText();
  text.exeName = "Holiday";
  const TFolderShowProject project = BuildFolderShowProject(SampleFiles(), options, text);
  auto document = Parsed(project.text);
  EXPECT_EQ(document->ReadString(u"Main", u"opt_exefn", u""), u"Holiday");
  EXPECT_EQ(document->ReadString(u"Main", u"opt_fx_enable", u""), u"1");
  const TIniSection* first = document->FindSection(u"Slide1");
  EXPECT_EQ(first->ReadString(u"UsePersonal", u"0"), u"0");
  EXPECT_EQ(Object(*first, u"Caption")->ReadString(u"Text", u""), u"\"2023-07-14\"");
  EXPECT_EQ(Object(*first, u"Title")->ReadString(u"Text", u""), u"\"Summer < %SlideIndex%> ^ & more\"");
  // The undated picture has no date to show.
  EXPECT_EQ(Object(*document->FindSection(u"Slide2"), u"Caption"), nullptr);
  // The show's own pool draws exactly the classes of the named transitions
  // (never the group of "no transition"), the cross-fade in one variant.
  TShowRandom random(1);
  TEffectPool pool(random);
  // The pool is read back from Main the way the player reads it, with a fixed seed of 1.
  ASSERT_TRUE(pool.Read(*document->FindSection(u"Main"), true));
  std::vector<int32_t> active = pool.ActiveGroups();
  std::sort(active.begin(), active.end());
  const std::vector<int> classes = RandomTransitionClasses();
  EXPECT_EQ(active, std::vector<int32_t>(classes.begin(), classes.end()));
  EXPECT_EQ(pool.Groups()[2].text, u"1");
  // The group of no transition is there, empty: the lists read from the
  // first up to the first one missing still find the others.
  const TIniIdent* none = document->FindSection(u"Main")->FindKey(u"opt_fx_eff1");
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->ValueView().empty());
}

// A parse followed by a save reproduces the builder's text byte for byte, so the builder writes
// exactly in the writer's format.
TEST(ShowText, SurvivesTheRoundTripThroughTheWriter) {
  const TFolderShowProject project = BuildFolderShowProject(SampleFiles(), {}, AbsoluteText());
  auto document = Parsed(project.text);
  TStringStream out;
  ASSERT_TRUE(document->SaveToStream(out));
  EXPECT_EQ(out.DataString(), project.text);
}

TEST(ShowNaming, PackagedNamesAreUniqueAndRelativeOnesStayInside) {
  TPackageNaming packed;
  EXPECT_EQ(packed.NameFor("/a/x.jpg", false), u"photos\\x.jpg");
  EXPECT_EQ(packed.NameFor("/b/X.jpg", false), u"photos\\X-2.jpg");
  EXPECT_EQ(packed.NameFor("/a/x.jpg", false), u"photos\\x.jpg");
  EXPECT_EQ(packed.NameFor("/a/song.ogg", true), u"music\\song.ogg");
  const TProjectNaming relative = RelativeNaming("/home/me/show");
  EXPECT_EQ(relative("/home/me/show/photos/a.jpg"), u"photos\\a.jpg");
  EXPECT_EQ(relative("/home/me/elsewhere/b.jpg"), u"/home/me/elsewhere/b.jpg");
  EXPECT_EQ(QuotedShowText("two\nlines"), "\"two lines\"");
}

}  // namespace
}  // namespace zel
