// The loader through GdkPixbuf's own API, with GDK_PIXBUF_MODULE_FILE
// naming a cache that holds the stock modules and ours.
// The format's flags are in GdkPixbuf's backend declarations.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gdkpixbuf/load.h"
#include "gdkpixbuf/tests/gdk_kit.h"
#include "tests/kit/png_oracle.h"

G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // the iterators take GTimeVal

using gdkkit::Error;
using gdkkit::File;
using gdkkit::Ref;
using gdkkit::solid;
using kit::Bytes;

namespace {

bool ours(GdkPixbufFormat* f) {
    gchar* d = gdk_pixbuf_format_get_description(f);
    const bool yes = std::strstr(d, "tamb") != nullptr;
    g_free(d);
    return yes;
}

bool lists(gchar** list, const char* what) {
    bool yes = false;
    for (gchar** p = list; *p != nullptr; ++p) yes = yes || std::strcmp(*p, what) == 0;
    g_strfreev(list);
    return yes;
}

const uint32_t RED = 0xFFFF0000, GREEN = 0xFF00FF00, BLUE = 0xFF0000FF, GREY = 0xFF808080, WHITE = 0xFFFFFFFF;

// A cursor's image with its hot spot.
kit::Image hot(kit::Image im, uint16_t x, uint16_t y) {
    im.wPlanes = x;
    im.wBitCount = y;
    return im;
}

Bytes animated(const std::vector<Bytes>& icons, const std::vector<uint32_t>& rates, const std::vector<uint32_t>& seq) {
    std::vector<Bytes> chunks = {kit::anih(uint32_t(icons.size()), uint32_t(seq.empty() ? icons.size() : seq.size()), 0,
                                           0, 0, 6)};
    if (!rates.empty()) chunks.push_back(kit::chunk("rate", kit::u32s(rates)));
    if (!seq.empty()) chunks.push_back(kit::chunk("seq ", kit::u32s(seq)));
    chunks.push_back(kit::frame_list(icons));
    return kit::riff(chunks);
}

GTimeVal at_ms(long long ms) {
    GTimeVal t;
    t.tv_sec = static_cast<glong>(1000000 + ms / 1000);
    t.tv_usec = static_cast<glong>((ms % 1000) * 1000);
    return t;
}

}  // namespace

// Both our modules and the stock ones are in the cache, and GdkPixbuf
// ranks ours first for every MIME type and extension we serve.
TEST(GdkLoader, RanksFirstForEveryTypeItServes) {
    GSList* formats = gdk_pixbuf_get_formats();
    struct Case {
        const char* mime;
        const char* extension;
    } cases[] = {{"image/vnd.microsoft.icon", "ico"}, {"image/x-icon", "ico"}, {"image/x-win-bitmap", "cur"},
                 {"application/x-navi-animation", "ani"}};
    // GdkPixbuf tries its modules in the reverse order of this list (the
    // cache's order): for a MIME type, the last format listing it wins.
    for (const Case& c : cases) {
        int stock = 0;
        bool lastIsOurs = false;
        for (GSList* l = formats; l != nullptr; l = l->next) {
            GdkPixbufFormat* f = static_cast<GdkPixbufFormat*>(l->data);
            if (!lists(gdk_pixbuf_format_get_mime_types(f), c.mime)) continue;
            lastIsOurs = ours(f);
            if (!ours(f)) ++stock;
            if (ours(f)) {
                EXPECT_FALSE(gdk_pixbuf_format_is_disabled(f));
                EXPECT_TRUE(lists(gdk_pixbuf_format_get_extensions(f), c.extension)) << c.mime;
            }
        }
        EXPECT_TRUE(lastIsOurs) << c.mime;
        EXPECT_GE(stock, 1) << c.mime << ": the stock module is not in the cache";
    }
    g_slist_free(formats);

    // And GdkPixbuf picks them, from a file as from bytes alone.
    const Bytes icon = kit::build_icon({solid(16, 16, RED)});
    const Bytes cursor = kit::build_icon({hot(solid(16, 16, RED), 1, 2)}, 2);
    const Bytes ani = animated({icon}, {}, {});
    for (auto [bytes, ext] : {std::pair{icon, ".ico"}, {cursor, ".cur"}, {ani, ".ani"}}) {
        File file(bytes, ext);
        int w = 0, h = 0;
        GdkPixbufFormat* f = gdk_pixbuf_get_file_info(file.path.c_str(), &w, &h);
        ASSERT_NE(f, nullptr) << ext;
        EXPECT_TRUE(ours(f)) << ext;
        EXPECT_TRUE(gdk_pixbuf_format_is_writable(f) == FALSE);
        EXPECT_EQ(w, 16);
    }
}

