// Animated cursors, as GdkPixbuf knows them.
#include "gdkpixbuf/module.h"

namespace {

// "RIFF", any size, "ACON". The mask: ' ' the byte as given, '*' any.
GdkPixbufModulePattern signature[] = {
    {const_cast<char*>("RIFF    ACON"), const_cast<char*>("    ****    "), 100},
    {nullptr, nullptr, 0},
};

const gchar* mime_types[] = {"application/x-navi-animation", nullptr};
const gchar* extensions[] = {"ani", nullptr};

}  // namespace

TAMB_LOADER_EXPORT void fill_info(GdkPixbufFormat* info) {
    info->name = const_cast<gchar*>("ani");
    info->signature = signature;
    info->domain = nullptr;
    info->description = const_cast<gchar*>("Windows animated cursors (tamb: every step, its frame's best image)");
    info->mime_types = const_cast<gchar**>(mime_types);
    info->extensions = const_cast<gchar**>(extensions);
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = nullptr;  // the project names none
}

TAMB_LOADER_EXPORT void fill_vtable(GdkPixbufModule* module) { gdkloader::fill_vtable(module, "Ani"); }
