// The real files of the shared corpus beside the checkout, as benchmark
// cases: each valid file that a load takes, with the pages our own load
// makes of it (the copy limit copies those bytes).
#pragma once

#include <string>
#include <vector>

#include "bench/cases.h"
#include "tests/kit/corpus.h"

namespace bench {

// The corpus folder, as the tests find it: $TAMB_CORPUS, else the build's
// TAMB_CORPUS_DIR.
using kit::corpus_dir;

// The files under corpus_dir()/valid that load with RCOK into at least one
// page, read now, in name order; none when the folder is absent. *refused
// counts the other files.
std::vector<Case> corpus_cases(size_t* refused);

}  // namespace bench
