#!/usr/bin/env bash
# Loads what `tamb create` writes with the platform's own functions, under
# Wine (win32/test/load_written.cpp): every image of an icon at its size,
# a palette icon, a cursor's hot spot at two sizes, animated cursors' first
# frames (with and without title, author, rates and sequence). Each must
# give the input back: the colour bitmap's pixels, and a mask set exactly
# where alpha is 0.
set -euo pipefail
source "$(dirname "$0")/wine_prefix.sh"
tamb=$1 exe=$2 python=$3 work=$4
fail() { echo "$*"; exit 1; }

command -v wine >/dev/null || fail "wine is not installed (./run test installs it)"
rm -rf "$work" && mkdir -p "$work"
wine_prefix "$work"
cp "$exe" "$work/load_written.exe"
cd "$work"

# The inputs: straight-alpha pictures with clear, soft and opaque pixels,
# and one of 15 colours for a palette image.
"$python" - <<'PY'
from PIL import Image
def sample(w, h, seed):
    im = Image.new('RGBA', (w, h))
    for y in range(h):
        for x in range(w):
            edge = x in (0, w - 1) or y in (0, h - 1)
            a = 0 if edge else (90 + seed if x == 1 or y == 1 else 255)
            im.putpixel((x, y), ((x * 7 + seed * 31) % 256, y * 255 // h, (x * y + seed) % 256, a))
    return im
for name, w, seed in (('a16', 16, 1), ('a32', 32, 2), ('a48', 48, 3), ('a256', 256, 4), ('f0', 32, 5), ('f1', 32, 6)):
    sample(w, w, seed).save(name + '.png')
p = Image.new('RGBA', (32, 32))
for i in range(32 * 32):
    c = i % 15
    p.putpixel((i % 32, i // 32), (0, 0, 0, 0) if i % 5 == 4 else (200 - c, c * 13 + 1, c * 40 + 7, 255))
p.save('p32.png')
PY

"$tamb" create -o app.ico a16.png a48.png a256.png
"$tamb" create -o pal.ico --depth 4 p32.png
"$tamb" create -o arrow.cur --hotspot 6,9 a48.png a32.png
"$tamb" create -o busy.ani --hotspot 2,3 --delay 50 f0.png f1.png
# With every chunk: texts, rates and a sequence over the frames stored once.
"$tamb" create -o texts.ani --hotspot 2,3 --title Busy --author Ann --delays 50,100 --sequence 0,1,0 f0.png f1.png
"$tamb" create -o titled.ani --hotspot 2,3 --title Busy f0.png f1.png
"$tamb" create -o seq.ani --hotspot 2,3 --sequence 0,1,1,0 f0.png f1.png

# KIND FILE SIZE PNG HOTX HOTY STORED (an icon's hot spot is its middle). A
# palette image has no alpha; a PNG stream has no mask (the loader makes
# its own from alpha, with a threshold of its own).
checks="icon app.ico 16 a16.png 8 8 bmp
icon app.ico 48 a48.png 24 24 bmp
icon app.ico 256 a256.png 128 128 png
icon pal.ico 32 p32.png 16 16 palette
cursor arrow.cur 48 a48.png 6 9 bmp
cursor arrow.cur 32 a32.png 4 6 bmp
ani busy.ani 32 f0.png 2 3 bmp
ani texts.ani 32 f0.png 2 3 bmp
ani titled.ani 32 f0.png 2 3 bmp
ani seq.ani 32 f0.png 2 3 bmp"
while read -r kind file size png hx hy stored; do
    out=$(wine ./load_written.exe "$kind" "$file" "$size" "$size" </dev/null | tr -d '\r') || fail "$file at $size: $out"
    "$python" - "$png" "$hx" "$hy" "$stored" "$file at $size" <<PY || exit 1
import sys
from PIL import Image
png, hx, hy, stored, what = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
head, pixels, mask = """$out""".split('\n')[:3]
im = Image.open(png).convert('RGBA')
w, h = im.size
want = '%d %d %d %d' % (w, h, hx, hy)
if head != want: sys.exit('%s: got %s, not %s' % (what, head, want))
bad = 0
for i, (r, g, b, a) in enumerate(im.getdata()):
    word = int(pixels[i * 8:i * 8 + 8], 16)
    got = (word >> 16 & 255, word >> 8 & 255, word & 255, word >> 24)
    if stored != 'png' and mask[i] != ('1' if a == 0 else '0'): bad += 1
    elif a != 0 and (got[:3] != (r, g, b) or (stored != 'palette' and got[3] != a)): bad += 1
if bad: sys.exit('%s: %d pixels differ' % (what, bad))
print('%s: %s, pixels%s as written' % (what, head, '' if stored == 'png' else ' and mask'))
PY
done <<<"$checks"
