#!/usr/bin/env bash
# Installs the package with the README's one command into a fresh virtual
# environment (from a copy of the folder, which pip builds in), then runs
# its tests with that environment's Python against the library built here.
set -euo pipefail
python=$1 source=$2 work=$3 library=$4 corpus=$5
rm -rf "$work/venv" "$work/package"
cp -r "$source" "$work/package"
rm -rf "$work/package/build" "$work/package"/*.egg-info
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install -q --no-index --no-build-isolation "$work/package" >"$work/pip.log" 2>&1 ||
    { cat "$work/pip.log"; exit 1; }
cd "$work"
TAMB_LIBRARY=$library TAMB_CORPUS=${TAMB_CORPUS:-$corpus} \
    "$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$source/tests"
