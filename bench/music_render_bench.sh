#!/usr/bin/env bash
# The show's music rendered offline against SoX: 10 minutes of main music
# from three overlapping tracks of MP3 items (two items a track, each a
# 310-s MP3 made here with SoX and lame; the tracks start 0, 10 and 20 s
# apart; fades in and out, a 4-s cross-fade inside every track, every item
# at 60 %), rendered by `zeltool render-music` (the music source, the
# composite decoder, libmpg123) into a WAV file, in the same run as:
#   - `sox -m` mixing the same tracks decoded beforehand (by mpg123, as our
#     decoder decodes them) with the same trims, fades, places and volume:
#     the peer the figure is set against (mixing only: its decoding is not
#     counted);
#   - the same with the decoding counted: every input decoded by mpg123
#     inside the measured SoX run.
# Printed: processor seconds per minute of sound for each, and the ratios
# ours / peer (the goal is 1.0 or below against the first).
#
#   bench/music_render_bench.sh [ZELTOOL] [SECONDS]
#
# ZELTOOL defaults to build/apps/zeltool/zeltool under the repository root;
# SECONDS (600) is how much music is rendered. The machine may be shared and
# noisy: read the ratios, not the absolute times.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
zeltool="${1:-$root/build/apps/zeltool/zeltool}"
seconds="${2:-600}"
item=310      # seconds of each MP3 item
cross=4       # the cross-fade between the items of a track
fade_in=2     # the first item of a track fades in
fade_out=3    # the second fades out at its end

if [ ! -x "$zeltool" ]; then
  echo "music_render_bench: no zeltool at $zeltool (build it, or give its path)" >&2
  exit 1
fi
for tool in sox lame mpg123; do
  if ! command -v "$tool" >/dev/null; then
    echo "music_render_bench: $tool is missing (run scripts/install-deps)" >&2
    exit 1
  fi
done

work="$(mktemp -d)"
trap '[ -n "${MUSIC_BENCH_KEEP:-}" ] || rm -rf "$work"' EXIT

# Three MP3s: two tones and a little noise each, so the encoder has work.
for k in 0 1 2; do
  sox -q -V1 -n -r 44100 -c 2 -b 16 -t wav - synth "$item" sine $((300 + 110 * k)) sine $((500 + 70 * k)) \
    whitenoise vol 0.25 | lame --quiet -b 128 - "$work/t$k.mp3"
  mpg123 -q --no-gapless -w "$work/t$k.wav" "$work/t$k.mp3"
done

# Track k: item t(k) after a pause of 10 k s, then item t(k+1) crossing it.
{
  printf '[main]\nopt_slidescount=1\nopt_synchpos1=%d\nopt_repeat=stop\nobject music: tmusic\n' $((seconds * 1000))
  for k in 0 1 2; do
    printf 'object T%d: tmusictrack\n' "$k"
    printf 'object A: tmusicitem\nFileName=t%d.mp3\nDuration=%d\nCrossMode=1\nPause=%d\nFadeIn=%d\nVolume=60\nend\n' \
      "$k" $((item * 1000)) $((k * 10000)) $((fade_in * 1000))
    printf 'object B: tmusicitem\nFileName=t%d.mp3\nDuration=%d\nCrossMode=0\nCross=%d\nFadeOut=%d\nVolume=60\nend\n' \
      $(((k + 1) % 3)) $((item * 1000)) $((cross * 1000)) $((fade_out * 1000))
    printf 'end\n'
  done
  printf 'end\n[Slide1]\n'
} >"$work/show.zel"

# SoX's inputs: every item trimmed, faded, placed and scaled as ours are.
# $1 is "wav" (decoded beforehand) or "mp3" (decoded by mpg123 in the run).
sox_inputs() {
  local kind="$1" k start file source
  for k in 0 1 2; do
    for which in A B; do
      if [ "$which" = A ]; then
        start=$((k * 10)); file="t$k"; fades="fade t $fade_in $item $cross"
      else
        start=$((k * 10 + item - cross)); file="t$(((k + 1) % 3))"; fades="fade t $cross $item $fade_out"
      fi
      if [ "$kind" = wav ]; then
        source="sox -q $work/$file.wav -p"
      else
        source="mpg123 -q --no-gapless -s $work/$file.mp3 | sox -q -t raw -r 44100 -e signed -b 16 -c 2 - -p"
      fi
      echo "-v"
      echo "0.6"
      echo "|$source trim 0 $item $fades pad $start"
    done
  done
}

# shellcheck source=cpu_seconds.sh
source "$root/bench/cpu_seconds.sh"

ours="$(cpu_seconds "$zeltool" render-music "$work/show.zel" --out "$work/ours.wav" --to $((seconds * 1000)))"
mapfile -t wav_inputs < <(sox_inputs wav)
mixed="$(cpu_seconds sox -q -m "${wav_inputs[@]}" -b 16 "$work/sox.wav" trim 0 "$seconds")"
mapfile -t mp3_inputs < <(sox_inputs mp3)
decoded="$(cpu_seconds sox -q -m "${mp3_inputs[@]}" -b 16 "$work/sox_mp3.wav" trim 0 "$seconds")"

for f in ours sox sox_mp3; do
  if [ ! -s "$work/$f.wav" ]; then
    echo "music_render_bench: $f.wav was not written" >&2
    exit 1
  fi
done

minutes="$(awk -v s="$seconds" 'BEGIN { print s / 60 }')"
printf '%-40s %14s %10s\n' "" "cpu s/audio min" "ours/this"
row() { awk -v name="$1" -v c="$2" -v o="$ours" -v m="$minutes" \
  'BEGIN { printf "%-40s %14.3f %10.2f\n", name, c / m, (c > 0 ? o / c : 0) }'; }
row "zeltool render-music (MP3 decoding too)" "$ours"
row "sox -m on the decoded tracks" "$mixed"
row "mpg123 + sox -m (decoding too)" "$decoded"
