// gdk_pixbuf_new_from_file through our loader beside the same call through
// GdkPixbuf's stock loaders, in one run (the one cache holds both; each
// benchmark disables the other side's formats first); our module's own
// load from the FILE, called directly as GdkPixbuf calls it; and our own
// decode of the same images from memory. The table shows what the module
// adds over the decode (the file read, the pixbuf, the byte order) and
// what GdkPixbuf's dispatch adds over the module (the content-type guess,
// opening the file). Cases: the bench's table and the corpus's valid files.
//
//   tamb_gdk_bench [--out FILE] [Google Benchmark options]
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "bench/cases.h"
#include "bench/table_kit.h"
#include "bench/corpus.h"
#include "formats/formats.h"

namespace {

using bench::Case;

// A file of the case's bytes, named with the extension GdkPixbuf goes by.
struct CaseFile {
    const Case* c;
    std::string path;
    bool oursLoads = false, stockLoads = false;
    int oursWidth = 0, stockWidth = 0;  // of the image each shows
};

// Our module's entry points, as GdkPixbuf fills them.
GdkPixbufModule our_module(const char* file) {
    GdkPixbufModule m;
    std::memset(&m, 0, sizeof m);
    void* handle = dlopen((std::string(TAMB_GDK_MODULES) + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return m;
    auto fill = reinterpret_cast<void (*)(GdkPixbufModule*)>(dlsym(handle, "fill_vtable"));
    if (fill != nullptr) fill(&m);
    return m;
}

void bm_module(benchmark::State& state, const CaseFile* f, const GdkPixbufModule* m) {
    for (auto _ : state) {
        FILE* fp = std::fopen(f->path.c_str(), "rb");
        GdkPixbuf* p = m->load(fp, nullptr);
        std::fclose(fp);
        benchmark::DoNotOptimize(p);
        if (p != nullptr) g_object_unref(p);
    }
}

enum class Side { OURS, STOCK };

bool is_ours(GdkPixbufFormat* f) {
    gchar* d = gdk_pixbuf_format_get_description(f);
    const bool yes = std::strstr(d, "tamb") != nullptr;
    g_free(d);
    return yes;
}

// Leaves only one side's icon and animated cursor formats enabled.
void choose(Side side) {
    GSList* formats = gdk_pixbuf_get_formats();
    for (GSList* l = formats; l != nullptr; l = l->next) {
        GdkPixbufFormat* f = static_cast<GdkPixbufFormat*>(l->data);
        gchar* name = gdk_pixbuf_format_get_name(f);
        if (std::strcmp(name, "ico") == 0 || std::strcmp(name, "ani") == 0)
            gdk_pixbuf_format_set_disabled(f, is_ours(f) != (side == Side::OURS));
        g_free(name);
    }
    g_slist_free(formats);
}

// The width of the image the side shows, 0 when it fails.
int loads(const CaseFile& f) {
    GdkPixbuf* p = gdk_pixbuf_new_from_file(f.path.c_str(), nullptr);
    if (p == nullptr) return 0;
    const int w = gdk_pixbuf_get_width(p);
    g_object_unref(p);
    return w;
}

void bm_gdk(benchmark::State& state, const CaseFile* f, Side side) {
    choose(side);
    for (auto _ : state) {
        GdkPixbuf* p = gdk_pixbuf_new_from_file(f->path.c_str(), nullptr);
        benchmark::DoNotOptimize(p);
        if (p != nullptr) g_object_unref(p);
    }
}

// What the loader decodes, from memory into heap memory: the policy's image
// for no size, or every step's frame's for an animated cursor.
void bm_decode(benchmark::State& state, const CaseFile* f) {
    const kit::Bytes& bytes = f->c->bytes;
    for (auto _ : state) {
        formats::MemorySource source(bytes.data(), bytes.size());
        formats::Description d;
        formats::describe(&source, &d);
        formats::Choice choice;
        choice.refuseCompressed = true;
        formats::Budget budget;
        formats::DiscardingSink sink;
        if (d.format == formats::Format::ANIMATED_CURSOR) {
            std::vector<formats::Best> best(d.frames.count);
            formats::decode_best_frames(&source, d, choice, nullptr, &sink, &budget, best.data());
        } else {
            formats::decode_best(&source, d, -1, choice, &sink, &budget);
        }
        benchmark::DoNotOptimize(sink.images);
    }
}

typedef bench::MedianCollector Collector;

std::string fixed(double v, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // The cache of the build: the stock modules and ours.
    setenv("GDK_PIXBUF_MODULE_FILE", TAMB_GDK_CACHE, 1);
    const std::string out = bench::start(argc, argv, "gdk_results.md");

    std::vector<Case> cases = bench::make_cases();
    size_t refused = 0;
    std::vector<Case> corpus = bench::corpus_cases(&refused);
    for (Case& c : corpus) {
        c.id = "corpus/" + c.id;
        c.label = c.id;
    }
    cases.insert(cases.end(), corpus.begin(), corpus.end());

    char dir[] = "/tmp/tamb-gdk-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    std::vector<std::unique_ptr<CaseFile>> files;
    for (const Case& c : cases) {
        // Cases that ask for one image of an icon are the exports' own; the
        // loader always shows the policy's image for no size.
        if (c.preferredSize != 0xFFFFFFFFu) continue;
        auto f = std::make_unique<CaseFile>();
        f->c = &c;
        std::string name = c.id;
        for (char& ch : name)
            if (ch == '/') ch = '_';
        const char* ext = c.kind == bench::Kind::Animated ? ".ani" : c.kind == bench::Kind::Cursor ? ".cur" : ".ico";
        if (name.size() > 4 && name[name.size() - 4] == '.') ext = "";
        f->path = std::string(dir) + "/" + name + ext;
        FILE* fp = std::fopen(f->path.c_str(), "wb");
        if (fp == nullptr || std::fwrite(c.bytes.data(), 1, c.bytes.size(), fp) != c.bytes.size()) return 1;
        std::fclose(fp);
        choose(Side::OURS);
        f->oursWidth = loads(*f);
        f->oursLoads = f->oursWidth > 0;
        choose(Side::STOCK);
        f->stockWidth = loads(*f);
        f->stockLoads = f->stockWidth > 0;
        files.push_back(std::move(f));
    }
    static const GdkPixbufModule icoModule = our_module("libpixbufloader-tamb-ico.so");
    static const GdkPixbufModule aniModule = our_module("libpixbufloader-tamb-ani.so");
    if (icoModule.load == nullptr || aniModule.load == nullptr) {
        std::fprintf(stderr, "tamb_gdk_bench: the modules in %s do not load\n", TAMB_GDK_MODULES);
        return 1;
    }
    for (const auto& f : files) {
        const std::string& id = f->c->id;
        const GdkPixbufModule* m = f->c->kind == bench::Kind::Animated ? &aniModule : &icoModule;
        if (f->oursLoads)
            benchmark::RegisterBenchmark(("module/" + id).c_str(), bm_module, f.get(), m)
                ->Unit(benchmark::kMicrosecond);
        if (f->oursLoads)
            benchmark::RegisterBenchmark(("ours/" + id).c_str(), bm_gdk, f.get(), Side::OURS)
                ->Unit(benchmark::kMicrosecond);
        if (f->stockLoads)
            benchmark::RegisterBenchmark(("stock/" + id).c_str(), bm_gdk, f.get(), Side::STOCK)
                ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("decode/" + id).c_str(), bm_decode, f.get())->Unit(benchmark::kMicrosecond);
    }
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::string table =
        "| case | width ours / stock | ours µs | stock µs | ours ÷ stock | module µs | our decode µs | "
        "module − decode µs | GdkPixbuf's dispatch µs |\n"
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    std::vector<double> ratios;
    for (const auto& f : files) {
        const std::string& id = f->c->id;
        auto get = [&](const std::string& k) {
            auto it = collector.micros.find(k + "/" + id);
            return it == collector.micros.end() ? -1.0 : it->second;
        };
        const double ours = get("ours"), stock = get("stock"), decode = get("decode"), module = get("module");
        if (ours < 0 && stock < 0 && decode < 0) continue;  // filtered out
        auto cell = [](double v) { return v >= 0 ? fixed(v, 1) : std::string("fails"); };
        table += "| " + f->c->label + " | " + std::to_string(f->oursWidth) + " / " +
                 (f->stockLoads ? std::to_string(f->stockWidth) : "-") + " | " + cell(ours) + " | " + cell(stock) +
                 " | " + (ours >= 0 && stock >= 0 ? fixed(ours / stock, 2) : "n/a") + " | " + cell(module) + " | " +
                 fixed(decode, 1) + " | " + (module >= 0 && decode >= 0 ? fixed(module - decode, 1) : "n/a") + " | " +
                 (ours >= 0 && module >= 0 ? fixed(ours - module, 1) : "n/a") + " |\n";
        // Only where both show the same image is the ratio a comparison.
        if (ours >= 0 && stock >= 0 && f->oursWidth == f->stockWidth) ratios.push_back(ours / stock);
    }
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        table += "\nours ÷ stock over the " + std::to_string(ratios.size()) +
                 " cases both load at the same width: median " +
                 fixed(ratios[ratios.size() / 2], 2) + ", worst " + fixed(ratios.back(), 2) + "\n";
    }
    std::cout << "\n" << table;
    std::ofstream(out) << table;
    for (const auto& f : files) std::remove(f->path.c_str());
    rmdir(dir);
    return 0;
}
