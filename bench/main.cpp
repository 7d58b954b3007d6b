// Decode benchmarks: every case loaded through the exports from memory,
// beside the limit (the same output bytes copied into the same pixel memory)
// and the peers decoding the same bytes. Ends with a Markdown table on
// stdout and in the file given with --out.
//
//   tamb_bench [--out FILE] [--times FILE] [benchmark options]
//
// --times writes every benchmark's time per call and every case's label as
// tab-separated lines, for tamb_bench_side_by_side, which sets the runs of
// two word sizes beside each other.
//
// Without options each benchmark runs 5 repetitions of at least 0.1 s,
// interleaved at random with the other benchmarks' repetitions, and the
// table takes their medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/cases.h"
#include "bench/corpus.h"
#include "host/host.h"
#include "bench/ours.h"
#include "bench/peers.h"
#include "bench/png_rows.h"
#include "plugin/codes.h"
#include "stream/mem_stream.h"

namespace bench {
namespace {

// One case and what is known of it before anything is timed.
struct Entry {
    Case c;
    // False does not stop the timing: the case still runs, and its table row is marked as
    // differing.
    bool oursMatch = false;
    // Counted once in main() and only reported later, so the counting costs no benchmark any time.
    // Corpus entries keep 0 here.
    uint64_t loadBytes = 0, infoBytes = 0, checkBytes = 0;
    bool checked = false;  // has a format check (animated cursors are told by their signature)
    uint32_t formatId = 0;
    std::vector<std::vector<uint32_t>> bottomUp;  // per page: the rows as stored, for the copy
    // Holds an entry for every peer shown, true or false, since main() reads it with at().
    // peerChecks has one only where the peer's decode succeeded.
    std::map<std::string, bool> peerDecodes;
    std::map<std::string, PeerCheck> peerChecks;
};

// Per page: the rows as stored, bottom row first, for the copy limit.
std::vector<std::vector<uint32_t>> rows_bottom_up(const Case& c) {
    std::vector<std::vector<uint32_t>> pages;
    for (const Page& p : c.pages) {
        std::vector<uint32_t> rows(p.expected.size());
        // Row y goes to row height - 1 - y: in a page 32 rows high, the top row 0 lands in row 31
        // and row 31 lands in row 0.
        for (uint32_t y = 0; y < p.height; ++y)
            std::memcpy(&rows[size_t(p.height - 1 - y) * p.width], &p.expected[size_t(y) * p.width],
                        size_t(p.width) * 4);
        pages.push_back(std::move(rows));
    }
    return pages;
}

// The real files, timed like the cases but without peers.
struct CorpusRun {
    // Held by pointer so that an Entry keeps its address when the vector grows. The registered
    // benchmarks store that address and read it while they run, so the entries have to outlive the
    // run.
    std::vector<std::unique_ptr<Entry>> entries;
    size_t refused = 0;
};

// The order of this list is the order of the peer columns in the table.
std::vector<Peer> peers() {
    std::vector<Peer> list;
    for (const Peer* p : {&gdk_peer(), &sdl_peer(), &libpng_peer(), &spng_peer()}) list.push_back(*p);
    return list;
}

void set_rate(benchmark::State& state, const Case& c) {
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(c.pixels()));
    // kIsRate divides the total by the elapsed time. 1000 iterations over a 256×256 page make
    // 65.536 megapixels, which in half a second is reported as about 131 Mpx/s.
    state.counters["Mpx/s"] =
        benchmark::Counter(double(state.iterations()) * double(c.pixels()) / 1e6, benchmark::Counter::kIsRate);
}

// One Source is used for all iterations, so its construction is not timed. clear() stands inside
// the timed loop because the reported time includes freeing the pages, as the copy limit's does.
void bm_load(benchmark::State& state, const Entry* e) {
    Source s;
    for (auto _ : state) {
        uint32_t r = s.load(e->c);
        benchmark::DoNotOptimize(r);
        s.clear();
    }
    set_rate(state, e->c);
    state.counters["bytes_read"] = double(e->loadBytes);
}

// The limit: for every output page the host's pixel memory, the page's
// bytes copied into it row by row from a bottom-up source, top row first,
// and the memory freed again.
void bm_copy(benchmark::State& state, const Entry* e) {
    const std::vector<Page>& pages = e->c.pages;
    std::vector<void*> out(pages.size());
    for (auto _ : state) {
        for (size_t i = 0; i < pages.size(); ++i) {
            const uint32_t w = pages[i].width, h = pages[i].height;
            uint32_t* to = static_cast<uint32_t*>(host::host_alloc_pixels(w, h, 32, 1));
            // Starts at the last stored row, which is the top row of the image, and steps back one
            // row while the target steps forward. The copy thus turns the rows over, as a decoder
            // of bottom-up data has to.
            const uint32_t* from = e->bottomUp[i].data() + size_t(h - 1) * w;
            for (uint32_t y = 0; y < h; ++y, to += w, from -= w) std::memcpy(to, from, size_t(w) * 4);
            // The target pointer has moved past all h rows by now. Taking w * h off gives back the
            // start of the block, the address that the release below needs.
            out[i] = to - size_t(w) * h;
        }
        // Makes the compiler treat the copied pixels as read, so that it cannot drop the writes to
        // memory that is about to be freed.
        benchmark::ClobberMemory();
        for (void* p : out) plat::VirtualFree(p, 0, plat::MEM_RELEASE);
    }
    set_rate(state, e->c);
}

// The allocation alone: the same blocks asked for and freed, untouched.
void bm_alloc(benchmark::State& state, const Entry* e) {
    const std::vector<Page>& pages = e->c.pages;
    std::vector<void*> out(pages.size());
    for (auto _ : state) {
        for (size_t i = 0; i < pages.size(); ++i)
            out[i] = host::host_alloc_pixels(pages[i].width, pages[i].height, 32, 1);
        benchmark::ClobberMemory();
        for (void* p : out) plat::VirtualFree(p, 0, plat::MEM_RELEASE);
    }
}

// main() registers this only for a peer that decoded the case once before, so the time is not that
// of a refusal. The result goes to DoNotOptimize to keep the call from being optimised away.
void bm_peer(benchmark::State& state, const Entry* e, Peer peer) {
    for (auto _ : state) {
        bool ok = peer.decode(e->c);
        benchmark::DoNotOptimize(ok);
    }
    set_rate(state, e->c);
}

void bm_info(benchmark::State& state, const Entry* e) {
    Source s;
    for (auto _ : state) {
        uint32_t r = s.info(e->c);
        benchmark::DoNotOptimize(r);
    }
    state.counters["bytes_read"] = double(e->infoBytes);
}

void bm_check(benchmark::State& state, const Entry* e) {
    // One stream over the case's bytes serves all iterations, so making it is not part of the
    // time. The cast is there because the case is const and the stream is given a plain pointer.
    VMemStream stream(const_cast<uint8_t*>(e->c.bytes.data()), static_cast<u32>(e->c.bytes.size()));
    for (auto _ : state) {
        uint32_t r = CheckImageFormat(&stream, e->formatId);
        benchmark::DoNotOptimize(r);
    }
    state.counters["bytes_read"] = double(e->checkBytes);
}

// Keeps the time per call of every benchmark: the median when there are
// repetitions, else the single run. Passes everything on to the console.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // A failed run leaves no time behind, so the table treats that benchmark as one that
            // was not run.
            if (r.error_occurred) continue;
            // The bare name as registered, without the suffixes the library adds for settings such
            // as a minimum time. The corpus benchmarks set one, and table lookups by prefix and id
            // would miss them under the full name.
            const std::string name = r.run_name.function_name;
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            // The other aggregates, such as mean and standard deviation, carry the same function
            // name and would overwrite the median.
            if (r.run_type == Run::RT_Aggregate && !median) continue;
            // Once a median is stored, a single repetition reported later must not replace it.
            if (!median && medians.count(name)) continue;
            // The adjusted time is in the run's own unit, and this factor brings it to
            // microseconds: 250 ns × 1e-3 is 0.25 µs, 2 ms × 1e3 is 2000 µs. The last branch is
            // for seconds.
            double unit = r.time_unit == benchmark::kNanosecond    ? 1e-3
                          : r.time_unit == benchmark::kMicrosecond ? 1.0
                          : r.time_unit == benchmark::kMillisecond ? 1e3
                                                                   : 1e6;
            if (median) medians.insert(name);
            micros[name] = r.GetAdjustedCPUTime() * unit;
            // Only used for the sentence above the table. The largest count seen is kept, and it
            // stays 1 when no median arrived.
            if (median) repetitions = std::max<int64_t>(repetitions, r.repetitions);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> micros;  // CPU time per call
    std::set<std::string> medians;
    int64_t repetitions = 1;
};

