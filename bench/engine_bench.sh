#!/bin/sh
# Speed and memory of the rescue engine, against `cat` on the same cached
# image in the same run. Prints a Markdown table.
#   sh bench/engine_bench.sh build/release/bin [work-folder]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$1" && pwd)
work=${2:-$(mktemp -d)}
mkdir -p "$work"
cd "$work"
cli="$bin/quenrift-cli"

. "$here/best_of_three.sh"

json_number() { sed -n "s/.*\"$1\":\([0-9.]*\).*/\1/p" "$2"; }

# The smallest value of a report field over three rescues of an image.
best_reported() {
  best=""
  for attempt in 1 2 3; do
    rm -f out/* report.json
    "$cli" rescue "$1" --out out --quiet --report report.json >/dev/null
    took=$(json_number "$2" report.json)
    if [ -z "$best" ] || [ "$(echo "$took < $best" | bc -l)" = 1 ]; then best=$took; fi
  done
  echo "$best"
}

# 1 GiB of random data, so that the classifier sees every kind of first byte.
if [ ! -f survey.img ]; then head -c 1073741824 /dev/urandom > survey.img; fi
cat survey.img > /dev/null
cat_seconds=$(best_of_three cat survey.img)
mkdir -p out
best_survey=$(best_reported survey.img surveySeconds)

# A 90 MiB PDF: carving speed once the bytes are cached.
if [ ! -f pdf.img ]; then
  {
    printf '%%PDF-1.4\n'
    head -c 94371840 /dev/urandom | tr '\r\n' 'ab'
    printf '\nstartxref\n12345\n%%%%EOF\n'
  } > pdf.body
  size=$(stat -c %s pdf.body)
  sectors=$(( (size + 511) / 512 + 2048 ))
  truncate -s $((sectors * 512)) pdf.img
  dd if=pdf.body of=pdf.img bs=512 seek=1024 conv=notrunc status=none
  rm pdf.body
fi
cat pdf.img > /dev/null
best_carve=$(best_reported pdf.img carveSeconds)
pdf_bytes=$(json_number bytes report.json)

# Peak memory on sparse images of 1 GiB and 4 GiB.
peak_kib() {
  rm -f out/*
  /usr/bin/time -v "$cli" rescue "$1" --out out --quiet 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
}
truncate -s 1G sparse1.img
truncate -s 4G sparse4.img
peak1=$(peak_kib sparse1.img)
peak4=$(peak_kib sparse4.img)
peakpdf=$(peak_kib pdf.img)

echo "| measure | value | reference | ratio |"
echo "|---|---|---|---|"
printf '| survey of a cached 1 GiB image | %.3f s | cat: %.3f s | %.2f of cat speed |\n' \
  "$best_survey" "$cat_seconds" "$(echo "$cat_seconds / $best_survey" | bc -l)"
printf '| carving a %d-byte PDF | %.3f s | | %.2f GB/s |\n' \
  "$pdf_bytes" "$best_carve" "$(echo "$pdf_bytes / $best_carve / 1000000000" | bc -l)"
printf '| peak memory, 1 GiB sparse image | %d KiB | claim map 256 KiB | %.1f MiB above the map |\n' \
  "$peak1" "$(echo "($peak1 - 256) / 1024" | bc -l)"
printf '| peak memory, 4 GiB sparse image | %d KiB | claim map 1024 KiB | %.1f MiB above the map |\n' \
  "$peak4" "$(echo "($peak4 - 1024) / 1024" | bc -l)"
printf '| peak memory, carving the PDF above | %d KiB | PDF %d bytes | %.1f MiB in all |\n' \
  "$peakpdf" "$pdf_bytes" "$(echo "$peakpdf / 1024" | bc -l)"
