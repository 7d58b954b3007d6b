// A small driver for profilers (valgrind --tool=callgrind): loads one case
// through the exports the given number of times, nothing else.
//
//   tamb_bench_profile CASE [ITERATIONS]     CASE as in the benchmark names
//   tamb_bench_profile --list
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/cases.h"
#include "bench/ours.h"
#include "plugin/codes.h"

int main(int argc, char** argv) {
    using namespace bench;
    std::vector<Case> cases = make_cases();
    if (argc < 2 || std::strcmp(argv[1], "--list") == 0) {
        for (const Case& c : cases) std::printf("%s\n", c.id.c_str());
        return argc < 2 ? 2 : 0;
    }
    long iterations = argc > 2 ? std::atol(argv[2]) : 1000;
    for (const Case& c : cases) {
        if (c.id != argv[1]) continue;
        Source s;
        uint32_t last = RCOK;
        for (long i = 0; i < iterations; ++i) {
            last = s.load(c);
            s.clear();
        }
        std::printf("%s: %ld loads, last result %s\n", c.id.c_str(), iterations, last == RCOK ? "RCOK" : "not RCOK");
        return last == RCOK ? 0 : 1;
    }
    std::fprintf(stderr, "no case %s (--list shows them)\n", argv[1]);
    return 2;
}
