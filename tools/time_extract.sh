#!/usr/bin/env bash
# Times `tamb extract` over a folder of icons against `icotool -x` run once
# per file (icoutils), each into a fresh output folder:
#   tools/time_extract.sh [TAMB [FOLDER]]   (defaults: build/release/tamb, ../shared/corpus/valid)
# Uses hyperfine when it is installed, else ten runs of each under `time`.
set -euo pipefail
cd "$(dirname "$0")/.."
tamb=${1:-build/release/tamb}
folder=${2:-../shared/corpus/valid}
command -v icotool >/dev/null || { echo "icotool is missing (Debian package icoutils)" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mapfile -t files < <(find "$folder" -type f \( -iname '*.ico' -o -iname '*.cur' -o -iname '*.ani' \) | sort)
cat >"$out/icotool-each.sh" <<'SCRIPT'
#!/usr/bin/env bash
dir=$1; shift
for f in "$@"; do icotool -x -o "$dir" "$f" 2>/dev/null || true; done
SCRIPT
chmod +x "$out/icotool-each.sh"
echo "${#files[@]} files from $folder"
if command -v hyperfine >/dev/null; then
    hyperfine -i -w 3 -r 30 --prepare "rm -rf $out/t $out/i; mkdir -p $out/i" \
        "$tamb extract -q -o $out/t ${files[*]}" "$out/icotool-each.sh $out/i ${files[*]}"
else
    for what in tamb icotool; do
        echo "$what:"
        time (for run in 1 2 3 4 5 6 7 8 9 10; do
            rm -rf "$out/t" "$out/i"; mkdir -p "$out/i"
            if [ $what = tamb ]; then "$tamb" extract -q -o "$out/t" "${files[@]}" 2>/dev/null || true
            else "$out/icotool-each.sh" "$out/i" "${files[@]}"; fi
        done)
    done
fi
