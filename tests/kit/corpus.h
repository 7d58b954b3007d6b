// Real files from other projects' test suites, read at run time from
// ../shared/corpus beside the checkout (or $TAMB_CORPUS); tests skip when
// the folder is absent.
#pragma once

#include <string>
#include <vector>

#include "tests/kit/builder.h"

namespace kit {

std::string corpus_dir();
// Every file below dir whose name has an extension, sorted.
std::vector<std::string> files_under(const std::string& dir);
Bytes read_all(const std::string& path);

}  // namespace kit
