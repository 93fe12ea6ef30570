// The paper a page is printed on: the system's choice in /etc/papersize,
// else the locale's (LC_ALL, LC_PAPER, then LANG, as the C library reads
// them): the United States and Canada use Letter, the rest of the world A4.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace zel {

enum class TPaper : uint8_t { A4, Letter };

// In points (1/72 inch).
struct TPageSize {
  double width = 0;
  double height = 0;
};

// Portrait.
TPageSize PaperPoints(TPaper paper);

// The paper named in a papersize file's text ("a4", "letter", any case,
// comment lines skipped); nothing for other names or none.
std::optional<TPaper> PaperFromName(std::string_view fileText);

// Reads one environment variable; nullptr when it is not set.
using TEnvironmentReader = std::function<const char*(const char* name)>;

// The paper of the locale in force for paper sizes: Letter for a region of
// US or CA ("en_US.UTF-8", "fr_CA"), A4 otherwise and when none is set.
TPaper PaperFromLocale(const TEnvironmentReader& environment);

// The papersize file's text if there is one, else the locale.
TPaper ChoosePaper(std::optional<std::string_view> papersizeFile, const TEnvironmentReader& environment);

// The paper of this system: /etc/papersize and the process's environment.
TPaper SystemPaper();

}  // namespace zel
