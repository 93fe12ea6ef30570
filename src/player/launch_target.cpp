/*
 * Turns a show's program, parameters and working folder into a filled TLaunchTarget. ResolveTarget
 * cleans the name with DiskName and splits the parameters with SplitArguments. It then takes the
 * name as an address, as a program found on PATH, or as a file on disk: an executable regular file
 * is a program and anything else a document. DescribeTarget words a filled target for the viewer.
 */
#include "player/launch_target.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

namespace zel {

namespace {

namespace fs = std::filesystem;

bool IsExecutableFile(const fs::path& path) {
  std::error_code error;
  // A directory can pass access X_OK, so the regular-file test comes first.
  return fs::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The name with quotes and surrounding blanks removed and "\" as "/".
std::string DiskName(const TString& program) {
  std::string name;
  for (char c : StringToUtf8(program)) {
    // Every quote is dropped, not only the surrounding ones, and backslashes become slashes:
    // "C:\Prog\x.exe" with its quotes gives C:/Prog/x.exe.
    if (c != '"') name += c == '\\' ? '/' : c;
  }
  const size_t first = name.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = name.find_last_not_of(" \t");
  return name.substr(first, last - first + 1);
}

std::string Quoted(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  return "\"" + argument + "\"";
}

}  // namespace

std::vector<std::string> SplitArguments(std::string_view parameters) {
  std::vector<std::string> arguments;
  std::string current;
  bool inQuotes = false;
  bool inArgument = false;
  for (char c : parameters) {
    // A quote toggles quoting and also marks an argument as begun even when nothing is inside it,
    // which is how "" yields an empty argument; x"y z" gives xy z.
    if (c == '"') {
      inQuotes = !inQuotes;
      inArgument = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      // Runs of blanks give no empty arguments, because inArgument is false after the first blank.
      if (inArgument) arguments.push_back(std::move(current));
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (inArgument) arguments.push_back(std::move(current));
  return arguments;
}

bool IsAddress(std::string_view text) {
  const size_t colon = text.find(':');
  // "C:/x" has its colon at index 1 and is no address; "ab:x" is one.
  if (colon == std::string_view::npos || colon < 2) return false;
  if (!IsLetter(text[0])) return false;
  for (size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!IsLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::string AddressScheme(std::string_view text) {
  if (!IsAddress(text)) return {};
  std::string scheme(text.substr(0, text.find(':')));
  for (char& c : scheme) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return scheme;
}

std::string FindOnPath(const std::string& name) {
  const char* path = getenv("PATH");
  // Folders are tried in order, and the first executable regular file wins.
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!folders.empty()) {
    const size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    if (folder.empty()) continue;
    const fs::path candidate = fs::path(folder) / name;
    if (IsExecutableFile(candidate)) return candidate.string();
  }
  return {};
}

TLaunchResult ResolveTarget(const TString& program, const TString& parameters, const TString& workingFolder,
                            const std::string& baseFolder, TLaunchTarget& target) {
  const std::string name = DiskName(program);
  // This check and the working-folder check return before target is reset, so on these failures
  // the caller's target is unchanged.
  if (name.empty()) return TLaunchResult::FileNotFound;
  const std::string folder = StringToUtf8(workingFolder);
  std::error_code error;
  if (!folder.empty() && !fs::is_directory(folder, error)) return TLaunchResult::PathNotFound;
  target = TLaunchTarget{};
  target.folder = folder;
  target.arguments = SplitArguments(StringToUtf8(parameters));
  // An address is taken without any check that it exists.
  if (IsAddress(name)) {
    target.kind = TTargetKind::Address;
    target.path = name;
    return TLaunchResult::Started;
  }
  // A bare name missing from PATH falls through and is tried as a relative file.
  if (name.find('/') == std::string::npos) {
    if (std::string found = FindOnPath(name); !found.empty()) {
      target.kind = TTargetKind::Program;
      target.path = std::move(found);
      return TLaunchResult::Started;
    }
  }
  fs::path candidate(name);
  // The working folder takes precedence over baseFolder: with folder /w and name x the candidate
  // is /w/x.
  const std::string& base = folder.empty() ? baseFolder : folder;
  if (candidate.is_relative() && !base.empty()) candidate = fs::path(base) / candidate;
  // Absolute, because the child changes into the working folder first.
  candidate = fs::absolute(candidate, error).lexically_normal();
  if (error) return TLaunchResult::Failed;
  if (!fs::exists(candidate, error)) {
    // A missing file in an existing folder is FileNotFound; a missing folder is PathNotFound.
    return fs::is_directory(candidate.parent_path(), error) ? TLaunchResult::FileNotFound : TLaunchResult::PathNotFound;
  }
  // A directory, or any other existing path that is no executable regular file, becomes a document
  // for JudgeDocument.
  target.kind = IsExecutableFile(candidate) ? TTargetKind::Program : TTargetKind::Document;
  target.path = candidate.string();
  return TLaunchResult::Started;
}

std::string DescribeTarget(const TLaunchTarget& target) {
  switch (target.kind) {
    case TTargetKind::Program: {
      std::string text = "the program " + target.path;
      for (const std::string& argument : target.arguments) text += " " + Quoted(argument);
      return text;
    }
    case TTargetKind::Document: return "the document " + target.path;
    case TTargetKind::Address: return "the address " + target.path;
  }
  return target.path;
}

}  // namespace zel
