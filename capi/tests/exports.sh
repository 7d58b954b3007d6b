#!/usr/bin/env bash
# The C library defines the functions its header declares, all under the
# version node TAMB_0, and nothing else.
set -euo pipefail
nm=$1 library=$2 header=$3
have=$("$nm" -D --defined-only "$library" | awk '$3 != "TAMB_0" {print $3}' | sort | tr '\n' ' ')
want=$(grep -oE 'TAMB_API [^(]*\btamb_[a-z_0-9]+\(' "$header" | grep -oE 'tamb_[a-z_0-9]+\($' | tr -d '(' |
       sed 's/$/@@TAMB_0/' | sort | tr '\n' ' ')
[ "$have" = "$want" ] || { echo "the library defines: have '$have', want '$want'"; exit 1; }
echo "the library defines $have"
