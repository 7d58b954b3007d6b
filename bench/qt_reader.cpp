// QImageReader::read() through our Qt image plugin beside the same call
// through the stock ones (Qt's libqico, and KDE's kimg_ani for animated
// cursors where this Qt has it), in one run, over the bench's cases and
// the corpus's valid files. An animation is read step by step, as QMovie
// reads it, until the reader has no more.
//
// Qt gives each key to one plugin per process and never forgets a plugin
// folder it has scanned, so each side runs in a child process whose only
// plugin folder holds that side's plugins; the children write their times
// to a file and the parent writes the table.
//
//   tamb_qtN_bench [--out FILE] [Google Benchmark options]
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/cases.h"
#include "bench/table_kit.h"
#include "bench/corpus.h"

namespace {

using bench::Case;

const char* format_of(const Case& c) {
    switch (c.kind) {
        case bench::Kind::Animated: return "ani";
        case bench::Kind::Cursor: return "cur";
        default: return "ico";
    }
}

// What one read gives: the first image's width and how many images came.
struct Shown {
    int width = 0;
    int images = 0;
};

Shown read_all(const Case& c) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(c.bytes.data()),
                                                     static_cast<int>(c.bytes.size()));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format_of(c));
    Shown shown;
    QImage image;
    while (reader.read(&image)) {
        if (shown.images++ == 0) shown.width = image.width();
        if (c.kind != bench::Kind::Animated || !reader.canRead()) break;
    }
    return shown;
}

void bm_read(benchmark::State& state, const Case* c) {
    for (auto _ : state) {
        Shown s = read_all(*c);
        benchmark::DoNotOptimize(s);
    }
}

typedef bench::MedianCollector Collector;

// One side in a child: what each case shows, then the times, as lines of
// "case<TAB>width<TAB>images<TAB>micros" (micros -1 when it shows nothing).
void run_side(const std::string& pluginRoot, const std::vector<Case>& cases, const std::string& out) {
    QCoreApplication::setLibraryPaths(QStringList{QString::fromStdString(pluginRoot)});
    std::vector<Shown> shown;
    for (const Case& c : cases) {
        shown.push_back(read_all(c));
        if (shown.back().images > 0)
            benchmark::RegisterBenchmark(c.id.c_str(), bm_read, &c)->Unit(benchmark::kMicrosecond);
    }
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    std::ofstream file(out);
    for (size_t i = 0; i < cases.size(); ++i) {
        auto it = collector.micros.find(cases[i].id);
        file << cases[i].id << '\t' << shown[i].width << '\t' << shown[i].images << '\t'
             << (it == collector.micros.end() ? -1.0 : it->second) << '\n';
    }
}

struct Result {
    Shown shown;
    double micros = -1;
};

std::map<std::string, Result> in_child(const std::string& side, const std::string& pluginRoot,
                                       const std::vector<Case>& cases, const std::string& out) {
    std::cout << "\n== " << side << " (" << pluginRoot << ")\n" << std::flush;
    const pid_t child = fork();
    if (child == 0) {
        run_side(pluginRoot, cases, out);
        std::cout << std::flush;
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::map<std::string, Result> results;
    std::ifstream file(out);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string id;
        Result r;
        std::getline(fields, id, '\t');
        fields >> r.shown.width >> r.shown.images >> r.micros;
        results[id] = r;
    }
    return results;
}

// A plugin folder (DIR/imageformats) holding links to the given plugins.
std::string plugin_root(const std::string& dir, const std::vector<std::string>& plugins) {
    const std::string formats = dir + "/imageformats";
    if (mkdir(dir.c_str(), 0700) != 0 || mkdir(formats.c_str(), 0700) != 0) return std::string();
    for (const std::string& p : plugins) {
        if (access(p.c_str(), R_OK) != 0) continue;  // kimg_ani is Qt 5's only
        const std::string name = p.substr(p.rfind('/') + 1);
        if (symlink(p.c_str(), (formats + "/" + name).c_str()) != 0) return std::string();
    }
    return dir;
}

