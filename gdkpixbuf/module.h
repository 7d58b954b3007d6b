// The entry points GdkPixbuf calls, shared by the two modules (icons and
// cursors; animated cursors): a load from a FILE, an animation from a
// FILE, and the incremental load a GdkPixbufLoader drives. Each module
// exports fill_info and fill_vtable, and nothing else.
#pragma once

#include "gdkpixbuf/gdk.h"

namespace gdkloader {

// Fills the vtable with every entry point; both modules load every file of
// ours, whichever GdkPixbuf picked. kind names the module ("Ico", "Ani")
// in the names of the types it registers.
void fill_vtable(GdkPixbufModule* module, const char* kind);

}  // namespace gdkloader

#define TAMB_LOADER_EXPORT extern "C" __attribute__((visibility("default")))
