"""Image.open(f).load() through our plugin against Pillow's own, and what
each shows, file by file.

    python3 speed.py FOLDER...      (the bench's cases: tamb_bench_write_cases DIR; the corpus)

Needs the package importable and the library found ($TAMB_LIBRARY). Each
file is read into memory once; each reader opens and loads it from there,
best of 5 runs of enough loads to take 50 ms. Pillow's own readers are
timed first, before our plugin takes their place.
"""

import io
import pathlib
import sys
import time
import warnings

from PIL import Image


def load(data):
    with Image.open(io.BytesIO(data)) as im:
        im.load()


def timed(data):
    try:
        load(data)
    except Exception:
        return None
    n, spent = 1, 0.0
    while True:
        t = time.perf_counter()
        for _ in range(n):
            load(data)
        spent = time.perf_counter() - t
        if spent > 0.05:
            break
        n *= 2
    best = spent / n
    for _ in range(4):
        t = time.perf_counter()
        for _ in range(n):
            load(data)
        best = min(best, (time.perf_counter() - t) / n)
    return best


def shown(data):
    try:
        with Image.open(io.BytesIO(data)) as im:
            im.load()
            parts = [im.format, f"{im.width}x{im.height}", im.mode]
            if getattr(im, "n_frames", 1) > 1:
                parts.append(f"{im.n_frames} frames")
            if "hotspot" in im.info:
                parts.append("hot spot %d,%d" % im.info["hotspot"])
            return " ".join(parts)
    except Exception as e:
        return f"{type(e).__name__}: {str(e)[:60]}"


def main(folders):
    files = []
    for folder in folders:
        p = pathlib.Path(folder)
        files += sorted(f for f in p.rglob("*") if f.is_file() and f.suffix.lower() in (".ico", ".cur", ".ani"))
    datas = {f: f.read_bytes() for f in files}
    warnings.simplefilter("ignore")
    Image.init()
    theirs = {f: (timed(d), shown(d)) for f, d in datas.items()}
    import tamb

    tamb.register_pillow()
    mine = {f: (timed(d), shown(d)) for f, d in datas.items()}

    print("| File | Pillow µs | Ours µs | Ours ÷ Pillow |")
    print("|---|--:|--:|--:|")
    ratios = []
    for f in files:
        a, b = theirs[f][0], mine[f][0]
        ratio = f"{b / a:.2f}" if a and b else "–"
        if a and b:
            ratios.append(b / a)
        print(f"| {f.name} | {a * 1e6:.1f} | {b * 1e6:.1f} | {ratio} |" if a and b else
              f"| {f.name} | {'%.1f' % (a * 1e6) if a else '–'} | {'%.1f' % (b * 1e6) if b else '–'} | – |")
    if ratios:
        ratios.sort()
        print(f"\n{len(ratios)} files both read: median {ratios[len(ratios) // 2]:.2f}, worst {ratios[-1]:.2f}, "
              f"{sum(r <= 0.5 for r in ratios)} at or under 0.5\n")
    print("| File | Pillow alone | With our plugin |")
    print("|---|---|---|")
    for f in files:
        print(f"| {f.name} | {theirs[f][1]} | {mine[f][1]} |")


if __name__ == "__main__":
    main(sys.argv[1:] or ["."])