TEST(GdkLoader, DeclaresThreadSafety) {
    GSList* formats = gdk_pixbuf_get_formats();
    int found = 0;
    for (GSList* l = formats; l != nullptr; l = l->next) {
        GdkPixbufFormat* f = static_cast<GdkPixbufFormat*>(l->data);
        if (!ours(f)) continue;
        ++found;
        EXPECT_TRUE(f->flags & GDK_PIXBUF_FORMAT_THREADSAFE);
    }
    g_slist_free(formats);
    EXPECT_EQ(found, 2);
}

// The image the best-image policy chooses for the size GdkPixbuf asks for;
// each image a colour of its own, which survives GdkPixbuf's scaling.
TEST(GdkLoader, ChoosesTheBestImageForTheSizeAsked) {
    const Bytes file = kit::build_icon({solid(16, 16, RED), solid(32, 32, GREEN, 24),
                                        solid(32, 32, BLUE), solid(48, 48, GREY), solid(256, 256, WHITE, 24),
                                        solid(256, 256, 0xFF123456)});
    struct Case {
        int size;  // 0: none
        uint32_t colour;
        int width;  // of the pixbuf GdkPixbuf gives
    } cases[] = {
        {0, 0xFF123456, 256},   // the largest, the most bits
        {32, BLUE, 32},         // exactly 32, the most bits
        {24, BLUE, 24},         // the smallest at least 24, scaled down by GdkPixbuf
        {16, RED, 16},
        {40, GREY, 40},
        {100, 0xFF123456, 100},
        {300, 0xFF123456, 300},  // none large enough: the largest
    };
    File f(file, ".ico");
    for (const Case& c : cases) {
        Error e;
        Ref<GdkPixbuf> p(c.size == 0 ? gdk_pixbuf_new_from_file(f.path.c_str(), e.out())
                                     : gdk_pixbuf_new_from_file_at_size(f.path.c_str(), c.size, c.size, e.out()));
        ASSERT_TRUE(p) << c.size << ": " << e.message();
        EXPECT_EQ(gdk_pixbuf_get_width(p.get()), c.width);
        EXPECT_EQ(gdkkit::centre(p.get()), c.colour) << "size " << c.size;
        // The loader asks the same way: its size callback, then the policy.
        Error e2;
        Ref<GdkPixbuf> q = gdkkit::load_pieces(file, 0, c.size, e2.out());
        ASSERT_TRUE(q) << e2.message();
        EXPECT_EQ(gdkkit::centre(q.get()), c.colour) << "loader, size " << c.size;
    }
    // A request that is not square goes by its larger side: 48 fits 40 x 20.
    Error e;
    Ref<GdkPixbuf> p(gdk_pixbuf_new_from_file_at_scale(f.path.c_str(), 40, 20, FALSE, e.out()));
    ASSERT_TRUE(p) << e.message();
    EXPECT_EQ(gdkkit::centre(p.get()), GREY);
    // A stream reads as a file does.
    GFile* gf = g_file_new_for_path(f.path.c_str());
    GInputStream* in = G_INPUT_STREAM(g_file_read(gf, nullptr, nullptr));
    Ref<GdkPixbuf> s(gdk_pixbuf_new_from_stream_at_scale(in, 32, 32, TRUE, nullptr, e.out()));
    ASSERT_TRUE(s) << e.message();
    EXPECT_EQ(gdkkit::centre(s.get()), BLUE);
    g_object_unref(in);
    g_object_unref(gf);
}

// Every pixel as our decoder gives it, in straight (not premultiplied)
// RGBA: translucent pixels, palette images with a mask, 16-bit pixels.
TEST(GdkLoader, GivesTheDecodersPixelsUnpremultiplied) {
    for (uint16_t bits : {1, 4, 8, 16, 24, 32}) {
        const kit::Image im = kit::pattern_image(13, 7, bits, bits);
        File f(kit::build_icon({im}), ".ico");
        Error e;
        Ref<GdkPixbuf> p(gdk_pixbuf_new_from_file(f.path.c_str(), e.out()));
        ASSERT_TRUE(p) << bits << " bits: " << e.message();
        EXPECT_TRUE(gdk_pixbuf_get_has_alpha(p.get()));
        EXPECT_EQ(gdkkit::bgra(p.get()), kit::expected_pixels(im)) << bits << " bits";
    }
}

