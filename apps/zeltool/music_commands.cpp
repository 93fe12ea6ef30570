// The show's music as the player builds it: the plan (flags, play lists,
// sound comments and the composite descriptions) and the main music
// rendered offline into a WAV file.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/composite_sound.h"
#include "audio/music_file_opener.h"
#include "audio/music_render.h"
#include "audio/music_source.h"
#include "audio/wav_header.h"
#include "audio/wave_out.h"
#include "package/show_locator.h"
#include "show/zel_source.h"
#include "tool.h"

namespace zel::tool {

namespace {

// Numbers in the shortest fixed-point text that reads back the same value.
std::string Number(double value) {
  if (value == 0) value = 0;  // no "-0"
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

// "T,G;T,G;..." ("-" for an envelope without points).
std::string EnvelopeText(const TVolumeParams& envelope) {
  if (envelope.Items.empty()) return "-";
  std::string text;
  for (const TVolumeItem& point : envelope.Items) {
    if (!text.empty()) text += ';';
    text += std::to_string(point.Time) + "," + std::to_string(point.Value);
  }
  return text;
}

std::string EnvelopesText(const TVolumeParamsList& volumes) {
  std::string text;
  for (const auto& envelope : volumes.Envelopes) text += " " + EnvelopeText(*envelope);
  return text;
}

// A sound name: "FILE NAME", or "COMPOSITE DURATION ITEMS" and one line
// per member: ITEM TIMELINE BEGIN DURATION FILE ENVELOPE...
void PrintSound(const TString& name) {
  if (!IsCompositeDescription(name)) {
    std::printf("FILE %s\n", WordText(name).c_str());
    return;
  }
  TCompositeParams params;
  ReadCompositeDescription(name, params);
  std::printf("COMPOSITE %d %zu\n", params.Duration, params.Items.size());
  if (params.MainVolume) std::printf("MAINVOLUME%s\n", EnvelopesText(*params.MainVolume).c_str());
  for (const auto& item : params.Items) {
    std::printf("ITEM %d %d %d %s%s\n", item->TimeLine, item->BeginTime, item->Duration,
                WordText(item->FileName).c_str(), EnvelopesText(item->Volumes).c_str());
  }
}

// LIST COUNT TOTAL REPEAT, then ENTRY INDEX START OFFSET DURATION and the
// entry's sound.
void PrintPlayList(const char* head, const TPlayList& list) {
  std::printf("%s %d %s %d\n", head, list.Count(), Number(list.TotalLength()).c_str(), list.Repeat() ? 1 : 0);
  for (int32_t k = 0; k < list.Count(); ++k) {
    const TMusicItemInfo& entry = list.Items()[static_cast<size_t>(k)];
    std::printf("ENTRY %d %s %s %s ", k, Number(entry.StartTime).c_str(), Number(entry.Offset).c_str(),
                Number(entry.Duration).c_str());
    PrintSound(entry.FileName);
  }
}

// The INI text of every part of a description, each part after a comment
// line with the GUID; escapes undone ("/n" a line break, "//" a "/").
std::vector<std::string> DescriptionLines(TStringView description) {
  const TStringView guid(kCompositeGuid, kCompositeGuidLength);
  std::vector<std::string> lines;
  TString line;
  for (size_t i = 0; i < description.size(); ++i) {
    if (description.substr(i, guid.size()) == guid) {
      if (!line.empty()) lines.push_back(PercentEscaped(line, false));
      lines.push_back("; " + StringToUtf8(guid));
      line.clear();
      i += guid.size() - 1;
    } else if (description[i] == u'/' && i + 1 < description.size() &&
               (description[i + 1] == u'n' || description[i + 1] == u'/')) {
      if (description[++i] == u'/') {
        line += u'/';
      } else {
        lines.push_back(PercentEscaped(line, false));
        line.clear();
      }
    } else {
      line += description[i];
    }
  }
  if (!line.empty()) lines.push_back(PercentEscaped(line, false));
  return lines;
}

void PrintDescription(const char* where, const std::string& slide, const std::string& entry, const TString& text) {
  if (!IsCompositeDescription(text)) return;
  const std::vector<std::string> lines = DescriptionLines(text);
  std::printf("DESCRIPTION %s %s %s %zu\n", where, slide.c_str(), entry.c_str(), lines.size());
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
}

void PrintDescriptions(const TZelMusicSource& music) {
  const TPlayList& main = music.MainPlayList();
  for (int32_t k = 0; k < main.Count(); ++k)
    PrintDescription("MAIN", "-", std::to_string(k), main.Items()[static_cast<size_t>(k)].FileName);
  for (int32_t i = 0; i < music.SlideCount(); ++i) {
    const TSlideMusicInfo& slide = music.SlideMusicInfo(i);
    PrintDescription("COMMENT", std::to_string(i), "-", slide.CommentFile);
    if (!slide.OwnPlayList) continue;
    for (int32_t k = 0; k < slide.OwnPlayList->Count(); ++k)
      PrintDescription("OWN", std::to_string(i), std::to_string(k),
                       slide.OwnPlayList->Items()[static_cast<size_t>(k)].FileName);
  }
}

void PrintPlan(const TZelMusicSource& music) {
  std::printf("USEMUSIC %d\nSYNCMODE %d\nREPEAT %d\nFITSOUNDTOSLIDE %d\nSHOWLENGTH %s\n", music.UseMusic() ? 1 : 0,
              music.SyncMode() ? 1 : 0, music.Repeat() ? 1 : 0, music.FitSoundToSlide() ? 1 : 0,
              Number(music.ShowLength()).c_str());
  PrintPlayList("MAIN", music.MainPlayList());
  for (int32_t i = 0; i < music.SlideCount(); ++i) {
    const TSlideMusicInfo& slide = music.SlideMusicInfo(i);
    std::printf("SLIDE %d %d %s %s\n", i, slide.SlideNumber, Number(slide.Timing.start).c_str(),
                Number(slide.Timing.end).c_str());
    if (!slide.CommentFile.empty()) {
      std::printf("COMMENT %s ", Number(slide.CommentLength).c_str());
      PrintSound(slide.CommentFile);
    }
    if (slide.OwnPlayList) PrintPlayList("OWN", *slide.OwnPlayList);
  }
  PrintDescriptions(music);
}

// The show and its music source, built as the player builds them.
struct TToolMusic {
  TToolShow show;
  TStreamOpener opener;
  std::unique_ptr<TZelMusicSource> music;
};

int OpenToolMusic(const std::string& path, std::string_view command, TToolMusic& out) {
  if (const int code = OpenToolShow(path, command, out.show)) return code;
  out.opener = MusicStreamOpener(out.show.locator->Accessor());
  try {
    out.music = std::make_unique<TZelMusicSource>(
        *out.show.source, [&out](const TString& name) { return IdentifiedLengthMs(name, out.opener); });
  } catch (const std::exception& e) {
    return Fail(command, e.what());  // "Slide not Found", "Incorrect music time", ...
  }
  return 0;
}

bool ParseMs(const std::string& text, int64_t& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && value >= 0;
}

struct TRenderArguments {
  std::string show, out;
  int64_t from = 0, to = -1;
};

bool ReadRenderArguments(TArguments arguments, TRenderArguments& parsed) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (a == "--out" && hasValue) {
      parsed.out = arguments[++i];
    } else if ((a == "--from" || a == "--to") && hasValue) {
      if (!ParseMs(arguments[++i], a == "--from" ? parsed.from : parsed.to)) return false;
    } else if (parsed.show.empty() && a.rfind("--", 0) != 0) {
      parsed.show = a;
    } else {
      return false;
    }
  }
  return !parsed.show.empty() && !parsed.out.empty();
}

// Writes the rendering as it comes; the header states the size known in
// advance, and a file left incomplete is removed.
void WriteRendering(const TZelMusicSource& music, const TCompositeStreamOwner& owner, const TRenderArguments& a) {
  const int64_t bytes = CompositeBytePos(a.to) - CompositeBytePos(a.from);
  std::FILE* file = std::fopen(a.out.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + a.out);
  bool written = false;
  try {
    const auto header = WavHeader(GlobalOutputFormat(), bytes);
    written = std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
              RenderMainMusic(music, owner, a.from, a.to, [file](std::span<const int16_t> samples) {
                return std::fwrite(samples.data(), sizeof(int16_t), samples.size(), file) == samples.size();
              });
  } catch (...) {
    std::fclose(file);
    std::filesystem::remove(a.out);
    throw;
  }
  if (std::fclose(file) != 0 || !written) {
    std::filesystem::remove(a.out);
    throw std::runtime_error("writing " + a.out + " failed");
  }
}

}  // namespace

int RunMusicPlan(TArguments arguments) {
  if (arguments.size() != 1) return UsageError("music-plan");
  TToolMusic music;
  if (const int code = OpenToolMusic(arguments[0], "music-plan", music)) return code;
  PrintPlan(*music.music);
  return 0;
}

int RunRenderMusic(TArguments arguments) {
  TRenderArguments parsed;
  if (!ReadRenderArguments(arguments, parsed)) return UsageError("render-music");
  TToolMusic music;
  if (const int code = OpenToolMusic(parsed.show, "render-music", music)) return code;
  if (parsed.to < 0) parsed.to = DefaultMusicRenderEnd(*music.music);
  if (parsed.to <= parsed.from)
    return Fail("render-music", "nothing to render: give --to after --from (the music has no end of its own)");
  try {
    WriteRendering(*music.music, TCompositeStreamOwner{music.opener, {}}, parsed);
  } catch (const std::exception& e) {
    return Fail("render-music", e.what());
  }
  std::printf("%lld\n", static_cast<long long>((CompositeBytePos(parsed.to) - CompositeBytePos(parsed.from)) / 4));
  return 0;
}

}  // namespace zel::tool
