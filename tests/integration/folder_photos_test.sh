#!/usr/bin/env bash
# A folder show of real photographs, as a user has them: the photographs of
# Debian's mate-backgrounds package (landscape ones, portrait ones cut from
# them, one stored on its side with an EXIF orientation by cwebp's WebP and
# heif-enc's AVIF), and two Ogg tracks cut from neverball-common's music.
# zeltool new-show makes a show file that checks ready and has a slide per
# photograph; zelplayer DIR --fit-to-music exports a video as long as the
# music, with the music as its sound.
#
#   tests/integration/folder_photos_test.sh ZELTOOL ZELPLAYER
#
# Exits 77 (skipped) when the packages it takes photographs, music and
# encoders from are missing (scripts/install-deps installs them).
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: folder_photos_test.sh ZELTOOL ZELPLAYER" >&2; exit 2; }
zeltool=$1
player=$2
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
[ -f "$music_dir/track1.ogg" ] || skip "no $music_dir (neverball-common: scripts/install-deps)"
for tool in ffmpeg ffprobe cwebp heif-enc; do command -v $tool >/dev/null || skip "no $tool (scripts/install-deps)"; done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
photos="$work/Holiday"
mkdir -p "$photos"

# Eight photographs: five as they are, three cut to portrait shape.
mapfile -t names < <(find "$photo_dir" -maxdepth 1 -name '*.jpg' | sort | head -8)
[ ${#names[@]} -eq 8 ] || skip "fewer than 8 photographs in $photo_dir"
for i in 0 1 2 3 4; do cp "${names[$i]}" "$photos/"; done
for i in 5 6 7; do
  ffmpeg -v error -y -i "${names[$i]}" -vf "crop=ih*2/3:ih,scale=400:600" -q:v 3 "$photos/portrait-$i.jpg"
done
# The same in today's formats.
ffmpeg -v error -y -i "${names[0]}" -vf scale=640:-2 "$work/source.png"
cwebp -quiet -q 80 "$work/source.png" -o "$photos/webp-photo.webp"
heif-enc -A -q 60 -o "$photos/avif-photo.avif" "$work/source.png" >/dev/null
# Two tracks, 6 and 4 seconds.
ffmpeg -v error -y -i "$music_dir/track1.ogg" -t 6 -c:a libvorbis "$photos/a-track.ogg"
ffmpeg -v error -y -i "$music_dir/track2.ogg" -t 4 -c:a libvorbis "$photos/b-track.ogg"
echo "not a photograph" > "$photos/notes.txt"

export SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0 ZEL_RANDOM_SEED=2

made=$("$zeltool" new-show "$photos" --out "$work/Holiday.ZlShow" --fit-to-music --captions exif 2>"$work/made.err")
echo "$made"
grep -q "skipped $photos/notes.txt" "$work/made.err" || fail "notes.txt not named as skipped: $(cat "$work/made.err")"
[[ "$made" == *": 10 slides, 2 music files, "* ]] || fail "new-show made: $made"
[ "$("$zeltool" check "$work/Holiday.ZlShow")" = "ready 0.1.0" ] || fail "the show file is not ready"
slides=$("$zeltool" timetable "$work/Holiday.ZlShow" | grep -vc '^TOTAL')
[ "$slides" -eq 10 ] || fail "timetable lists $slides slides"
"$player" "$work/Holiday.ZlShow" --check | grep -q '^ready ' || fail "zelplayer does not open the show file"

"$player" "$photos" --fit-to-music --export-video "$work/Holiday.mp4" --fps 5 --frame 320x180 2>"$work/export.err" ||
  fail "export: $(tail -3 "$work/export.err")"
length() { ffprobe -v error -select_streams "$1" -show_entries stream=duration -of csv=p=0 "$work/Holiday.mp4"; }
music_ms=$(awk -v m="$made" 'BEGIN { n = split(m, w, " "); print w[n - 1] }')
video=$(length v:0)
audio=$(length a:0)
awk -v v="$video" -v a="$audio" -v m="$music_ms" 'BEGIN {
  if (v * 1000 < m - 250 || v * 1000 > m + 250) { print "video " v " s for " m " ms of music"; exit 1 }
  if (a * 1000 < m - 250 || a * 1000 > m + 250) { print "sound " a " s for " m " ms of music"; exit 1 }
}' || fail "the video is not as long as the music"
# The sound is the music: not silent.
volume=$(ffmpeg -v info -i "$work/Holiday.mp4" -vn -af volumedetect -f null - 2>&1 | sed -n 's/.*mean_volume: \(-*[0-9.]*\) dB/\1/p')
awk -v db="$volume" 'BEGIN { exit !(db > -40) }' || fail "the video's sound is silent ($volume dB)"
echo "folder photos test: passed ($video s of video, $audio s of sound, music $music_ms ms)"
