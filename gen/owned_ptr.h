// gen::owned_ptr<T>: holds one heap block from the global allocation function
// and releases it on every way out of the scope that made it.
#pragma once

#include "platform/platform.h"

namespace gen {

template <class T>
class owned_ptr {
public:
    explicit owned_ptr(T* p) : owns(p != nullptr), ptr(p) {}
    ~owned_ptr() {
        if (owns) plat::free_object(ptr);
        ptr = nullptr;
    }

    T* get() const { return ptr; }

    // Releases what it holds and takes p instead.
    void reset(T* p) {
        if (owns) plat::free_object(ptr);
        ptr = p;
        owns = p != nullptr;
    }

    bool owns;
    T* ptr;

private:
    owned_ptr(const owned_ptr&) = delete;
    owned_ptr& operator=(const owned_ptr&) = delete;
};

}  // namespace gen
