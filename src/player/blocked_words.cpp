#include "player/blocked_words.h"

#include <string>

namespace zel {

namespace {

// Names that are programs only where they stand first: the other
// platform's commands and the tools whose names are also common words of
// a file name ("for", "type", "find", "time"), which a word check in the
// parameters would refuse for "photos for mum.jpg".
constexpr std::u16string_view kProgramWords[] = {
    u"at", u"attrib", u"call", u"command", u"copy", u"del", u"deltree", u"erase", u"for", u"format", u"fdisk",
    u"runonce", u"move", u"net", u"runas", u"net1", u"ren", u"rename", u"replace", u"rd", u"recover", u"regedit",
    u"rundll", u"qstart", u"start", u"sys", u"type", u"xcopy", u"regsrv", u"regedt32", u"regsvr32", u"rcp",
    // find -exec, time, nice and watch run what follows them; make and
    // script run commands of their own; the editors and pagers have
    // shell escapes.
    u"find", u"time", u"nice", u"watch", u"make", u"script", u"screen", u"expect", u"install", u"less", u"more", u"man",
    u"ex", u"ed", u"nano", u"service", u"halt", u"batch", u"open", u"openvt", u"snap", u"see"};

// Names that are never anything but the program, wherever they stand.
constexpr std::u16string_view kAnywhereWords[] = {
    // Command interpreters, which would run anything.
    u"cmd", u"sh", u"bash", u"rbash", u"dash", u"zsh", u"ksh", u"mksh", u"pdksh", u"csh", u"tcsh", u"fish", u"yash",
    u"posh", u"busybox", u"toybox", u"pwsh", u"powershell",
    // Tools that start the program named in their parameters.
    u"env", u"xargs", u"nohup", u"setsid", u"timeout", u"flock", u"stdbuf", u"ionice", u"chrt", u"taskset", u"nsenter",
    u"unshare", u"chroot", u"setpriv", u"runuser", u"strace", u"ltrace", u"gdb", u"valgrind", u"firejail", u"bwrap",
    u"flatpak-spawn", u"systemd-run", u"parallel", u"eval", u"exec", u"ld",
    // Privileges and ownership.
    u"sudo", u"su", u"doas", u"pkexec", u"sg", u"newgrp", u"chmod", u"chown", u"chgrp", u"chattr", u"setfacl",
    // Interpreters that run whatever text they are given, as a shell does.
    u"python", u"python2", u"python3", u"perl", u"ruby", u"node", u"nodejs", u"php", u"lua", u"luajit", u"tclsh",
    u"wish", u"pypy", u"jruby", u"awk", u"gawk", u"mawk", u"nawk", u"sed", u"jshell",
    // Terminals run the command they are given.
    u"xterm", u"uxterm", u"x-terminal-emulator", u"gnome-terminal", u"konsole", u"xfce4-terminal", u"lxterminal",
    u"mate-terminal", u"terminator", u"tilix", u"kitty", u"alacritty", u"urxvt", u"rxvt", u"foot", u"wezterm",
    u"qterminal", u"terminology",
    // Openers and message buses, which start whatever a file or a name
    // stands for (the player's own opener is guarded by its rules).
    u"xdg-open", u"gio", u"gtk-launch", u"gvfs-open", u"exo-open", u"kioclient", u"kioclient5", u"kde-open",
    u"kde-open5", u"gnome-open", u"mimeopen", u"run-mailcap", u"dbus-send", u"gdbus", u"busctl", u"qdbus",
    // Deleting, moving, overwriting and linking files; disks.
    u"rm", u"rmdir", u"unlink", u"mv", u"cp", u"ln", u"dd", u"mkfs", u"shred", u"truncate", u"wipefs", u"tee", u"rsync",
    u"tar",
    // Network, scheduling, services and packages.
    u"curl", u"wget", u"nc", u"ncat", u"netcat", u"socat", u"ssh", u"scp", u"sftp", u"telnet", u"ftp", u"tftp",
    u"crontab", u"systemctl", u"loginctl", u"shutdown", u"reboot", u"poweroff", u"telinit", u"dpkg", u"apt", u"apt-get",
    u"pip", u"npm", u"npx", u"flatpak", u"git", u"docker", u"podman",
    // Other processes.
    u"kill", u"pkill", u"killall", u"xkill",
    // Editors with shell escapes.
    u"vi", u"vim", u"nvim", u"emacs"};

// Matched as the start of a program's name: interpreters installed under
// versioned names and the dynamic loader, which runs any executable file
// it is given ("ld-linux-x86-64.so.2 ./x").
constexpr std::u16string_view kBlockedPrefixes[] = {u"python", u"perl",     u"ruby",    u"php",    u"pypy",
                                                    u"jruby",  u"ld-linux", u"ld-musl", u"busybox"};

template <size_t N>
bool Listed(const std::u16string_view (&list)[N], TStringView name) {
  if (name.empty()) return false;
  for (std::u16string_view word : list) {
    if (name == word) return true;
  }
  return false;
}

bool IsVersionCharacter(char16_t c) { return (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'_'; }

// The text after the last folder separator of either platform.
TStringView FileNamePart(TStringView path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == TStringView::npos ? path : path.substr(slash + 1);
}

// The forms a lower-case name is compared in: as it is, before its first
// dot, and that without a version suffix.
std::vector<TString> NameForms(TStringView name) {
  std::vector<TString> forms{TString(name)};
  const TStringView stem = name.substr(0, name.find(u'.'));
  forms.emplace_back(stem);
  size_t end = stem.size();
  while (end > 0 && IsVersionCharacter(stem[end - 1])) --end;
  forms.emplace_back(stem.substr(0, end));
  return forms;
}

TString NameOf(TStringView word) { return LowerCase(FileNamePart(word)); }

// Where a command's words end: blanks, quotes and what a shell or an
// interpreter would take as punctuation between two commands or
// arguments ("-exec=rm", "system(\"rm x\")", "a;rm").
bool IsWordSeparator(char16_t c) {
  if (c <= u' ') return true;
  return TStringView(u"\"'`;|&()<>{}$=,@!").find(c) != TStringView::npos;
}

}  // namespace

TString CommandWord(TStringView command) {
  // Any redirection could overwrite a file whatever the program is.
  if (command.find(u'>') != TStringView::npos) return u">";
  // Blanks inside quotes belong to the program name ("C:\Program Files\x"),
  // and the characters a command interpreter would strip (echo-off "@",
  // quotes, pipes) must not hide the name.
  TString text;
  bool inQuotes = false;
  for (char16_t c : command) {
    if (c == u'"') inQuotes = !inQuotes;
    if (c == u'@' || c == u'"' || c == u'|') continue;
    text += inQuotes && (c == u' ' || c == u'\t') ? u'_' : c;
  }
  size_t first = 0;
  while (first < text.size() && (text[first] == u' ' || text[first] == u'\t')) ++first;
  size_t end = first;
  while (end < text.size() && text[end] != u' ' && text[end] != u'\t') ++end;
  const TString word = LowerCase(TStringView(text).substr(first, end - first));
  // The bare name: no folder (either separator), no extension.
  TStringView name = FileNamePart(word);
  const size_t dot = name.find(u'.');
  if (dot != TStringView::npos) name = name.substr(0, dot);
  return TString(name);
}

bool IsBlockedWord(TStringView word) {
  const TString name = NameOf(word);
  if (name.empty()) return false;
  if (name == u">") return true;
  for (const TString& form : NameForms(name)) {
    if (Listed(kProgramWords, form) || Listed(kAnywhereWords, form)) return true;
  }
  for (std::u16string_view prefix : kBlockedPrefixes) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

bool IsBlockedArgumentWord(TStringView word) {
  const TString name = NameOf(word);
  for (const TString& form : NameForms(name)) {
    if (Listed(kAnywhereWords, form)) return true;
  }
  return false;
}

std::vector<TString> CommandWords(TStringView command) {
  std::vector<TString> words;
  TString current;
  for (char16_t c : command) {
    if (!IsWordSeparator(c)) {
      current += c;
      continue;
    }
    if (!current.empty()) words.push_back(std::move(current));
    current.clear();
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

TString BlockedWordIn(TStringView command) {
  const TString programWord = CommandWord(command);
  if (IsBlockedWord(programWord)) return programWord;
  for (const TString& word : CommandWords(command)) {
    if (IsBlockedArgumentWord(word)) return NameOf(word);
  }
  return {};
}

bool IsBlockedProgramName(std::string_view fileName) { return IsBlockedWord(Utf8ToString(fileName)); }

}  // namespace zel
