"""The C library through ctypes: its structures, its calls, and one Python
object per context that frees it."""

import ctypes
import ctypes.util
import os
import subprocess
import threading

OK = 0
ERROR_ARGUMENT = 1
ERROR_NO_MEMORY = 2
ERROR_IO = 3
ERROR_NOT_ICON = 4
ERROR_DAMAGED = 5
ERROR_LIMIT = 6
ERROR_NO_SUCH_IMAGE = 7
ERROR_BUFFER = 8
ERROR_CANNOT_WRITE = 9

FORMAT_ICON = 1
FORMAT_CURSOR = 2
FORMAT_ANIMATION = 3

RGBA = 0
BGRA = 1
RGBA_PREMULTIPLIED = 2
BGRA_PREMULTIPLIED = 3

ICON_FRAME = -1
STILL = -2

SONAME = "libtamb-c.so.0"

_u8p = ctypes.POINTER(ctypes.c_uint8)
_u32p = ctypes.POINTER(ctypes.c_uint32)


class Limits(ctypes.Structure):
    _fields_ = [("image_edge", ctypes.c_uint32), ("pages", ctypes.c_uint32), ("image_pixels", ctypes.c_uint64),
                ("budget_bytes", ctypes.c_uint64), ("input_bytes", ctypes.c_uint64),
                ("output_bytes", ctypes.c_uint64)]


class Info(ctypes.Structure):
    _fields_ = [("format", ctypes.c_int), ("image_count", ctypes.c_uint32), ("frame_count", ctypes.c_uint32),
                ("step_count", ctypes.c_uint32), ("still_frame", ctypes.c_int32), ("title", ctypes.c_char_p),
                ("author", ctypes.c_char_p)]


class ImageInfo(ctypes.Structure):
    _fields_ = [("frame", ctypes.c_int32), ("index", ctypes.c_uint32), ("width", ctypes.c_uint32),
                ("height", ctypes.c_uint32), ("entry_width", ctypes.c_uint32), ("entry_height", ctypes.c_uint32),
                ("bits_per_pixel", ctypes.c_uint32), ("png", ctypes.c_int), ("cursor", ctypes.c_int),
                ("hotspot_x", ctypes.c_uint32), ("hotspot_y", ctypes.c_uint32), ("bytes", ctypes.c_uint32),
                ("can_show", ctypes.c_int), ("header_status", ctypes.c_int)]


class Step(ctypes.Structure):
    _fields_ = [("frame", ctypes.c_uint32), ("delay_ms", ctypes.c_int32)]


class Picture(ctypes.Structure):
    _fields_ = [("pixels", _u8p), ("width", ctypes.c_uint32), ("height", ctypes.c_uint32),
                ("frame", ctypes.c_int32), ("index", ctypes.c_uint32), ("cursor", ctypes.c_int),
                ("hotspot_x", ctypes.c_uint32), ("hotspot_y", ctypes.c_uint32), ("owned", ctypes.c_int)]


class WriteImage(ctypes.Structure):
    _fields_ = [("rgba", ctypes.c_void_p), ("width", ctypes.c_uint32), ("height", ctypes.c_uint32),
                ("hotspot_x", ctypes.c_uint32), ("hotspot_y", ctypes.c_uint32), ("bits", ctypes.c_uint32),
                ("png", ctypes.c_void_p), ("png_size", ctypes.c_size_t)]


class WriteFrame(ctypes.Structure):
    _fields_ = [("images", ctypes.POINTER(WriteImage)), ("count", ctypes.c_uint32)]


class Animation(ctypes.Structure):
    _fields_ = [("frame_format", ctypes.c_int), ("frames", ctypes.POINTER(WriteFrame)),
                ("frame_count", ctypes.c_uint32), ("sequence", _u32p), ("step_count", ctypes.c_uint32),
                ("delays_ms", _u32p), ("title", ctypes.c_char_p), ("author", ctypes.c_char_p)]


def _candidates():
    """Where the library may be: $TAMB_LIBRARY, the dynamic linker's path,
    then pkg-config's folder for it (an install under a private prefix)."""
    if os.environ.get("TAMB_LIBRARY"):
        yield os.environ["TAMB_LIBRARY"]
        return
    yield SONAME
    try:
        libdir = subprocess.run(["pkg-config", "--variable=libdir", "tamb"], capture_output=True, text=True,
                                check=True).stdout.strip()
        if libdir:
            yield os.path.join(libdir, SONAME)
    except (OSError, subprocess.CalledProcessError):
        pass


def _load():
    tried = []
    for name in _candidates():
        try:
            return ctypes.CDLL(name)
        except OSError as e:
            tried.append(str(e))
    raise ImportError("cannot load the tamb C library (" + SONAME + "): install it with `cmake --install` "
                      "or name it in $TAMB_LIBRARY; " + "; ".join(tried))


