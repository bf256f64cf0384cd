#!/bin/sh
# Recovery quality and speed against the peer carvers PhotoRec, foremost and
# scalpel. Builds the scenario images once (kept in the work folder, rebuilt
# only when missing), runs every tool on each, prints a Markdown report and
# keeps the latest in bench/RESULTS.md.
#   sh bench/peer_bench.sh build/release/bin [work-folder]
set -eu
export PYTHONDONTWRITEBYTECODE=1
here=$(cd "$(dirname "$0")" && pwd)
bin=$1
work=${2:-build/bench/peers}
sh "$here/../tools/install-deps.sh" testdisk foremost scalpel sleuthkit
mkdir -p "$work"
python3 "$here/scenarios.py" "$work"
python3 "$here/peers.py" "$bin" "$work" --results "$here/RESULTS.md"
