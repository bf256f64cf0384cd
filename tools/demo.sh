#!/bin/sh
# The main job on a built-in sample: PDFs are written to a fresh FAT32 volume
# next to other files, deleted, and brought back by quenrift-cli.
set -eu
bin=$(cd "$1" && pwd)
tools=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "== Making a 64 MiB FAT32 volume with three PDFs and other files"
mkfs.vfat -F 32 -C sample.img 65536 >/dev/null
sh "$tools/text_pdf.sh" report 12
sh "$tools/text_pdf.sh" letter 1
sh "$tools/text_pdf.sh" manual 6
convert -seed 7 -size 300x200 plasma:fractal photo.jpg
head -c 3000 /dev/urandom > filler1.bin
head -c 40000 /dev/urandom > filler2.bin
seq 1 5000 > numbers.txt
# A small file, the photo, a larger file; deleting the two files leaves a hole
# before the photo and one after it.
mcopy -i sample.img filler1.bin photo.jpg filler2.bin ::/
mdel -i sample.img ::/filler1.bin ::/filler2.bin
# Forget the "next free cluster" hint so that new files fill the first holes,
# as a long-used volume does: report.pdf then lies in two pieces around the photo.
printf '\377\377\377\377' | dd of=sample.img bs=1 seek=$((512 + 492)) conv=notrunc status=none
mcopy -i sample.img report.pdf numbers.txt letter.pdf manual.pdf ::/
mdir -i sample.img ::/ | grep -i -E 'pdf|txt|jpg'
echo "Clusters of report.pdf and of the photo:"
mshowfat -i sample.img ::/report.pdf ::/photo.jpg

echo "== Deleting the PDFs"
mdel -i sample.img ::/report.pdf ::/letter.pdf ::/manual.pdf
mdir -i sample.img ::/ | grep -i -E 'pdf|txt|jpg' || true

echo "== Probing and rescuing"
"$bin/quenrift-cli" probe sample.img
mkdir rescued
"$bin/quenrift-cli" rescue sample.img --out rescued --quiet
ls -l rescued

echo "== Comparing with the originals"
for original in report.pdf letter.pdf manual.pdf; do
  match=""
  for rescued in rescued/*.PDF; do
    if cmp -s "$original" "$rescued"; then match=$rescued; fi
  done
  if [ -z "$match" ]; then
    echo "$original: NOT rescued" >&2
    exit 1
  fi
  echo "$original: byte-identical to $match"
done
