#!/usr/bin/env bash
# The layering check on small trees made for it: each fault it must find,
# and the things that look like faults but are not. Then on the real tree.
set -euo pipefail
script="$1"
repo="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# fresh_tree: an empty tree with one well-behaved file per layer end.
fresh_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/src/core" "$work/tree/src/player" "$work/tree/src/render/gl" "$work/tree/apps/tool"
  printf '#pragma once\n#include <vector>\n' > "$work/tree/src/core/base.h"
  printf '#include "core/base.h"\n#include "render/gl/engine_gl.h"\n#include <SDL.h>\n' > "$work/tree/src/render/gl/engine_gl.cpp"
  printf '#include "player/engine.h"\n#include "core/base.h"\n' > "$work/tree/apps/tool/main.cpp"
}

# function_of N: a function whose body spans N lines in all.
function_of() {
  echo "int Long() {"
  for ((i = 0; i < $1 - 2; i++)); do echo "  call();"; done
  echo "}"
}

# expect_fault NAME PATTERN: the check fails and names the fault.
expect_fault() {
  local output
  if output="$("$script" "$work/tree" 2>&1)"; then
    echo "FAIL $1: the check passed"; failures=$((failures + 1)); return
  fi
  if ! grep -q -- "$2" <<< "$output"; then
    echo "FAIL $1: no line matches '$2' in:"; echo "$output"; failures=$((failures + 1)); return
  fi
  echo "ok   $1"
}

# expect_pass NAME: the check passes.
expect_pass() {
  local output
  if ! output="$("$script" "$work/tree" 2>&1)"; then
    echo "FAIL $1: the check failed:"; echo "$output"; failures=$((failures + 1)); return
  fi
  echo "ok   $1"
}

fresh_tree
expect_pass "a tree that follows the rules"

fresh_tree
printf '#pragma once\n#include "player/engine.h"\n' > "$work/tree/src/core/wrong.h"
expect_fault "an include up the folder order" 'src/core/wrong.h:2: includes player/engine.h'

fresh_tree
printf '#include "render/gl/engine_gl.h"\n' > "$work/tree/src/player/uses_backend.cpp"
expect_fault "a backend header outside its folder" 'src/player/uses_backend.cpp:1: .*a backend header'

fresh_tree
printf '#include <SDL.h>\n' > "$work/tree/src/player/window.cpp"
expect_fault "SDL outside its folders" 'src/player/window.cpp:1: .*SDL'

fresh_tree
printf '#include <libavcodec/avcodec.h>\n' > "$work/tree/src/render/gl/decode.cpp"
expect_fault "FFmpeg in the GL backend" 'src/render/gl/decode.cpp:1: .*FFmpeg'

fresh_tree
function_of 81 > "$work/tree/src/player/long.cpp"
expect_fault "a function of 81 lines" 'src/player/long.cpp:1: Long has 81 lines'

fresh_tree
function_of 80 > "$work/tree/src/player/long.cpp"
expect_pass "a function of 80 lines"

fresh_tree
{
  echo 'namespace zel {'
  echo 'struct TTable {'
  echo '  // a comment with a brace { and a string "}" do not count'
  function_of 60
  echo '  const char* text = "{{{";'
  echo '};'
  function_of 70
  echo '}  // namespace zel'
} > "$work/tree/src/player/nested.cpp"
expect_pass "braces in comments and strings, functions inside a namespace and a class"

fresh_tree
printf '// #include "player/engine.h" in a comment is not an include\n' > "$work/tree/src/core/comment.h"
printf '#include "core/base.h"\n#include "render/gl/engine_gl.h"\n#include <SDL.h>\n' > "$work/tree/src/render/gl/more.cpp"
expect_pass "a backend's own headers and SDL inside the backend"

echo "== the repository itself"
if ! "$script" "$repo"; then failures=$((failures + 1)); fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
