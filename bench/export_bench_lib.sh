# shellcheck shell=bash disable=SC2154
# Shared by the video export benchmarks (export_video_bench.sh and
# export_motion_bench.sh): the photo show's settings, the checks of what
# the run needs, zelplayer's and FFmpeg's timed runs and the figures. A
# benchmark sources this file with `bench` set to its own name, writes its
# Show.zel into "$work" and builds FFmpeg's inputs and graph, then calls
# run_zelplayer, run_ffmpeg and print_figures.
#
# The show: ten photographs of /usr/share/backgrounds/mate/nature (package
# mate-backgrounds), each covering the 1280 x 720 frame, 2 s a photo, with
# cross-fades of 1 s from each slide's end into the next; 20 s in all, 600
# frames at 30 frames a second. Both sides encode with libx264, preset
# medium, crf 20, a key frame every 5 s, yuv420p in BT.709, into MP4.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
player="${1:-$root/build/apps/zelplayer/zelplayer}"
photo_dir=/usr/share/backgrounds/mate/nature
fps=30
width=1280
height=720
photos=10
slide_ms=2000
fade_ms=1000
crf=20
preset=medium
keyint=$((fps * 5))
expected=$((photos * slide_ms * fps / 1000))

if [ ! -x "$player" ]; then
  echo "$bench: no zelplayer at $player (build it, or give its path)" >&2
  exit 1
fi
if ! command -v ffmpeg >/dev/null || ! command -v ffprobe >/dev/null; then
  echo "$bench: ffmpeg is missing (run scripts/install-deps)" >&2
  exit 1
fi
mapfile -t pictures < <(find "$photo_dir" -maxdepth 1 -name '*.jpg' | sort | head -n "$photos")
if [ "${#pictures[@]}" -lt "$photos" ]; then
  echo "$bench: fewer than $photos photos in $photo_dir (install mate-backgrounds)" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/zel-$bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
for i in $(seq 1 "$photos"); do cp "${pictures[$((i - 1))]}" "$work/photo$i.jpg"; done

now() { echo "$EPOCHREALTIME"; }
# Runs the command (after LOG and CPU), its standard error into LOG and its
# processor seconds (user and system, all its threads) into CPU.
run_timed() {
  local log=$1 cpu=$2
  shift 2
  local TIMEFORMAT='%U %S'
  { time "$@" >/dev/null 2>"$log"; } 2>"$cpu"
}
cpu_seconds() { awk '{ printf "%.2f", $1 + $2 }' "$1"; }
seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
count_frames() {
  ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$1"
}

# The show's [Main] section: the slides' ends and the cross-fades (class 2,
# whose variants the show lists under opt_fx_eff3).
show_main_section() {
  printf '[Main]\nopt_slidescount=%d\n' "$photos"
  for i in $(seq 1 "$photos"); do printf 'opt_synchpos%d=%d\n' "$i" $((i * slide_ms)); done
  printf 'opt_scr_width=%d\nopt_scr_height=%d\n' "$width" "$height"
  printf 'opt_repeat=stop\nopt_fx_enable=1\nopt_fx_time=%d\nopt_fx_eff3=1\n' "$fade_ms"
}

# Frames photo i lasts in FFmpeg's graph: from the start of the fade into
# it to the end of the fade out of it (the last to the end of the show).
photo_frames() {
  local length_ms=$((slide_ms + fade_ms))
  [ "$1" -eq "$photos" ] && length_ms=$slide_ms
  echo $((length_ms * fps / 1000))
}

# Appends to graph the chain of xfades through [p1] ... [pN]: photo i fades
# into photo i+1 for 1 s from i x 2 s on; sets last to the chain's end.
append_xfades() {
  last="p1"
  local duration offset
  duration=$(awk -v f="$fade_ms" 'BEGIN { print f / 1000 }')
  for i in $(seq 1 $((photos - 1))); do
    offset=$(awk -v i="$i" -v s="$slide_ms" 'BEGIN { printf "%.3f", i * s / 1000 }')
    graph+=";[$last][p$((i + 1))]xfade=transition=fade:duration=$duration:offset=${offset}[x$i]"
    last="x$i"
  done
}

