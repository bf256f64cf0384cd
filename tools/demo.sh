#!/bin/sh
# The main job on a built-in sample: a FAT32 image made here, probed.
set -eu
bin="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkfs.vfat -F 32 -C "$work/sample.img" 65536 >/dev/null
"$bin/quenrift-cli" probe "$work/sample.img"