// Cursors give the chosen image's hot spot as the options x_hot and y_hot,
// at the size of the pixbuf given.
TEST(GdkLoader, CursorsGiveTheChosenImagesHotSpot) {
    const Bytes file = kit::build_icon({hot(solid(32, 32, RED), 3, 4), hot(solid(48, 48, GREEN), 30, 40)}, 2);
    struct Case {
        int size;
        const char *x, *y;
    } cases[] = {{0, "30", "40"}, {32, "3", "4"}, {48, "30", "40"},
                 // Scaled by the loader to the size asked, hot spots alike.
                 {16, "1", "2"}, {40, "25", "33"}};
    for (const Case& c : cases) {
        Error e;
        Ref<GdkPixbuf> p = gdkkit::load_pieces(file, 0, c.size, e.out());
        ASSERT_TRUE(p) << e.message();
        EXPECT_STREQ(gdk_pixbuf_get_option(p.get(), "x_hot"), c.x) << c.size;
        EXPECT_STREQ(gdk_pixbuf_get_option(p.get(), "y_hot"), c.y) << c.size;
    }
    // Icons have none.
    Error e;
    Ref<GdkPixbuf> p = gdkkit::load_pieces(kit::build_icon({solid(8, 8, RED)}), 0, 0, e.out());
    ASSERT_TRUE(p) << e.message();
    EXPECT_EQ(gdk_pixbuf_get_option(p.get(), "x_hot"), nullptr);
}

// Fed in pieces of any size, down to one byte, and split at every place,
// a loader gives what one write gives.
TEST(GdkLoader, IncrementalLoadsAtEverySplit) {
    const Bytes icon = kit::build_icon({kit::pattern_image(4, 4, 8, 3), kit::pattern_image(6, 6, 32, 4)});
    const Bytes ani = animated({kit::build_icon({solid(4, 4, RED)}), kit::build_icon({solid(4, 4, GREEN)})}, {}, {});
    for (const Bytes* file : {&icon, &ani}) {
        Error e;
        Ref<GdkPixbuf> whole = gdkkit::load_pieces(*file, 0, 0, e.out());
        ASSERT_TRUE(whole) << e.message();
        const std::vector<uint32_t> want = gdkkit::bgra(whole.get());
        for (size_t at = 0; at <= file->size(); ++at) {
            Error es;
            Ref<GdkPixbuf> p = gdkkit::load_split(*file, at, es.out());
            ASSERT_TRUE(p) << "split at " << at << ": " << es.message();
            ASSERT_EQ(gdkkit::bgra(p.get()), want) << "split at " << at;
        }
        for (size_t piece : {1, 3, 64}) {
            Error ep;
            Ref<GdkPixbuf> p = gdkkit::load_pieces(*file, piece, 0, ep.out());
            ASSERT_TRUE(p) << ep.message();
            EXPECT_EQ(gdkkit::bgra(p.get()), want) << piece << "-byte pieces";
        }
    }
}

