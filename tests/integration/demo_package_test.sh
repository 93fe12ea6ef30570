#!/usr/bin/env bash
# The bundled demo show as `make demo` builds it: demo/build-demo.sh packs
# the music that demo/Demo.zel names, the show's main play list plays it for
# the whole round and starts it again with the next one, and what it renders
# is music, faded out at the end of the round.
#
#   tests/integration/demo_package_test.sh ZELTOOL ZELPLAYER
#
# Exits 77 (skipped) when the Debian packages that the demo takes its
# photographs and music from, or sox, are not installed.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: demo_package_test.sh ZELTOOL ZELPLAYER" >&2; exit 2; }
zeltool=$1
player=$2
root="$(cd "$(dirname "$0")/../.." && pwd)"
project="$root/demo/Demo.zel"
photo_dir=${ZEL_DEMO_PHOTOS:-/usr/share/backgrounds/mate/nature}
music_dir=${ZEL_DEMO_MUSIC:-/usr/share/games/neverball/bgm}

skip() {
  echo "SKIPPED: $*"
  exit 77
}

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

[ -d "$photo_dir" ] || skip "no $photo_dir (mate-backgrounds: scripts/install-deps)"
[ -d "$music_dir" ] || skip "no $music_dir (neverball-common: scripts/install-deps)"
command -v ffmpeg >/dev/null || skip "no ffmpeg (scripts/install-deps)"
command -v sox >/dev/null || skip "no sox (scripts/install-deps)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mapfile -t tracks < <(grep -o 'music\\[A-Za-z0-9_-]*\.ogg' "$project" | sed 's/^music\\//' | sort -u)
[ ${#tracks[@]} -eq 1 ] || fail "Demo.zel should name one music file, names ${#tracks[@]}"
track=${tracks[0]}
[ -f "$music_dir/$track" ] || skip "no $music_dir/$track (neverball-common: scripts/install-deps)"

SDL_VIDEODRIVER=offscreen "$root/demo/build-demo.sh" "$zeltool" "$player" "$work" >"$work/build.log" 2>&1 ||
  fail "build-demo.sh: $(cat "$work/build.log")"
demo="$work/Demo"

# The package holds the track, whole: NAME POSITION SIZE METHOD.
size=$(stat -c %s "$music_dir/$track")
"$zeltool" list "$demo" >"$work/list.txt"
entry=$(NAME="music\\$track" awk '$1 == ENVIRON["NAME"]' "$work/list.txt")
[ -n "$entry" ] || fail "the package has no entry music\\$track: $(cat "$work/list.txt")"
[ "$(echo "$entry" | awk '{print $3}')" = "$size" ] || fail "music\\$track is not $size bytes: $entry"

# The plan: music on; one main entry as long as the show's round, repeating,
# whose only member is the track, faded in and out.
"$zeltool" music-plan "$demo" >"$work/plan.txt"
grep -qx 'USEMUSIC 1' "$work/plan.txt" || fail "music is off: $(head -5 "$work/plan.txt")"
show=$(awk '$1 == "SHOWLENGTH" {print $2}' "$work/plan.txt")
{ [ -n "$show" ] && [ "$show" -gt 0 ]; } || fail "no show length: $(head -5 "$work/plan.txt")"
main=$(grep '^MAIN ' "$work/plan.txt")
[ "$main" = "MAIN 1 $show 1" ] || fail "the main list should be one entry of $show ms that repeats: $main"
grep -q "^ENTRY 0 0 0 $show COMPOSITE $show 1\$" "$work/plan.txt" || fail "entry: $(grep '^ENTRY' "$work/plan.txt")"
item=$(grep '^ITEM ' "$work/plan.txt" | head -1)
read -r -a words <<<"$item"
[ "${words[4]}" = "music\\$track" ] || fail "the entry does not play music\\$track: $item"
[ "${words[3]}" = "$show" ] || fail "the track does not play for the whole round: $item"
envelope=${words[5]}
[[ "$envelope" == 0,0\;* && "$envelope" == *\;$show,0 ]] || fail "no fade in and out: $item"

# One round and three seconds of the next, rendered as the player mixes it.
to=$((show + 3000))
frames=$("$zeltool" render-music "$demo" --out "$work/music.wav" --to "$to")
[ "$frames" = "$((to * 441 / 10))" ] || fail "rendered $frames frames, not $((to * 441 / 10))"
rms() {  # FROM_S LENGTH_S: the RMS amplitude, in thousandths
  sox "$work/music.wav" -n trim "$1" "$2" stat 2>&1 |
    awk '/^RMS +amplitude/ {printf "%d\n", $3 * 1000}'
}
middle=$(rms 10 5)
end=$(rms "$(printf '%d.%03d' $(((show - 100) / 1000)) $(((show - 100) % 1000)))" 0.1)
next=$(rms "$((show / 1000 + 2))" 1)
echo "RMS in thousandths: middle $middle, last 100 ms $end, next round $next"
[ "$middle" -ge 50 ] || fail "the music is (nearly) silent in the middle of the round: $middle"
[ "$end" -lt $((middle / 5)) ] || fail "the music does not fade out at the end of the round: $end against $middle"
[ "$next" -ge 50 ] || fail "the music does not start again with the next round: $next"

# The player plays it: a small export of the first 8 s carries an AAC track
# as long as the video, and it is music, not silence. (Mesa's GL driver
# keeps allocations past its unload: leak checking is off for the export,
# as it is in the GL tests.)
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  SDL_VIDEODRIVER=offscreen "$demo" --export-video "$work/demo.mp4" --frame 160x90 --fps 5 --to 8000 \
  >"$work/export.log" 2>&1 || fail "export: $(tail -c 400 "$work/export.log")"
streams=$(ffprobe -v error -show_entries stream=codec_name,duration -of csv=p=0 "$work/demo.mp4")
echo "$streams" | grep -q '^aac,' || fail "the demo's video has no AAC track: $streams"
ffmpeg -v error -y -i "$work/demo.mp4" -vn -ss 3 -t 4 "$work/played.wav" || fail "the AAC track does not decode"
played=$(sox "$work/played.wav" -n stat 2>&1 | awk '/^RMS +amplitude/ {printf "%d\n", $3 * 1000}')
echo "RMS in thousandths of the exported sound from 3 s to 7 s: $played"
[ "$played" -ge 30 ] || fail "the demo's video is (nearly) silent: $played"
echo "PASSED"
