#include "gdkpixbuf/module.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <new>
#include <vector>

#include "gdkpixbuf/animation.h"
#include "gdkpixbuf/errors.h"
#include "gdkpixbuf/load.h"

namespace gdkloader {
namespace {

// The bytes of a FILE, not initialised before they are read.
struct FileBytes {
    std::unique_ptr<u8[]> data;
    size_t size = 0;
};

// The whole of a FILE from where it stands, in one read when its size is
// known (GdkPixbuf hands over regular files), else block by block; false
// with *error set.
// The library's cap on what a host reads of one input: a huge file (or an
// endless stream) is refused without being held whole.
bool too_large(GError** error) {
    g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                "larger than %llu bytes, which no icon, cursor or animation is",
                static_cast<unsigned long long>(limits::MAX_INPUT_BYTES));
    return false;
}

bool read_file(FILE* f, FileBytes* out, GError** error) {
    try {
        struct stat st;
        const long at = std::ftell(f);
        size_t room = 64 * 1024;
        if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && at >= 0 && st.st_size >= at)
            room = static_cast<size_t>(st.st_size - at) + 1;  // one byte more, to meet the end in the same read
        if (room > limits::MAX_INPUT_BYTES + 1) return too_large(error);
        out->data.reset(new u8[room]);
        for (;;) {
            out->size += std::fread(out->data.get() + out->size, 1, room - out->size, f);
            if (out->size > limits::MAX_INPUT_BYTES) return too_large(error);
            if (out->size < room || std::feof(f) || std::ferror(f)) break;
            std::unique_ptr<u8[]> more(new u8[room * 2]);
            std::memcpy(more.get(), out->data.get(), out->size);
            out->data = std::move(more);
            room *= 2;
        }
    } catch (...) {
        return set_error(formats::fail(formats::Reason::NO_MEMORY), error);
    }
    if (std::ferror(f)) {
        g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_IO, "the file could not be read");
        return false;
    }
    return true;
}

GdkPixbuf* load_file(FILE* f, GError** error) {
    FileBytes bytes;
    if (!read_file(f, &bytes, error)) return nullptr;
    Loaded loaded;
    if (!load(bytes.data.get(), bytes.size, SizeRequest(), false, &loaded, error)) return nullptr;
    return loaded.pixbuf;
}

GdkPixbufAnimation* load_animation_file(FILE* f, GError** error) {
    FileBytes bytes;
    if (!read_file(f, &bytes, error)) return nullptr;
    Loaded loaded;
    if (!load(bytes.data.get(), bytes.size, SizeRequest(), true, &loaded, error)) return nullptr;
    if (loaded.animation != nullptr) {
        g_object_unref(loaded.pixbuf);
        return loaded.animation;
    }
    // An icon or cursor: a one-picture animation of GdkPixbuf's own.
    GdkPixbufAnimation* still = GDK_PIXBUF_ANIMATION(gdk_pixbuf_non_anim_new(loaded.pixbuf));
    g_object_unref(loaded.pixbuf);
    return still;
}

// An incremental load keeps the bytes until the end: the directory or the
// "seq " chunk that says which images to show may come anywhere in the file.
struct Incremental {
    SizeRequest request;
    GdkPixbufModulePreparedFunc prepared;
    GdkPixbufModuleUpdatedFunc updated;
    gpointer data;
    std::vector<u8> bytes;
};

gpointer begin_load(GdkPixbufModuleSizeFunc size, GdkPixbufModulePreparedFunc prepared,
                    GdkPixbufModuleUpdatedFunc updated, gpointer data, GError** error) {
    Incremental* c = new (std::nothrow) Incremental();
    if (c == nullptr) {
        set_error(formats::fail(formats::Reason::NO_MEMORY), error);
        return nullptr;
    }
    c->request.func = size;
    c->request.data = data;
    c->prepared = prepared;
    c->updated = updated;
    c->data = data;
    return c;
}

gboolean load_increment(gpointer context, const guchar* buf, guint size, GError** error) {
    Incremental* c = static_cast<Incremental*>(context);
    if (size > limits::MAX_INPUT_BYTES - c->bytes.size()) return too_large(error);
    try {
        c->bytes.insert(c->bytes.end(), buf, buf + size);
    } catch (...) {
        return set_error(formats::fail(formats::Reason::NO_MEMORY), error);
    }
    return TRUE;
}

gboolean stop_load(gpointer context, GError** error) {
    Incremental* c = static_cast<Incremental*>(context);
    Loaded loaded;
    const bool ok = load(c->bytes.data(), c->bytes.size(), c->request, true, &loaded, error);
    if (ok) {
        if (c->prepared != nullptr) c->prepared(loaded.pixbuf, loaded.animation, c->data);
        if (c->updated != nullptr)
            c->updated(loaded.pixbuf, 0, 0, gdk_pixbuf_get_width(loaded.pixbuf), gdk_pixbuf_get_height(loaded.pixbuf),
                       c->data);
        g_object_unref(loaded.pixbuf);
        if (loaded.animation != nullptr) g_object_unref(loaded.animation);
    }
    delete c;
    return ok ? TRUE : FALSE;
}

}  // namespace

void fill_vtable(GdkPixbufModule* module, const char* kind) {
    name_animation_types(kind);
    module->load = load_file;
    module->load_animation = load_animation_file;
    module->begin_load = begin_load;
    module->stop_load = stop_load;
    module->load_increment = load_increment;
}

}  // namespace gdkloader