std::string fixed(double v, int decimals) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

// Three significant digits for times and rates.
std::string num(double v) {
    // 123.4 gives 123, 12.34 gives 12.3, 1.234 gives 1.23 and 0.1234 gives 0.123. The choice is
    // made before rounding, so 99.96 prints as 100.0. Below 1 the number of decimals stays at
    // three, however small the value.
    if (v >= 100) return fixed(v, 0);
    if (v >= 10) return fixed(v, 1);
    if (v >= 1) return fixed(v, 2);
    return fixed(v, 3);
}

// With a null key, returns the first line of the file as it is. With a key, returns the value
// after the colon of the first line that starts with it, leading blanks removed: "model name : X"
// gives "X". A file that cannot be opened, or has no such line, gives an empty string.
std::string first_line(const char* path, const char* key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (key == nullptr || line.rfind(key, 0) == 0) {
            if (key == nullptr) return line;
            size_t colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(line.find_first_not_of(" \t", colon + 1));
        }
    return "";
}

// The real files: the spread of our speed over them, per file.
std::string corpus_table(const CorpusRun& corpus, const Collector& got) {
    // Makes one row per file that has both a load and a copy time, then reduces the rows to
    // medians and worst cases. An absent corpus and a run that filtered these benchmarks out each
    // get a sentence in place of the table.
    std::ostringstream o;
    o << "\n## Real files\n\n";
    if (corpus.entries.empty()) {
        o << "No corpus at `" << corpus_dir() << "` (or none of its files loads): no rows.\n";
        return o.str();
    }
    struct Row {
        double rate, ratio;
        std::string name;
    };
    std::vector<Row> rows;
    for (const auto& ep : corpus.entries) {
        const std::string load = "corpus/load/" + ep->c.id, copy = "corpus/copy/" + ep->c.id;
        if (!got.micros.count(load) || !got.micros.count(copy)) continue;
        const double ours = got.micros.at(load);
        // Pixels per microsecond is the same number as megapixels per second: 65536 pixels in 32
        // µs are 2048 Mpx/s.
        rows.push_back(Row{double(ep->c.pixels()) / ours, ours / got.micros.at(copy), ep->c.id});
    }
    if (rows.empty()) {
        o << "The corpus benchmarks were not run.\n";
        return o.str();
    }
    // Takes its vector by value, so sorting leaves the caller's order alone. An even count gives
    // the mean of the two middle values. It must not be given an empty vector, which the return
    // above for no rows ensures.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    std::vector<double> rates, ratios;
    for (const Row& r : rows) rates.push_back(r.rate), ratios.push_back(r.ratio);
    // The lowest rate and the highest ratio to the copy are looked for separately, and may belong
    // to different files. A small file can be slow in pixels per second and still be close to its
    // own copy limit.
    const Row& slowest = *std::min_element(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.rate < b.rate; });
    const Row& farthest =
        *std::max_element(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.ratio < b.ratio; });
    o << "The files of `" << corpus_dir() << "/valid` that load (" << rows.size() << " files; " << corpus.refused
      << " others refused or without pages), each loaded whole from memory, beside the copy limit of its own "
         "output.\n\n";
    o << "| Files | Median Mpx/s | Worst Mpx/s | Median ours ÷ copy | Worst ours ÷ copy |\n|--:|--:|--:|--:|--:|\n";
    o << "| " << rows.size() << " | " << num(median(rates)) << " | " << num(slowest.rate) << " (" << slowest.name
      << ") | " << fixed(median(ratios), 2) << " | " << fixed(farthest.ratio, 2) << " (" << farthest.name << ") |\n";
    return o.str();
}


