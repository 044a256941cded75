#!/usr/bin/env bash
# Speed and memory of movingdat prepare on large inputs, against ImageMagick's
# convert (the same job: cover 320 x 200, crop the middle, Floyd-Steinberg
# remap onto the 16 fixed colours) and vipsthumbnail, all measured in the same
# run, in turn, each input RUNS times (default 5); vipsthumbnail saves a
# 16-colour GIF through libimagequant (its own colours, dithered). Prints, per input, the
# median wall and CPU seconds and peak memory of each, and movingdat's
# ratios to convert. The inputs (a 1 MP and a 4 MP JPEG, an 8 MP and a 16 MP
# PNG, a 16 MP WebP) are made from ImageMagick's rose: with noise.
#
#   bash bench/prepare/speed.sh BUILD_DIR [RUNS]
# Needs /usr/bin/convert (imagemagick), vipsthumbnail (libvips-tools) and
# GNU time (/usr/bin/time).
set -euo pipefail
build=${1:?usage: speed.sh BUILD_DIR [RUNS]}
runs=${2:-5}
movingdat=$(realpath "$build/movingdat")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

convert rose: -resize '1155x866!' -attenuate 0.3 +noise Gaussian -quality 90 1mp.jpg
convert rose: -resize '2309x1732!' -attenuate 0.3 +noise Gaussian -quality 90 4mp.jpg
convert rose: -resize '3266x2449!' -attenuate 0.2 +noise Gaussian 8mp.png
convert rose: -resize '4619x3464!' -attenuate 0.2 +noise Gaussian 16mp.png
convert 16mp.png -quality 85 16mp.webp
"$movingdat" palette -o palette.png >/dev/null

# One run: "wall cpu peak_KiB".
measure() {
  /usr/bin/time -f '%e %U %S %M' -o t.txt "$@" >/dev/null 2>&1
  awk '{ printf "%s %.3f %s\n", $1, $2 + $3, $4 }' t.txt
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-10s %-13s %8s %8s %9s\n' input program wall_s cpu_s peak_MiB
for input in 1mp.jpg 4mp.jpg 8mp.png 16mp.png 16mp.webp; do
  : >m.txt; : >c.txt; : >v.txt
  for ((i = 0; i < runs; i++)); do
    measure "$movingdat" prepare "$input" -o a.gif --force --aspect square >>m.txt
    measure /usr/bin/convert "$input" -resize '320x200^' -gravity center -extent 320x200 \
      -dither FloydSteinberg -remap palette.png b.gif >>c.txt
    measure vipsthumbnail "$input" -s 320x200 -c -o 't.gif[bitdepth=4,dither=1]' >>v.txt
  done
  for p in m:movingdat c:convert v:vipsthumbnail; do
    f=${p%%:*}.txt
    printf '%-10s %-13s %8s %8s %9.1f\n' "$input" "${p#*:}" "$(cut -d' ' -f1 "$f" | median)" \
      "$(cut -d' ' -f2 "$f" | median)" "$(echo "$(cut -d' ' -f3 "$f" | median) / 1024" | bc -l)"
  done
  printf '%-10s %-13s %8.2f %8.2f\n' "$input" "ratio m/c" \
    "$(echo "$(cut -d' ' -f1 m.txt | median) / $(cut -d' ' -f1 c.txt | median)" | bc -l)" \
    "$(echo "$(cut -d' ' -f2 m.txt | median) / $(cut -d' ' -f2 c.txt | median)" | bc -l)"
done
