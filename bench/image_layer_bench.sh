#!/bin/sh
# The survey's speed on an E01 image (read through the image layer) against
# the tools that decode the same image to /dev/null, and against the raw
# image it was made from. Prints a Markdown table.
#   sh bench/image_layer_bench.sh build/release/bin [work-folder]
# The image is 256 MiB: half random bytes (stored as they are), half base64
# text (deflated to about three quarters), acquired with ewfacquire -c fast.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$1" && pwd)
work=${2:-$(mktemp -d)}
mkdir -p "$work"
cd "$work"
cli="$bin/quenrift-cli"

if [ ! -f big.E01 ]; then
  { head -c 128M /dev/urandom; head -c 96M /dev/urandom | base64 -w 0 | head -c 128M; } > big.img
  ewfacquire -u -q -t big -c fast -S 2GiB big.img >/dev/null
fi
bytes=$(stat -c %s big.img)

. "$here/best_of_three.sh"

# The survey's own seconds, best of three rescues.
survey_seconds() {
  best=""
  for attempt in 1 2 3; do
    rm -rf out survey.json && mkdir out
    "$cli" rescue "$1" --out out --no-check --quiet --report survey.json >/dev/null 2>&1
    took=$(sed -n 's/.*"surveySeconds":\([0-9.]*\).*/\1/p' survey.json)
    if [ -z "$best" ] || [ "$(echo "$took < $best" | bc -l)" = 1 ]; then best=$took; fi
  done
  echo "$best"
}

rate() { echo "scale=1; $bytes / $1 / 1000000" | bc -l; }

ewfexport_s=$(best_of_three sh -c 'ewfexport -q -u -f raw -t - big.E01 >/dev/null')
img_cat_s=$(best_of_three sh -c 'img_cat big.E01 >/dev/null')
e01_s=$(survey_seconds big.E01)
raw_s=$(survey_seconds big.img)

echo "| reader | seconds | MB/s |"
echo "|---|---|---|"
echo "| ewfexport to /dev/null | $ewfexport_s | $(rate "$ewfexport_s") |"
echo "| img_cat to /dev/null | $img_cat_s | $(rate "$img_cat_s") |"
echo "| survey of the E01 | $e01_s | $(rate "$e01_s") |"
echo "| survey of the raw image | $raw_s | $(rate "$raw_s") |"