// Our time over the copy limit's that each case should reach: every depth
// near the copy, small images at the cost of a call.
double copy_goal(const std::string& id) {
    static const struct {
        const char* id;
        double goal;
    } goals[] = {
        {"ico_256x256_1", 2.0},  {"ico_256x256_4", 2.0},  {"ico_256x256_8", 2.5},  {"ico_256x256_16", 2.5},
        {"ico_256x256_24", 1.5}, {"ico_256x256_32", 1.3}, {"ico_16x16_1", 2.5},    {"ico_16x16_4", 2.5},
        {"ico_16x16_8", 2.5},    {"ico_16x16_16", 2.5},   {"ico_16x16_24", 2.5},   {"ico_16x16_32", 2.5},
        {"ani_60x32x32_32", 1.5},
    };
    // Compared with the whole id that make_cases() gives, so a change of id there makes the goal
    // vanish from the report without an error.
    for (const auto& g : goals)
        if (id == g.id) return g.goal;
    // 0 stands for no goal, and table() then leaves the case out of the targets. ico_32x32_8, for
    // one, has none.
    return 0;
}

// Builds the report from the collected times and from what main() found out before timing. Times
// are looked up by benchmark name, a prefix and the case id, so the prefixes used here have to
// stay the same as those main() registers. The targets are gathered while the rows of the first
// table are written, and printed at the end.
std::string table(const std::vector<std::unique_ptr<Entry>>& entries, const Collector& got,
                  const std::vector<Peer>& peerList, const CorpusRun& corpus) {
    auto have = [&](const std::string& n) { return got.micros.count(n) != 0; };
    // at() throws for a name without a time, so have() has to be asked first. A command-line
    // filter can leave out any benchmark.
    auto t = [&](const std::string& n) { return got.micros.at(n); };
    std::ostringstream o;

    o << "## Decode speed\n\n";
    o << "CPU: " << first_line("/proc/cpuinfo", "model name") << "; load average at the end: "
      << first_line("/proc/loadavg", nullptr) << ".  \n";
    o << (got.medians.empty() ? "Single runs" : "Medians of " + std::to_string(got.repetitions) + " repetitions")
      << ", CPU time per call (load through `LoadImageData` from memory, pages freed after each call). "
         "*Copy limit*: the same output bytes copied row by row, top row first from a bottom-up source, "
         "into pixel memory from the same allocation callback, freed after each call. Ratios are our time "
         "divided by the other's: below 1 we are faster.\n\n";
    o << "| Case | Output px | Bytes read | Ours µs | Ours Mpx/s | Copy limit µs | Ours ÷ copy | Allocation alone µs";
    for (const Peer& p : peerList) o << " | " << p.name << " µs | Ours ÷ " << p.name;
    o << " |\n|---|--:|--:|--:|--:|--:|--:|--:";
    for (size_t i = 0; i < peerList.size(); ++i) o << "|--:|--:";
    o << "|\n";

    // Notes on what the peers made of the files, one per peer and kind of
    // difference, numbered in order of first use.
    std::vector<std::string> notes;
    std::map<std::string, size_t> noteNumbers;
    // Returns the number of the note for this key, counting from 1, and adds the text only when
    // the key is new. Later texts under the same key are dropped, so the first case in table order
    // is the one quoted as the example.
    auto note = [&](const std::string& key, const std::string& text) {
        auto at = noteNumbers.find(key);
        if (at == noteNumbers.end()) {
            notes.push_back(text);
            at = noteNumbers.emplace(key, notes.size()).first;
        }
        return at->second;
    };
    std::vector<std::string> shortPeer, copyTargets;
    bool allPeers = true;
    size_t peerCells = 0;
    for (const auto& ep : entries) {
        const Entry& e = *ep;
        const std::string load = "load/" + e.c.id, copy = "copy/" + e.c.id, alloc = "alloc/" + e.c.id;
        // Without our own time there is nothing to compare, so the whole row is left out and its
        // peers do not count in the targets.
        if (!have(load)) continue;
        double ours = t(load);
        o << "| " << e.c.label << (e.oursMatch ? "" : " (**our output differs**)") << " | " << e.c.pixels()
          << " | " << e.loadBytes << " | " << num(ours) << " | " << num(double(e.c.pixels()) / ours);
        if (have(copy))
            o << " | " << num(t(copy)) << " | " << fixed(ours / t(copy), 2);
        else
            o << " | – | –";
        o << " | " << (have(alloc) ? num(t(alloc)) : "–");
        for (const Peer& p : peerList) {
            const std::string n = std::string(p.id) + "/" + e.c.id;
            if (!have(n)) {
                o << " | n/a | n/a";
                continue;
            }
            std::vector<size_t> marks;
            auto found = e.peerChecks.find(p.id);
            if (found != e.peerChecks.end()) {
                const PeerCheck& pc = found->second;
                const std::string size = std::to_string(pc.width) + "×" + std::to_string(pc.height);
                // The size is part of the key, so a peer that picked different images of the
                // multi-size icon in different cases gets one note per size.
                if (e.c.kind == Kind::Icon && e.c.images > 1)
                    marks.push_back(note(std::string(p.id) + "/one/" + size,
                                 std::string(p.name) + " decodes one image of the 7-size icon: the " + size +
                                     " one"));
                // A difference in size alone gets no pixel note. The test is on the exact text, so
                // this wording must stay equal to the one the peer comparison puts in differs. The
                // key holds only peer, depth and whether it is animated, so 16×16 and 32×32 icons
                // of one depth share a note.
                if (!pc.differs.empty() && pc.differs != "an image of another size")
                    marks.push_back(note(std::string(p.id) + "/" + std::to_string(e.c.bits) +
                                     (e.c.kind == Kind::Animated ? "/ani" : ""),
                                 std::string(p.name) + ", " + std::to_string(e.c.bits) + "-bit" +
                                     (e.c.kind == Kind::Animated ? " animated cursor" : "") +
                                     ": other pixels than ours, e.g. " + e.c.label +
                                     (e.c.images > 1 ? " (" + size + ")" : "") + ": " + pc.differs));
            }
            std::string mark;
            for (size_t i = 0; i < marks.size(); ++i) mark += (i ? ", " : "") + std::to_string(marks[i]);
            if (!mark.empty()) mark = "<sup>" + mark + "</sup>";
            double ratio = ours / t(n);
            ++peerCells;
            // An equal time counts as not faster. One such cell is enough to turn the overall
            // target to not met.
            if (ratio >= 1) {
                allPeers = false;
                std::string why;
                // Explains a ratio that compares unequal work. Loading the whole seven-size icon
                // gives 90176 pixels, while a peer that decodes only its 256×256 image produces
                // 65536.
                if (found != e.peerChecks.end() && e.c.kind == Kind::Icon &&
                    (e.c.pages.size() != 1 || e.c.pages[0].width != found->second.width ||
                     e.c.pages[0].height != found->second.height))
                    why = "; " + std::string(p.name) + " decodes only the " + std::to_string(found->second.width) +
                          "×" + std::to_string(found->second.height) + " image, we decode " +
                          std::to_string(e.c.pixels()) + " pixels";
                shortPeer.push_back(e.c.label + " vs " + p.name + " (" + fixed(ratio, 2) + why + ")");
            }
            o << " | " << num(t(n)) << mark << " | " << fixed(ratio, 2);
        }
        o << " |\n";
        const double goal = copy_goal(e.c.id);
        // The goal is tested against the unrounded ratio, so 1.304 prints as 1.30 and still misses
        // a goal of 1.3.
        if (goal != 0 && have(copy))
            copyTargets.push_back(e.c.label + ": " + fixed(ours / t(copy), 2) + "× the copy limit, goal ≤ " +
                                  fixed(goal, 1) + "×" + (ours / t(copy) <= goal ? " (met)" : " (**not met**)"));
    }
    if (!notes.empty()) {
        o << "\nWhat the peers made of the files (compared once with the expected pixels, before timing; "
             "our own output is checked the same way):\n\n";
        for (size_t i = 0; i < notes.size(); ++i) o << (i + 1) << ". " << notes[i] << "\n";
    }
    o << "\nn/a: the peer cannot read the case (it has no reader for it, or refused the file).\n";

    o << corpus_table(corpus, got);

    o << "\n## Description and format check\n\n";
    o << "`GetFileInfo` and `CheckImageFormat` on the same files (animated cursors are told by their "
         "signature, so they have no format check).\n\n";
    o << "| Case | GetFileInfo µs | Bytes read | CheckImageFormat µs | Bytes read |\n|---|--:|--:|--:|--:|\n";
    for (const auto& ep : entries) {
        const Entry& e = *ep;
        const std::string info = "info/" + e.c.id, check = "check/" + e.c.id;
        // Cases that ask for one size have neither benchmark, since main() registers none for
        // them, and so get no row here.
        if (!have(info) && !have(check)) continue;
        o << "| " << e.c.label << " | " << (have(info) ? num(t(info)) : "–") << " | " << e.infoBytes << " | "
          << (have(check) ? num(t(check)) : "n/a") << " | " << (e.checked ? std::to_string(e.checkBytes) : "n/a")
          << " |\n";
    }
    o << "\nBytes read: counted through a stream wrapper for loads (the export's probe, then its loader) "
         "and checks; for descriptions, what `GetFileInfo` reads by its reading order.\n";

    o << "\n## Targets\n\n";
    if (copyTargets.empty()) o << "- Copy limit: none of the cases with a goal was run.\n";
    for (const std::string& s : copyTargets) o << "- " << s << ".\n";
    // Has to come before the test of allPeers, which starts out true and would otherwise report
    // the target as met with no comparison made.
    if (peerCells == 0)
        o << "- Peers: none was run.\n";
    else if (allPeers)
        o << "- Faster than every peer on every case a peer reads: met (" << peerCells << " comparisons).\n";
    else {
        o << "- Faster than every peer on every case a peer reads: **not met** on " << shortPeer.size() << " of "
          << peerCells << ":";
        for (size_t i = 0; i < shortPeer.size(); ++i) o << (i ? "," : "") << " " << shortPeer[i];
        o << ".\n";
    }
    return o.str();
}

