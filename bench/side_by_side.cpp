// Sets the benchmark times of the 64-bit and the 32-bit build side by side
// (tamb.dll is 32-bit code), with each build's copy limit and peers of its
// own word size, and the word-size goals marked met or not.
//
//   tamb_bench_side_by_side TIMES64 TIMES32
//
// TIMES64 and TIMES32 are what `tamb_bench --times FILE` wrote. The
// Markdown table goes to stdout.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One build's times file. `labels` is keyed by case id, but `micros` by the full benchmark name,
// such as "load/" followed by an id.
struct Run {
    std::string cpu;
    std::vector<std::string> ids;  // in the order of the table
    std::map<std::string, std::string> labels;
    std::map<std::string, double> micros;

    bool has(const std::string& name) const { return micros.count(name) != 0; }
    // Throws for a name that was not run, so callers ask has() first.
    double at(const std::string& name) const { return micros.at(name); }
};

// Fills *run from tab-separated lines whose first field is cpu, case or time; other lines, and
// those with too few fields, are passed over. Answers false only when the file cannot be opened,
// so an empty file gives an empty run. A name timed twice keeps its last value.
bool read_run(const char* path, Run* run) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
        if (f.size() >= 2 && f[0] == "cpu") run->cpu = f[1];
        if (f.size() >= 3 && f[0] == "case") {
            run->ids.push_back(f[1]);
            run->labels[f[1]] = f[2];
        }
        if (f.size() >= 3 && f[0] == "time") run->micros[f[1]] = std::stod(f[2]);
    }
    return true;
}

std::string fixed(double v, int decimals) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

// The decimals are picked from the value before rounding: 123.4 gives "123", 12.34 gives "12.3"
// and 1.234 gives "1.23".
std::string num(double v) { return fixed(v, v >= 100 ? 0 : v >= 10 ? 1 : 2); }

// a ÷ b as a cell, or – when either was not run.
std::string ratio(const Run& ra, const std::string& a, const Run& rb, const std::string& b) {
    return ra.has(a) && rb.has(b) ? fixed(ra.at(a) / rb.at(b), 2) : "–";
}

// One row of the goals table. `measure` is asked for each id, and the goal is met when no case
// that ran exceeds `limit`.
struct Goal {
    std::string what;
    std::vector<std::string> ids;
    // The ratio of one case: 0 when it was not run.
    double (*measure)(const Run& r64, const Run& r32, const std::string& id);
    double limit;
};

