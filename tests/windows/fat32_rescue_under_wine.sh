#!/bin/sh
# A rescue by the Windows program, run under Wine, of a FAT32 volume made on
# Linux: two real PDFs written, deleted, and brought back byte for byte into
# a folder whose name is not ASCII.
#
#   fat32_rescue_under_wine.sh EMULATOR quenrift-cli.exe
set -eu
emulator=$1
program=$2
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

mkfs.vfat -F 32 -C volume.img 40960 >/dev/null
sh "$tools/text_pdf.sh" report 40
sh "$tools/text_pdf.sh" letter 1
head -c 30000 /dev/urandom > filler.bin
mcopy -i volume.img filler.bin report.pdf letter.pdf ::/
mdel -i volume.img ::/report.pdf ::/letter.pdf

target="rescued-Ünïcödé-文件"
mkdir "$target"
"$emulator" "$program" rescue volume.img --out "$target" --reason deleted --report report.json >output.txt 2>&1 || {
  cat output.txt
  echo "the rescue failed"
  exit 1
}
cat output.txt
grep -q "reading the file system is not available in this build" output.txt || {
  echo "the run did not say that this build reads no file system"
  exit 1
}

for original in report.pdf letter.pdf; do
  found=""
  for rescued in "$target"/*; do
    if cmp -s "$original" "$rescued"; then found=$rescued; fi
  done
  if [ -z "$found" ]; then
    echo "$original did not come back byte for byte; the target holds:"
    ls -l "$target"
    exit 1
  fi
  echo "$original came back as $found"
done