// "case", id, label, pixels; "time", benchmark name, CPU µs per call;
// "cpu", the processor's name. One record a line, tab-separated.
bool write_times(const std::string& path, const std::vector<std::unique_ptr<Entry>>& entries,
                 const Collector& got) {
    // A path that cannot be opened leaves the stream in a failed state. The writes then do nothing
    // and the result is false.
    std::ofstream out(path);
    out << "cpu\t" << first_line("/proc/cpuinfo", "model name") << "\n";
    // Written for all table cases, even those a filter kept from running, so a case line does not
    // promise a time line.
    for (const auto& ep : entries) out << "case\t" << ep->c.id << "\t" << ep->c.label << "\t" << ep->c.pixels() << "\n";
    // Covers all collected benchmarks, the corpus ones included. Four fixed decimals keep more of
    // a short time than num() would: 0.0123 µs stays 0.0123, not 0.012.
    for (const auto& m : got.micros) out << "time\t" << m.first << "\t" << fixed(m.second, 4) << "\n";
    return bool(out);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    using namespace bench;

    // Our own option, then Google Benchmark's with our defaults in front.
    std::string outPath, timesPath;
    std::vector<char*> args{argv[0]};
    static char reps[] = "--benchmark_repetitions=5";
    static char minTime[] = "--benchmark_min_time=0.1";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    // Repetitions spread over the whole run, in random order: a burst of
    // load on a shared machine then falls on every benchmark alike.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.push_back(reps);
    args.push_back(minTime);
    args.push_back(aggregates);
    args.push_back(interleave);
    for (int i = 1; i < argc; ++i) {
        // An --out or --times that comes last, with no value after it, falls through to Google
        // Benchmark's options and ends the program as an unrecognised argument.
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            outPath = argv[++i];
        } else if (std::strncmp(argv[i], "--out=", 6) == 0) {
            outPath = argv[i] + 6;
        } else if (std::strcmp(argv[i], "--times") == 0 && i + 1 < argc) {
            timesPath = argv[++i];
        } else {
            args.push_back(argv[i]);  // later options win
        }
    }
    // Counted before the null is added, because an argument array ends with a null that its count
    // does not include.
    int n = static_cast<int>(args.size());
    args.push_back(nullptr);
    // Takes the options it knows out of the array and lowers n to match, so whatever then remains
    // after the program name is an error.
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 2;

    std::vector<Peer> peerList = peers();
    // A peer that is not available gets no column and no benchmarks, unlike one that merely
    // refuses a file, which shows as n/a.
    std::vector<Peer> shown;
    for (const Peer& p : peerList)
        if (p.available) shown.push_back(p);

    // Everything known before timing: our output against the expected
    // pixels, the bytes read, what each peer can read.
    std::vector<std::unique_ptr<Entry>> entries;
    for (Case& c : make_cases()) {
        auto e = std::make_unique<Entry>();
        // Moved, not copied, as the case holds the file and all its expected pixels. From here on
        // only e->c may be read, because c is left empty.
        e->c = std::move(c);
        {
            // The block ends the life of this Source before the byte counts and the peers' decodes
            // begin.
            Source s;
            uint32_t r = s.load(e->c);
            e->oursMatch = r == RCOK && pages_match(s, e->c);
            if (!e->oursMatch)
                std::cerr << "warning: " << e->c.id << ": our output is not the expected one (result "
                          << host::fourcc(r) << ")\n";
        }
        e->loadBytes = bytes_read_by_load(e->c);
        e->infoBytes = bytes_read_by_info(e->c);
        e->checked = e->c.kind != Kind::Animated;
        // An animated cursor gets the icon format here too, but checked is false for it, so the
        // value is not used.
        e->formatId = e->c.kind == Kind::Cursor ? FORMAT_CUR : FORMAT_ICO;
        if (e->checked) e->checkBytes = bytes_read_by_check(e->c, e->formatId);
        e->bottomUp = rows_bottom_up(e->c);
        for (const Peer& p : shown) {
            // One trial decode decides whether this peer is timed on the case at all. Comparing
            // pixels makes sense only after it succeeded.
            bool ok = p.decode(e->c);
            e->peerDecodes[p.id] = ok;
            if (!ok) continue;
            PeerCheck check = p.compare(e->c);
            if (!check.differs.empty())
                std::cerr << "note: " << p.name << ", " << e->c.id << " (" << check.width << "×" << check.height
                          << "): " << check.differs << "\n";
            e->peerChecks[p.id] = check;
        }
        entries.push_back(std::move(e));
    }

    for (const auto& ep : entries) {
        // The benchmarks get this raw pointer and run much later, from RunSpecifiedBenchmarks. The
        // entries must stay in place and unchanged until then.
        const Entry* e = ep.get();
        const std::string& id = e->c.id;
        benchmark::RegisterBenchmark(("load/" + id).c_str(), bm_load, e)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("copy/" + id).c_str(), bm_copy, e)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("alloc/" + id).c_str(), bm_alloc, e)->Unit(benchmark::kMicrosecond);
        for (const Peer& p : shown)
            if (e->peerDecodes.at(p.id))
                benchmark::RegisterBenchmark((std::string(p.id) + "/" + id).c_str(), bm_peer, e, p)
                    ->Unit(benchmark::kMicrosecond);
        if (e->c.preferredSize != 0xFFFFFFFFu) continue;  // the same bytes as the whole-file case
        benchmark::RegisterBenchmark(("info/" + id).c_str(), bm_info, e)->Unit(benchmark::kMicrosecond);
        if (e->checked)
            benchmark::RegisterBenchmark(("check/" + id).c_str(), bm_check, e)->Unit(benchmark::kMicrosecond);
    }

    CorpusRun corpus;
    // Loads all the corpus files now, before any timing starts, and also sets the refused count
    // that the report prints.
    for (Case& c : corpus_cases(&corpus.refused)) {
        auto e = std::make_unique<Entry>();
        e->c = std::move(c);
        e->oursMatch = true;  // the expected pages are our own output
        e->bottomUp = rows_bottom_up(e->c);
        corpus.entries.push_back(std::move(e));
    }
    // Short runs: the corpus has some eighty files.
    for (const auto& ep : corpus.entries) {
        // This minimum replaces the general 0.1 s for these benchmarks. With eighty files, two
        // benchmarks each and five repetitions, that is at least 16 s in place of 80 s.
        benchmark::RegisterBenchmark(("corpus/load/" + ep->c.id).c_str(), bm_load, ep.get())
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.02);
        benchmark::RegisterBenchmark(("corpus/copy/" + ep->c.id).c_str(), bm_copy, ep.get())
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.02);
    }
    // The same list goes to the registration and later to the inflate table, so both work on the
    // same cases. It points into entries, which must not be changed in between.
    std::vector<const Case*> cases;
    for (const auto& ep : entries) cases.push_back(&ep->c);
    register_inflate_benchmarks(cases);

    // The console report goes to stderr: stdout is for the table.
    Collector collector;
    collector.SetOutputStream(&std::cerr);
    collector.SetErrorStream(&std::cerr);
    // Fills the collector through ReportRuns, so the tables can be built only after this returns.
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    std::string md = "# tamb benchmarks\n\n" + table(entries, collector, shown, corpus) +
                     inflate_table(cases, collector.micros);
    // Printed before either file is written, so a path that cannot be written does not lose the
    // results of a long run.
    std::cout << md;
    // A failure here ends the program with 1 before the --out file is tried.
    if (!timesPath.empty() && !write_times(timesPath, entries, collector)) {
        std::cerr << "cannot write " << timesPath << "\n";
        return 1;
    }
    if (!outPath.empty()) {
        std::ofstream out(outPath);
        out << md;
        if (!out) {
            std::cerr << "cannot write " << outPath << "\n";
            return 1;
        }
        std::cerr << "table written to " << outPath << "\n";
    }
    return 0;
}
