"""tamb: Windows icons, cursors and animated cursors, read and written
through the tamb C library; register_pillow() makes Pillow use it."""

from ._lib import Context, Error, default_limits  # noqa: F401


def register_pillow():
    from .pillow import register_pillow as register

    register()
