#!/usr/bin/env bash
# Speed and memory of movingdat prepare against its peers, whole processes,
# in the same run: on each input, each program runs once in turn, RUNS times
# (default 5), and the medians of wall and CPU seconds and of peak memory
# are printed, with movingdat's wall time over the fastest peer's.
#
# The job, the same for all (cover 320 x 200, the middle kept, onto the 16
# fixed colours with error diffusion):
#   movingdat      movingdat prepare IN -o a.gif --force --aspect square
#   convert        ImageMagick: convert IN -resize 320x200^ -gravity center
#                  -extent 320x200 -dither FloydSteinberg -remap palette.png b.gif
#   vipsthumbnail  vipsthumbnail IN -s 320x200 -c -o t.gif[bitdepth=4,dither=1]
#                  (libvips, libimagequant's own 16 colours, dithered)
#   pillow         pillow_prepare.py: draft + reduce + quantize onto the 16
#                  colours (not for HEIC and AVIF, which Pillow does not read)
# The inputs are ImageMagick's rose: enlarged with noise, at 320 x 200, 1280 x
# 800, 2560 x 1600 (JPEG, PNG, WebP, HEIC; a progressive JPEG, AVIF, TIFF)
# and 8, 16 and 24 MP (JPEG, PNG; a progressive JPEG at 24 MP); then a batch
# of 24 photos (JPEG, 1 to 16 MP), 3 processes at a time, 8 photos each, for
# movingdat and Pillow.
#
#   bash bench/prepare/speed.sh BUILD_DIR [RUNS]
# Needs ImageMagick (convert), vipsthumbnail and vips (libvips-tools),
# python3 with PIL (python3-pil) and GNU time (/usr/bin/time).
set -euo pipefail
build=${1:?usage: speed.sh BUILD_DIR [RUNS]}
runs=${2:-5}
movingdat=$(realpath "$build/movingdat")
pillow_script=$(realpath "$(dirname "$0")/pillow_prepare.py")
python=/usr/bin/python3  # Debian's python3-pil serves the system interpreter
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

make_photo() {  # WIDTH HEIGHT FILE [convert options]
  local w=$1 h=$2 out=$3
  shift 3
  convert rose: -resize "${w}x${h}!" -attenuate 0.2 +noise Gaussian "$@" "$out"
}
make_photo 320 200 320x200.png
for size in 1280x800 2560x1600; do
  make_photo "${size%x*}" "${size#*x}" "$size.png"
  convert "$size.png" -quality 90 "$size.jpg"
  convert "$size.png" -quality 85 "$size.webp"
  vips copy "$size.png" "$size.heic[Q=80]"
done
convert 2560x1600.png -quality 90 -interlace Plane 2560x1600-progressive.jpg
vips copy 2560x1600.png '2560x1600.avif[Q=60,compression=av1]'
convert 2560x1600.png -compress lzw 2560x1600.tif
for mp in 8:3464x2309 16:4899x3266 24:6000x4000; do
  size=${mp#*:}
  make_photo "${size%x*}" "${size#*x}" "${mp%%:*}mp.png"
  convert "${mp%%:*}mp.png" -quality 90 "${mp%%:*}mp.jpg"
done
convert 24mp.png -quality 90 -sampling-factor 2x2 -interlace Plane 24mp-progressive.jpg  # 4:2:0, as cameras write
mkdir batch out-m out-p
for i in $(seq 1 24); do
  side=$((600 + 150 * i))
  make_photo "$side" "$((side * 2 / 3))" "batch/photo$i.jpg" -quality 88
done
"$movingdat" palette -o palette.png >/dev/null

# One run: "wall cpu peak_KiB".
measure() {
  if /usr/bin/time -f '%e %U %S %M' -o t.txt "$@" >/dev/null 2>&1; then
    awk '{ printf "%s %.3f %s\n", $1, $2 + $3, $4 }' t.txt
  else
    echo "fail fail fail"
  fi
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (v[1] == "fail") print "n/a"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The command of program $1 on input $2, into the array `cmd`.
command_of() {
  case $1 in
    movingdat) cmd=("$movingdat" prepare "$2" -o a.gif --force --aspect square) ;;
    convert) cmd=(/usr/bin/convert "$2" -resize '320x200^' -gravity center -extent 320x200
                  -dither FloydSteinberg -remap palette.png b.gif) ;;
    vipsthumbnail) cmd=(vipsthumbnail "$2" -s 320x200 -c -o 't.gif[bitdepth=4,dither=1]') ;;
    pillow) cmd=("$python" "$pillow_script" palette.png . "$2") ;;
  esac
}
batch="ls batch/*.jpg | xargs -P 3 -n 8"

printf '%-26s %-13s %7s %7s %9s\n' input program wall_s cpu_s peak_MiB
report() {  # INPUT PROGRAMS...
  local input=$1 best="" p
  shift
  for p in "$@"; do
    local wall cpu peak
    wall=$(cut -d' ' -f1 "$p.txt" | median)
    cpu=$(cut -d' ' -f2 "$p.txt" | median)
    peak=$(cut -d' ' -f3 "$p.txt" | median)
    [[ $peak != n/a ]] && peak=$(printf '%.1f' "$(echo "$peak / 1024" | bc -l)")
    printf '%-26s %-13s %7s %7s %9s\n' "$input" "$p" "$wall" "$cpu" "$peak"
    if [[ $p != movingdat && $wall != n/a ]] && { [[ -z $best ]] || (($(echo "$wall < $best" | bc))); }; then
      best=$wall
    fi
  done
  local mine
  mine=$(cut -d' ' -f1 movingdat.txt | median)
  [[ -n $best && $mine != n/a ]] && printf '%-26s %-13s %7.2f\n' "$input" "m/fastest" "$(echo "$mine / $best" | bc -l)"
}

for input in 320x200.png 1280x800.jpg 1280x800.png 1280x800.webp 1280x800.heic 2560x1600.jpg \
             2560x1600.png 2560x1600.webp 2560x1600.heic 2560x1600-progressive.jpg 2560x1600.avif \
             2560x1600.tif 8mp.jpg 8mp.png 16mp.jpg 16mp.png 24mp.jpg 24mp.png 24mp-progressive.jpg; do
  programs=(movingdat convert vipsthumbnail pillow)
  case $input in *.heic | *.avif) programs=(movingdat convert vipsthumbnail) ;; esac
  for p in "${programs[@]}"; do : >"$p.txt"; done
  for ((i = 0; i < runs; i++)); do
    for p in "${programs[@]}"; do
      command_of "$p" "$input"
      measure "${cmd[@]}" >>"$p.txt"
    done
  done
  report "$input" "${programs[@]}"
done

: >movingdat.txt; : >pillow.txt
for ((i = 0; i < runs; i++)); do
  measure sh -c "$batch '$movingdat' prepare -q --force --aspect square -o out-m/" >>movingdat.txt
  measure sh -c "$batch '$python' '$pillow_script' palette.png out-p" >>pillow.txt
done
report "24 photos, 3 at a time" movingdat pillow
