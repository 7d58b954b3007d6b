// The plug-in as a host drives it from memory, without the test host's
// call records (they would grow with every iteration): a source record whose
// pixel callbacks hand out and take back the platform's pixel memory, and a
// progress callback that always goes on.
#pragma once

#include <cstdint>

#include "bench/cases.h"
#include "plugin/exports.h"

namespace bench {

class Source {
public:
    Source();
    ~Source();

    // LoadImageData on the case's bytes; the pages stay in `source` until clear().
    uint32_t load(const Case& c);
    // Frees every page and its pixels, as a host does when it is done.
    void clear();
    // GetFileInfo on the case's bytes; the record is destroyed at once.
    uint32_t info(const Case& c);

    SourceDesc source;

private:
    void point_at(const Case& c);
};

// Bytes delivered to the library by a load (the export's probe of the
// first bytes, then the icon or animated cursor loader) and by a format
// check, counted through a stream wrapper.
uint64_t bytes_read_by_load(const Case& c);
uint64_t bytes_read_by_check(const Case& c, uint32_t formatId);
// What GetFileInfo reads, from its reading order (its stream cannot be
// wrapped from outside): see the definition.
uint64_t bytes_read_by_info(const Case& c);

// True when the pages of the last load are the case's expected pages.
bool pages_match(const Source& s, const Case& c);

}  // namespace bench
