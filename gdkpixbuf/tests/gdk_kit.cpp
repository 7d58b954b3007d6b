/*
 * Builds one-colour test images, feeds in-memory bytes to a GdkPixbufLoader and turns pixbufs into
 * words that tests can compare. Still and animation loads share one feeding helper, which hands
 * back a loader already closed, or null on failure. They then take their own reference to its
 * result before the loader is released. The split load drives a loader itself, with at most two
 * writes.
 */
#include "gdkpixbuf/tests/gdk_kit.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace gdkkit {

// GdkPixbuf reads the variable once, at its first call, which comes after
// the program's static initialisation.
[[maybe_unused]] const bool cacheNamed = setenv("GDK_PIXBUF_MODULE_FILE", TAMB_GDK_CACHE, 1) == 0;

kit::Image solid(int32_t width, int32_t rows, uint32_t colour, uint16_t bitCount) {
    kit::Image im;
    im.width = width;
    im.rows = rows;
    im.bitCount = bitCount;
    // Below 32 bits the alpha byte is dropped, so 0xFF00FF00 is stored as 0x0000FF00.
    im.values.assign(static_cast<size_t>(width) * rows, bitCount == 32 ? colour : colour & 0xFFFFFFu);
    im.transparent.assign(static_cast<size_t>(width) * rows, 0);
    return im;
}

std::vector<uint32_t> bgra(GdkPixbuf* p) {
    std::vector<uint32_t> out;
    const int w = gdk_pixbuf_get_width(p), h = gdk_pixbuf_get_height(p), stride = gdk_pixbuf_get_rowstride(p);
    const int n = gdk_pixbuf_get_n_channels(p);
    const guint8* px = gdk_pixbuf_read_pixels(p);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows start at multiples of the stride, which can exceed w * n because GdkPixbuf may
            // pad them.
            const guint8* q = px + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * n;
            const uint32_t a = n == 4 ? q[3] : 0xFF;
            // Bytes in memory run red, green, blue, so FF 00 00 with full alpha becomes
            // 0xFFFF0000.
            out.push_back(a << 24 | uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2]);
        }
    return out;
}

uint32_t centre(GdkPixbuf* p) {
    const std::vector<uint32_t> all = bgra(p);
    const int w = gdk_pixbuf_get_width(p), h = gdk_pixbuf_get_height(p);
    // With even sides this is the pixel below and right of the middle: 16 x 16 gives index 8 * 16
    // + 8 = 136.
    return all[static_cast<size_t>(h / 2) * w + w / 2];
}

namespace {

Ref<GdkPixbufLoader> fed(const Bytes& file, size_t piece, int size, GError** error, const char* type) {
    Ref<GdkPixbufLoader> loader(*type != 0 ? gdk_pixbuf_loader_new_with_type(type, error) : gdk_pixbuf_loader_new());
    if (!loader) return loader;
    // The size has to be set before the first write, since the loader ignores it once it has
    // announced the image's size.
    if (size > 0) gdk_pixbuf_loader_set_size(loader.get(), size, size);
    // An empty file leaves the piece at 0, but the loop below then never runs, and closing decides
    // the outcome.
    if (piece == 0) piece = file.size();
    bool ok = true;
    for (size_t at = 0; ok && at < file.size(); at += piece)
        ok = gdk_pixbuf_loader_write(loader.get(), file.data() + at, std::min(piece, file.size() - at), error);
    // A loader is closed on every path; the first error is the one kept.
    if (!ok) {
        // The failed write has already filled the error, and a GError must not be set twice.
        gdk_pixbuf_loader_close(loader.get(), nullptr);
        return Ref<GdkPixbufLoader>();
    }
    if (!gdk_pixbuf_loader_close(loader.get(), error)) return Ref<GdkPixbufLoader>();
    return loader;
}

}  // namespace

Ref<GdkPixbuf> load_pieces(const Bytes& file, size_t piece, int size, GError** error, const char* type) {
    Ref<GdkPixbufLoader> loader = fed(file, piece, size, error, type);
    if (!loader) return Ref<GdkPixbuf>();
    GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader.get());
    return Ref<GdkPixbuf>(p != nullptr ? GDK_PIXBUF(g_object_ref(p)) : nullptr);
}

Ref<GdkPixbuf> load_split(const Bytes& file, size_t at, GError** error) {
    Ref<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    // Empty halves are skipped, so a split at either end is a single write.
    bool ok = at == 0 || gdk_pixbuf_loader_write(loader.get(), file.data(), at, error);
    ok = ok && (at == file.size() || gdk_pixbuf_loader_write(loader.get(), file.data() + at, file.size() - at, error));
    // Close comes first in the condition so that it runs even after a failed write.
    if (!gdk_pixbuf_loader_close(loader.get(), ok ? error : nullptr) || !ok) return Ref<GdkPixbuf>();
    GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader.get());
    return Ref<GdkPixbuf>(p != nullptr ? GDK_PIXBUF(g_object_ref(p)) : nullptr);
}

Ref<GdkPixbufAnimation> load_animation(const Bytes& file, int size, GError** error, const char* type) {
    Ref<GdkPixbufLoader> loader = fed(file, 0, size, error, type);
    if (!loader) return Ref<GdkPixbufAnimation>();
    GdkPixbufAnimation* a = gdk_pixbuf_loader_get_animation(loader.get());
    return Ref<GdkPixbufAnimation>(a != nullptr ? GDK_PIXBUF_ANIMATION(g_object_ref(a)) : nullptr);
}

File::File(const Bytes& bytes, const std::string& extension) {
    std::string name = "/tmp/tamb-gdk-XXXXXX" + extension;
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back(0);
    // mkstemps replaces the six X's in place, hence the writable, null-terminated copy, and needs
    // the length of the suffix after them.
    const int fd = mkstemps(buf.data(), static_cast<int>(extension.size()));
    if (fd < 0) return;
    path = buf.data();
    if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) path.clear();
    close(fd);
}

File::~File() {
    if (!path.empty()) std::remove(path.c_str());
}

}  // namespace gdkkit
