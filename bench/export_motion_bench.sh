#!/usr/bin/env bash
# Video export with motion against FFmpeg's zoompan and xfade: the photo show
# of export_motion_bench.sh, each photo now zooming slowly in and panning,
# so that every frame differs from the one before and no frame can be
# handed on unchanged. zelplayer makes an MP4 of it; FFmpeg makes the same
# MP4 with its own filter graph, on the same machine in the same run.
#
# The show and the encoding: bench/export_bench_lib.sh. Each photo zooms
# from 100 % to 120 % about its centre while it pans left by a twentieth of
# the frame, from the start of the fade into it to its slide's end, and
# stands during the fade out of it.
#
#   zelplayer: zelplayer -filename Show.zel --export-video show.mp4 --fps 30 --frame 1280x720 --crf 20
#   ffmpeg:    each photo decoded and scaled once to cover the frame, moved
#              by zoompan (its zoom and pan the same as the show's key
#              points), chained through xfade=transition=fade, encoded by
#              libx264
#
# Run from anywhere, after building zelplayer (ffmpeg and mate-backgrounds
# come from scripts/install-deps):
#
#   bench/export_motion_bench.sh [PLAYER]
#
# PLAYER defaults to build/apps/zelplayer/zelplayer under the repository root.
# It prints each side's frames a second and the ratio zelplayer / ffmpeg
# (the goal is 1.0 or more), and how many of zelplayer's frames differ from
# the frame before them (all but the first of each photo's still fade-out
# must). The machine may be shared and noisy: read the ratio, not the
# absolute times.
set -euo pipefail

bench=export_motion_bench
# shellcheck source=bench/export_bench_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/export_bench_lib.sh"
# The zoom at each slide's end, percent, and the pan by then, percent of
# the frame's width (the key point's unit: a position of -5 moves the photo
# left by a twentieth of the frame).
zoom_percent=120
pan_percent=5

# --- the show: one slide per photo covering the frame, moving, cross-fades ---
{
  show_main_section
  for i in $(seq 1 "$photos"); do
    printf '\n[Slide%d]\nobject P: Image\n  ImageName=photo%d.jpg\n  FitMode=Cover\n' "$i" "$i"
    printf '  object K1: KeyPoint\n    Time=0\n    ScaleX=100\n    ScaleY=100\n  end\n'
    printf '  object K2: KeyPoint\n    Origin=SlideEnd\n    Time=0\n    Position=-%s,0\n    ScaleX=%d\n    ScaleY=%d\n  end\nend\n' \
      "$pan_percent" "$zoom_percent" "$zoom_percent"
  done
} >"$work/Show.zel"

run_zelplayer

# Frames that repeat the one before them: with the photos moving, only the
# still fade-outs may (ffmpeg's mpdecimate would drop exactly those).
kept=$(ffmpeg -hide_banner -loglevel error -nostdin -i "$work/zelplayer.mp4" -vf "mpdecimate=hi=64:lo=32:frac=1:max=0" \
  -f null -c:v rawvideo -vsync vfr - -progress pipe:1 2>/dev/null | awk -F= '/^frame=/ { n = $2 } END { print n + 0 }')

# --- ffmpeg zoompan and xfade ------------------------------------------------
inputs=()
graph=""
for i in $(seq 1 "$photos"); do
  inputs+=(-i "$work/photo$i.jpg")
  frames=$(photo_frames "$i")
  [ -n "$graph" ] && graph+=";"
  # The photo moves while its slide lasts (from the start of the fade into
  # it), then stands while it fades out.
  moving=$((slide_ms * fps / 1000))
  zoom="min(1+$((zoom_percent - 100))/100*on/$moving,$zoom_percent/100)"
  pan="min(on/$moving,1)*$pan_percent/100*iw"
  graph+="[$((i - 1)):v]scale=${width}:${height}:force_original_aspect_ratio=increase:out_color_matrix=bt709:out_range=tv"
  graph+=",crop=${width}:${height},setsar=1,format=yuv420p"
  graph+=",zoompan=z='$zoom':x='iw/2-iw/zoom/2+$pan/zoom':y='ih/2-ih/zoom/2':d=$frames:s=${width}x${height}:fps=$fps"
  graph+=",setsar=1,setpts=N/($fps*TB)[p$i]"
done
append_xfades
run_ffmpeg

print_figures "ffmpeg zoompan and xfade" "zelplayer frames that differ from the one before: $kept of $zel_frames"
