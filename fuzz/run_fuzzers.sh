#!/bin/sh
# Runs every fuzz target in BIN for SECONDS each, one after the other, each
# from its seeds (made once by make_seeds.sh) and the corpus it grew on
# earlier runs. Inputs that crash, leak or hang are kept in WORK/findings/
# and make the script fail.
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

# The longest input each target takes: what its code looks at, and no more,
# keeps every run quick.
largest_input() {
  case $1 in
    classifier_fuzzer) echo 512 ;;
    boot_probe_fuzzer) echo 16384 ;;
    zlib_fuzzer | ntfs_record_fuzzer) echo 4096 ;;
    carver_fuzzer | pdf_carver_fuzzer | pdf_rebuild_fuzzer) echo 65538 ;;
    *) echo 65536 ;;
  esac
}

failed=""
for fuzzer in "$bin"/*_fuzzer; do
  name=$(basename "$fuzzer")
  mkdir -p "$work/corpus/$name" "$work/seeds/$name"
  echo "fuzzing $name for $seconds s"
  if ! "$fuzzer" "$work/corpus/$name" "$work/seeds/$name" \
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