void remove_root(const std::string& dir) {
    const std::string formats = dir + "/imageformats";
    for (const char* name : {"ico_tamb.so", "libqico.so", "kimg_ani.so"}) std::remove((formats + "/" + name).c_str());
    rmdir(formats.c_str());
    rmdir(dir.c_str());
}

std::string fixed(double v, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

std::string summary(std::vector<double> ratios, const std::string& what) {
    if (ratios.empty()) return std::string();
    std::sort(ratios.begin(), ratios.end());
    const long under = std::count_if(ratios.begin(), ratios.end(), [](double r) { return r <= 0.5; });
    return "ours ÷ stock over the " + std::to_string(ratios.size()) + " cases " + what + ": median " +
           fixed(ratios[ratios.size() / 2], 2) + ", worst " + fixed(ratios.back(), 2) + ", " + std::to_string(under) +
           " at or under 0.5\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string out = bench::start(argc, argv, "qt_results.md");

    std::vector<Case> cases;
    for (Case& c : bench::make_cases())
        // Cases that ask for one image of an icon are the exports' own; a
        // reader with no size set reads the handler's default image.
        if (c.preferredSize == 0xFFFFFFFFu) cases.push_back(std::move(c));
    size_t refused = 0;
    for (Case& c : bench::corpus_cases(&refused)) {
        c.id = "corpus/" + c.id;
        c.label = c.id;
        cases.push_back(std::move(c));
    }

    char dir[] = "/tmp/tamb-qt-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    const std::string base = dir;
    const std::string oursRoot = plugin_root(base + "/ours", {TAMB_QT_OURS});
    const std::string stockRoot = plugin_root(base + "/stock", {TAMB_QT_STOCK "/libqico.so", TAMB_QT_STOCK "/kimg_ani.so"});
    if (oursRoot.empty() || stockRoot.empty()) {
        std::fprintf(stderr, "tamb_qt_bench: cannot make the plugin folders in %s\n", dir);
        return 1;
    }
    const auto ours = in_child("ours", oursRoot, cases, base + "/ours.tsv");
    const auto stock = in_child("stock", stockRoot, cases, base + "/stock.tsv");
    std::remove((base + "/ours.tsv").c_str());
    std::remove((base + "/stock.tsv").c_str());
    remove_root(oursRoot);
    remove_root(stockRoot);
    rmdir(dir);

    std::string table =
        "| case | width ours / stock | images read ours / stock | ours µs | stock µs | ours ÷ stock |\n"
        "|---|---:|---:|---:|---:|---:|\n";
    std::vector<double> both, same;
    for (const Case& c : cases) {
        const auto a = ours.find(c.id), b = stock.find(c.id);
        if (a == ours.end() || b == stock.end()) continue;
        const Result& o = a->second;
        const Result& s = b->second;
        if (o.micros < 0 && s.micros < 0 && (o.shown.images > 0 || s.shown.images > 0)) continue;  // filtered out
        auto cell = [](const Result& r) { return r.micros >= 0 ? fixed(r.micros, 1) : std::string("fails"); };
        auto count = [](const Result& r) { return r.shown.images > 0 ? std::to_string(r.shown.images) : "-"; };
        auto width = [](const Result& r) { return r.shown.images > 0 ? std::to_string(r.shown.width) : "-"; };
        const bool compared = o.micros >= 0 && s.micros >= 0;
        table += "| " + c.label + " | " + width(o) + " / " + width(s) + " | " + count(o) + " / " + count(s) + " | " +
                 cell(o) + " | " + cell(s) + " | " + (compared ? fixed(o.micros / s.micros, 2) : "n/a") + " |\n";
        if (!compared) continue;
        both.push_back(o.micros / s.micros);
        if (o.shown.width == s.shown.width && o.shown.images == s.shown.images) same.push_back(o.micros / s.micros);
    }
    table += "\n" + summary(both, "both read") + summary(same, "both read alike (same width, same number of images)");
    std::cout << "\n" << table;
    std::ofstream(out) << table;
    return 0;
}
