#!/usr/bin/env bash
# libtamb.so defines, for a host to find, the four exports and the
# process-wide pixel memory functions of the Linux stand-ins; nothing else.
set -euo pipefail
nm=$1
module=$2
have=$("$nm" -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
want="CheckImageFormat GetFileInfo GetFilterInfo LoadImageData tamb_virtual_alloc tamb_virtual_bad_free tamb_virtual_block_size tamb_virtual_free tamb_virtual_stats "
[ "$have" = "$want" ] || { echo "libtamb.so defines: have '$have', want '$want'"; exit 1; }
echo "libtamb.so defines $have"
