#!/usr/bin/env bash
# The soak run: days of unattended play of a repeating show in minutes of
# virtual time. Puts bench/soak/Soak.zel in OUTDIR with what it names (four
# photographs of Debian's mate-backgrounds package, a piece of music of
# neverball-common, a 10-s clip drawn with ffmpeg), then plays it with
# soak_run, which prints resident memory, open descriptors, threads and live
# textures every sampled hour and their growth over the last part of the run.
#
#   bench/soak.sh SOAK_RUN OUTDIR [soak_run switches: --hours 72 --check-last 48 ...]
#
# Exit 77 (skipped) without the Debian packages it takes its files from.
set -euo pipefail

PHOTO_DIR=${ZEL_DEMO_PHOTOS:-/usr/share/backgrounds/mate/nature}
MUSIC_DIR=${ZEL_DEMO_MUSIC:-/usr/share/games/neverball/bgm}

[ $# -ge 2 ] || { echo "usage: soak.sh SOAK_RUN OUTDIR [SWITCH VALUE]..." >&2; exit 2; }
soak_run=$1
out=$2
shift 2

for photo in Aqua Dune Storm Wood; do
  [ -f "$PHOTO_DIR/$photo.jpg" ] || { echo "soak: $PHOTO_DIR/$photo.jpg missing (scripts/install-deps)"; exit 77; }
done
[ -f "$MUSIC_DIR/track1.ogg" ] || { echo "soak: $MUSIC_DIR/track1.ogg missing (scripts/install-deps)"; exit 77; }
command -v ffmpeg >/dev/null || { echo "soak: ffmpeg missing (scripts/install-deps)"; exit 77; }

rm -rf "$out"
mkdir -p "$out/photos" "$out/music"
cp "$(dirname "$0")/soak/Soak.zel" "$out/"
for photo in Aqua Dune Storm Wood; do cp "$PHOTO_DIR/$photo.jpg" "$out/photos/"; done
cp "$MUSIC_DIR/track1.ogg" "$out/music/"
# 10 s of a moving test picture at 25 frames a second, a key frame every
# second (a frame drawn every 2.5 s seeks), longer than its
# slide, so that each round shows its first 8 s again.
ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=320x180:rate=25:duration=10 \
  -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p "$out/clip.mp4"

SDL_VIDEODRIVER=offscreen exec "$soak_run" "$out/Soak.zel" "$@"
