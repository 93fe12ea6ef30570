/*
 * Decides whether a target that ResolveTarget has found starts freely, needs the viewer's consent
 * or is refused with a reason for the log. JudgeTarget hands the target to one judge by its kind.
 * Documents go through a chain of checks on their canonical path that stops at the first refusal,
 * and only a document that passes every check has its path rewritten to that canonical path.
 */
#include "player/launch_rules.h"

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "player/blocked_words.h"

namespace zel {

namespace {

namespace fs = std::filesystem;

// Matched against AddressScheme's result, which is already lower case, so "HTTPS:" is free; a
// scheme on neither list needs consent.
constexpr std::string_view kFreeSchemes[] = {"http", "https", "mailto"};
constexpr std::string_view kRefusedSchemes[] = {"file", "javascript", "vbscript", "data"};

// Files the desktop's opener would run, or hand to something that runs
// them, rather than show.
constexpr std::string_view kLauncherExtensions[] = {
    ".desktop", ".directory", ".exe", ".com",        ".bat",         ".cmd", ".msi", ".scr",  ".pif",   ".lnk",
    ".vbs",     ".ps1",       ".jar", ".appimage",   ".run",         ".bin", ".sh",  ".bash", ".csh",   ".zsh",
    ".py",      ".pl",        ".rb",  ".flatpakref", ".flatpakrepo", ".deb", ".rpm", ".snap", ".kdelnk"};

template <size_t N>
bool Listed(const std::string_view (&list)[N], std::string_view text) {
  for (std::string_view item : list) {
    if (item == text) return true;
  }
  return false;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

// Contents that make a file a program whatever its name: an ELF or
// Windows executable, a script, a desktop launcher.
bool HasExecutableContents(const fs::path& path) {
  // Only the first 64 bytes are read; gcount gives how many arrived, so a short or unreadable file
  // gives a short or empty view and no match.
  std::ifstream in(path, std::ios::binary);
  std::array<char, 64> head{};
  in.read(head.data(), head.size());
  const std::string_view text(head.data(), static_cast<size_t>(in.gcount()));
  if (text.starts_with("\x7f"
                       "ELF") ||
      text.starts_with("#!") || text.starts_with("MZ"))
    return true;
  // Leading blanks and UTF-8 byte-order-mark bytes are skipped, so a launcher that begins with a
  // BOM or a newline is still caught.
  const size_t first = text.find_first_not_of(" \t\r\n\xef\xbb\xbf");
  return first != std::string_view::npos && text.substr(first).starts_with("[Desktop Entry]");
}

// The trailing slash keeps a sibling such as /show2/a out of /show, and the length test keeps the
// folder itself out; "/" already ends in a slash.
bool Inside(const fs::path& path, const fs::path& folder) {
  const std::string prefix = folder.string() == "/" ? "/" : folder.string() + "/";
  return path.string().size() > prefix.size() && path.string().starts_with(prefix);
}

TLaunchVerdict JudgeAddress(const TLaunchTarget& target) {
  const std::string scheme = AddressScheme(target.path);
  if (Listed(kFreeSchemes, scheme)) return {TLaunchCheck::Free, {}};
  if (Listed(kRefusedSchemes, scheme)) return {TLaunchCheck::Refused, "\"" + scheme + ":\" addresses are not opened"};
  return {TLaunchCheck::NeedsConsent, {}};
}

TLaunchVerdict JudgeDocument(TLaunchTarget& target, const std::string& showFolder) {
  if (showFolder.empty()) return {TLaunchCheck::Refused, "the show has no folder of its own for documents"};
  std::error_code error;
  // Both sides are canonical, so links and ".." are resolved before the containment test.
  const fs::path folder = fs::canonical(showFolder, error);
  if (error) return {TLaunchCheck::Refused, "the show's folder cannot be resolved"};
  const fs::path real = fs::canonical(target.path, error);
  if (error) return {TLaunchCheck::Refused, "the document cannot be resolved"};
  if (!Inside(real, folder)) return {TLaunchCheck::Refused, "the document lies outside the show's folder"};
  struct stat status {};
  // Directories, devices and other non-regular files are refused here.
  if (stat(real.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return {TLaunchCheck::Refused, "the document is no plain file"};
  }
  if ((status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
    return {TLaunchCheck::Refused, "the document is marked executable"};
  }
  // Only the last extension counts, lowered first: "Run.SH" is refused, while "notes.sh.txt" goes
  // on to the contents check.
  if (Listed(kLauncherExtensions, LowerAscii(real.extension().string()))) {
    return {TLaunchCheck::Refused, "the document is a program or a launcher by its name"};
  }
  if (HasExecutableContents(real)) return {TLaunchCheck::Refused, "the document holds a program or a launcher"};
  // Set only after every check passed, so a refused document keeps the path it came with.
  target.path = real.string();
  return {TLaunchCheck::NeedsConsent, {}};
}

TLaunchVerdict JudgeProgram(const TLaunchTarget& target) {
  std::error_code error;
  const fs::path real = fs::canonical(target.path, error);
  if (error) return {TLaunchCheck::Refused, "the program cannot be resolved"};
  const std::string named = fs::path(target.path).filename().string();
  // Both names are tested, so a harmlessly named link to a blocked program is refused, and so is a
  // blocked name that links elsewhere.
  if (IsBlockedProgramName(real.filename().string()) || IsBlockedProgramName(named)) {
    return {TLaunchCheck::Refused, "the program is " + real.string() + ", a prohibited command"};
  }
  return {TLaunchCheck::NeedsConsent, {}};
}

}  // namespace

TLaunchVerdict JudgeTarget(TLaunchTarget& target, const std::string& showFolder) {
  switch (target.kind) {
    case TTargetKind::Address: return JudgeAddress(target);
    case TTargetKind::Document: return JudgeDocument(target, showFolder);
    case TTargetKind::Program: return JudgeProgram(target);
  }
  // Reached only for a kind value outside the enumeration.
  return {TLaunchCheck::Refused, "unknown target"};
}

}  // namespace zel
