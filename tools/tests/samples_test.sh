#!/usr/bin/env bash
# samples/ holds what the generator writes, and the program reads all of it.
#   samples_test.sh MAKE_SAMPLES TAMB SAMPLES_DIR
set -euo pipefail
make_samples=$1 tamb=$2 samples=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$make_samples" "$work/made"
diff -r "$work/made" "$samples"

"$tamb" info "$samples"/* >/dev/null
"$tamb" extract "$samples"/* -o "$work/out" >/dev/null
# Every sample gave pictures (an animated cursor, of its first frame), and
# the animated cursor its animation.
for f in "$samples"/*; do
    name=$work/out/$(basename "$f")
    [ -e "$name-0.png" ] || ls "$name-frame0-image0.png" >/dev/null
done
ls "$work/out"/*.webp >/dev/null
