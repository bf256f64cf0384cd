#!/bin/sh
# Keeps what `make fuzz` found in the source tree: for every fuzz target in
# BIN, libFuzzer's -merge=1 picks from the kept corpus (fuzz/corpus/<target>),
# the seeds and what the runs grew (WORK/corpus/<target>) the fewest inputs
# that reach all the branches they reach together, and these become the new
# fuzz/corpus/<target>. Every input that ever made a target fail (named
# crash-, leak-, timeout- or oom- by libFuzzer, in WORK/findings or kept
# already) is kept whatever the merge says, so the test build replays it.
set -eu

bin=${1:?usage: keep_corpus.sh BIN WORK}
work=${2:?usage: keep_corpus.sh BIN WORK}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/input_limits.sh"

for fuzzer in "$bin"/*_fuzzer; do
  name=$(basename "$fuzzer")
  kept="$here/corpus/$name"
  # Made new here, so nothing but this script's own output is ever replaced.
  rm -rf "$kept.new" "$kept.old"
  mkdir -p "$kept.new" "$kept"
  set --
  for input in "$kept" "$work/seeds/$name" "$work/corpus/$name"; do
    if [ -d "$input" ]; then set -- "$@" "$input"; fi
  done
  # Branches reached count, not how often each is taken: that keeps the
  # corpus about a third as large with the same code reached.
  "$fuzzer" -merge=1 -use_counters=0 -max_len="$(largest_input "$name")" -timeout=20 -rss_limit_mb=2048 \
    "$kept.new" "$@" >"$work/$name.merge.log" 2>&1 || { tail -n 30 "$work/$name.merge.log"; exit 1; }
  for failure in "$kept"/crash-* "$kept"/leak-* "$kept"/timeout-* "$kept"/oom-* \
                 "$work/findings/$name"-*; do
    if [ -f "$failure" ]; then cp "$failure" "$kept.new/$(basename "$failure" | sed "s/^$name-//")"; fi
  done
  mv "$kept" "$kept.old" && mv "$kept.new" "$kept" && rm -rf "$kept.old"
  echo "$name: $(ls "$kept" | wc -l) inputs, $(du -sk --apparent-size "$kept" | cut -f1) KiB"
done
