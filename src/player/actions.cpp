#include "player/actions.h"

#include <string>
#include <utility>

#include "core/log.h"
#include "show/action_info.h"

namespace zel {

const char* const kProhibitedCommand = "Command line contains prohibited command and will not be performed.";

namespace {

// Blank in the sense of trimming: controls and the space.
bool IsBlank(char16_t c) { return c <= u' '; }

TString Trim(TStringView text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return TString(text.substr(first, last - first));
}

TString RemoveQuotes(TStringView text) {
  TString result;
  result.reserve(text.size());
  for (char16_t c : text) {
    if (c != u'"') result += c;
  }
  return result;
}

TString Quoted(TStringView text) { return u"\"" + TString(text) + u"\""; }

bool IsQuoted(TStringView text) { return !text.empty() && text.front() == u'"'; }

// The text after the last folder separator of either platform.
TStringView FileNamePart(TStringView path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == TStringView::npos ? path : path.substr(slash + 1);
}

std::string Utf8(TStringView text) { return StringToUtf8(text); }

}  // namespace

std::vector<TString> SplitCommands(TStringView text) {
  std::vector<TString> commands;
  bool inQuotes = false;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size()) {
      if (text[i] == u'"') inQuotes = !inQuotes;
      if (text[i] != u',' || inQuotes) continue;
    }
    TString command = Trim(text.substr(start, i - start));
    if (!command.empty()) commands.push_back(std::move(command));
    start = i + 1;
  }
  return commands;
}

TShellCall SplitShellCall(TStringView command) {
  const TString text = Trim(command);
  const bool quotedProgram = IsQuoted(text);
  TStringView program;
  TStringView rest;
  if (quotedProgram) {
    const size_t close = text.find(u'"', 1);
    program = TStringView(text).substr(1, close == TString::npos ? TString::npos : close - 1);
    if (close != TString::npos) rest = TStringView(text).substr(close + 1);
  } else {
    const size_t space = text.find(u' ');
    program = TStringView(text).substr(0, space);
    if (space != TString::npos) rest = TStringView(text).substr(space + 1);
  }
  TShellCall call{Trim(RemoveQuotes(program)), Trim(RemoveQuotes(rest))};
  // The quotes go back on so that the launcher keeps blanks in the name and
  // hands quoted parameters on as one.
  if (quotedProgram) call.program = Quoted(call.program);
  if (rest.find(u'"') != TStringView::npos) call.parameters = Quoted(call.parameters);
  return call;
}

namespace {

bool NotFound(TLaunchResult result) {
  return result == TLaunchResult::FileNotFound || result == TLaunchResult::PathNotFound;
}

// The show folder and a name inside it, without doubling the separator.
TString InFolder(TStringView folder, TStringView name) {
  TString path(folder);
  if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
  return path + TString(name);
}

// Starts one call. A program that is not found is tried again: with
// parameters, once more with their quotes removed (a quoted document name
// the program did not expect); without, as a program of the show's folder,
// first by working folder, then by full path.
TLaunchResult LaunchWithRetries(const TShellCall& call, TStringView showFolder, TProcessLauncher& launcher) {
  TLaunchResult result = launcher.Launch(call.program, call.parameters, {});
  if (!NotFound(result)) return result;
  if (!call.parameters.empty()) {
    const TString unquoted = Trim(RemoveQuotes(call.parameters));
    if (unquoted == call.parameters) return result;
    return launcher.Launch(call.program, unquoted, {});
  }
  if (showFolder.empty()) return result;
  // The retries rebuild the name from its unquoted form, so that a quoted
  // program stays one quoted name.
  const bool quoted = IsQuoted(call.program);
  const TString bare = RemoveQuotes(call.program);
  const TString fileName(FileNamePart(bare));
  result = launcher.Launch(quoted ? Quoted(fileName) : fileName, {}, TString(showFolder));
  if (!NotFound(result)) return result;
  const TString fullPath = InFolder(showFolder, bare);
  return launcher.Launch(quoted ? Quoted(fullPath) : fullPath, {}, {});
}

std::string Describe(const TShellCall& call) {
  std::string text = Utf8(call.program);
  if (!call.parameters.empty()) text += " " + Utf8(call.parameters);
  return text;
}

}  // namespace

TRunResult RunApplication(TStringView text, TStringView showFolder, TProcessLauncher& launcher) {
  const std::vector<TString> commands = SplitCommands(text);
  // Every command is checked first: a text that is refused starts nothing,
  // not even the harmless commands in front of the blocked one.
  for (const TString& command : commands) {
    const TString word = BlockedWordIn(command);
    if (!word.empty()) {
      Log().Write("RunApp: refused \"" + QuoteShowText(text) + "\": \"" + QuoteShowText(word) +
                  "\" is a prohibited command");
      return TRunResult::Blocked;
    }
  }
  if (commands.empty()) {
    Log().Write("RunApp: nothing to run");
    return TRunResult::Failed;
  }
  TRunResult outcome = TRunResult::Started;
  for (const TString& command : commands) {
    const TShellCall call = SplitShellCall(command);
    // An empty name would become the show folder itself in the retries.
    if (Trim(RemoveQuotes(call.program)).empty()) {
      Log().Write("RunApp: no program in \"" + QuoteShowText(command) + "\"");
      outcome = TRunResult::Failed;
      continue;
    }
    const TLaunchResult result = LaunchWithRetries(call, showFolder, launcher);
    if (result == TLaunchResult::Started) {
      Log().Write("RunApp: started " + QuoteShowText(Describe(call)));
    } else if (result == TLaunchResult::Refused) {
      // The launcher said why, once; a slide that asks at every visit
      // must not fill the log.
      outcome = TRunResult::Failed;
    } else {
      Log().WriteInt("RunApp: could not start " + QuoteShowText(Describe(call)) + ", result ",
                     static_cast<int64_t>(result));
      outcome = TRunResult::Failed;
    }
  }
  return outcome;
}

TRunResult OpenDocument(TStringView target, TProcessLauncher& launcher) {
  const TString name = Trim(target);
  if (name.empty()) {
    Log().Write("OpenDocument: nothing to open");
    return TRunResult::Failed;
  }
  const TLaunchResult result = launcher.Launch(name, {}, {});
  if (result != TLaunchResult::Started) {
    if (result != TLaunchResult::Refused) {
      Log().WriteInt("OpenDocument: could not open " + QuoteShowText(name) + ", result ", static_cast<int64_t>(result));
    }
    return TRunResult::Failed;
  }
  Log().Write("OpenDocument: opened " + QuoteShowText(name));
  return TRunResult::Started;
}

TRunResult OpenWebSite(TStringView address, TProcessLauncher& launcher) {
  return OpenDocument(WebAddress(Trim(address)), launcher);
}

TRunResult WriteEmail(TStringView address, TProcessLauncher& launcher) {
  return OpenDocument(MailAddress(Trim(address)), launcher);
}

}  // namespace zel
