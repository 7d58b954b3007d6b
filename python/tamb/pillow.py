"""A Pillow plugin for icons (.ico), cursors (.cur) and animated cursors
(.ani), told by their content, read and written through the tamb C library.

    from PIL import Image
    import tamb
    tamb.register_pillow()
    with Image.open("busy.ani") as im:   # im.n_frames, im.info["duration"], im.info["hotspot"]
        ...
"""

import ctypes
import io

from PIL import Image, ImageFile, ImageSequence

from . import _lib

_MAX_EDGE = 256
# Pixels handed to Pillow's unpacker at a time: kept small enough that the
# memory for them is reused from one chunk to the next.
_CHUNK = 64 << 10
# The library's limit on an input, asked once.
_INPUT_LIMIT = _lib.default_limits().input_bytes
# The sizes Pillow's own ICO writer offers by default.
_DEFAULT_ICO_SIZES = [(16, 16), (24, 24), (32, 32), (48, 48), (64, 64), (128, 128), (256, 256)]


def _accept_ico(prefix):
    return prefix[:4] == b"\0\0\1\0"


def _accept_cur(prefix):
    return prefix[:4] == b"\0\0\2\0"


def _accept_ani(prefix):
    return prefix[:4] == b"RIFF" and prefix[8:12] == b"ACON"


