#!/usr/bin/env bash
# The README's C example, built as a user would: the library installed
# with `cmake --install` into a fresh prefix, the program compiled with
# `cc example.c $(pkg-config --cflags --libs tamb)` against it, then run on
# the repository's sample animated cursor and on a file that is none.
set -euo pipefail
cmake=$1 build=$2 work=$3 readme=$4 cc=$5 flags=$6 sample=$7
rm -rf "$work"
mkdir -p "$work"
for component in capi capidev; do
    "$cmake" --install "$build" --prefix "$work/prefix" --component $component >>"$work/install.log"
done
export PKG_CONFIG_LIBDIR
PKG_CONFIG_LIBDIR=$(dirname "$(find "$work/prefix" -name tamb.pc)")
# The first ```c block of the README.
awk '/^```c$/ { on = 1; next } on && /^```$/ { exit } on { print }' "$readme" >"$work/example.c"
[ -s "$work/example.c" ] || { echo "no \`\`\`c block in $readme"; exit 1; }
cd "$work"
# shellcheck disable=SC2086
$cc $flags example.c $(pkg-config --cflags --libs tamb) -o example
export LD_LIBRARY_PATH
LD_LIBRARY_PATH=$(pkg-config --variable=libdir tamb)
./example "$sample" | tee out.txt
grep -qE "^$sample: 0 images, [1-9][0-9]* frames, [1-9][0-9]* steps; a [0-9]+x[0-9]+ picture" out.txt
echo "not an icon" >none.ico
if ./example none.ico 2>err.txt; then echo "the example read none.ico"; exit 1; fi
cat err.txt
grep -q "^none.ico: not an icon, cursor or animated cursor" err.txt
