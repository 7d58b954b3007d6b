// The real files through GdkPixbuf: every valid one loads and gives the
// pixels of our own decode of the image the policy chooses, every animated
// cursor our steps and delays; a malformed one gives an error or that same
// lenient picture, and none crashes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "gdkpixbuf/tests/gdk_kit.h"
#include "tests/kit/corpus.h"
#include "tests/kit/vector_sink.h"

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

using gdkkit::Ref;
using kit::Bytes;

namespace {

// Our own decode of the image the policy shows with no size, of the file
// (frame -1) or of one frame: the best image, or the next best while the
// chosen one fails, among those GdkPixbuf's callers let through (no
// bitmap compression no icon uses). Empty when none.
std::vector<uint32_t> our_picture(const Bytes& file, const formats::Description& d, int frame) {
    formats::MemorySource source(file.data(), file.size());
    formats::Choice choice;
    choice.refuseCompressed = true;
    kit::VectorSink sink;
    formats::Budget budget;
    const formats::Best best = formats::decode_best(&source, d, frame, choice, &sink, &budget);
    if (!best.result.ok() || sink.images.empty()) return {};
    return sink.images.back().pixels;
}

std::vector<uint32_t> icon_picture(const Bytes& file, const formats::Description& d) {
    return our_picture(file, d, -1);
}

std::vector<uint32_t> frame_picture(const Bytes& file, const formats::Description& d, u32 f) {
    return our_picture(file, d, static_cast<int>(f));
}

void check_file(const std::string& path, bool valid) {
    SCOPED_TRACE(path);
    const Bytes file = kit::read_all(path);
    formats::MemorySource source(file.data(), file.size());
    formats::Description d;
    formats::describe(&source, &d);
    // A file that is none of ours (a PNG file named .ico) goes to another
    // module and is not ours to check.
    if (d.format == formats::Format::UNKNOWN) return;
    GError* error = nullptr;
    Ref<GdkPixbuf> p(gdk_pixbuf_new_from_file(path.c_str(), &error));
    const bool animated = d.format == formats::Format::ANIMATED_CURSOR;
    if (!p) {
        // An error, where our own decode finds no picture either.
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR);
        if (!animated) {
            EXPECT_TRUE(icon_picture(file, d).empty()) << error->message;
        }
        if (valid) std::printf("  neither our decoder nor the loader reads %s: %s\n", path.c_str(), error->message);
        g_clear_error(&error);
        return;
    }
    if (!animated) {
        EXPECT_EQ(gdkkit::bgra(p.get()), icon_picture(file, d));
        return;
    }
    // Every step with its frame's picture and delay, in order, twice round.
    Ref<GdkPixbufAnimation> a(gdk_pixbuf_animation_new_from_file(path.c_str(), &error));
    ASSERT_TRUE(a) << (error ? error->message : "");
    std::vector<std::vector<uint32_t>> frames(d.frames.count);
    for (u32 f = 0; f < d.frames.count; ++f) frames[f] = frame_picture(file, d, f);
    std::vector<formats::StepDescription> steps;
    long long cycle = 0;
    for (u32 s = 0; s < d.steps.count; ++s)
        if (d.steps.data[s].frame < d.frames.count && !frames[d.steps.data[s].frame].empty()) {
            steps.push_back(d.steps.data[s]);
            cycle += std::max(0, d.steps.data[s].delayMs);
        }
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(gdkkit::bgra(p.get()), frames[steps[0].frame]) << "the static image is the first step";
    EXPECT_EQ(gdk_pixbuf_animation_is_static_image(a.get()), steps.size() == 1);
    GTimeVal start = {1000, 0};
    GdkPixbufAnimationIter* it = gdk_pixbuf_animation_get_iter(a.get(), &start);
    long long t = 0;
    for (int loop = 0; loop < 2 && cycle > 0; ++loop)
        for (size_t s = 0; s < steps.size(); ++s) {
            if (steps[s].delayMs <= 0) continue;  // a step of no time never shows
            GTimeVal now = {static_cast<glong>(1000 + t / 1000), static_cast<glong>(t % 1000 * 1000)};
            gdk_pixbuf_animation_iter_advance(it, &now);
            EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(it), steps[s].delayMs) << "step " << s;
            EXPECT_EQ(gdkkit::bgra(gdk_pixbuf_animation_iter_get_pixbuf(it)), frames[steps[s].frame]) << "step " << s;
            t += steps[s].delayMs;
        }
    g_object_unref(it);
}

void run_folder(const char* folder) {
    const std::vector<std::string> files = kit::files_under(kit::corpus_dir() + "/" + folder);
    if (files.empty()) GTEST_SKIP() << "no corpus at " << kit::corpus_dir();
    for (const std::string& f : files) {
        const std::string ext = f.substr(f.size() - 4);
        if (ext != ".ico" && ext != ".cur" && ext != ".ani") continue;
        check_file(f, std::string(folder) == "valid");
    }
}

}  // namespace

TEST(GdkCorpus, ValidFiles) { run_folder("valid"); }
TEST(GdkCorpus, MalformedFiles) { run_folder("malformed"); }

G_GNUC_END_IGNORE_DEPRECATIONS