// An animated cursor plays its steps in order (its "seq "), each for its
// delay (its "rate", in jiffies of 1/60 s), looping forever; its iterators
// follow the time they are given.
TEST(GdkLoader, AnimationStepsDelaysAndLooping) {
    const Bytes file = animated(
        {kit::build_icon({solid(8, 8, RED)}), kit::build_icon({solid(8, 8, GREEN)}), kit::build_icon({solid(8, 8, BLUE)})},
        {6, 12, 3}, {2, 0, 2, 1});
    Error e;
    Ref<GdkPixbufAnimation> a = gdkkit::load_animation(file, 0, e.out());
    ASSERT_TRUE(a) << e.message();
    EXPECT_FALSE(gdk_pixbuf_animation_is_static_image(a.get()));
    EXPECT_EQ(gdkkit::centre(gdk_pixbuf_animation_get_static_image(a.get())), BLUE);  // the first step
    EXPECT_EQ(gdk_pixbuf_animation_get_width(a.get()), 8);
    // Steps: frames 2, 0, 2, 1, each shown for its frame's rate (the
    // decoder's rule): 50, 100, 50 and 200 ms.
    struct Step {
        uint32_t colour;
        int ms;
    } steps[] = {{BLUE, 50}, {RED, 100}, {BLUE, 50}, {GREEN, 200}};
    GTimeVal start = at_ms(0);
    GdkPixbufAnimationIter* it = gdk_pixbuf_animation_get_iter(a.get(), &start);
    long long t = 0;
    for (int loop = 0; loop < 2; ++loop)
        for (const Step& s : steps) {
            GTimeVal now = at_ms(t);
            gdk_pixbuf_animation_iter_advance(it, &now);
            EXPECT_EQ(gdkkit::centre(gdk_pixbuf_animation_iter_get_pixbuf(it)), s.colour) << "at " << t;
            EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(it), s.ms) << "at " << t;
            GTimeVal mid = at_ms(t + s.ms - 1);  // still the same step, 1 ms left
            EXPECT_FALSE(gdk_pixbuf_animation_iter_advance(it, &mid));
            EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(it), 1);
            t += s.ms;
        }
    EXPECT_FALSE(gdk_pixbuf_animation_iter_on_currently_loading_frame(it));
    // Time that runs backwards starts again from there.
    GTimeVal back = at_ms(-5000);
    gdk_pixbuf_animation_iter_advance(it, &back);
    EXPECT_EQ(gdkkit::centre(gdk_pixbuf_animation_iter_get_pixbuf(it)), BLUE);
    EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(it), 50);
    g_object_unref(it);

    // Callers that ask for a static image get the first step.
    File f(file, ".ani");
    Ref<GdkPixbuf> still(gdk_pixbuf_new_from_file(f.path.c_str(), e.out()));
    ASSERT_TRUE(still) << e.message();
    EXPECT_EQ(gdkkit::centre(still.get()), BLUE);
    Ref<GdkPixbufAnimation> fromFile(gdk_pixbuf_animation_new_from_file(f.path.c_str(), e.out()));
    ASSERT_TRUE(fromFile) << e.message();
    EXPECT_FALSE(gdk_pixbuf_animation_is_static_image(fromFile.get()));

    // One step is a static image.
    Ref<GdkPixbufAnimation> one = gdkkit::load_animation(animated({kit::build_icon({solid(8, 8, RED)})}, {}, {}), 0, e.out());
    ASSERT_TRUE(one) << e.message();
    EXPECT_TRUE(gdk_pixbuf_animation_is_static_image(one.get()));
    GdkPixbufAnimationIter* oneIt = gdk_pixbuf_animation_get_iter(one.get(), &start);
    EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(oneIt), -1);
    g_object_unref(oneIt);
}

// Each step shows its frame's best image for the animation's size.
TEST(GdkLoader, AnimationFramesChooseTheirImageForTheSize) {
    const Bytes file = animated({kit::build_icon({solid(16, 16, RED), solid(32, 32, GREEN)}),
                                 kit::build_icon({solid(32, 32, BLUE), solid(16, 16, GREY)})},
                                {}, {});
    for (auto [size, first, second] : {std::tuple{0, GREEN, BLUE}, {16, RED, GREY}, {32, GREEN, BLUE}}) {
        Error e;
        Ref<GdkPixbufAnimation> a = gdkkit::load_animation(file, size, e.out());
        ASSERT_TRUE(a) << e.message();
        GTimeVal start = at_ms(0), next = at_ms(100);
        GdkPixbufAnimationIter* it = gdk_pixbuf_animation_get_iter(a.get(), &start);
        GdkPixbuf* p = gdk_pixbuf_animation_iter_get_pixbuf(it);
        EXPECT_EQ(gdk_pixbuf_get_width(p), size == 0 ? 32 : size);
        EXPECT_EQ(gdkkit::centre(p), first) << size;
        EXPECT_TRUE(gdk_pixbuf_animation_iter_advance(it, &next));
        EXPECT_EQ(gdkkit::centre(gdk_pixbuf_animation_iter_get_pixbuf(it)), second) << size;
        g_object_unref(it);
    }
}

namespace {

// An image whose left half is transparent white and whose right half is
// opaque `colour`: scaling that mixes colours without weighing them by
// their alpha tints the visible pixels next to the transparent ones.
kit::Image half_clear(int32_t edge, uint32_t colour) {
    kit::Image im = solid(edge, edge, colour);
    for (int32_t y = 0; y < edge; ++y)
        for (int32_t x = 0; x < edge / 2; ++x) im.values[static_cast<size_t>(y) * edge + x] = 0x00FFFFFF;
    return im;
}

// Every visible pixel is `colour` (GdkPixbuf's weighing rounds by one at
// most, where mixing in the white would be off by a quarter or more), and
// the halves stay clear and opaque.
::testing::AssertionResult shows_half_clear(GdkPixbuf* p, uint32_t colour) {
    const std::vector<uint32_t> px = gdkkit::bgra(p);
    const int w = gdk_pixbuf_get_width(p), h = gdk_pixbuf_get_height(p);
    auto near = [colour](uint32_t v) {
        for (int shift : {0, 8, 16})
            if (std::abs(int(v >> shift & 0xFF) - int(colour >> shift & 0xFF)) > 1) return false;
        return true;
    };
    auto hex = [](uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "%08X", v);
        return std::string(text);
    };
    for (size_t i = 0; i < px.size(); ++i)
        if (px[i] >> 24 != 0 && !near(px[i]))
            return ::testing::AssertionFailure() << "pixel " << i % w << "," << i / w << " is " << hex(px[i]);
    const size_t mid = static_cast<size_t>(h / 2) * w;
    if (px[mid] >> 24 != 0 || px[mid + w - 1] != colour)
        return ::testing::AssertionFailure() << "edges " << hex(px[mid]) << " " << hex(px[mid + w - 1]);
    return ::testing::AssertionSuccess();
}

