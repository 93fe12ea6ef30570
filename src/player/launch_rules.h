// The rules a resolved target meets before the viewer is even asked:
//  - web and mail addresses (http, https, mailto) are free: they only show
//    a page or a message to write;
//  - "file", "javascript", "vbscript" and "data" addresses are refused (a
//    show names its documents by file name); any other scheme needs the
//    viewer's consent;
//  - a document must lie inside the show's own folder once every link is
//    resolved, and be no program, script or launcher (no executable bit, no
//    ".desktop" and the like, no executable contents); it is opened by its
//    real path and needs consent;
//  - a program whose real name (links resolved) is blocked is refused;
//    every other program needs consent.
#pragma once

#include <cstdint>
#include <string>

#include "player/launch_target.h"

namespace zel {

enum class TLaunchCheck : uint8_t { Free, NeedsConsent, Refused };

struct TLaunchVerdict {
  TLaunchCheck check = TLaunchCheck::Refused;
  // Why it was refused, for the log.
  std::string reason;
};

// Judges the target; a document's path becomes its real path. showFolder
// is the folder of the show's file (empty: no document is allowed).
TLaunchVerdict JudgeTarget(TLaunchTarget& target, const std::string& showFolder);

}  // namespace zel
