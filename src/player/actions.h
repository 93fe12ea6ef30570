// Carrying out the actions that start something outside the player:
// "runapp(...)" (programs and documents), "openwebsite(...)" and
// "writeemail(...)".
//
// A command text is one or more commands separated by commas outside
// double quotes. Every command is checked before anything starts: when one
// of them names a blocked program anywhere in it (a shell, a wrapper that
// starts another program, a file or system tool, anything with an output
// redirection; see blocked_words.h), none of them runs and the user is told
// kProhibitedCommand. Each command is then split into program and
// parameters and handed to a launcher; a program that is not found is
// looked for again in the show's folder.
//
// The launcher is an interface (process_launcher.h): the player's is the
// guarded launcher, which asks for the viewer's consent and starts
// executables directly, never through a shell, and documents and addresses
// through xdg-open; tests record what would start.
#pragma once

#include <cstdint>
#include <vector>

#include "core/strings.h"
#include "player/blocked_words.h"
#include "player/process_launcher.h"

namespace zel {

// The message the user is shown when a command text is refused.
extern const char* const kProhibitedCommand;

enum class TRunResult : uint8_t { Started = 0, Blocked = 1, Failed = 2 };

// One command split into what runs and what it is given.
struct TShellCall {
  TString program;
  TString parameters;

  bool operator==(const TShellCall&) const = default;
};

// The commands of a command text: split at commas outside double quotes,
// each trimmed; empty commands are dropped.
std::vector<TString> SplitCommands(TStringView text);

// Program and parameters of one command. A program that begins with a
// double quote runs to the closing quote, otherwise to the first space.
// Quotes are removed from both and both trimmed; then a quoted program is
// quoted again, and parameters that held quotes become one quoted text.
TShellCall SplitShellCall(TStringView command);

// Checks every command of the text, then starts each one, retrying
// programs that are not found in the show's folder. Blocked: nothing ran
// (show kProhibitedCommand). Failed: a command could not be started
// (the others were still tried).
TRunResult RunApplication(TStringView text, TStringView showFolder, TProcessLauncher& launcher);

// A document, web or mail address handed to the launcher as a program
// without parameters: the launcher opens it with its application.
TRunResult OpenDocument(TStringView target, TProcessLauncher& launcher);
// "http://" in front unless the address has a scheme of http or https.
TRunResult OpenWebSite(TStringView address, TProcessLauncher& launcher);
// "mailto:" in front unless the address already has it.
TRunResult WriteEmail(TStringView address, TProcessLauncher& launcher);

}  // namespace zel
