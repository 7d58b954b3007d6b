// Real files from other projects' test suites, read at run time where they
// lie: $TAMB_CORPUS, else the build's TAMB_CORPUS_DIR (../shared/corpus
// beside the checkout unless configured otherwise). Tests skip, and the
// benchmarks show no corpus rows, when the folder is absent.
#pragma once

#include <string>
#include <vector>

#include "tests/kit/builder.h"

namespace kit {

std::string corpus_dir();
// Every file below dir whose name has an extension, sorted; none when dir
// cannot be opened.
std::vector<std::string> files_under(const std::string& dir);
Bytes read_all(const std::string& path);

}  // namespace kit