class _TambImageFile(ImageFile.ImageFile):
    """The best image of a file for a size, as the library chooses it; an
    animated cursor's steps through seek()."""

    def _open(self):
        data = self.fp.read(_INPUT_LIMIT + 1)
        self._ctx = _lib.Context()
        try:
            self._ctx.open(data)
        except _lib.Error as e:
            if e.status == _lib.ERROR_NOT_ICON:
                raise SyntaxError(str(e)) from e
            raise
        info = self._ctx.info()
        self._animated = info.format == _lib.FORMAT_ANIMATION
        self._steps = self._ctx.steps(info.step_count) if self._animated else []
        if self._animated and not self._steps:
            raise SyntaxError("an animated cursor without steps")
        self._step = 0
        self._want = 0  # the size asked for: 0 is the largest
        self._pictures = {}  # an animation's (frame, size) -> (Picture, core image): each decoded once
        self._images = {}
        frame = self._frame()
        sizes = {(im.width, im.height) for im in self._images_of(frame) if im.can_show}
        if not sizes:
            raise SyntaxError("no image of the file can show")
        self.info["sizes"] = sizes
        if self._animated:
            self.info["loop"] = 0
            if info.title:
                self.info["title"] = info.title.decode("cp1252", "replace")
            if info.author:
                self.info["author"] = info.author.decode("cp1252", "replace")
        self._mode = "RGBA"
        self.tile = []
        self._place()

    # Pillow 9 keeps the mode in `mode`; later versions in `_mode`.
    @property
    def mode(self):
        return "RGBA"

    @mode.setter
    def mode(self, value):
        pass

    def _frame(self):
        return self._steps[self._step][0] if self._animated else _lib.ICON_FRAME

    def _images_of(self, frame):
        if frame not in self._images:
            self._images[frame] = self._ctx.images(frame)
        return self._images[frame]

    def _place(self):
        """The size and hot spot of the image the library chooses for the
        step and size asked for."""
        frame = self._frame()
        try:
            chosen = self._images_of(frame)[self._ctx.choose(frame, self._want)]
        except _lib.Error as e:
            raise OSError(str(e)) from e
        self._size = (chosen.width, chosen.height)
        if chosen.cursor:
            self.info["hotspot"] = (chosen.hotspot_x, chosen.hotspot_y)
        else:
            self.info.pop("hotspot", None)
        if self._animated:
            self.info["duration"] = self._steps[self._step][1]

    # Pillow's ICO plugin: `im.size = (w, h)` before load() asks for one of
    # info["sizes"].
    @property
    def size(self):
        return self._size

    @size.setter
    def size(self, value):
        if value not in self.info["sizes"]:
            raise ValueError("This is not one of the allowed sizes of this image")
        self._want = max(value)
        self._place()
        self._size = value

    @property
    def n_frames(self):
        return len(self._steps) if self._animated else 1

    @property
    def is_animated(self):
        return self.n_frames > 1

    def seek(self, frame):
        if not self._seek_check(frame):
            return
        self._step = frame
        self._place()
        self.im = None

    def tell(self):
        return self._step

    def load(self):
        key = (self._frame(), self._want)
        if self.im is None or getattr(self, "_loaded", None) != key:
            if key in self._pictures:
                pic, im = self._pictures[key]
                im = im.copy()
            else:
                pic, im = self._decode(key)
                # Steps come back to their frames: an animation keeps each
                # frame's image and gives every step a copy of its own.
                if self._animated:
                    self._pictures[key] = (pic, im)
                    im = im.copy()
            self._size = (pic.width, pic.height)
            if pic.cursor:
                self.info["hotspot"] = (pic.hotspot_x, pic.hotspot_y)
            self.im = im
            self._loaded = key
        return Image.Image.load(self)

    def _decode(self, key):
        """(picture, Pillow's core image) of the best image for the key."""
        try:
            # Blue first, as the decoders write it: Pillow's own unpacker
            # swaps it while copying into the image, where asking the
            # library for RGBA costs a slower pass of its own.
            pic, pixels = self._ctx.decode_best_in_place(key[0], self._want, _lib.BGRA, *self._size)
        except _lib.Error as e:
            raise OSError(str(e)) from e
        size = (pic.width, pic.height)
        im = Image.core.new("RGBA", size)
        decoder = Image._getdecoder("RGBA", "raw", ("BGRA", 0, 1))
        decoder.setimage(im)
        # Pillow's decoders take bytes: whole rows, a chunk at a time, so
        # that no copy of the whole picture is made beside the image.
        row = pic.width * 4
        step = max(_CHUNK // row, 1) * row
        address = ctypes.addressof(pixels)
        for at in range(0, row * pic.height, step):
            decoder.decode(ctypes.string_at(address + at, min(step, row * pic.height - at)))
        decoder.cleanup()
        return pic, im

    def load_seek(self, pos):
        pass


class TambIcoImageFile(_TambImageFile):
    format = "ICO"
    format_description = "Windows icon (tamb)"


class TambCurImageFile(_TambImageFile):
    format = "CUR"
    format_description = "Windows cursor (tamb)"


class TambAniImageFile(_TambImageFile):
    format = "ANI"
    format_description = "Windows animated cursor (tamb)"


# --- Saving -------------------------------------------------------------------


def _fitted(im, size):
    """im made to fit size (never larger than it is, nor than 256), RGBA."""
    frame = im.convert("RGBA") if im.mode != "RGBA" else im.copy()
    frame.thumbnail((min(size[0], _MAX_EDGE), min(size[1], _MAX_EDGE)), Image.Resampling.LANCZOS,
                    reducing_gap=None)
    return frame


def _scaled_hotspot(hotspot, source, made):
    return tuple(min(h * m // s, m - 1) for h, s, m in zip(hotspot, source, made))


def _entry(frame, hotspot, bitmap_format):
    """One image as the library's writer takes it: a 32-bit bitmap, or PNG
    at 256 pixels (or always, or never, as bitmap_format says)."""
    png = None
    if bitmap_format == "png" or (bitmap_format != "bmp" and max(frame.size) >= _MAX_EDGE):
        out = io.BytesIO()
        frame.save(out, "PNG")
        png = out.getvalue()
    return (None if png else frame.tobytes(), frame.width, frame.height, hotspot, png)


def _images_for(im, sizes, hotspot, bitmap_format, provided=()):
    by_size = {p.size: p for p in provided}
    made, seen = [], set()
    for size in sizes:
        frame = _fitted(by_size.get(tuple(size), im), size)
        if frame.size in seen:
            continue
        seen.add(frame.size)
        made.append(_entry(frame, _scaled_hotspot(hotspot, im.size, frame.size), bitmap_format))
    return made


def _write(fp, data):
    fp.write(data)
    if hasattr(fp, "flush"):
        fp.flush()


def _context():
    return _lib.Context()


def _save_icon(im, fp, file_format):
    info = im.encoderinfo
    hotspot = tuple(info.get("hotspot", (0, 0)))
    if file_format == _lib.FORMAT_ICON:
        sizes = info.get("sizes", _DEFAULT_ICO_SIZES)
        sizes = [s for s in sizes if s[0] <= im.width and s[1] <= im.height and max(s) <= _MAX_EDGE]
        if not sizes:
            sizes = [im.size]
    else:
        sizes = info.get("sizes", [im.size])
        if not (0 <= hotspot[0] < im.width and 0 <= hotspot[1] < im.height):
            raise ValueError(f"the hot spot {hotspot} lies outside the image of {im.width}x{im.height}")
    images = _images_for(im, sizes, hotspot, info.get("bitmap_format", "auto"), info.get("append_images", []))
    _write(fp, _context().write_icon(file_format, images))


def _save_ico(im, fp, filename):
    _save_icon(im, fp, _lib.FORMAT_ICON)


def _save_cur(im, fp, filename):
    _save_icon(im, fp, _lib.FORMAT_CURSOR)


def _save_ani(im, fp, filename, save_all=False):
    info = im.encoderinfo
    frames = []
    sources = [im] + (list(info.get("append_images", [])) if save_all else [])
    for source in sources:
        if save_all:
            frames.extend(f.copy() for f in ImageSequence.Iterator(source))
        else:
            frames.append(source.copy())
    duration = info.get("duration", im.info.get("duration", 100))
    delays = list(duration) if isinstance(duration, (list, tuple)) else [duration] * len(frames)
    if len(delays) != len(frames):
        raise ValueError(f"{len(delays)} durations for {len(frames)} frames")
    hotspot = tuple(info.get("hotspot", im.info.get("hotspot", (0, 0))))
    sizes = info.get("sizes", None)
    built = []
    for f in frames:
        if not (0 <= hotspot[0] < f.width and 0 <= hotspot[1] < f.height):
            raise ValueError(f"the hot spot {hotspot} lies outside a frame of {f.width}x{f.height}")
        built.append(_images_for(f, sizes or [f.size], hotspot, info.get("bitmap_format", "auto")))

    def text(key):
        value = info.get(key)
        return value.encode("cp1252", "replace") if value else None

    data = _context().write_animation(_lib.FORMAT_CURSOR, built, [int(d) for d in delays], None, text("title"),
                                      text("author"))
    _write(fp, data)


def _save_ani_all(im, fp, filename):
    _save_ani(im, fp, filename, save_all=True)


def register_pillow():
    """Makes Image.open read .ico, .cur and .ani files through tamb, and
    Image.save write them. Pillow's own ICO and CUR plugins are imported
    first, so that their registrations have run and Image.init(), which
    imports a plugin only once, never puts them back over ours."""
    from PIL import CurImagePlugin, IcoImagePlugin  # noqa: F401

    for name, factory, accept in (("ICO", TambIcoImageFile, _accept_ico), ("CUR", TambCurImageFile, _accept_cur),
                                  ("ANI", TambAniImageFile, _accept_ani)):
        Image.register_open(name, factory, accept)
        # Tried before the plugins that accept any file (TGA has no check).
        Image.ID.remove(name)
        Image.ID.insert(0, name)
    Image.register_save("ICO", _save_ico)
    Image.register_save("CUR", _save_cur)
    Image.register_save("ANI", _save_ani)
    Image.register_save_all("ANI", _save_ani_all)
    Image.register_extensions("ICO", [".ico"])
    Image.register_extensions("CUR", [".cur"])
    Image.register_extensions("ANI", [".ani"])
    Image.register_mime("ICO", "image/x-icon")
    Image.register_mime("ANI", "application/x-navi-animation")
