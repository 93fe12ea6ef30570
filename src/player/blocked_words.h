// The second line of defence behind the viewer's consent: names of programs
// a show may never start, however the viewer answered.
//
// A deny list alone is easy to walk around (a wrapper that starts another
// program, a versioned interpreter, a link with another name), so it is
// checked three ways: on the program word of a command, on every other word
// of it (a wrapper's program hides there), and on the real name of the
// executable the command resolves to (see launch_rules.h).
//
// Words are compared as lower-case names without folder, in three forms:
// as they are, before their first dot ("cmd.exe", "mkfs.ext4") and that
// without a version suffix ("perl5.36.0" -> "perl5" -> "perl",
// "python3" -> "python"). Interpreters and the dynamic loader are also
// matched by prefix ("ld-linux-x86-64.so.2", "python3.11-dbg").
#pragma once

#include <string_view>
#include <vector>

#include "core/strings.h"

namespace zel {

// The word that decides whether a command may run: ">" for any text with
// a redirection, else the lower-case program name without folder and
// extension ("C:\Windows\CMD.EXE /c" -> "cmd"; blanks inside quotes
// become "_", and "@", quotes and "|" in front cannot hide the name).
TString CommandWord(TStringView command);

// Whether the word names a blocked program when it is a command's program:
// every list (the other platform's command words too), version suffixes and
// prefixes. Any case, with or without folder.
bool IsBlockedWord(TStringView word);

// Whether a word elsewhere in a command names a blocked program. Only the
// names that are no common words count here ("for", "type" and "at" are
// commands of the other platform but also words of a file name such as
// "photos for mum.jpg"), and no prefixes.
bool IsBlockedArgumentWord(TStringView word);

// Every word of a command: split at blanks, quotes and shell punctuation,
// inside quotes too (a quoted text may be a command a wrapper runs).
std::vector<TString> CommandWords(TStringView command);

// Why a command is refused: ">" for a redirection, else the first blocked
// word (the program word by IsBlockedWord, the others by
// IsBlockedArgumentWord); empty when the command passes.
TString BlockedWordIn(TStringView command);

// Whether the real file name of an executable (the last component of its
// resolved path) names a blocked program, as IsBlockedWord does.
bool IsBlockedProgramName(std::string_view fileName);

}  // namespace zel