lib = _load()


def _declare(name, result, *args):
    f = getattr(lib, name)
    f.restype = result
    f.argtypes = list(args)


_ctx = ctypes.c_void_p
_declare("tamb_new", _ctx)
_declare("tamb_free", None, _ctx)
_declare("tamb_default_limits", None, ctypes.POINTER(Limits))
_declare("tamb_set_limits", ctypes.c_int, _ctx, ctypes.POINTER(Limits))
_declare("tamb_open_memory", ctypes.c_int, _ctx, ctypes.c_char_p, ctypes.c_size_t)
_declare("tamb_open_memory_borrowed", ctypes.c_int, _ctx, ctypes.c_char_p, ctypes.c_size_t)
_declare("tamb_open_file", ctypes.c_int, _ctx, ctypes.c_char_p)
_declare("tamb_get_info", ctypes.c_int, _ctx, ctypes.POINTER(Info))
_declare("tamb_count_images", ctypes.c_int, _ctx, ctypes.c_int32, _u32p)
_declare("tamb_get_image", ctypes.c_int, _ctx, ctypes.c_int32, ctypes.c_uint32, ctypes.POINTER(ImageInfo))
_declare("tamb_get_step", ctypes.c_int, _ctx, ctypes.c_uint32, ctypes.POINTER(Step))
_declare("tamb_choose", ctypes.c_int, _ctx, ctypes.c_int32, ctypes.c_uint32, _u32p)
for _name in ("tamb_decode_image", "tamb_decode_best"):
    _declare(_name, ctypes.c_int, _ctx, ctypes.c_int32, ctypes.c_uint32, ctypes.c_int, ctypes.c_void_p,
             ctypes.c_size_t, ctypes.POINTER(Picture))
_declare("tamb_picture_free", None, ctypes.POINTER(Picture))
_declare("tamb_write_icon", ctypes.c_int, _ctx, ctypes.c_int, ctypes.POINTER(WriteImage), ctypes.c_uint32,
         ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t))
_declare("tamb_write_animation", ctypes.c_int, _ctx, ctypes.POINTER(Animation), ctypes.POINTER(ctypes.c_void_p),
         ctypes.POINTER(ctypes.c_size_t))
_declare("tamb_free_buffer", None, ctypes.c_void_p)
_declare("tamb_error_text", ctypes.c_char_p, ctypes.c_int)
_declare("tamb_reason", ctypes.c_char_p, _ctx)


class Error(OSError):
    """A call that failed: its status and the library's reason in words."""

    def __init__(self, status, reason):
        self.status = status
        self.reason = reason
        words = lib.tamb_error_text(status).decode()
        super().__init__(f"{reason} ({words})" if reason else words)


def default_limits():
    limits = Limits()
    lib.tamb_default_limits(ctypes.byref(limits))
    return limits


