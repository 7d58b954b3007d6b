// gen::array<T>: a growable array of plain elements copied bytewise.
//
// Its layout is shared with the host (it sits inside descriptors and pages),
// so the members and their order are fixed: table pointer, count, capacity,
// initial_size, grow_by, data. Growth is exact, never doubling: add() grows
// by grow_by elements, set_size() to exactly the size asked for.
#pragma once

#include "platform/platform.h"
#include "gen/error.h"

namespace gen {

class base_array {
public:
    virtual ~base_array() {}
};

template <class T>
class array : public base_array {
public:
    typedef int (*compare_fn)(const T* element, const T* key);

    array(u32 initial_size_, u32 grow_by_)
        : count(0), capacity(0), initial_size(initial_size_), grow_by(grow_by_), data(nullptr) {
        set_size(initial_size_);
    }

    ~array() override { plat::free_object(data); }

    virtual int find(const T* key, compare_fn compare) const {
        for (u32 i = 0; i < count; ++i)
            if (compare(&data[i], key) == 0) return static_cast<int>(i);
        return -1;
    }

    // Room for n elements; cuts count down to n but never raises it. Throws
    // genlib_out_of_memory and leaves the array unchanged when n elements
    // cannot be had.
    void set_size(u32 n) {
        if (n <= capacity) {
            if (count > n) count = n;
            return;
        }
        if (static_cast<u64>(n) * sizeof(T) > static_cast<usize>(-1)) throw genlib_out_of_memory();
        T* grown = static_cast<T*>(plat::alloc_object(static_cast<usize>(n) * sizeof(T)));
        if (grown == nullptr) throw genlib_out_of_memory();
        if (count != 0) plat::memcpy(grown, data, static_cast<usize>(count) * sizeof(T));
        plat::free_object(data);
        data = grown;
        capacity = n;
    }

    void add(const T& x) {
        if (capacity - count < 1) {
            u32 step = grow_by != 0 ? grow_by : 1;  // a zero step still makes room
            if (capacity > 0xFFFFFFFFu - step) throw genlib_out_of_memory();
            // x may be one of our own elements: keep its bytes before the
            // storage it lives in is released.
            alignas(T) unsigned char held[sizeof(T)];
            plat::memcpy(held, &x, sizeof(T));
            set_size(capacity + step);
            plat::memcpy(&data[count], held, sizeof(T));
        } else {
            plat::memcpy(&data[count], &x, sizeof(T));
        }
        ++count;
    }

    T* at(u32 i) {
        if (i >= count) throw genlib_out_of_range(i, count);
        return &data[i];
    }
    const T* at(u32 i) const {
        if (i >= count) throw genlib_out_of_range(i, count);
        return &data[i];
    }

    // Hands the storage to the caller, who releases it with the global
    // release function.
    T* detach() {
        T* storage = data;
        data = nullptr;
        count = 0;
        capacity = 0;
        return storage;
    }

    u32 count;
    u32 capacity;
    u32 initial_size;
    u32 grow_by;
    T* data;

private:
    array(const array&) = delete;
    array& operator=(const array&) = delete;
};

}  // namespace gen