// The animation a GdkPixbufLoader makes when asked for width x rows.
Ref<GdkPixbufAnimation> animation_at(const Bytes& file, int width, int rows, GError** error) {
    Ref<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    gdk_pixbuf_loader_set_size(loader.get(), width, rows);
    const bool wrote = gdk_pixbuf_loader_write(loader.get(), file.data(), file.size(), error);
    if (!gdk_pixbuf_loader_close(loader.get(), wrote ? error : nullptr) || !wrote) return Ref<GdkPixbufAnimation>();
    return Ref<GdkPixbufAnimation>(GDK_PIXBUF_ANIMATION(g_object_ref(gdk_pixbuf_loader_get_animation(loader.get()))));
}

// Cursor frames of 16, 32 and 48 pixels (the last also with a 24-pixel
// image), each step 100 ms.
const kit::Image PATTERN48 = hot(kit::pattern_image(48, 48, 32, 7), 30, 40);
Bytes frames_of_three_sizes() {
    return animated({kit::build_icon({hot(half_clear(16, RED), 4, 8)}, 2),
                     kit::build_icon({hot(half_clear(32, GREEN), 8, 16)}, 2),
                     kit::build_icon({PATTERN48, hot(half_clear(24, BLUE), 6, 12)}, 2)},
                    {}, {});
}

}  // namespace

