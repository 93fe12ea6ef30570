#!/usr/bin/env bash
# Video export against FFmpeg's xfade: how fast zelplayer makes an MP4 of a
# photo slide show, beside FFmpeg making the same MP4 with its own filter
# graph, on the same machine in the same run. The show and the encoding:
# bench/export_bench_lib.sh.
#
#   zelplayer: zelplayer -filename Show.zel --export-video show.mp4 --fps 30 --frame 1280x720 --crf 20
#   ffmpeg:    each photo decoded and scaled once, held with the loop filter,
#              chained through xfade=transition=fade, encoded by libx264
#
# Run from anywhere, after building zelplayer (ffmpeg and mate-backgrounds
# come from scripts/install-deps):
#
#   bench/export_video_bench.sh [PLAYER]
#
# PLAYER defaults to build/apps/zelplayer/zelplayer under the repository root.
# It prints each side's frames a second and the ratio zelplayer / ffmpeg
# (the goal is 1.0 or more). The machine may be shared and noisy: read the
# ratio, not the absolute times.
set -euo pipefail

bench=export_video_bench
# shellcheck source=bench/export_bench_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/export_bench_lib.sh"

# --- the show: one slide per photo covering the frame, cross-fades ----------
{
  show_main_section
  for i in $(seq 1 "$photos"); do
    printf '\n[Slide%d]\nobject P: Image\n  ImageName=photo%d.jpg\n  FitMode=Cover\nend\n' "$i" "$i"
  done
} >"$work/Show.zel"

run_zelplayer

# --- ffmpeg xfade ------------------------------------------------------------
inputs=()
graph=""
for i in $(seq 1 "$photos"); do
  inputs+=(-i "$work/photo$i.jpg")
  frames=$(photo_frames "$i")
  [ -n "$graph" ] && graph+=";"
  graph+="[$((i - 1)):v]scale=${width}:${height}:force_original_aspect_ratio=increase:out_color_matrix=bt709:out_range=tv"
  graph+=",crop=${width}:${height},setsar=1,format=yuv420p,loop=loop=$((frames - 1)):size=1"
  graph+=",setpts=N/($fps*TB),fps=${fps}[p$i]"
done
append_xfades
run_ffmpeg

print_figures "ffmpeg xfade"
