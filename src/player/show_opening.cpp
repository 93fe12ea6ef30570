/*
 * Works out which show the command line asks for, opens it, and builds the source it plays from,
 * producing a message for the user on failure. ShowRequestFrom turns the "filename" or "exename"
 * option into an absolute name, or falls back to the player's own path. OpenRequestedShow then
 * opens project text held in memory, or hands the request to OpenShowFile, which tries the named
 * file and then its ".ZlShow" twin. BuildShowSource builds from the opened show and rejects a show
 * without slides. Every message is a heading, a CR and quoted names or a reason; MessageOnOneLine
 * flattens it for a log line.
 */
#include "player/show_opening.h"

#include <filesystem>

#include "core/log.h"
#include "platform/paths.h"
#include "player/slide_producer.h"
#include "show/zel_source.h"

namespace zel {

const char* const kCannotLoadShow = "Can`t Load Show";
const char* const kCannotLoadProject = "Can`t Load .zel File";

namespace {

std::string Quoted(TStringView name) { return "\"" + StringToUtf8(name) + "\""; }

}  // namespace

// Relative names are resolved against the folder that holds the player.
TShowRequest ShowRequestFrom(TCommandsStorage& commands, const std::string& playerPath) {
  const TString folder = Utf8ToString(ExtractFileDir(playerPath));
  TShowRequest request;
  // "filename" wins when both options are given.
  if (const auto project = commands.Value(u"filename")) {
    request.isProject = true;
    request.fileName = AbsoluteName(*project, folder);
  } else if (const auto show = commands.Value(u"exename")) {
    request.fileName = AbsoluteName(*show, folder);
  } else {
    // Neither option: the player file itself is opened as the show package.
    request.fileName = Utf8ToString(playerPath);
  }
  return request;
}

TString ReplaceExtension(TStringView name, TStringView extension) {
  const size_t folderEnd = name.find_last_of(u"/\\");
  const size_t dot = name.rfind(u'.');
  // A dot counts only after the last slash or backslash: "show.exe" gives "show.ZlShow", while
  // "C:\a.b\show" has no extension and gives "C:\a.b\show.ZlShow".
  const bool hasExtension = dot != TStringView::npos && (folderEnd == TStringView::npos || dot > folderEnd);
  return TString(hasExtension ? name.substr(0, dot) : name) + TString(extension);
}

std::unique_ptr<TZelShowLocator> OpenShowFile(TStringView name, bool isProject, std::string& message,
                                              const TAccessorPreparation& prepare) {
  message.clear();
  if (isProject) {
    auto show = OpenProjectFile(name, prepare);
    if (!show) message = std::string(kCannotLoadProject) + "\r" + Quoted(name);
    return show;
  }
  const TString first = ChooseShowFile(name);
  std::string error;
  if (auto show = OpenExecutableShow(first, error, prepare)) return show;
  const TString second = ReplaceExtension(first, u".ZlShow");
  // The first name's reason tells most: it is the file the user named.
  std::string secondError;
  if (auto show = OpenExecutableShow(second, secondError, prepare)) return show;
  std::error_code ignored;
  // The error_code overload of exists does not throw. When the first open gave no reason and the
  // first file is not there, the second file's reason is shown instead.
  if (error.empty() && !std::filesystem::exists(StringToUtf8(first), ignored)) error = secondError;
  // With no reason at all the user sees, e.g., "Can`t Load Show", a CR, then "a.exe" or "a.ZlShow"
  // in quotes.
  message = (error.empty() ? std::string(kCannotLoadShow) : error) + "\r" + Quoted(first) + " or " + Quoted(second);
  return nullptr;
}

std::unique_ptr<TZelShowLocator> OpenRequestedShow(const TShowRequest& request, std::string& message,
                                                   const TAccessorPreparation& prepare) {
  if (!request.projectText) return OpenShowFile(request.fileName, request.isProject, message, prepare);
  message.clear();
  auto show = OpenProjectText(*request.projectText, request.fileName, prepare);
  if (!show) message = std::string(kCannotLoadProject) + "\r" + Quoted(request.fileName);
  return show;
}

std::string MessageOnOneLine(const std::string& message) {
  std::string line;
  for (const char c : message) {
    if (c == '\r') {
      // For example "Can`t Load Show", CR, "x" becomes "Can`t Load Show: x".
      line += ": ";
    } else {
      line += c;
    }
  }
  return line;
}

std::unique_ptr<TZelSource> BuildShowSource(TZelShowLocator& show, TStringView playerFileName, std::string& message) {
  message.clear();
  std::unique_ptr<TZelSource> source;
  try {
    source = std::make_unique<TZelSource>(&show.Accessor(), false, show.Project(), false, playerFileName);
    // Zero slides is turned into an exception so it takes the same log-and-message path as any
    // other failure.
    if (source->SlideCount() <= 0) throw EPresentationError(kNoSlidesMessage);
    // The design size the slides are laid out at; the frame does not matter.
    TSlideProducer producer(source.get(), false);
    producer.SetFrame(640, 480, TFillMode::Fit, 100, 100);
  } catch (const std::exception& e) {
    // Returning null here destroys the partly built source.
    Log().Write(std::string("The show cannot be played: ") + e.what());
    message = std::string(kCannotLoadShow) + "\r" + e.what();
    return nullptr;
  }
  return source;
}

}  // namespace zel
