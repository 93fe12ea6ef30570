// What a command names once it is looked for on the disk: a program to
// start, a document to open or an address, with what it is given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "player/process_launcher.h"

namespace zel {

enum class TTargetKind : uint8_t { Program, Document, Address };

struct TLaunchTarget {
  TTargetKind kind = TTargetKind::Document;
  // An absolute path (programs and documents) or the address as written.
  std::string path;
  // A program's parameters split into arguments; ignored for the others.
  std::vector<std::string> arguments;
  // The child's working folder; empty: the player's own.
  std::string folder;
};

// Parameters as arguments: split at blanks outside double quotes, the
// quotes removed. A quoted empty text is an (empty) argument of its own.
std::vector<std::string> SplitArguments(std::string_view parameters);

// "scheme:..." with a scheme of at least two characters, so that a drive
// letter ("C:/x") is no address.
bool IsAddress(std::string_view text);
// The scheme of an address in lower case ("HTTPS://x" -> "https").
std::string AddressScheme(std::string_view text);

// The executable of that name in a folder of PATH; empty when none. Empty
// PATH entries (the current folder) are skipped on purpose.
std::string FindOnPath(const std::string& name);

// Looks for what a program name stands for. "\" counts as "/". An address
// is taken as it is; a bare name is looked for on PATH first; a relative
// name in the working folder, or in baseFolder when there is none. Started
// when found (the target is filled), else FileNotFound, PathNotFound or
// Failed.
TLaunchResult ResolveTarget(const TString& program, const TString& parameters, const TString& workingFolder,
                            const std::string& baseFolder, TLaunchTarget& target);

// The target as the viewer is told of it: "the program PATH ARGUMENTS...",
// "the document PATH", "the address TEXT" (arguments with blanks quoted).
std::string DescribeTarget(const TLaunchTarget& target);

}  // namespace zel