// Frames of different sizes: every step shows at the animation's size (the
// size asked, else the largest frame image's), from its frame's best image
// for it, scaled in straight alpha, its hot spot scaled alike; GdkPixbuf
// has nothing left to scale.
TEST(GdkLoader, AnimationStepsShowAtTheAnimationsSize) {
    const Bytes file = frames_of_three_sizes();
    const uint32_t PATTERN = 0, SCALED_PATTERN = 1;  // PATTERN48 as it is, or scaled
    struct Shown {
        uint32_t colour;  // a half-clear image's, or one of the two above
        const char *x, *y;
    };
    struct Case {
        int width, rows;  // asked; 0: nothing asked
        int shownWidth, shownRows;
        Shown steps[3];
    } cases[] = {
        {0, 0, 48, 48, {{RED, "12", "24"}, {GREEN, "12", "24"}, {PATTERN, "30", "40"}}},
        {32, 32, 32, 32, {{RED, "8", "16"}, {GREEN, "8", "16"}, {SCALED_PATTERN, "20", "26"}}},  // 48 scaled down
        {24, 24, 24, 24, {{RED, "6", "12"}, {GREEN, "6", "12"}, {BLUE, "6", "12"}}},
        // Not square: the steps take the shape asked; the 48 image serves 40.
        {40, 20, 40, 20, {{RED, "10", "10"}, {GREEN, "10", "10"}, {SCALED_PATTERN, "25", "16"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "asked " << c.width << " x " << c.rows);
        Error e;
        Ref<GdkPixbufAnimation> a = c.width == 0 ? gdkkit::load_animation(file, 0, e.out())
                                                 : animation_at(file, c.width, c.rows, e.out());
        ASSERT_TRUE(a) << e.message();
        EXPECT_STREQ(G_OBJECT_TYPE_NAME(a.get()), "TambAniAnimation");  // not wrapped by GdkPixbuf's scaler
        EXPECT_EQ(gdk_pixbuf_animation_get_width(a.get()), c.shownWidth);
        EXPECT_EQ(gdk_pixbuf_animation_get_height(a.get()), c.shownRows);
        GTimeVal start = at_ms(0);
        GdkPixbufAnimationIter* it = gdk_pixbuf_animation_get_iter(a.get(), &start);
        EXPECT_EQ(gdk_pixbuf_animation_iter_get_pixbuf(it), gdk_pixbuf_animation_get_static_image(a.get()));
        for (int s = 0; s < 3; ++s) {
            GTimeVal now = at_ms(100 * s);
            gdk_pixbuf_animation_iter_advance(it, &now);
            GdkPixbuf* p = gdk_pixbuf_animation_iter_get_pixbuf(it);
            const Shown& want = c.steps[s];
            ASSERT_EQ(gdk_pixbuf_get_width(p), c.shownWidth) << "step " << s;
            ASSERT_EQ(gdk_pixbuf_get_height(p), c.shownRows) << "step " << s;
            EXPECT_TRUE(gdk_pixbuf_get_has_alpha(p));
            if (want.colour == PATTERN) {
                EXPECT_EQ(gdkkit::bgra(p), kit::expected_pixels(PATTERN48)) << "step " << s;
            } else if (want.colour != SCALED_PATTERN) {
                EXPECT_TRUE(shows_half_clear(p, want.colour)) << "step " << s;
            }
            EXPECT_STREQ(gdk_pixbuf_get_option(p, "x_hot"), want.x) << "step " << s;
            EXPECT_STREQ(gdk_pixbuf_get_option(p, "y_hot"), want.y) << "step " << s;
        }
        g_object_unref(it);
    }
    // The size callback hears the largest frame image's size, and a static
    // load gives the first step at it.
    File f(file, ".ani");
    int w = 0, h = 0;
    ASSERT_NE(gdk_pixbuf_get_file_info(f.path.c_str(), &w, &h), nullptr);
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 48);
    Error e;
    Ref<GdkPixbuf> still(gdk_pixbuf_new_from_file(f.path.c_str(), e.out()));
    ASSERT_TRUE(still) << e.message();
    EXPECT_EQ(gdk_pixbuf_get_width(still.get()), 48);
    EXPECT_TRUE(shows_half_clear(still.get(), RED));
}

// Both modules make animations in one process (a loader chosen by type, as
// for a favicon, may be either): each registers types of its own names.
TEST(GdkLoader, BothModulesMakeAnimationsInOneProcess) {
    const Bytes file = animated({kit::build_icon({solid(8, 8, RED)}), kit::build_icon({solid(8, 8, GREEN)})}, {}, {});
    std::vector<std::string> names;
    for (const char* type : {"ani", "ico", "ani"}) {
        Error e;
        Ref<GdkPixbufAnimation> a = gdkkit::load_animation(file, 0, e.out(), type);
        ASSERT_TRUE(a) << type << ": " << e.message();
        EXPECT_FALSE(gdk_pixbuf_animation_is_static_image(a.get())) << type;
        GdkPixbufAnimationIter* it = gdk_pixbuf_animation_get_iter(a.get(), nullptr);
        EXPECT_EQ(gdkkit::centre(gdk_pixbuf_animation_iter_get_pixbuf(it)), RED) << type;
        g_object_unref(it);
        names.push_back(G_OBJECT_TYPE_NAME(a.get()));
    }
    EXPECT_NE(names[0], names[1]);
    EXPECT_EQ(names[0], names[2]);
}

// Steps the loader would scale past the decoder's limits of one image, or
// past one load's budget all told, are refused as out of memory before any
// is made; up to the limits they load.
TEST(GdkLoader, StepsPastTheMemoryLimitsAreRefused) {
    std::vector<Bytes> small(5, kit::build_icon({solid(16, 16, RED)}));
    const Bytes five = animated(small, {}, {});
    struct Case {
        const char* what;
        const Bytes file;
        int width, rows;
        bool loads;
    } cases[] = {
        {"an edge at the limit", frames_of_three_sizes(), 16384, 1, true},
        {"an edge past the limit", frames_of_three_sizes(), 1, 16385, false},
        {"pixels past the limit", frames_of_three_sizes(), 4097, 4096, false},
        {"five steps of 64 MiB, past a load's 256", five, 4096, 4096, false},
    };
    for (const Case& c : cases) {
        GError* error = nullptr;
        Ref<GdkPixbufAnimation> a = animation_at(c.file, c.width, c.rows, &error);
        if (c.loads) {
            ASSERT_TRUE(a) << c.what << ": " << (error ? error->message : "");
            EXPECT_EQ(gdk_pixbuf_get_width(gdk_pixbuf_animation_get_static_image(a.get())), c.width) << c.what;
        } else {
            EXPECT_FALSE(a) << c.what;
            ASSERT_NE(error, nullptr) << c.what;
            EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR) << c.what;
            EXPECT_EQ(error->code, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY) << c.what << ": " << error->message;
            EXPECT_NE(std::strstr(error->message, "more memory than one load may take"), nullptr) << error->message;
        }
        g_clear_error(&error);
    }
}

