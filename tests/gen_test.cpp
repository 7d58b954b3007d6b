// Tests of the support library: plain and pointer arrays, strings, the
// exceptions, owned_ptr and make/destroy.
//
// Double releases and leaks of the object allocator are left to the
// sanitizer build to catch; these tests check what can be seen from outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "gen/array.h"
#include "gen/array_ptr.h"
#include "gen/error.h"
#include "gen/heap.h"
#include "gen/owned_ptr.h"
#include "gen/string.h"
#include "platform/linux/accounting.h"

namespace {

// Makes the library's object allocator fail after `n` successes for as long
// as the guard lives, so a failing test cannot poison the ones after it.
class AllocFailure {
public:
    explicit AllocFailure(long n) { plat::objects_fail_after(n); }
    ~AllocFailure() { plat::objects_fail_after(-1); }
    AllocFailure(const AllocFailure&) = delete;
    AllocFailure& operator=(const AllocFailure&) = delete;
};

template <class A, class B>
::testing::AssertionResult Same(const char* what, const A& have, const B& want) {
    if (have == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": have " << have << ", want " << want;
}

::testing::AssertionResult SamePtr(const char* what, const void* have, const void* want) {
    return Same(what, have, want);
}

std::string Hex(const void* p, usize n) {
    std::ostringstream out;
    const u8* b = static_cast<const u8*>(p);
    for (usize i = 0; i < n; ++i) {
        if (i) out << ' ';
        static const char digits[] = "0123456789abcdef";
        out << digits[b[i] >> 4] << digits[b[i] & 15];
    }
    return out.str();
}

::testing::AssertionResult SameBytes(const char* what, const void* have, const std::string& want) {
    if (plat::memcmp(have, want.data(), want.size()) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": have " << Hex(have, want.size()) << ", want "
                                         << Hex(want.data(), want.size());
}

std::string Join(const std::vector<int>& v) {
    std::ostringstream out;
    out << '{';
    for (usize i = 0; i < v.size(); ++i) out << (i ? "," : "") << v[i];
    out << '}';
    return out.str();
}

// ---------------------------------------------------------------------------
// Exceptions

TEST(GenErrors, AllDeriveFromGenlibErrorAndCarryNoVirtualTable) {
    // The host catches by the common base, and the classes cross the DLL
    // boundary by value, so they must stay plain.
    static_assert(std::is_base_of<gen::genlib_error, gen::genlib_out_of_memory>::value, "");
    static_assert(std::is_base_of<gen::genlib_error, gen::genlib_out_of_range>::value, "");
    static_assert(!std::is_polymorphic<gen::genlib_out_of_range>::value, "");
    static_assert(!std::is_polymorphic<gen::genlib_out_of_memory>::value, "");

    gen::array<u32> a(4, 4);
    try {
        a.at(0);
        FAIL() << "at(0) on an empty array returned";
    } catch (const gen::genlib_error&) {
    }
    AllocFailure fail(0);
    try {
        a.set_size(5);
        FAIL() << "growth without memory returned";
    } catch (const gen::genlib_error&) {
    }
}

// ---------------------------------------------------------------------------
// gen::array<T>

struct Entry {
    u32 key;
    u32 value;
};

void Filled(gen::array<u32>& a, u32 n) {
    for (u32 i = 0; i < n; ++i) a.add(1000 + i);
}

TEST(GenArray, ConstructionReservesExactlyTheInitialSize) {
    struct Case {
        u32 initial, grow;
        bool hasData;
    } cases[] = {{64, 32, true}, {1, 1, true}, {0, 32, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "array(" << c.initial << ", " << c.grow << ")");
        gen::array<Entry> a(c.initial, c.grow);
        EXPECT_TRUE(Same("count", a.count, 0u));
        EXPECT_TRUE(Same("capacity", a.capacity, c.initial));
        EXPECT_TRUE(Same("initial_size", a.initial_size, c.initial));
        EXPECT_TRUE(Same("grow_by", a.grow_by, c.grow));
        EXPECT_TRUE(Same("has data", a.data != nullptr, c.hasData));
    }
}

TEST(GenArray, ConstructionWithoutMemoryThrows) {
    AllocFailure fail(0);
    EXPECT_THROW(gen::array<u32>(8, 4), gen::genlib_out_of_memory);
    // Nothing is asked of the allocator when no storage is wanted.
    EXPECT_NO_THROW(gen::array<u32>(0, 4));
}

TEST(GenArray, AddGrowsByExactlyGrowBy) {
    struct Case {
        u32 initial, grow, adds, wantCapacity;
    } cases[] = {
        {64, 32, 64, 64},   // full, not yet grown
        {64, 32, 65, 96},   // one step, no doubling
        {64, 32, 97, 128},  // second step
        {0, 32, 1, 32},     // first add to an array without storage
        {3, 1, 5, 5},
        {0, 0, 3, 3},  // a zero step must still make room, not write past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "array(" << c.initial << ", " << c.grow << ") after "
                                          << c.adds << " adds");
        gen::array<u32> a(c.initial, c.grow);
        Filled(a, c.adds);
        EXPECT_TRUE(Same("count", a.count, c.adds));
        EXPECT_TRUE(Same("capacity", a.capacity, c.wantCapacity));
        // Earlier elements must survive every move to a new block.
        for (u32 i = 0; i < c.adds; ++i) ASSERT_TRUE(Same("element", a.data[i], 1000 + i)) << "index " << i;
    }
}

TEST(GenArray, AddCopiesTheElementBytewise) {
    gen::array<Entry> a(1, 1);
    Entry e = {7, 0xDEADBEEF};
    a.add(e);
    e.value = 0;  // the array holds a copy, not a reference
    a.add(Entry{8, 9});
    EXPECT_TRUE(Same("[0].key", a.data[0].key, 7u));
    EXPECT_TRUE(Same("[0].value", a.data[0].value, 0xDEADBEEFu));
    EXPECT_TRUE(Same("[1].key", a.data[1].key, 8u));
}

// Appending one of the array's own elements, as a standard container allows:
// when the array is full, the element's storage is released by the growth
// before the copy would read it.
TEST(GenArray, AddOfItsOwnElement) {
    struct Case {
        const char* name;
        u32 initial, grow, before;  // elements held before the add
        u32 which;                  // index of the element appended again
        u32 wantCapacity;
    } cases[] = {
        {"full: the add grows", 3, 2, 3, 1, 5},
        {"full, last element", 3, 2, 3, 2, 5},
        {"room left: no growth", 4, 2, 3, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gen::array<Entry> a(c.initial, c.grow);
        for (u32 i = 0; i < c.before; ++i) a.add(Entry{i, 0xA0 + i});
        a.add(*a.at(c.which));
        EXPECT_TRUE(Same("count", a.count, c.before + 1));
        EXPECT_TRUE(Same("capacity", a.capacity, c.wantCapacity));
        EXPECT_TRUE(Same("new key", a.data[c.before].key, c.which));
        EXPECT_TRUE(Same("new value", a.data[c.before].value, 0xA0 + c.which));
        for (u32 i = 0; i < c.before; ++i) EXPECT_TRUE(Same("kept key", a.data[i].key, i)) << "index " << i;
    }
}

TEST(GenArray, SetSizeCutsWithoutReallocatingAndGrowsExactly) {
    gen::array<u32> a(64, 32);
    Filled(a, 20);
    u32* before = a.data;
    {
        // A cut must not touch the allocator at all.
        AllocFailure fail(0);
        a.set_size(10);
    }
    EXPECT_TRUE(Same("count after cut", a.count, 10u));
    EXPECT_TRUE(Same("capacity after cut", a.capacity, 64u));
    EXPECT_TRUE(SamePtr("data after cut", a.data, before));

    // Within the capacity but above the count: the count is never raised.
    a.set_size(40);
    EXPECT_TRUE(Same("count after set_size(40)", a.count, 10u));
    EXPECT_TRUE(Same("capacity after set_size(40)", a.capacity, 64u));

    a.set_size(100);
    EXPECT_TRUE(Same("count after growth", a.count, 10u));
    EXPECT_TRUE(Same("capacity after growth", a.capacity, 100u));
    for (u32 i = 0; i < 10; ++i) ASSERT_TRUE(Same("element", a.data[i], 1000 + i)) << "index " << i;

    a.set_size(0);
    EXPECT_TRUE(Same("count after set_size(0)", a.count, 0u));
    EXPECT_TRUE(Same("capacity after set_size(0)", a.capacity, 100u));
}

TEST(GenArray, ZeroInitialSizeHasNoStorageUntilAsked) {
    gen::array<u32> a(0, 4);
    a.set_size(0);
    EXPECT_EQ(a.data, nullptr) << "have storage after set_size(0), want none";
    a.set_size(3);
    ASSERT_NE(a.data, nullptr) << "have no storage after set_size(3), want some";
    EXPECT_TRUE(Same("capacity", a.capacity, 3u));
    EXPECT_TRUE(Same("count", a.count, 0u));
}

TEST(GenArray, GrowthWithoutMemoryThrowsAndLeavesTheArrayAlone) {
    struct Case {
        const char* name;
        std::function<void(gen::array<u32>&)> grow;
    } cases[] = {
        {"add on a full array", [](gen::array<u32>& a) { a.add(7); }},
        {"set_size above capacity", [](gen::array<u32>& a) { a.set_size(50); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gen::array<u32> a(4, 8);
        Filled(a, 4);
        u32* before = a.data;
        {
            AllocFailure fail(0);
            EXPECT_THROW(c.grow(a), gen::genlib_out_of_memory);
        }
        EXPECT_TRUE(SamePtr("data", a.data, before));
        EXPECT_TRUE(Same("count", a.count, 4u));
        EXPECT_TRUE(Same("capacity", a.capacity, 4u));
        for (u32 i = 0; i < 4; ++i) ASSERT_TRUE(Same("element", a.data[i], 1000 + i)) << "index " << i;

        // Once memory is back the same call works.
        c.grow(a);
        EXPECT_GT(a.capacity, 4u) << "have capacity " << a.capacity << ", want it grown";
    }
}

TEST(GenArray, AtChecksAgainstCountNotCapacity) {
    gen::array<u32> a(8, 8);
    Filled(a, 3);
    EXPECT_EQ(a.at(2), &a.data[2]) << "at(2) does not point into the storage";
    *a.at(1) = 5;
    EXPECT_TRUE(Same("element 1 written through at", a.data[1], 5u));
    const gen::array<u32>& ca = a;
    EXPECT_EQ(ca.at(0), &a.data[0]) << "const at(0) does not point into the storage";

    struct Case {
        u32 count, index;
    } cases[] = {
        {0, 0},            // empty array
        {3, 3},            // one past the end, within the capacity
        {3, 7},            // last slot of the capacity
        {3, 0xFFFFFFFFu},  // would be -1 if compared signed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "count " << c.count << ", at(" << c.index << ")");
        gen::array<u32> b(8, 8);
        Filled(b, c.count);
        try {
            b.at(c.index);
            ADD_FAILURE() << "have no exception, want genlib_out_of_range";
        } catch (const gen::genlib_out_of_range& e) {
            EXPECT_TRUE(Same("index", e.index, c.index));
            EXPECT_TRUE(Same("size", e.size, c.count));
        }
        try {
            static_cast<const gen::array<u32>&>(b).at(c.index);
            ADD_FAILURE() << "const at: have no exception, want genlib_out_of_range";
        } catch (const gen::genlib_out_of_range& e) {
            EXPECT_TRUE(Same("const at index", e.index, c.index));
        }
    }
}

// What the compare function of find was shown, in call order.
std::vector<std::pair<const Entry*, const Entry*>> g_compared;

int CompareKey(const Entry* element, const Entry* key) {
    g_compared.emplace_back(element, key);
    return element->key == key->key ? 0 : 1;
}

TEST(GenArray, FindReturnsTheLowestMatchAndScansOnlyTheCount) {
    gen::array<Entry> a(8, 8);
    const u32 keys[] = {5, 9, 5, 9, 2};
    for (u32 i = 0; i < 5; ++i) a.add(Entry{keys[i], i});

    struct Case {
        u32 key;
        int want;
        usize wantCalls;
    } cases[] = {
        {5, 0, 1},   // first element
        {9, 1, 2},   // several matches: the lowest wins and the scan stops there
        {2, 4, 5},   // last element
        {7, -1, 5},  // none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << c.key);
        g_compared.clear();
        Entry key = {c.key, 0};
        int have = a.find(&key, CompareKey);
        EXPECT_TRUE(Same("index", have, c.want));
        ASSERT_TRUE(Same("compare calls", g_compared.size(), c.wantCalls));
        // Element first, key second, in index order.
        for (usize i = 0; i < g_compared.size(); ++i) {
            EXPECT_EQ(g_compared[i].first, &a.data[i]) << "call " << i << ": wrong element argument";
            EXPECT_EQ(g_compared[i].second, &key) << "call " << i << ": wrong key argument";
        }
    }

    // Elements cut off by set_size are still in the storage but not found.
    a.set_size(2);
    Entry last = {2, 0};
    EXPECT_TRUE(Same("index of a cut element", a.find(&last, CompareKey), -1));

    gen::array<Entry> empty(8, 8);
    g_compared.clear();
    EXPECT_TRUE(Same("index in an empty array", empty.find(&last, CompareKey), -1));
    EXPECT_TRUE(Same("compare calls on an empty array", g_compared.size(), usize(0)));
}

TEST(GenArray, DetachHandsOverTheStorage) {
    struct Case {
        u32 adds;
    } cases[] = {{0}, {3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.adds << " elements");
        gen::array<u32> a(4, 2);
        Filled(a, c.adds);
        u32* storage = a.data;
        u32* have = a.detach();
        // Even an empty array has a block from its constructor to hand over.
        EXPECT_TRUE(SamePtr("detached block", have, storage));
        ASSERT_NE(have, nullptr);
        EXPECT_EQ(a.data, nullptr) << "have data after detach, want null";
        EXPECT_TRUE(Same("count", a.count, 0u));
        EXPECT_TRUE(Same("capacity", a.capacity, 0u));
        for (u32 i = 0; i < c.adds; ++i) EXPECT_TRUE(Same("detached element", have[i], 1000 + i));
        // The caller releases the block; the array must not release it again.
        plat::free_object(have);

        // The array starts over from nothing.
        a.add(1);
        EXPECT_TRUE(Same("capacity after add", a.capacity, 2u));
    }
}

// ---------------------------------------------------------------------------
// gen::array_ptr<T>

// An object whose destruction is logged by id, to see which objects an
// array deleted and that none was deleted twice.
std::vector<int> g_destroyed;

struct Tracked {
    explicit Tracked(int id_) : id(id_) {}
    ~Tracked() { g_destroyed.push_back(id); }
    int id;
};

class GenArrayPtr : public ::testing::Test {
protected:
    void SetUp() override { g_destroyed.clear(); }
    void TearDown() override {
        for (Tracked* t : loose) gen::destroy(t);
    }

    // Objects from gen::make, as the library releases them with gen::destroy.
    Tracked* Make(int id) {
        Tracked* t = gen::make<Tracked>(id);
        EXPECT_NE(t, nullptr);
        return t;
    }
    // Objects a non-owning array holds; released by the fixture.
    Tracked* MakeLoose(int id) {
        loose.push_back(Make(id));
        return loose.back();
    }
    void FillOwned(gen::array_ptr<Tracked>& a, int first, int n) {
        for (int i = 0; i < n; ++i) a.add(Make(first + i));
    }
    static std::vector<int> Destroyed() {
        std::vector<int> v = g_destroyed;
        std::sort(v.begin(), v.end());
        return v;
    }
    ::testing::AssertionResult DestroyedAre(const std::vector<int>& want) {
        std::vector<int> have = Destroyed();
        if (have == want) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "destroyed: have " << Join(have) << ", want " << Join(want);
    }

    std::vector<Tracked*> loose;
};

TEST_F(GenArrayPtr, OwnsOnlyWhenTheFlagIsExactlyOne) {
    struct Case {
        int flag;
        bool owns;
    } cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "owns_flag " << c.flag);
        g_destroyed.clear();
        Tracked* t = Make(c.flag);
        {
            gen::array_ptr<Tracked> a(4, 2, c.flag);
            EXPECT_TRUE(Same("owns", a.owns, c.owns));
            EXPECT_TRUE(Same("capacity", a.capacity, 4u));
            EXPECT_TRUE(Same("count", a.count, 0u));
            a.add(t);
        }
        EXPECT_TRUE(DestroyedAre(c.owns ? std::vector<int>{c.flag} : std::vector<int>{}));
        if (!c.owns) gen::destroy(t);
    }
}

TEST_F(GenArrayPtr, ZeroInitialSizeStartsWithoutStorage) {
    gen::array_ptr<Tracked> a(0, 3, 1);
    EXPECT_EQ(a.data, nullptr) << "have storage, want none";
    EXPECT_TRUE(Same("capacity", a.capacity, 0u));
    a.add(Make(1));
    EXPECT_TRUE(Same("capacity after first add", a.capacity, 3u));
}

TEST_F(GenArrayPtr, AddGrowsByGrowByAndKeepsThePointers) {
    struct Case {
        u32 initial, grow, adds, wantCapacity;
    } cases[] = {
        {64, 32, 64, 64}, {64, 32, 65, 96}, {2, 3, 6, 8}, {0, 0, 3, 3},  // zero step still makes room
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "array_ptr(" << c.initial << ", " << c.grow << ") after "
                                          << c.adds << " adds");
        g_destroyed.clear();
        std::vector<Tracked*> made;
        {
            gen::array_ptr<Tracked> a(c.initial, c.grow, 1);
            for (u32 i = 0; i < c.adds; ++i) {
                made.push_back(Make(static_cast<int>(i)));
                a.add(made.back());
            }
            EXPECT_TRUE(Same("count", a.count, c.adds));
            EXPECT_TRUE(Same("capacity", a.capacity, c.wantCapacity));
            for (u32 i = 0; i < c.adds; ++i) ASSERT_EQ(a.data[i], made[i]) << "slot " << i << " lost its pointer";
        }
        EXPECT_TRUE(Same("objects destroyed with the array", g_destroyed.size(), usize(c.adds)));
    }
}

TEST_F(GenArrayPtr, DestructionSkipsNullSlots) {
    {
        gen::array_ptr<Tracked> a(4, 4, 1);
        a.add(Make(1));
        a.add(nullptr);
        a.add(Make(3));
    }
    EXPECT_TRUE(DestroyedAre({1, 3}));
}

TEST_F(GenArrayPtr, SetSizeCutDeletesExactlyTheCutObjects) {
    struct Case {
        const char* name;
        int flag;
        int nullSlot;  // -1: none
        std::vector<int> wantCut;
    } cases[] = {
        {"owning", 1, -1, {3, 4}},
        {"owning, null in the cut range", 1, 3, {4}},
        {"owning, null before the cut", 1, 1, {3, 4}},
        {"not owning", 0, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_destroyed.clear();
        std::vector<Tracked*> made;
        {
            gen::array_ptr<Tracked> a(8, 4, c.flag);
            for (int i = 0; i < 5; ++i) {
                made.push_back(i == c.nullSlot ? nullptr : Make(i));
                a.add(made.back());
            }
            Tracked** before = a.data;
            a.set_size(3);
            EXPECT_TRUE(Same("count", a.count, 3u));
            EXPECT_TRUE(Same("capacity", a.capacity, 8u));
            EXPECT_TRUE(SamePtr("data", a.data, before));
            EXPECT_TRUE(DestroyedAre(c.wantCut));

            // Sizes at or above the count, within the capacity, change nothing.
            a.set_size(3);
            a.set_size(6);
            EXPECT_TRUE(Same("count after no-op set_size", a.count, 3u));
            EXPECT_TRUE(DestroyedAre(c.wantCut));
        }
        if (c.flag != 1) {
            for (Tracked* t : made) gen::destroy(t);
        } else {
            // The rest die with the array, none of them twice.
            std::vector<int> want;
            for (int i = 0; i < 5; ++i)
                if (i != c.nullSlot) want.push_back(i);
            EXPECT_TRUE(DestroyedAre(want));
        }
    }
}

TEST_F(GenArrayPtr, SetSizeGrowsExactlyAndKeepsThePointers) {
    gen::array_ptr<Tracked> a(2, 2, 0);
    a.add(MakeLoose(1));
    a.add(MakeLoose(2));
    a.set_size(7);
    EXPECT_TRUE(Same("capacity", a.capacity, 7u));
    EXPECT_TRUE(Same("count", a.count, 2u));
    EXPECT_EQ(a.data[0], loose[0]);
    EXPECT_EQ(a.data[1], loose[1]);
}

TEST_F(GenArrayPtr, DeleteElementsClampsToTheCountAndLeavesTheSlots) {
    struct Case {
        u32 first, n;
        std::vector<int> want;
    } cases[] = {
        {0, 5, {0, 1, 2, 3, 4}},
        {1, 2, {1, 2}},
        {3, 10, {3, 4}},                // past the end: up to the count only
        {2, 0xFFFFFFFFu, {2, 3, 4}},    // first + n wraps around
        {0, 0, {}},
        {5, 1, {}},                     // starts at the count
        {9, 2, {}},                     // starts beyond the count, within the capacity
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "delete_elements(" << c.first << ", " << c.n << ")");
        g_destroyed.clear();
        {
            gen::array_ptr<Tracked> a(16, 4, 1);
            FillOwned(a, 0, 5);
            std::vector<Tracked*> slots(a.data, a.data + 5);
            a.delete_elements(c.first, c.n);
            EXPECT_TRUE(DestroyedAre(c.want));
            EXPECT_TRUE(Same("count", a.count, 5u));
            for (u32 i = 0; i < 5; ++i) EXPECT_EQ(a.data[i], slots[i]) << "slot " << i << " was changed";
            // The caller fixes the slots it had deleted, as the library's callers do.
            for (int id : c.want) a.data[id] = nullptr;
        }
        EXPECT_TRUE(DestroyedAre({0, 1, 2, 3, 4}));
    }

    // Without ownership nothing is deleted.
    g_destroyed.clear();
    gen::array_ptr<Tracked> a(4, 4, 0);
    a.add(MakeLoose(1));
    a.delete_elements(0, 1);
    EXPECT_TRUE(DestroyedAre({}));
}

TEST_F(GenArrayPtr, AtChecksAgainstCount) {
    gen::array_ptr<Tracked> a(4, 4, 0);
    a.add(MakeLoose(1));
    EXPECT_EQ(a.at(0), &a.data[0]) << "at(0) does not point at slot 0";
    struct Case {
        u32 index;
    } cases[] = {{1}, {3}, {0xFFFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "at(" << c.index << ")");
        try {
            a.at(c.index);
            ADD_FAILURE() << "have no exception, want genlib_out_of_range";
        } catch (const gen::genlib_out_of_range& e) {
            EXPECT_TRUE(Same("index", e.index, c.index));
            EXPECT_TRUE(Same("size", e.size, 1u));
        }
    }
}

// What find's compare was shown: the slot address and the key it points to.
std::vector<std::pair<Tracked* const*, Tracked*>> g_slots_compared;

int CompareId(Tracked* const* slot, Tracked* const* key) {
    g_slots_compared.emplace_back(slot, *key);
    return (*slot)->id == (*key)->id ? 0 : 1;
}

TEST_F(GenArrayPtr, FindPassesTheSlotAndTheKeyByAddress) {
    gen::array_ptr<Tracked> a(8, 8, 1);
    const int ids[] = {4, 6, 4, 8};
    for (int id : ids) a.add(Make(id));
    Tracked key(6);

    g_slots_compared.clear();
    EXPECT_TRUE(Same("index of 6", a.find(&key, CompareId), 1));
    ASSERT_TRUE(Same("compare calls", g_slots_compared.size(), usize(2)));
    for (usize i = 0; i < 2; ++i) {
        EXPECT_EQ(g_slots_compared[i].first, &a.data[i]) << "call " << i << ": wrong slot argument";
        EXPECT_EQ(g_slots_compared[i].second, &key) << "call " << i << ": key argument does not point to the key";
    }

    key.id = 4;
    EXPECT_TRUE(Same("index of 4, matched twice", a.find(&key, CompareId), 0));
    key.id = 5;
    EXPECT_TRUE(Same("index of 5", a.find(&key, CompareId), -1));

    gen::array_ptr<Tracked> empty(4, 4, 1);
    g_slots_compared.clear();
    EXPECT_TRUE(Same("index in an empty array", empty.find(&key, CompareId), -1));
    EXPECT_TRUE(Same("compare calls on an empty array", g_slots_compared.size(), usize(0)));
}

TEST_F(GenArrayPtr, AssignmentMovesOwnershipWithThePointers) {
    struct Case {
        const char* name;
        int targetFlag, sourceFlag;
        bool wantTargetOwns;
    } cases[] = {
        {"owning source to owning target", 1, 1, true},
        {"owning source to non-owning target", 0, 1, true},
        {"non-owning source to owning target", 1, 0, false},
        {"non-owning source to non-owning target", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_destroyed.clear();
        std::vector<Tracked*> targetObjects, sourceObjects;
        {
            gen::array_ptr<Tracked> target(4, 4, c.targetFlag);
            gen::array_ptr<Tracked> source(4, 4, c.sourceFlag);
            for (int i = 0; i < 2; ++i) {
                targetObjects.push_back(Make(100 + i));
                target.add(targetObjects.back());
            }
            for (int i = 0; i < 3; ++i) {
                sourceObjects.push_back(Make(i));
                source.add(sourceObjects.back());
            }

            gen::array_ptr<Tracked>& result = (target = source);
            EXPECT_EQ(&result, &target) << "assignment does not return the target";

            // An owning target deletes what it held before taking the new pointers.
            EXPECT_TRUE(DestroyedAre(c.targetFlag == 1 ? std::vector<int>{100, 101} : std::vector<int>{}));
            EXPECT_TRUE(Same("target owns", target.owns, c.wantTargetOwns));
            EXPECT_TRUE(Same("source owns", source.owns, false));
            EXPECT_TRUE(Same("target count", target.count, 3u));
            EXPECT_TRUE(Same("source count", source.count, 3u));
            EXPECT_NE(target.data, source.data) << "target shares the source's storage";
            for (u32 i = 0; i < 3; ++i) {
                EXPECT_EQ(target.data[i], sourceObjects[i]) << "target slot " << i;
                EXPECT_EQ(source.data[i], sourceObjects[i]) << "source slot " << i;
            }
        }
        // Each object dies exactly once, whoever ends up owning it.
        if (c.targetFlag != 1)
            for (Tracked* t : targetObjects) gen::destroy(t);
        if (!c.wantTargetOwns)
            for (Tracked* t : sourceObjects) gen::destroy(t);
        EXPECT_TRUE(DestroyedAre({0, 1, 2, 100, 101}));
    }
}

TEST_F(GenArrayPtr, AssignmentSizesTheTargetForTheSource) {
    struct Case {
        u32 targetInitial, sourceCount, wantCapacity;
    } cases[] = {
        {2, 5, 5},  // grown to the source's count
        {8, 3, 8},  // the initial size is kept when larger
        {0, 0, 0},  // nothing to copy, nothing allocated
        {0, 4, 4},  // a target without storage gets some
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "target initial " << c.targetInitial << ", source count "
                                          << c.sourceCount);
        g_destroyed.clear();
        {
            gen::array_ptr<Tracked> target(c.targetInitial, 4, 1);
            gen::array_ptr<Tracked> source(1, 1, 1);
            FillOwned(source, 0, static_cast<int>(c.sourceCount));
            target = source;
            EXPECT_TRUE(Same("capacity", target.capacity, c.wantCapacity));
            EXPECT_TRUE(Same("count", target.count, c.sourceCount));
            EXPECT_TRUE(Same("has data", target.data != nullptr, c.wantCapacity != 0));
        }
        EXPECT_TRUE(Same("objects destroyed", g_destroyed.size(), usize(c.sourceCount)));
    }
}

TEST_F(GenArrayPtr, SelfAssignmentChangesNothing) {
    {
        gen::array_ptr<Tracked> a(4, 4, 1);
        FillOwned(a, 0, 3);
        Tracked** before = a.data;
        gen::array_ptr<Tracked>& alias = a;
        a = alias;
        EXPECT_TRUE(DestroyedAre({}));
        EXPECT_TRUE(Same("owns", a.owns, true));
        EXPECT_TRUE(Same("count", a.count, 3u));
        EXPECT_TRUE(SamePtr("data", a.data, before));
    }
    EXPECT_TRUE(DestroyedAre({0, 1, 2}));
}

// ---------------------------------------------------------------------------
// gen::owned_ptr<T>, gen::make, gen::destroy

TEST(GenOwnedPtr, OwnsExactlyNonNullBlocks) {
    {
        gen::owned_ptr<u8> none(nullptr);
        EXPECT_TRUE(Same("owns", none.owns, false));
        EXPECT_EQ(none.get(), nullptr);
    }
    u8* block = static_cast<u8*>(plat::alloc_object(32));
    ASSERT_NE(block, nullptr);
    gen::owned_ptr<u8> held(block);
    EXPECT_TRUE(Same("owns", held.owns, true));
    EXPECT_EQ(held.get(), block);
    // The block is released by the holder's destructor; the sanitizer build
    // reports it if it is not, or if it is released twice.
}

TEST(GenOwnedPtr, ReleasesOnTheExceptionPath) {
    // A row buffer held while a decoder throws must not leak.
    auto body = [] {
        gen::owned_ptr<u8> held(static_cast<u8*>(plat::alloc_object(64)));
        ASSERT_TRUE(held.owns);
        throw gen::genlib_out_of_memory();
    };
    EXPECT_THROW(body(), gen::genlib_out_of_memory);
}

int g_constructed = 0;

struct Built {
    Built(int a_, char b_) : a(a_), b(b_) { ++g_constructed; }
    ~Built() { ++destroyedCount; }
    int a;
    char b;
    static int destroyedCount;
};
int Built::destroyedCount = 0;

struct Refuses {
    Refuses() { throw 17; }
};

TEST(GenHeap, MakeConstructsWithItsArgumentsAndDestroyUndoesIt) {
    g_constructed = 0;
    Built::destroyedCount = 0;
    Built* b = gen::make<Built>(42, 'x');
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(Same("a", b->a, 42));
    EXPECT_TRUE(Same("b", b->b, 'x'));
    gen::destroy(b);
    EXPECT_TRUE(Same("destructor runs", Built::destroyedCount, 1));

    gen::destroy<Built>(nullptr);
    EXPECT_TRUE(Same("destructor runs for null", Built::destroyedCount, 1));
}

TEST(GenHeap, MakeReturnsNullWithoutMemory) {
    g_constructed = 0;
    AllocFailure fail(0);
    EXPECT_EQ(gen::make<Built>(1, 'a'), nullptr) << "have an object, want null";
    EXPECT_TRUE(Same("constructor calls", g_constructed, 0));
}

TEST(GenHeap, MakePassesAConstructorsExceptionOn) {
    // The storage is released on the way out; the sanitizer build reports
    // the leak otherwise.
    EXPECT_THROW(gen::make<Refuses>(), int);
}

// ---------------------------------------------------------------------------
// gen::basic_string<char>

TEST(GenString, ConstructionCountsTheTerminator) {
    struct Case {
        const char* name;
        std::function<gen::string*()> make;
        u32 wantCount, wantLength;
        std::string wantBytes;
    } cases[] = {
        {"no text", [] { return new gen::string(); }, 0, 0, std::string(1, '\0')},
        {"null text", [] { return new gen::string(nullptr); }, 0, 0, std::string(1, '\0')},
        {"empty text", [] { return new gen::string(""); }, 1, 0, std::string(1, '\0')},
        {"abc", [] { return new gen::string("abc"); }, 4, 3, std::string("abc", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<gen::string> s(c.make());
        EXPECT_TRUE(Same("count", s->count, c.wantCount));
        EXPECT_TRUE(Same("length", s->length(), c.wantLength));
        EXPECT_TRUE(Same("capacity", s->capacity, 64u));
        EXPECT_TRUE(Same("grow_by", s->grow_by, 32u));
        ASSERT_NE(s->data, nullptr);
        EXPECT_TRUE(SameBytes("bytes", s->data, c.wantBytes));
    }
}

TEST(GenString, AssignGrowsToExactlyTheTextAndNeverShrinks) {
    struct Case {
        u32 n, wantCapacity;
    } cases[] = {
        {63, 64},    // text and terminator just fit the first block
        {64, 65},    // the terminator needs one more byte; grow_by plays no part
        {100, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.n << " characters");
        std::string text(c.n, 'q');
        gen::string s;
        gen::string& result = s.assign(text.data(), c.n);
        EXPECT_EQ(&result, &s) << "assign does not return the string";
        EXPECT_TRUE(Same("capacity", s.capacity, c.wantCapacity));
        EXPECT_TRUE(Same("count", s.count, c.n + 1));
        EXPECT_TRUE(Same("length", s.length(), c.n));
        EXPECT_TRUE(SameBytes("text", s.data, text + '\0'));

        // A shorter text reuses the block without asking for memory.
        char* before = s.data;
        {
            AllocFailure fail(0);
            s.assign("0123456789", 10);
        }
        EXPECT_TRUE(Same("capacity after shorter text", s.capacity, c.wantCapacity));
        EXPECT_TRUE(SamePtr("data after shorter text", s.data, before));
        EXPECT_TRUE(Same("count after shorter text", s.count, 11u));
        EXPECT_TRUE(SameBytes("shorter text", s.data, std::string("0123456789", 11)));
    }
}

TEST(GenString, AssignCopiesZeroBytesAndAlwaysTerminates) {
    const char source[] = {'a', 'b', 0, 'c', 'd'};
    gen::string s("longer text here");
    s.assign(source, 3);
    EXPECT_TRUE(Same("count", s.count, 4u));
    EXPECT_TRUE(Same("length", s.length(), 3u));
    EXPECT_TRUE(SameBytes("bytes", s.data, std::string("ab\0\0", 4)));
    EXPECT_STREQ(s.data, "ab");
}

TEST(GenString, AssignEmptyText) {
    // With storage: no allocation, count 1.
    gen::string s("abc");
    {
        AllocFailure fail(0);
        s.assign("", 0);
    }
    EXPECT_TRUE(Same("count", s.count, 1u));
    EXPECT_TRUE(Same("length", s.length(), 0u));
    EXPECT_TRUE(Same("capacity", s.capacity, 64u));
    EXPECT_TRUE(Same("first byte", int(s.data[0]), 0));

    // Without storage: exactly one byte for the terminator.
    plat::free_object(s.detach());
    s.assign("ignored", 0);
    ASSERT_NE(s.data, nullptr);
    EXPECT_TRUE(Same("capacity without storage", s.capacity, 1u));
    EXPECT_TRUE(Same("count without storage", s.count, 1u));
    EXPECT_TRUE(Same("first byte without storage", int(s.data[0]), 0));
}

TEST(GenString, AssignNullEmptiesTheVisibleText) {
    gen::string fresh;
    fresh.assign(nullptr, 5);
    EXPECT_TRUE(Same("count of a fresh string", fresh.count, 0u));
    EXPECT_TRUE(Same("first byte of a fresh string", int(fresh.data[0]), 0));

    gen::string held("abc");
    held.assign(nullptr, 0);
    EXPECT_STREQ(held.data, "");
    EXPECT_TRUE(Same("capacity", held.capacity, 64u));

    // A string without storage has no byte to clear and must not write one.
    plat::free_object(held.detach());
    held.assign(nullptr, 3);
    EXPECT_EQ(held.data, nullptr);
}

TEST(GenString, CopyByAssigningAnotherStringsText) {
    gen::string source("Windows Cursor");
    gen::string copy("x");
    copy.assign(source.data, source.length());
    EXPECT_STREQ(copy.data, "Windows Cursor");
    EXPECT_TRUE(Same("count", copy.count, source.count));
    EXPECT_NE(copy.data, source.data) << "the copy shares the source's storage";
}

// Assigning a string from its own characters: a part of them (the
// terminator must not be written over a source byte before it is copied),
// all of them, and the whole block, which has to grow by one byte for the
// terminator while the source lives in the block being replaced.
TEST(GenString, AssignFromItsOwnStorage) {
    struct Case {
        const char* name;
        std::string text;
        u32 offset, n;
        std::string want;  // the bytes after the assign, terminator included
        u32 wantCapacity;
    } cases[] = {
        {"middle", "abcdef", 2, 3, std::string("cde", 4), 64},
        {"tail", "abcdef", 3, 3, std::string("def", 4), 64},
        {"whole text", "abcdef", 0, 6, std::string("abcdef", 7), 64},
        {"whole block: grows", std::string(63, 'q'), 0, 64, std::string(63, 'q') + std::string(2, '\0'), 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gen::string s(c.text.c_str());
        ASSERT_TRUE(Same("capacity before", s.capacity, 64u));
        s.assign(s.data + c.offset, c.n);
        EXPECT_TRUE(Same("count", s.count, c.n + 1));
        EXPECT_TRUE(Same("capacity", s.capacity, c.wantCapacity));
        EXPECT_TRUE(SameBytes("bytes", s.data, c.want));
    }
}

TEST(GenString, AssignWithoutMemoryThrowsAndLeavesTheStringAlone) {
    gen::string s("abc");
    char* before = s.data;
    std::string big(200, 'z');
    {
        AllocFailure fail(0);
        EXPECT_THROW(s.assign(big.data(), 200), gen::genlib_out_of_memory);
    }
    EXPECT_TRUE(SamePtr("data", s.data, before));
    EXPECT_TRUE(Same("count", s.count, 4u));
    EXPECT_TRUE(Same("capacity", s.capacity, 64u));
    EXPECT_TRUE(SameBytes("text", s.data, std::string("abc", 4)));

    AllocFailure fail(0);
    EXPECT_THROW(gen::string("abc"), gen::genlib_out_of_memory);
}

TEST(GenString, DetachHandsOverTheTerminatedText) {
    gen::string s("Windows Icon");
    ASSERT_TRUE(Same("capacity before detach", s.capacity, 64u));
    char* text = s.detach();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(SameBytes("detached text", text, std::string("Windows Icon", 13)));
    EXPECT_EQ(s.data, nullptr) << "have data after detach, want null";
    EXPECT_TRUE(Same("count", s.count, 0u));
    EXPECT_TRUE(Same("capacity", s.capacity, 0u));
    EXPECT_TRUE(Same("length", s.length(), 0u));
    // The whole 64-byte block belongs to the caller now.
    text[63] = 1;
    plat::free_object(text);
}

}  // namespace
