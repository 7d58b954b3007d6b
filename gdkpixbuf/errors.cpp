/*
 * Maps a decoder result to GdkPixbuf's error codes and wraps its text in a GError; reasons not
 * listed in the switch count as a corrupt image.
 */
#include "gdkpixbuf/errors.h"

namespace gdkloader {

GdkPixbufError error_code(const formats::Result& result) {
    switch (result.reason) {
    case formats::Reason::NO_MEMORY:
    case formats::Reason::NO_PIXEL_MEMORY:
        return GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
    // Files that are no icon, cursor or animated cursor at all.
    case formats::Reason::NOT_ICON_OR_CURSOR:
    case formats::Reason::NOT_ANIMATED_CURSOR:
        return GDK_PIXBUF_ERROR_UNKNOWN_TYPE;
    default:
        return GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
    }
}

bool set_error(const formats::Result& result, GError** error) {
    char text[formats::RESULT_TEXT_SIZE];
    formats::result_text(result, text, sizeof text);
    // GLib copies the text, so the local buffer is enough.
    g_set_error_literal(error, GDK_PIXBUF_ERROR, error_code(result), text);
    return false;
}

}  // namespace gdkloader
