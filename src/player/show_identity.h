// Which show is which, for the viewer's remembered consent: the SHA-256 of
// the file the show was opened from (a package holds the project text and
// every file of the show; a plain project file is the project text). A
// show that changes is a new show; a show that moves or is renamed is not.
#pragma once

#include <string>

namespace zel {

// The hash in lower-case hex; empty when the file cannot be read.
std::string ShowContentHash(const std::string& fileName);

}  // namespace zel
