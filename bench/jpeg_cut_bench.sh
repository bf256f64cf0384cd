#!/bin/sh
# How near a cut the JPEG syntax follower and libjpeg-turbo turn down foreign
# bytes, over many cuts of real photos (baseline, progressive, restart
# markers), and how fast each reads a whole one. Prints Markdown tables.
#   sh bench/jpeg_cut_bench.sh [work-folder]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$(mktemp -d)}
mkdir -p "$work"
cd "$work"

g++ -std=c++20 -O2 -I"$here" "$here/bench/jpeg_cut_bench.cpp" "$here/rebuild/jpeg_syntax.cpp" -ljpeg -o jpeg_cut_bench
convert -seed 21 -size 1024x768 plasma:fractal photo.ppm
convert -seed 22 -size 1024x768 plasma:fractal -quality 85 other.jpg
cjpeg -quality 85 photo.ppm > baseline.jpg
cjpeg -quality 85 -progressive photo.ppm > progressive.jpg
cjpeg -quality 85 -restart 1 photo.ppm > restarts.jpg
cjpeg -quality 95 -sample 1x1 -optimize photo.ppm > optimised.jpg
./jpeg_cut_bench other.jpg baseline.jpg progressive.jpg restarts.jpg optimised.jpg
