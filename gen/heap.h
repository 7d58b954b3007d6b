// Object creation that reports a lack of memory as null instead of relying
// on a throwing allocator: the Windows runtime's global allocation function
// returns null, the Linux one throws, and the library must behave the same.
#pragma once

#include "platform/platform.h"

namespace gen {

// Allocates and constructs a T, or returns null when there is no memory. An
// exception from T's constructor releases the storage and passes on.
template <class T, class... Args>
T* make(Args... args) {
    void* storage = plat::alloc_object(sizeof(T));
    if (storage == nullptr) return nullptr;
    try {
        return new (storage, plat::placement_tag()) T(args...);
    } catch (...) {
        plat::free_object(storage);
        throw;
    }
}

// The counterpart of make, and of a plain delete of a non-polymorphic object.
template <class T>
void destroy(T* object) {
    if (object == nullptr) return;
    object->~T();
    plat::free_object(object);
}

}  // namespace gen
