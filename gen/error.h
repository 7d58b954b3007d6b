// The support library's exceptions, thrown by value. Inside the library only
// the containers throw; the exports catch at their boundary.
#pragma once

#include "platform/types.h"

namespace gen {

class genlib_error {};

class genlib_out_of_memory : public genlib_error {};

class genlib_out_of_range : public genlib_error {
public:
    genlib_out_of_range(u32 index_, u32 size_) : index(index_), size(size_) {}
    ~genlib_out_of_range() {}

    u32 index;  // the index asked for
    u32 size;   // the array's count at that moment
};

}  // namespace gen
