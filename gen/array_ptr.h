// gen::array_ptr<T>: a growable array of pointers that may own the objects
// they point to. Shared with the host (its page list and filter list are
// such arrays), so the layout is fixed: table pointer, count, capacity,
// initial_size, grow_by, owns, data. The pointer storage lives on the C heap
// (realloc/free); owned objects are released with the global release
// function after their destructor has run.
#pragma once

#include "platform/platform.h"
#include "gen/array.h"
#include "gen/error.h"
#include "gen/heap.h"

namespace gen {

template <class T>
class array_ptr : public base_array {
public:
    typedef int (*compare_fn)(T* const* slot, T* const* key);

    array_ptr(u32 initial_size_, u32 grow_by_, int owns_flag)
        : count(0), capacity(0), initial_size(initial_size_), grow_by(grow_by_), owns(owns_flag == 1), data(nullptr) {
        if (initial_size_ > 0) {
            data = static_cast<T**>(plat::realloc(nullptr, bytes_for(initial_size_)));
            if (data == nullptr) throw genlib_out_of_memory();
            capacity = initial_size_;
        }
    }

    ~array_ptr() override {
        if (owns) delete_elements(0, count);
        if (data != nullptr) plat::free(data);
    }

    virtual int find(T* key, compare_fn compare) const {
        for (u32 i = 0; i < count; ++i)
            if (compare(&data[i], &key) == 0) return static_cast<int>(i);
        return -1;
    }

    // Grows the pointer storage to n slots, or cuts the array down to n
    // pointers (deleting the cut objects when owning). A storage that cannot
    // grow throws genlib_out_of_memory and leaves the array unchanged.
    void set_size(u32 n) {
        if (n > capacity) {
            T** grown = static_cast<T**>(plat::realloc(data, bytes_for(n)));
            if (grown == nullptr) throw genlib_out_of_memory();
            data = grown;
            capacity = n;
        } else if (n < count) {
            if (owns) delete_elements(n, count - n);
            count = n;
        }
    }

    void add(T* p) {
        if (capacity == count) {
            u32 step = grow_by != 0 ? grow_by : 1;  // a zero step still makes room
            if (capacity > 0xFFFFFFFFu - step) throw genlib_out_of_memory();
            set_size(capacity + step);
        }
        data[count] = p;
        ++count;
    }

    T** at(u32 i) {
        if (i >= count) throw genlib_out_of_range(i, count);
        return &data[i];
    }

    // Deletes the owned objects in slots first .. min(count, first + n) - 1.
    // Slots and count stay as they are: callers fix the count afterwards.
    void delete_elements(u32 first, u32 n) {
        if (!owns) return;
        u32 end = count;
        if (first < count && n < count - first) end = first + n;
        for (u32 i = first; i < end; ++i) destroy(data[i]);
    }

    // Moves source's pointers (and its ownership, if it had it) into this
    // array. The source keeps its pointers but no longer owns the objects.
    array_ptr& operator=(array_ptr& source) {
        if (&source == this) return *this;
        if (owns) delete_elements(0, count);
        count = 0;
        // Room first: should it fail, the source still owns its objects.
        set_size(initial_size > source.count ? initial_size : source.count);
        if (source.owns) {
            source.owns = false;
            owns = true;
        } else {
            owns = false;
        }
        if (source.count != 0) plat::memcpy(data, source.data, static_cast<usize>(source.count) * sizeof(T*));
        count = source.count;
        return *this;
    }

    u32 count;
    u32 capacity;
    u32 initial_size;
    u32 grow_by;
    bool owns;
    T** data;

private:
    static usize bytes_for(u32 n) {
        if (static_cast<u64>(n) * sizeof(T*) > static_cast<usize>(-1)) throw genlib_out_of_memory();
        return static_cast<usize>(n) * sizeof(T*);
    }

    array_ptr(const array_ptr&) = delete;
};

// Layouts shared with the host, for the 32-bit target.
TAMB_ASSERT_SIZE(array<char>, 24);
TAMB_ASSERT_OFFSET(array<char>, count, 4);
TAMB_ASSERT_OFFSET(array<char>, capacity, 8);
TAMB_ASSERT_OFFSET(array<char>, initial_size, 12);
TAMB_ASSERT_OFFSET(array<char>, grow_by, 16);
TAMB_ASSERT_OFFSET(array<char>, data, 20);
TAMB_ASSERT_SIZE(array_ptr<base_array>, 28);
TAMB_ASSERT_OFFSET(array_ptr<base_array>, count, 4);
TAMB_ASSERT_OFFSET(array_ptr<base_array>, capacity, 8);
TAMB_ASSERT_OFFSET(array_ptr<base_array>, initial_size, 12);
TAMB_ASSERT_OFFSET(array_ptr<base_array>, grow_by, 16);
TAMB_ASSERT_OFFSET(array_ptr<base_array>, owns, 20);
TAMB_ASSERT_OFFSET(array_ptr<base_array>, data, 24);

}  // namespace gen
