// The audit's files through the loader: each load is bounded by counts
// (images tried, the budget used, the size the size callback heard and
// the pixbuf made), never by how long it took.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "gdkpixbuf/load.h"
#include "gdkpixbuf/tests/gdk_kit.h"
#include "tests/fixtures/audit.h"

using gdkkit::Error;
using gdkkit::File;
using gdkkit::Ref;
using kit::Bytes;

namespace {

// A size callback that keeps what it heard and answers `askEdge` x
// `askEdge` (0: the size it heard).
struct Asked {
    int heardWidth = 0, heardRows = 0, calls = 0;
    int askEdge = 0;
    static void callback(gint* width, gint* height, gpointer data) {
        Asked* a = static_cast<Asked*>(data);
        ++a->calls;
        a->heardWidth = *width;
        a->heardRows = *height;
        if (a->askEdge > 0) *width = *height = a->askEdge;
    }
    gdkloader::SizeRequest request() {
        gdkloader::SizeRequest r;
        r.func = callback;
        r.data = this;
        return r;
    }
};

struct Direct {
    bool ok = false;
    gdkloader::LoadCounts counts;
    int width = 0, rows = 0;
    std::string error;
};

Direct load_direct(const Bytes& file, Asked* asked = nullptr, bool animation = false) {
    Direct r;
    gdkloader::Loaded out;
    GError* error = nullptr;
    r.ok = gdkloader::load(file.data(), file.size(), asked != nullptr ? asked->request() : gdkloader::SizeRequest(),
                           animation, &out, &error, limits::MAX_LOAD_BYTES, &r.counts);
    if (out.pixbuf != nullptr) {
        r.width = gdk_pixbuf_get_width(out.pixbuf);
        r.rows = gdk_pixbuf_get_height(out.pixbuf);
        g_object_unref(out.pixbuf);
    }
    if (out.animation != nullptr) g_object_unref(out.animation);
    if (error != nullptr) r.error = error->message;
    g_clear_error(&error);
    return r;
}

Ref<GdkPixbuf> from_stream(const std::string& path, GError** error) {
    GFile* gf = g_file_new_for_path(path.c_str());
    GInputStream* in = G_INPUT_STREAM(g_file_read(gf, nullptr, error));
    Ref<GdkPixbuf> p(in != nullptr ? gdk_pixbuf_new_from_stream(in, nullptr, error) : nullptr);
    if (in != nullptr) g_object_unref(in);
    g_object_unref(gf);
    return p;
}

}  // namespace

// 2048 entries sharing one costly image: the tries after the first failure
// come out of the same budget, so the load ends after a few, asked a size
// or not, and GdkPixbuf hears an error.
TEST(GdkAudit, FallbacksShareOneBudget) {
    struct Case {
        const char* what;
        Bytes file;
        u32 maxTries;
    } cases[] = {
        {"one PNG of 80,000 empty compressed blocks", kit::shared_empty_blocks_icon(), 1},
        {"one 4096 x 4096 PNG with a wrong Adler-32", kit::shared_bad_adler_icon(), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int edge : {0, 16}) {
            Asked asked;
            asked.askEdge = edge;
            const Direct d = load_direct(c.file, edge != 0 ? &asked : nullptr);
            EXPECT_FALSE(d.ok);
            EXPECT_GE(d.counts.tries, 1u);
            EXPECT_LE(d.counts.tries, c.maxTries);
            EXPECT_LE(d.counts.budgetUsed, limits::MAX_LOAD_BYTES);
            EXPECT_EQ(asked.calls, 0) << "no size is told of an image that never decoded";
        }
        File f(c.file, ".ico");
        Error e;
        Ref<GdkPixbuf> p(gdk_pixbuf_new_from_file(f.path.c_str(), e.out()));
        EXPECT_FALSE(p);
        ASSERT_NE(e.e, nullptr);
        EXPECT_EQ(e.e->domain, GDK_PIXBUF_ERROR);
    }
}

