// Icons and cursors, as GdkPixbuf knows them.
#include "gdkpixbuf/module.h"

namespace {

// The mask: ' ' the byte as given, 'z' zero, 'n' not zero. A directory of
// at least one image: reserved 0, type 1 (icon) or 2 (cursor), a count.
GdkPixbufModulePattern signature[] = {
    {const_cast<char*>("  \x01  "), const_cast<char*>("zz zn"), 100},
    {const_cast<char*>("  \x02  "), const_cast<char*>("zz zn"), 100},
    {const_cast<char*>("  \x01   "), const_cast<char*>("zz zzn"), 100},  // 256 or more images
    {const_cast<char*>("  \x02   "), const_cast<char*>("zz zzn"), 100},
    {nullptr, nullptr, 0},
};

const gchar* mime_types[] = {
    "image/vnd.microsoft.icon", "image/x-icon", "image/x-ico", "image/ico", "image/icon", "text/ico",
    "application/ico", "image/x-win-bitmap", nullptr,
};
const gchar* extensions[] = {"ico", "cur", nullptr};

}  // namespace

TAMB_LOADER_EXPORT void fill_info(GdkPixbufFormat* info) {
    info->name = const_cast<gchar*>("ico");
    info->signature = signature;
    info->domain = nullptr;
    info->description = const_cast<gchar*>("Windows icons and cursors (tamb: PNG and bitmap images, the best for the size)");
    info->mime_types = const_cast<gchar**>(mime_types);
    info->extensions = const_cast<gchar**>(extensions);
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = nullptr;  // the project names none
}

TAMB_LOADER_EXPORT void fill_vtable(GdkPixbufModule* module) { gdkloader::fill_vtable(module, "Ico"); }
