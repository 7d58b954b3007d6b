"""The Pillow plugin against the C library itself: the same pictures,
steps, delays and hot spots; files it writes read back through our
decoder and through Pillow's own ICO reader; bad input raising Pillow's
exceptions."""

import io

import pytest
from PIL import IcoImagePlugin, Image, UnidentifiedImageError

import tamb
from conftest import SAMPLES, corpus_files

RGBA = 0


def pattern(w, h, seed):
    return Image.frombytes("RGBA", (w, h), bytes((i * 7 + seed * (i % 4 + 1)) % 256 if i % 4 != 3 else
                                                 (255 if (i // 4) % 3 else 128) for i in range(w * h * 4)))


def ours(data, frame, size=0):
    """What the library decodes, or its error."""
    ctx = tamb.Context()
    ctx.open(data)
    return ctx.decode_best(frame, size, RGBA)


def expect_same_as_library(path):
    data = path.read_bytes()
    ctx = tamb.Context()
    try:
        ctx.open(data)
        info = ctx.info()
        steps = ctx.steps(info.step_count)
        first = steps[0][0] if steps else -1
        want = [ctx.decode_best(frame, 0, RGBA) for frame, _ in steps] or [ctx.decode_best(first, 0, RGBA)]
    except tamb.Error:
        # Refused as we refuse it, unless it is another format altogether
        # (a PNG file named .ico), which Pillow's own plugins then read.
        try:
            with Image.open(path) as im:
                im.load()
                assert im.format not in ("ICO", "CUR", "ANI")
        except (UnidentifiedImageError, OSError):
            pass
        return None
    with Image.open(path) as im:
        assert im.format == {1: "ICO", 2: "CUR", 3: "ANI"}[info.format]
        assert im.n_frames == max(len(steps), 1)
        for n, (pic, pixels) in enumerate(want):
            im.seek(n)
            im.load()
            assert im.mode == "RGBA" and im.size == (pic.width, pic.height)
            assert im.tobytes() == bytes(pixels)
            if steps:
                assert im.info["duration"] == steps[n][1] and im.info["loop"] == 0
            assert im.info.get("hotspot") == ((pic.hotspot_x, pic.hotspot_y) if pic.cursor else None)
    return info


@pytest.mark.parametrize("path", corpus_files("valid"), ids=lambda p: p.name)
def test_valid_corpus_files_give_our_pictures_steps_and_hotspots(corpus_dir, path):
    expect_same_as_library(path)


@pytest.mark.parametrize("path", corpus_files("malformed"), ids=lambda p: p.name)
def test_malformed_corpus_files_raise_or_give_what_the_library_gives(corpus_dir, path):
    expect_same_as_library(path)


def test_sample_animation_plays_its_steps():
    info = expect_same_as_library(SAMPLES / "pulse.ani")
    assert info.step_count > info.frame_count > 1


def written_icon(sizes=(16, 32, 48)):
    images = [pattern(s, s, s) for s in sizes]
    data = tamb.Context().write_icon(1, [(im.tobytes(), im.width, im.height, (0, 0), None) for im in images])
    return data, images


def test_sizes_and_choosing_one_as_pillows_ico_plugin_does():
    data, images = written_icon()
    with Image.open(io.BytesIO(data)) as im:
        assert im.info["sizes"] == {(16, 16), (32, 32), (48, 48)}
        assert im.size == (48, 48)  # the largest unless asked
        im.size = (16, 16)
        im.load()
        assert im.tobytes() == images[0].tobytes()
        with pytest.raises(ValueError):
            im.size = (20, 20)


def test_ours_over_pillows_plugins_by_content_also_after_init():
    data, _ = written_icon()
    Image.init()
    assert isinstance(Image.open(io.BytesIO(data)), tamb.pillow.TambIcoImageFile)
    cursor = tamb.Context().write_icon(2, [(pattern(8, 8, 1).tobytes(), 8, 8, (2, 3), None)])
    assert isinstance(Image.open(io.BytesIO(cursor), formats=None), tamb.pillow.TambCurImageFile)


def test_save_ico_reads_back_through_ours_and_through_pillows_own():
    source = pattern(256, 256, 3)
    out = io.BytesIO()
    source.save(out, "ICO", sizes=[(16, 16), (48, 48), (256, 256)])
    data = out.getvalue()
    ctx = tamb.Context()
    ctx.open(data)
    entries = ctx.images(-1)
    assert [(e.width, e.png) for e in entries] == [(16, False), (48, False), (256, True)]
    own = IcoImagePlugin.IcoImageFile(io.BytesIO(data))
    assert own.info["sizes"] == {(16, 16), (48, 48), (256, 256)}
    for e in entries:
        want = source.copy()
        want.thumbnail((e.width, e.height), Image.Resampling.LANCZOS, reducing_gap=None)
        _, pixels = ctx.decode_image(-1, e.index, RGBA)
        assert bytes(pixels) == want.tobytes()
        own.size = (e.width, e.height)
        own.load()
        assert own.convert("RGBA").tobytes() == want.tobytes()


def test_save_cursor_with_hotspot():
    out = io.BytesIO()
    pattern(32, 32, 4).save(out, "CUR", hotspot=(5, 30))
    with Image.open(out) as im:
        assert im.format == "CUR" and im.info["hotspot"] == (5, 30)
        assert im.tobytes() == pattern(32, 32, 4).tobytes()
    with pytest.raises(ValueError):
        pattern(32, 32, 4).save(io.BytesIO(), "CUR", hotspot=(32, 0))


def test_save_animated_cursor_with_steps_delays_and_text():
    frames = [pattern(32, 32, n) for n in range(3)]
    out = io.BytesIO()
    frames[0].save(out, "ANI", save_all=True, append_images=frames[1:], duration=[50, 100, 200], loop=0,
                   hotspot=(4, 5), title="Busy", author="Someone")
    with Image.open(out) as im:
        assert im.format == "ANI" and im.n_frames == 3 and im.is_animated
        assert im.info["title"] == "Busy" and im.info["author"] == "Someone"
        for n, delay in enumerate([50, 100, 200]):
            im.seek(n)
            assert im.info["duration"] == delay and im.info["hotspot"] == (4, 5)
            assert im.tobytes() == frames[n].tobytes()
        with pytest.raises(EOFError):
            im.seek(3)


def test_bad_input_raises_pillows_exceptions():
    with pytest.raises(UnidentifiedImageError):
        Image.open(io.BytesIO(b"\0\0\1\0\1\0" + b"\xff" * 10))
    data, _ = written_icon((16,))
    with Image.open(io.BytesIO(data[:-100])) as im:
        with pytest.raises(OSError, match="image 0: "):
            im.load()
    frames = [pattern(32, 32, 0)] * 2
    with pytest.raises(ValueError):
        frames[0].save(io.BytesIO(), "ANI", save_all=True, append_images=frames[1:], duration=[50])
    with pytest.raises(tamb.Error, match="at least one jiffy"):
        frames[0].save(io.BytesIO(), "ANI", save_all=True, append_images=frames[1:], duration=0)