// Memory that runs out, where a load is given only so many bytes of
// pixbufs: whether for a decoded image, a frame or a scaled step, the load
// fails as out of memory; a smaller image or the frames already made are
// no way out, as they are for a broken image.
TEST(GdkLoader, RunningOutOfMemoryIsInsufficientMemory) {
    const Bytes icon = kit::build_icon({solid(16, 16, RED), solid(32, 32, GREEN)});
    const Bytes sameSizes = animated({kit::build_icon({solid(16, 16, RED)}), kit::build_icon({solid(16, 16, GREEN)})}, {}, {});
    const Bytes threeSizes = frames_of_three_sizes();
    const u64 decoded = (16 * 16 + 32 * 32 + 48 * 48) * 4, scaled = 2 * 48 * 48 * 4;  // of threeSizes at 48
    struct Case {
        const char* what;
        const Bytes& file;
        u64 pixelBytes;
        bool loads;
    } cases[] = {
        {"the icon's image, exactly", icon, 32 * 32 * 4, true},
        {"a byte short of the icon's image", icon, 32 * 32 * 4 - 1, false},
        {"both frames, exactly", sameSizes, 2 * 16 * 16 * 4, true},
        {"a byte short of the second frame", sameSizes, 2 * 16 * 16 * 4 - 1, false},
        {"every frame and step, exactly", threeSizes, decoded + scaled, true},
        {"a byte short of the last scaled step", threeSizes, decoded + scaled - 1, false},
        {"less than the scaled steps alone", threeSizes, scaled - 1, false},
    };
    // Called directly, with no animation asked: the steps are made all the
    // same, and this program's copy of the loader must not register the
    // animation type the module GdkPixbuf loaded has registered.
    for (const Case& c : cases) {
        gdkloader::Loaded out;
        GError* error = nullptr;
        const bool ok = gdkloader::load(c.file.data(), c.file.size(), gdkloader::SizeRequest(), false, &out, &error,
                                        c.pixelBytes);
        EXPECT_EQ(ok, c.loads) << c.what;
        EXPECT_EQ(out.pixbuf != nullptr, c.loads) << c.what;
        if (!ok) {
            ASSERT_NE(error, nullptr) << c.what;
            EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR) << c.what;
            EXPECT_EQ(error->code, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY) << c.what << ": " << error->message;
        }
        if (out.pixbuf != nullptr) g_object_unref(out.pixbuf);
        g_clear_error(&error);
    }
}

// Errors in GdkPixbuf's domain, with our reason in words; a file with a
// broken image among good ones loads from the good ones.
TEST(GdkLoader, ErrorsAndBrokenImages) {
    pngkit::Picture pic = pngkit::sample_picture(pngkit::RGBA, 8, 0, 48, 48, false);
    Bytes png = pngkit::write_png(pic);
    Bytes badCrc = png;
    badCrc[badCrc.size() - 20] ^= 0x55;  // inside the last IDAT: its CRC fails
    const Bytes good32 = kit::build_icon({solid(32, 32, GREEN)});
    kit::Image rle = solid(8, 8, GREEN), bitfields = solid(8, 8, GREEN);
    rle.biCompression = 2;  // BI_RLE4
    bitfields.biCompression = 3;
    const Bytes rle4 = kit::build_icon({rle});

    struct Case {
        const char* what;
        Bytes file;
        const char* type;
        int code;               // -1: loads
        const char* words;      // in the message
        uint32_t colour;        // when it loads
    } cases[] = {
        {"not an icon at all", Bytes(64, 'x'), "ico", GDK_PIXBUF_ERROR_UNKNOWN_TYPE, "", 0},
        {"a RIFF that is no animated cursor", kit::concat({{'R', 'I', 'F', 'F', 12, 0, 0, 0, 'W', 'A', 'V', 'E'}, Bytes(8, 0)}),
         "ani", GDK_PIXBUF_ERROR_UNKNOWN_TYPE, "", 0},
        {"an animated cursor with no header or frames", kit::riff({kit::chunk("junk", Bytes(8, 0))}), "ani",
         GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "", 0},
        {"the one image fails its CRC", kit::build_icon({kit::png_image(badCrc, 48, 48)}), "ico",
         GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "image 0: PNG chunk IDAT fails its CRC", 0},
        {"a directory cut short", kit::cut(good32, 10), "ico", GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "", 0},
        {"empty", Bytes(), "ico", GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "", 0},
        {"a bitmap compression no icon uses", rle4, "ico", GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
         "image 0: a bitmap compression no icon uses (2)", 0},
        {"bit fields pass", kit::build_icon({bitfields}), "ico", -1, "", GREEN},
        {"the best image is broken, the next loads", kit::build_icon({solid(32, 32, GREEN), kit::png_image(badCrc, 48, 48)}),
         "ico", -1, "", GREEN},
        {"a broken frame leaves the steps of the good ones",
         animated({kit::build_icon({kit::png_image(badCrc, 48, 48)}), good32}, {}, {}), "ani", -1, "", GREEN},
        {"every frame broken", animated({kit::build_icon({kit::png_image(badCrc, 48, 48)})}, {}, {}), "ani",
         GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "fails its CRC", 0},
    };
    for (const Case& c : cases) {
        GError* error = nullptr;
        Ref<GdkPixbuf> p = gdkkit::load_pieces(c.file, 0, 0, &error, c.type);
        if (c.code < 0) {
            ASSERT_TRUE(p) << c.what << ": " << (error ? error->message : "");
            EXPECT_EQ(gdkkit::centre(p.get()), c.colour) << c.what;
        } else {
            EXPECT_FALSE(p) << c.what;
            ASSERT_NE(error, nullptr) << c.what;
            EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR) << c.what;
            EXPECT_EQ(error->code, c.code) << c.what << ": " << error->message;
            EXPECT_NE(std::strstr(error->message, c.words), nullptr) << c.what << ": " << error->message;
        }
        g_clear_error(&error);
    }
}

