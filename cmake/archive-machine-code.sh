#!/bin/sh
# Makes a static library of objects that carry link-time code beside their
# machine code, leaving the link-time sections out of the library's copies:
# with them, the linker's plugin takes up a member a second time when the
# library is named twice on one link line (as CMake does to keep the order
# of dependencies) and reports every definition in it as multiple. The
# objects themselves keep their link-time code for the one-definition-rule
# check, which reads them where they were compiled.
#   archive-machine-code.sh AR OBJCOPY LIBRARY OBJECT...
set -eu
ar="$1"
objcopy="$2"
library="$3"
shift 3
work="$(mktemp -d "$library.XXXXXX")"
trap 'rm -rf "$work"' EXIT
count=$#
i=0
while [ "$i" -lt "$count" ]; do
  i=$((i + 1))
  object="$1"
  shift
  # Numbered, so that two sources of one name in different folders stay
  # apart and the members keep the order given.
  copy="$work/$i-$(basename "$object")"
  "$objcopy" --remove-section='.gnu.lto_*' "$object" "$copy"
  set -- "$@" "$copy"
done
# Appends, as CMake's own rule does (it may call this more than once).
"$ar" qc "$library" "$@"
