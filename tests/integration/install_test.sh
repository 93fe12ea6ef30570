#!/usr/bin/env bash
# What `cmake --install` puts in place, installed into a temporary folder as
# the Debian package would be (DESTDIR, prefix /usr): the programs run, the
# manual pages format without warnings and name every switch and subcommand
# the programs know, the desktop entry is valid and opens a show given as a
# file, and the show type is known by its name and handled by the player.
# Parts whose tools are missing are skipped with a note (scripts/install-deps
# installs them all).
#
#   tests/integration/install_test.sh BUILD_DIR
set -euo pipefail

build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/root"
share="$root/usr/share"

fail() {
  echo "install_test: $*" >&2
  exit 1
}
have() { command -v "$1" >/dev/null 2>&1; }

DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" || {
  cat "$work/install.log"
  fail "cmake --install failed"
}

for file in usr/bin/zelplayer usr/bin/zeltool usr/share/man/man1/zelplayer.1.gz usr/share/man/man1/zeltool.1.gz \
  usr/share/applications/zelplayer.desktop usr/share/mime/packages/zelplayer.xml \
  usr/share/icons/hicolor/scalable/apps/zelplayer.svg \
  usr/share/icons/hicolor/scalable/mimetypes/application-x-zelshow.svg usr/share/doc/zelplayer/README.md; do
  [ -f "$root/$file" ] || fail "$file was not installed"
done

version="$("$root/usr/bin/zelplayer" --version)"
[[ "$version" =~ ^zelplayer\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "zelplayer --version said: $version"
"$root/usr/bin/zeltool" version >/dev/null || fail "zeltool version failed"

# The manual pages: roff without warnings, the version in the title, and every
# switch of `zelplayer --help` and every subcommand of `zeltool help` in
# them (the pages come from the README's tables: this finds a table that
# lags behind the programs).
page_text() { zcat "$share/man/man1/$1.1.gz" | groff -man -Tutf8 -P-cbou -rLL=200n 2>"$work/groff.log"; }
if have groff; then
  for page in zelplayer zeltool; do
    zcat "$share/man/man1/$page.1.gz" | groff -man -ww -z 2>"$work/warnings.log"
    [ ! -s "$work/warnings.log" ] || fail "$page.1: $(cat "$work/warnings.log")"
    page_text "$page" >"$work/$page.txt"
    grep -q "zelplayer ${version#zelplayer }" "$work/$page.txt" || fail "$page.1 does not carry the version"
  done
  for switch in $("$root/usr/bin/zelplayer" --help | grep -oE '(^|[ ,[])(--?[a-z][a-z-]*|/s)' | tr -d ' ,[' | sort -u); do
    grep -qF -- "$switch" "$work/zelplayer.txt" || fail "zelplayer.1 does not name $switch"
  done
  for command in $("$root/usr/bin/zeltool" help | awk '/^  [a-z]/ {print $1}'); do
    grep -qE "^ +$command( |$)" "$work/zeltool.txt" || fail "zeltool.1 does not describe the subcommand $command"
  done
else
  echo "install_test: groff missing, the manual pages are not checked"
fi

desktop="$share/applications/zelplayer.desktop"
grep -qx 'Exec=zelplayer %f' "$desktop" || fail "the desktop entry does not open a show given as a file"
grep -qx 'MimeType=application/x-zelshow;' "$desktop" || fail "the desktop entry does not take shows"
if have desktop-file-validate; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate refused the desktop entry"
else
  echo "install_test: desktop-file-validate missing, the desktop entry is not validated"
fi

# The show type in a MIME database of its own: update-mime-database checks
# the XML and writes the name patterns.
if have update-mime-database; then
  update-mime-database "$share/mime" || fail "update-mime-database refused zelplayer.xml"
  grep -qx 'application/x-zelshow:\*.zlshow' "$share/mime/globs" || fail "no *.zlshow glob: $(cat "$share/mime/globs")"
  grep -q '^application/x-zelshow:application-x-zelshow$' "$share/mime/icons" || fail "the show type has no icon"
else
  echo "install_test: update-mime-database missing, the show type is not checked"
fi

# The player as the show type's application, as the desktop database and
# xdg-mime find it with nothing but the installed files to go by.
if have update-desktop-database && have xdg-mime; then
  update-desktop-database "$share/applications"
  mkdir -p "$work/home"
  default="$(env -i PATH="$PATH" HOME="$work/home" XDG_DATA_HOME="$work/home" XDG_CONFIG_HOME="$work/home" \
    XDG_CONFIG_DIRS="$work/home" XDG_DATA_DIRS="$share" xdg-mime query default application/x-zelshow)"
  [ "$default" = zelplayer.desktop ] || fail "xdg-mime names '$default' for application/x-zelshow"
else
  echo "install_test: update-desktop-database or xdg-mime missing, the show type's application is not checked"
fi
echo "install_test: installed and checked in $root"
