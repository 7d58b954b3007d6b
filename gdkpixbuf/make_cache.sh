#!/bin/sh
# Writes a loaders cache with gdk-pixbuf-query-loaders.
#   make_cache.sh OUTPUT QUERY_LOADERS preload=[PRELOAD] MODULE...
# The modules are queried in the order given, and GdkPixbuf ranks the last
# module of a cache first, as it does in a cache written for the system
# folder (whose modules are queried in name order). PRELOAD (may be empty)
# is the sanitizer runtime a sanitized module needs loaded before it, in a
# program that was not built with it.
set -eu
out=$1
query=$2
preload=${3#preload=}
shift 3
tmp="$out.tmp"
if [ -n "$preload" ]; then
    LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0 "$query" "$@" >"$tmp"
else
    "$query" "$@" >"$tmp"
fi
# A module that failed to load is left out of the output with a message on
# standard error only; insist on every one.
for m in "$@"; do
    grep -q "\"$m\"" "$tmp" || { echo "make_cache.sh: $m is not in the cache" >&2; rm -f "$tmp"; exit 1; }
done
mv "$tmp" "$out"