// Like ratio(), but as a number to compare with a limit; main() skips the 0 before judging.
double quotient(const Run& ra, const std::string& a, const Run& rb, const std::string& b) {
    return ra.has(a) && rb.has(b) ? ra.at(a) / rb.at(b) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Run r64, r32;
    // argc is tested first, so both arguments are read only when they exist. A file that cannot be
    // opened ends in the same usage text and exit code 2.
    if (argc != 3 || !read_run(argv[1], &r64) || !read_run(argv[2], &r32)) {
        std::cerr << "usage: tamb_bench_side_by_side TIMES64 TIMES32 (files written by tamb_bench --times)\n";
        return 2;
    }
    std::ostringstream o;
    o << "## Both word sizes\n\n"
      << "CPU: " << r64.cpu << ". One run of each build, one after the other; times are CPU µs per call "
         "(medians), through the exports from memory as in the tables above. Each build's copy limit and "
         "peers are of its own word size.\n\n"
      << "| Case | 64-bit µs | 32-bit µs | 32 ÷ 64 | 64-bit ÷ copy | 32-bit ÷ copy | 64-bit ÷ libpng | "
         "32-bit ÷ libpng | 64-bit ÷ libspng | 32-bit ÷ libspng |\n"
      << "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n";
    // Rows and labels follow the 64-bit file's case lines; a case listed only in the 32-bit file
    // gets no row. One timed in a single build keeps its row, with – for the other.
    for (const std::string& id : r64.ids) {
        const std::string load = "load/" + id;
        if (!r64.has(load) && !r32.has(load)) continue;
        o << "| " << r64.labels[id] << " | " << (r64.has(load) ? num(r64.at(load)) : "–") << " | "
          << (r32.has(load) ? num(r32.at(load)) : "–") << " | " << ratio(r32, load, r64, load);
        // Each peer is compared within one run: a 64-bit load of 3 µs and a 64-bit copy of 1.5 µs
        // give 2.00. The order of the prefixes has to match the header's columns.
        for (const char* other : {"copy/", "libpng/", "spng/"})
            o << " | " << ratio(r64, load, r64, other + id) << " | " << ratio(r32, load, r32, other + id);
        o << " |\n";
    }
    // The heading waits for the first row, so runs without inflate times leave no empty table.
    bool inflate = false;
    for (const std::string& id : r64.ids) {
        const std::string name = "inflate/" + id;
        if (!r64.has(name) && !r32.has(name)) continue;
        if (!inflate)
            o << "\n| Inflate alone | 64-bit µs | 32-bit µs | 32 ÷ 64 | 64-bit ÷ libdeflate | 32-bit ÷ libdeflate |\n"
                 "|---|--:|--:|--:|--:|--:|\n";
        inflate = true;
        o << "| " << r64.labels[id] << " | " << (r64.has(name) ? num(r64.at(name)) : "–") << " | "
          << (r32.has(name) ? num(r32.at(name)) : "–") << " | " << ratio(r32, name, r64, name) << " | "
          << ratio(r64, name, r64, "libdeflate/" + id) << " | " << ratio(r32, name, r32, "libdeflate/" + id)
          << " |\n";
    }

    // These have to equal the ids in the times files; one that does not counts as not run and
    // drops out of its goal.
    const std::vector<std::string> bitmaps256 = {"ico_256x256_1",  "ico_256x256_4",  "ico_256x256_8",
                                                 "ico_256x256_16", "ico_256x256_24", "ico_256x256_32",
                                                 "ico_7sizes_32"};
    const std::vector<std::string> small = {"ico_16x16_1",  "ico_16x16_4",  "ico_16x16_8",
                                            "ico_16x16_16", "ico_16x16_24", "ico_16x16_32"};
    // Every `measure` gets the 64-bit run first and the 32-bit run second, so the word-size goals
    // divide the second by the first.
    const Goal goals[] = {
        {"32-bit ÷ 64-bit, 256×256 bitmaps of every depth and the 7-size icon", bitmaps256,
         [](const Run& a, const Run& b, const std::string& id) { return quotient(b, "load/" + id, a, "load/" + id); },
         1.3},
        {"32-bit ÷ 64-bit, 256×256 PNG", {"ico_256x256_png"},
         [](const Run& a, const Run& b, const std::string& id) { return quotient(b, "load/" + id, a, "load/" + id); },
         1.25},
        {"32-bit PNG ÷ 32-bit libpng", {"ico_256x256_png"},
         [](const Run&, const Run& b, const std::string& id) { return quotient(b, "load/" + id, b, "libpng/" + id); },
         0.5},
        {"64-bit, 256×256 8-bit ÷ copy", {"ico_256x256_8"},
         [](const Run& a, const Run&, const std::string& id) { return quotient(a, "load/" + id, a, "copy/" + id); },
         2.5},
        {"64-bit, 16×16 every depth ÷ copy", small,
         [](const Run& a, const Run&, const std::string& id) { return quotient(a, "load/" + id, a, "copy/" + id); },
         2.5},
        {"64-bit, animated cursor 60 frames 32×32, 120 steps ÷ copy", {"ani_60x32x32_32"},
         [](const Run& a, const Run&, const std::string& id) { return quotient(a, "load/" + id, a, "copy/" + id); },
         1.5},
        {"64-bit, 256×256 PNG ÷ libpng", {"ico_256x256_png"},
         [](const Run& a, const Run&, const std::string& id) { return quotient(a, "load/" + id, a, "libpng/" + id); },
         0.45},
        {"64-bit, inflate alone ÷ libdeflate", {"ico_256x256_png"},
         [](const Run& a, const Run&, const std::string& id) {
             return quotient(a, "inflate/" + id, a, "libdeflate/" + id);
         },
         1.0},
    };
    o << "\n## Word-size and speed goals\n\n| Goal | Measured | Limit | |\n|---|---|--:|---|\n";
    for (const Goal& g : goals) {
        std::string measured;
        // The verdict rests on the cases that ran. With a limit of 1.3, ratios of 1.10 and 1.42
        // leave `worst` at 1.42 and the goal not met, although the first case passes.
        bool met = true, any = false;
        double worst = 0;
        for (const std::string& id : g.ids) {
            const double v = g.measure(r64, r32, id);
            if (v == 0) continue;
            any = true;
            met = met && v <= g.limit;
            if (v > worst) worst = v;
            if (g.ids.size() > 1) measured += (measured.empty() ? "" : ", ") + r64.labels[id] + " " + fixed(v, 2);
        }
        // A goal with one case gathers no labelled list in the loop, so its cell is filled from
        // `worst`, which is then that case's ratio.
        if (g.ids.size() == 1) measured = any ? fixed(worst, 2) : "";
        o << "| " << g.what << " | " << (any ? measured : "not run") << " | ≤ " << fixed(g.limit, 2) << " | "
          << (!any ? "–" : met ? "met" : "**not met** (worst " + fixed(worst, 2) + ")") << " |\n";
    }
    // A missed goal shows only in the table; the exit code stays 0.
    std::cout << o.str();
    return 0;
}
