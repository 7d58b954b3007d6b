// The PNG case beside the PNG libraries: libspng as a peer of the whole
// decode, and the library's inflate alone against libdeflate's on the same
// zlib stream (the IDAT contents of the case's PNG image), as rows of their own.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "bench/cases.h"
#include "bench/peers.h"

namespace bench {

const Peer& spng_peer();  // PNG images only

// Registers inflate/CASE and libdeflate/CASE for each case whose first image
// is a PNG stream.
void register_inflate_benchmarks(const std::vector<const Case*>& cases);

// The Markdown section of those rows, from the CPU time per call in µs by
// benchmark name; empty when none ran.
std::string inflate_table(const std::vector<const Case*>& cases, const std::map<std::string, double>& micros);

}  // namespace bench