// Files with a few bytes changed at random (the same every run) give a
// picture or an error in GdkPixbuf's domain, never a crash; under the
// sanitizers, never a bad read or a leak.
TEST(GdkLoader, SurvivesRandomlyModifiedFiles) {
    const Bytes png = pngkit::write_png(pngkit::sample_picture(pngkit::RGBA, 8, 0, 24, 24, false));
    const std::vector<Bytes> files = {
        kit::build_icon({kit::pattern_image(16, 16, 4), kit::png_image(png, 24, 24), kit::pattern_image(8, 8, 32)}),
        kit::build_icon({hot(kit::pattern_image(12, 12, 1), 2, 3)}, 2),
        animated({kit::build_icon({kit::pattern_image(8, 8, 8)}), kit::build_icon({kit::png_image(png, 24, 24)})},
                 {3, 4}, {1, 0, 1}),
    };
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    int pictures = 0, errors = 0;
    for (const Bytes& original : files)
        for (int round = 0; round < 300; ++round) {
            Bytes file = original;
            for (uint32_t n = 1 + next() % 4; n > 0; --n) file[next() % file.size()] = uint8_t(next());
            GError* error = nullptr;
            Ref<GdkPixbuf> p = gdkkit::load_pieces(file, 0, 0, &error, original[0] == 'R' ? "ani" : "ico");
            if (p) {
                ++pictures;
                EXPECT_GT(gdk_pixbuf_get_width(p.get()), 0);
            } else {
                ++errors;
                ASSERT_NE(error, nullptr);
                EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR);
            }
            g_clear_error(&error);
        }
    // Both outcomes are met, or the changes missed what matters.
    EXPECT_GT(pictures, 0);
    EXPECT_GT(errors, 0);
}

// Eight threads load the same files at once through GdkPixbuf (which takes
// no lock for a thread-safe module) and each sees what one thread alone saw.
TEST(GdkLoader, LoadsFromManyThreadsAtOnce) {
    const std::vector<Bytes> files = {
        kit::build_icon({kit::pattern_image(16, 16, 8), kit::pattern_image(32, 32, 32)}),
        kit::build_icon({hot(kit::pattern_image(24, 24, 4), 1, 1)}, 2),
        animated({kit::build_icon({solid(8, 8, RED)}), kit::build_icon({kit::pattern_image(8, 8, 24)})}, {}, {1, 0}),
        kit::build_icon({kit::png_image(pngkit::write_png(pngkit::sample_picture(pngkit::RGBA, 8, 0, 40, 40, false)), 40, 40)}),
    };
    std::vector<std::vector<uint32_t>> alone;
    for (const Bytes& f : files) {
        Ref<GdkPixbuf> p = gdkkit::load_pieces(f, 0, 0, nullptr);
        ASSERT_TRUE(p);
        alone.push_back(gdkkit::bgra(p.get()));
    }
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (size_t i = 0; i < files.size(); ++i) {
                    Ref<GdkPixbuf> p = gdkkit::load_pieces(files[i], 0, 0, nullptr);
                    if (!p || gdkkit::bgra(p.get()) != alone[i]) ++mismatches[t];
                }
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

G_GNUC_END_IGNORE_DEPRECATIONS
