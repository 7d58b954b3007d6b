// Our reasons as GdkPixbuf callers expect errors: GDK_PIXBUF_ERROR, with
// the code a caller acts on and the reason in words.
#pragma once

#include "formats/formats.h"
#include "gdkpixbuf/gdk.h"

namespace gdkloader {

GdkPixbufError error_code(const formats::Result& result);

// Sets *error (when error is not null) and answers false, for a caller's return.
bool set_error(const formats::Result& result, GError** error);

}  // namespace gdkloader
