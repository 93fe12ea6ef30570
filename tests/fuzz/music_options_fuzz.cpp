// Fuzz entry point for the music of a project: any project text, read as
// the player reads it, must give a music source (or its refusal: "Slide not
// Found", "Incorrect music time", the assertions of a faulty old-form list)
// whose descriptions read back, whatever numbers, links and nesting the
// "music" objects and the old-form keys hold.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "audio/composite_params.h"
#include "audio/music_options_reader.h"
#include "audio/music_source.h"
#include "core/exceptions.h"
#include "core/obj.h"
#include "core/streams.h"
#include "ini/ini_parser.h"
#include "show/zel_source.h"

namespace {

int32_t SectionCount(const zel::TIniStorage& document) {
  int32_t count = 0;
  for (const zel::TCommonIniItem* item = document.First(); item; item = item->Next())
    if (item->Kind() == zel::TIniKind::Section) ++count;
  return count;
}

void ReadBack(const zel::TString& text) {
  if (!zel::IsCompositeDescription(text)) return;
  zel::TCompositeParams params;
  (void)zel::ReadCompositeDescription(text, params);
}

void ReadBack(const zel::TPlayList& list) {
  for (const zel::TMusicItemInfo& entry : list.Items()) ReadBack(entry.FileName);
  (void)list.Item(list.Count() * 3 + 1);
}

// The music of the show: everything the music player would be handed.
void BuildMusic(zel::TIniFile& project) {
  // The show source reads "opt_slidescount" slide times whatever sections
  // there are; a count beyond them is no music question.
  const zel::TIniSection* main = project.FindSection(u"main");
  if (main->ReadInteger(u"opt_slidescount", 0) > SectionCount(project)) return;
  try {
    zel::TZelSource source(nullptr, false, &project, false, u"zelplayer");
    const zel::TZelMusicSource music(source, [](const zel::TString& name) { return int64_t(name.size()) * 997; });
    ReadBack(music.MainPlayList());
    for (int32_t i = 0; i < music.SlideCount(); ++i) {
      ReadBack(music.SlideMusicInfo(i).CommentFile);
      if (music.SlideMusicInfo(i).OwnPlayList) ReadBack(*music.SlideMusicInfo(i).OwnPlayList);
    }
  } catch (const zel::TCommonException&) {
    // "Incorrect time", "Slide not Found", "Incorrect music time" and the
    // old form's assertions are the project's refusals.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Assertion reports are expected here; they must not flood the output.
  static const auto quiet = zel::gAssertionHook.Install([](const std::string&) {});
  (void)quiet;
  zel::TIniFile project;
  zel::TMemoryStream stream;
  stream.Write(std::span<const uint8_t>(data, size));
  stream.SetPosition(0);
  try {
    if (!project.LoadFromStream(stream)) return 0;
  } catch (const zel::TCommonException&) {
    return 0;  // text that does not decode is the reader's refusal
  }
  const zel::TIniSection* main = project.FindSection(u"main");
  if (!main) return 0;
  // The reader alone, with a comment limit, on the main "music" object.
  zel::TMusicOptionsReader reader(project, *main);
  if (const zel::TIniObject* music = zel::FindMusicObject(*main)) {
    reader.Compile(music, {{u"v.mp4", -500, 100, 2500, 0.5}}, 3000);
    ReadBack(reader.MusicText());
    ReadBack(reader.CommentText());
  }
  BuildMusic(project);
  return 0;
}