class Context:
    """One context of the C library, freed with the object (or close())."""

    def __init__(self, limits=None):
        self._ctx = lib.tamb_new()
        if not self._ctx:
            raise MemoryError("tamb_new")
        if limits is not None:
            self._check(lib.tamb_set_limits(self._ctx, ctypes.byref(limits)))

    def close(self):
        if self._ctx:
            lib.tamb_free(self._ctx)
            self._ctx = None
        self._data = None

    def __del__(self):
        self.close()

    def _check(self, status):
        if status != OK:
            raise Error(status, lib.tamb_reason(self._ctx).decode("utf-8", "replace"))

    def open(self, data):
        """Opens the bytes where they lie: the context keeps them (bytes
        cannot change), and the library makes no copy of its own."""
        data = bytes(data)
        self._data = data
        self._check(lib.tamb_open_memory_borrowed(self._ctx, data, len(data)))

    def info(self):
        info = Info()
        self._check(lib.tamb_get_info(self._ctx, ctypes.byref(info)))
        return info

    def images(self, frame):
        count = ctypes.c_uint32()
        self._check(lib.tamb_count_images(self._ctx, frame, ctypes.byref(count)))
        out = []
        for i in range(count.value):
            im = ImageInfo()
            self._check(lib.tamb_get_image(self._ctx, frame, i, ctypes.byref(im)))
            out.append(im)
        return out

    def steps(self, count):
        out = []
        for i in range(count):
            s = Step()
            self._check(lib.tamb_get_step(self._ctx, i, ctypes.byref(s)))
            out.append((s.frame, s.delay_ms))
        return out

    def choose(self, frame, size):
        index = ctypes.c_uint32()
        self._check(lib.tamb_choose(self._ctx, frame, size, ctypes.byref(index)))
        return index.value

    def _decode_in_place(self, call, frame, which, pixel_format, width, height):
        """(picture, buffer): decoded into this thread's scratch buffer (or,
        for a picture larger than it keeps, a buffer of its own), once more
        at the size the library says when the size described was not
        enough. The scratch buffer holds the pixels until this thread's
        next decode."""
        pic = Picture()
        buffer, size = _scratch(width * height * 4)
        status = call(self._ctx, frame, which, pixel_format, buffer, size, ctypes.byref(pic))
        if status == ERROR_BUFFER:
            buffer, size = _scratch(pic.width * pic.height * 4)
            status = call(self._ctx, frame, which, pixel_format, buffer, size, ctypes.byref(pic))
        self._check(status)
        return pic, buffer

    def _decode(self, call, frame, which, pixel_format, width, height):
        pic, buffer = self._decode_in_place(call, frame, which, pixel_format, width, height)
        return pic, ctypes.string_at(buffer, pic.width * pic.height * 4)

    def decode_best(self, frame, size, pixel_format=RGBA, width=0, height=0):
        """(picture, bytes): the best image of a frame for a size; width and
        height, when known, size the buffer."""
        return self._decode(lib.tamb_decode_best, frame, size, pixel_format, width, height)

    def decode_best_in_place(self, frame, size, pixel_format=RGBA, width=0, height=0):
        """(picture, buffer) as decode_best, the pixels left in a buffer
        that the next decode on this thread overwrites."""
        return self._decode_in_place(lib.tamb_decode_best, frame, size, pixel_format, width, height)

    def decode_image(self, frame, index, pixel_format=RGBA, width=0, height=0):
        return self._decode(lib.tamb_decode_image, frame, index, pixel_format, width, height)

    def _take(self, status, out, size):
        try:
            self._check(status)
            return ctypes.string_at(out, size.value)
        finally:
            lib.tamb_free_buffer(out)

    def write_icon(self, file_format, images):
        """Bytes of an icon or cursor file from (rgba bytes or None, width,
        height, hotspot, png bytes or None) tuples."""
        array, keep = _write_images(images)
        out, size = ctypes.c_void_p(), ctypes.c_size_t()
        status = lib.tamb_write_icon(self._ctx, file_format, array, len(images), ctypes.byref(out),
                                     ctypes.byref(size))
        del keep
        return self._take(status, out, size)

    def write_animation(self, frame_format, frames, delays_ms, sequence=None, title=None, author=None):
        built = [_write_images(f) for f in frames]
        frame_array = (WriteFrame * len(frames))()
        for i, (array, _) in enumerate(built):
            frame_array[i].images = array
            frame_array[i].count = len(frames[i])
        a = Animation()
        a.frame_format = frame_format
        a.frames = frame_array
        a.frame_count = len(frames)
        if sequence is not None:
            a.sequence = (ctypes.c_uint32 * len(sequence))(*sequence)
            a.step_count = len(sequence)
        a.delays_ms = (ctypes.c_uint32 * len(delays_ms))(*delays_ms)
        a.title = title
        a.author = author
        out, size = ctypes.c_void_p(), ctypes.c_size_t()
        status = lib.tamb_write_animation(self._ctx, ctypes.byref(a), ctypes.byref(out), ctypes.byref(size))
        del built
        return self._take(status, out, size)


# Fresh memory for every picture costs a page fault for every 4 KiB the
# decoder writes, more than the decode itself for large images; so each
# thread keeps one buffer for pictures up to 4 MiB and copies out of it.
_SCRATCH_KEPT = 4 << 20
_scratch_of_thread = threading.local()


def _scratch(size):
    """(buffer, its size): at least size bytes, never empty (a null buffer
    would have the library allocate the pixels itself)."""
    size = max(size, 4)
    if size > _SCRATCH_KEPT:
        return (ctypes.c_char * size)(), size
    kept = getattr(_scratch_of_thread, "buffer", None)
    if kept is None or len(kept) < size:
        kept = (ctypes.c_char * max(size, 64 << 10))()
        _scratch_of_thread.buffer = kept
    return kept, len(kept)


def _write_images(images):
    array = (WriteImage * max(len(images), 1))()
    keep = []
    for i, (rgba, width, height, hotspot, png) in enumerate(images):
        w = array[i]
        w.width, w.height = width, height
        w.hotspot_x, w.hotspot_y = hotspot
        if png is not None:
            b = ctypes.create_string_buffer(png, len(png))
            keep.append(b)
            w.png = ctypes.cast(b, ctypes.c_void_p)
            w.png_size = len(png)
        else:
            b = ctypes.create_string_buffer(rgba, len(rgba))
            keep.append(b)
            w.rgba = ctypes.cast(b, ctypes.c_void_p)
    return array, keep
