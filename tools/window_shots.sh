#!/bin/sh
# window_shots.sh BUILD_DIR DOCS_DIR: pictures of the window in its three
# languages (the main window with a volume open, and the recovery dialog while
# it checks), taken on a virtual screen from a FAT32 volume of deleted photo
# PDFs made here.
set -eu
build=$(cd "$1" && pwd)
docs=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

mkfs.vfat -F 32 -n PHOTOS -C photos.img 131072 >/dev/null
# Short relative names, so that the pictures show them whole.
# Photo PDFs check slower than they carve, so the check still runs when the
# carve is done and its progress can be seen.
for n in $(seq 1 40); do
  convert -seed "$n" -size 1600x1200 plasma:fractal -quality 92 "photo$n.jpg"
  img2pdf --engine internal "photo$n.jpg" -o "album$n.pdf"
  mcopy -i photos.img "album$n.pdf" ::/
done
mdel -i photos.img '::/album*.pdf'

for language in en_US zh_CN zh_TW; do
  mkdir "rescued-$language"
  LC_ALL=$language.UTF-8 xvfb-run -a -s "-screen 0 1280x900x24" \
    "$build/tools/window_shots" "$build/bin" photos.img "rescued-$language" "$docs/window-$language"
done
