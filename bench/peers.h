// Other decoders of the same files, through their public C APIs, from the
// same bytes in memory. Each decode makes the peer's image(s) and frees
// them; it answers false when the peer cannot read the case.
#pragma once

#include <cstdint>
#include <string>

#include "bench/cases.h"

namespace bench {

// What a peer made of a case, compared with the expected pixels.
struct PeerCheck {
    uint32_t width = 0, height = 0;  // of the image it gave (the first frame of an animation)
    std::string differs;             // "" when it agrees with the expected page of that size
};

struct Peer {
    const char* name;      // column heading
    const char* id;        // part of the benchmark names
    bool available;        // built with the library
    bool (*decode)(const Case& c);
    // Decodes once and compares with the expected pages. Only called when
    // decode succeeds.
    PeerCheck (*compare)(const Case& c);
};

const Peer& gdk_peer();
const Peer& libpng_peer();  // PNG images only
const Peer& sdl_peer();

// The PNG stream that the case's first directory entry points at; false
// when that image is not one.
bool embedded_png(const Case& c, kit::Bytes* stream);

}  // namespace bench
