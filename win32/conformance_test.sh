#!/usr/bin/env bash
# Decodes the same builder-made files with the Linux host against
# libtamb.so and with the Windows host against tamb.dll under Wine; both
# must write the same report.
set -euo pipefail
source "$(dirname "$0")/test/wine_prefix.sh"
write_fixtures=$1 native_host=$2 native_module=$3 win_host=$4 win_module=$5 work=$6

command -v wine >/dev/null || { echo "wine is not installed (./run test installs it)"; exit 1; }
rm -rf "$work" && mkdir -p "$work/files"
"$write_fixtures" "$work/files"

"$native_host" "$native_module" "$work/files" "$work/native.txt"

wine_prefix "$work"
cp "$win_host" "$win_module" "$work/"
start=$(date +%s)
(cd "$work" && wine ./conformance.exe tamb.dll files wine.txt) </dev/null
echo "wine run: $(( $(date +%s) - start )) s"

if ! diff -u "$work/native.txt" "$work/wine.txt"; then
    echo "the Windows build under Wine and the Linux build disagree"
    exit 1
fi
echo "identical reports: $(wc -l < "$work/native.txt") lines"