# Runs one side's command, which writes "$work/NAME.mp4", timed: sets
# side_seconds, side_cpu and side_frames; a failure ends the benchmark
# with the side's standard error.
run_side() {
  local name=$1 began ended
  shift
  began=$(now)
  if ! run_timed "$work/$name.log" "$work/$name.cpu" "$@"; then
    echo "$bench: $name failed:" >&2
    cat "$work/$name.log" >&2
    exit 1
  fi
  ended=$(now)
  side_seconds=$(seconds_between "$began" "$ended")
  side_cpu=$(cpu_seconds "$work/$name.cpu")
  side_frames=$(count_frames "$work/$name.mp4")
}

# zelplayer exports "$work/Show.zel": sets zel_seconds, zel_cpu and zel_frames.
run_zelplayer() {
  run_side zelplayer env SDL_VIDEODRIVER=offscreen ZEL_RANDOM_SEED=1 "$player" -filename "$work/Show.zel" \
    --export-video "$work/zelplayer.mp4" --fps "$fps" --frame "${width}x${height}" --crf "$crf"
  zel_seconds=$side_seconds zel_cpu=$side_cpu zel_frames=$side_frames
  if [ "$zel_frames" -ne "$expected" ]; then
    echo "$bench: zelplayer wrote $zel_frames frames, not $expected" >&2
    exit 1
  fi
}

# FFmpeg encodes the graph over the inputs (arrays set by the caller) up to
# [$last]: sets ff_seconds, ff_cpu and ff_frames.
run_ffmpeg() {
  run_side ffmpeg ffmpeg -hide_banner -loglevel error -nostdin -y "${inputs[@]}" -filter_complex "$graph" \
    -map "[$last]" -frames:v "$expected" -c:v libx264 -preset "$preset" -crf "$crf" -g "$keyint" -pix_fmt yuv420p \
    -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv -movflags +faststart \
    "$work/ffmpeg.mp4"
  ff_seconds=$side_seconds ff_cpu=$side_cpu ff_frames=$side_frames
}

# Both sides' rates and the ratio; $1 names FFmpeg's side, $2 (optional)
# is a line printed after zelplayer's. ZEL_BENCH_KEEP=DIR keeps both
# videos and the show there (to compare pictures).
print_figures() {
  local zel_rate ff_rate ratio
  zel_rate=$(awk -v f="$zel_frames" -v s="$zel_seconds" 'BEGIN { printf "%.1f", f / s }')
  ff_rate=$(awk -v f="$ff_frames" -v s="$ff_seconds" 'BEGIN { printf "%.1f", f / s }')
  ratio=$(awk -v f1="$zel_frames" -v s1="$zel_seconds" -v f2="$ff_frames" -v s2="$ff_seconds" \
    'BEGIN { printf "%.2f", (f1 / s1) / (f2 / s2) }')
  echo "zelplayer: $zel_frames frames in $zel_seconds s, $zel_rate frames a second ($(stat -c %s "$work/zelplayer.mp4") bytes)"
  [ -n "${2:-}" ] && echo "$2"
  echo "$1: $ff_frames frames in $ff_seconds s, $ff_rate frames a second ($(stat -c %s "$work/ffmpeg.mp4") bytes)"
  echo "ratio $ratio (goal >= 1.0)"
  # Both sides keep the two cores busy, so on a machine shared with other
  # work the ratio of processor time per frame is the steadier figure.
  echo "processor time: zelplayer $zel_cpu s, $1 $ff_cpu s; ratio $(awk -v z="$zel_cpu" -v f="$ff_cpu" \
    -v zf="$zel_frames" -v ff="$ff_frames" 'BEGIN { printf "%.2f", (f / ff) / (z / zf) }')"
  if [ -n "${ZEL_BENCH_KEEP:-}" ]; then
    mkdir -p "$ZEL_BENCH_KEEP"
    cp "$work/zelplayer.mp4" "$work/ffmpeg.mp4" "$work/Show.zel" "$work"/photo*.jpg "$ZEL_BENCH_KEEP/"
  fi
}
