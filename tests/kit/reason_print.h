// Reasons print as their words in test failures.
#pragma once

#include <ostream>

#include "formats/reason.h"

namespace formats {

inline void PrintTo(Reason reason, std::ostream* os) {
    *os << static_cast<int>(reason) << " (" << reason_words(reason) << ")";
}

}  // namespace formats
