#!/bin/sh
# Runs every fuzz target in BIN for SECONDS each, one after the other, each
# from its seeds (made once by make_seeds.sh), the corpus kept in the source
# tree (fuzz/corpus/<target>) and the one it grew on earlier runs here
# (WORK/corpus/<target>, where new inputs go). Inputs that crash, leak or hang
# are kept in WORK/findings/ and make the script fail; keep_corpus.sh adds
# them and what the runs found to the kept corpus.
set -eu

bin=${1:?usage: run_fuzzers.sh BIN WORK SECONDS}
work=${2:?usage: run_fuzzers.sh BIN WORK SECONDS}
seconds=${3:?usage: run_fuzzers.sh BIN WORK SECONDS}
here=$(cd "$(dirname "$0")" && pwd)

# Seeds are made again whenever the script that makes them changed.
if [ ! -d "$work/seeds" ] || [ "$here/make_seeds.sh" -nt "$work/seeds" ]; then
  rm -rf "$work/seeds" "$work/seeds.new"
  sh "$here/make_seeds.sh" "$work/seeds.new"
  mv "$work/seeds.new" "$work/seeds"
fi
mkdir -p "$work/findings"

. "$here/input_limits.sh"

failed=""
for fuzzer in "$bin"/*_fuzzer; do
  name=$(basename "$fuzzer")
  mkdir -p "$work/corpus/$name" "$work/seeds/$name"
  set -- "$work/corpus/$name" "$work/seeds/$name"
  [ -d "$here/corpus/$name" ] && set -- "$@" "$here/corpus/$name"
  echo "fuzzing $name for $seconds s"
  if ! "$fuzzer" "$@" \
      -max_total_time="$seconds" -max_len="$(largest_input "$name")" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/findings/$name-" \
      >"$work/$name.log" 2>&1; then
    failed="$failed $name"
    tail -n 60 "$work/$name.log"
  fi
  grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$work/$name.log" | sed "s/^/  /" || true
done

if [ -n "$failed" ]; then
  echo "fuzzing found faults in:$failed (inputs in $work/findings)"
  exit 1
fi
echo "fuzzing found nothing"