// An 8 x 8 image beside a header claiming a size past the decoder's limits:
// the size callback hears 8 x 8, GdkPixbuf makes an 8 x 8 pixbuf, and a
// thumbnail's 128 is the 8 x 8 image scaled.
TEST(GdkAudit, ClaimsPastTheLimitsAreNeverTold) {
    struct Claim {
        int32_t width, rows;
    } claims[] = {{16385, 16385}, {65536, 65536}, {268435488, 32}};
    for (const Claim& c : claims) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.rows));
        const Bytes file = kit::claims_past_limits_icon(c.width, c.rows);
        Asked same;
        Direct d = load_direct(file, &same);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(same.calls, 1);
        EXPECT_EQ(same.heardWidth, 8);
        EXPECT_EQ(same.heardRows, 8);
        EXPECT_EQ(d.counts.heardWidth, 8);
        EXPECT_EQ(d.counts.tries, 1u);
        EXPECT_EQ(d.width, 8);
        // The one image's page and what reading it takes, never the claim.
        const u64 shown = limits::page_cost(8, 8) + file.size();
        EXPECT_LE(d.counts.budgetUsed, shown);

        Asked thumb;
        thumb.askEdge = 128;
        d = load_direct(file, &thumb);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(thumb.heardWidth, 8);
        EXPECT_EQ(d.counts.tries, 1u) << "the one image that shows serves every size";
        EXPECT_EQ(d.width, 128);
        EXPECT_EQ(d.rows, 128);
        EXPECT_LE(d.counts.budgetUsed, shown + 128 * 128 * 4) << "the scaled copy is charged";
        EXPECT_GE(d.counts.budgetUsed, 128u * 128 * 4);

        File f(file, ".ico");
        Error e;
        Ref<GdkPixbuf> s = from_stream(f.path, e.out());
        ASSERT_TRUE(s) << e.message();
        EXPECT_EQ(gdk_pixbuf_get_width(s.get()), 8);
        EXPECT_EQ(gdk_pixbuf_get_height(s.get()), 8);
        Ref<GdkPixbuf> t(gdk_pixbuf_new_from_file_at_size(f.path.c_str(), 128, 128, e.out()));
        ASSERT_TRUE(t) << e.message();
        EXPECT_EQ(gdk_pixbuf_get_width(t.get()), 128);
        EXPECT_EQ(gdk_pixbuf_get_height(t.get()), 128);
    }
}

// The size callback asks another size: the best image for it is decoded
// under the same budget, only when it is another image.
TEST(GdkAudit, AnotherSizeDecodesAnotherImageOnce) {
    const Bytes file = kit::build_icon({gdkkit::solid(16, 16, 0xFFFF0000), gdkkit::solid(32, 32, 0xFF00FF00)});
    struct Case {
        int ask;
        u32 tries;
        int width;
    } cases[] = {{0, 1, 32}, {32, 1, 32}, {24, 1, 24}, {16, 2, 16}, {8, 2, 8}};
    for (const Case& c : cases) {
        Asked asked;
        asked.askEdge = c.ask;
        const Direct d = load_direct(file, &asked);
        ASSERT_TRUE(d.ok) << c.ask << ": " << d.error;
        EXPECT_EQ(asked.heardWidth, 32) << c.ask;
        EXPECT_EQ(d.counts.tries, c.tries) << c.ask;
        EXPECT_EQ(d.width, c.width) << c.ask;
    }
}

// An animated cursor whose second frame has no images: the steps of the
// first (16 x 16) show, at its size, which is what the callback hears.
TEST(GdkAudit, AFrameWithoutImagesShowsInNoStep) {
    const Bytes file = kit::frame_without_images_ani();
    Asked asked;
    const Direct d = load_direct(file, &asked, true);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(asked.calls, 1);
    EXPECT_EQ(asked.heardWidth, 16);
    EXPECT_EQ(d.width, 16);
    EXPECT_EQ(d.counts.tries, 1u) << "a frame without images is no try";
    Error e;
    Ref<GdkPixbufAnimation> a = gdkkit::load_animation(file, 0, e.out());
    ASSERT_TRUE(a) << e.message();
    EXPECT_EQ(gdk_pixbuf_animation_get_width(a.get()), d.width);
}

// A file past what a host reads of one input is refused from its size,
// unread: a sparse file of that many bytes costs nothing to make or to
// refuse.
TEST(GdkAudit, AnInputPastTheCapIsRefusedUnread) {
    File f(kit::build_icon({kit::pattern_image(16, 16, 32)}), ".ico");
    ASSERT_EQ(truncate(f.path.c_str(), off_t(limits::MAX_INPUT_BYTES + 1)), 0);
    Error e;
    Ref<GdkPixbuf> p(gdk_pixbuf_new_from_file(f.path.c_str(), e.out()));
    EXPECT_FALSE(p);
    ASSERT_NE(e.e, nullptr);
    EXPECT_NE(std::string(e.e->message).find("larger than"), std::string::npos) << e.e->message;
}
