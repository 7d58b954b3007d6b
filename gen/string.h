// gen::basic_string<char>: a gen::array<char> that keeps its characters
// followed by a 0 byte. count includes the terminator once the string has
// been given a text (the empty text counts 1); a string never given one has
// count 0. Same layout as the array, so it can sit inside host records.
#pragma once

#include "platform/platform.h"
#include "gen/array.h"

namespace gen {

template <class C>
class basic_string;

template <>
class basic_string<char> : public array<char> {
public:
    basic_string() : array<char>(64, 32) {
        if (capacity != 0) data[0] = 0;
    }

    explicit basic_string(const char* s) : array<char>(64, 32) {
        if (s == nullptr) {
            if (capacity != 0) data[0] = 0;
        } else {
            assign(s, static_cast<u32>(plat::strlen(s)));
        }
    }

    // Replaces the content with the n bytes at s (0 bytes included) and a
    // terminator. A null s only empties the visible text.
    basic_string& assign(const char* s, u32 n) {
        if (s == nullptr) {
            if (capacity != 0) data[0] = 0;
            return *this;
        }
        if (n == 0) {
            set_size(1);
            count = 1;
            data[0] = 0;
            return *this;
        }
        if (n == 0xFFFFFFFFu) throw genlib_out_of_memory();
        // s may point into our own storage: find it again after a growth,
        // and copy before the terminator can overwrite one of its bytes.
        usize at = reinterpret_cast<usize>(s), start = reinterpret_cast<usize>(data);
        const bool own = data != nullptr && at >= start && at - start < capacity;
        set_size(n + 1);
        if (own) s = data + (at - start);
        plat::memmove(data, s, n);
        data[n] = 0;
        count = n + 1;
        return *this;
    }

    u32 length() const { return count == 0 ? 0 : count - 1; }
};

typedef basic_string<char> string;

TAMB_ASSERT_SIZE(basic_string<char>, 24);

}  // namespace gen
