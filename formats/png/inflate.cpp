// zlib streams and the deflate format: stored, fixed and dynamic Huffman
// blocks, decoded through lookup tables, into an output buffer of known size.
#include "platform/platform.h"
#include "formats/cpu.h"
#include "formats/png/bytes.h"
#include "formats/png/kernels.h"
#include "formats/png/png.h"

namespace png {
namespace {

// A table entry is one u32:
//   bits 0..5    the bits it stands for: the code, and for a length or
//                distance resolved in the table its extra bits too
//   bit 6        BASE: a length or distance (or its base, when extra bits follow)
//   bit 7        LIT: a literal byte, or a code length symbol
//   bits 8..11   the code's own length, after which the extra bits to add
//                to the base come, up to the entry's bit count (BASE)
//   bits 12..15  the index bits of the sub-table an entry links to (0 in a
//                BASE entry); bit 15 of an entry with neither LIT nor BASE
//                is END: the end of block code
//   bits 16..31  the value: literal, symbol, length, distance, base, or the
//                sub-table's offset
// An entry with none of the three flags links to a sub-table (value above
// 0) or is an invalid code (0). Entries in sub-tables count their bits from
// the start of the code, so one shift consumes a whole symbol wherever it
// was found. (The bit count sits alone in the low bits, below 32, under the
// mask a shift of the word applies anyway: the fast loop shifts by the
// entry itself.)
const u32 LIT = 0x80u;
const u32 BASE = 0x40u;
const u32 END = 0x8000u;

inline u32 entry_bits(u32 e) { return e & 63u; }
inline u32 entry_value(u32 e) { return e >> 16; }
inline u32 entry_index_bits(u32 link) { return (link >> 12) & 0xFu; }
inline u32 entry_code_bits(u32 e) { return (e >> 8) & 0xFu; }
inline bool is_link(u32 e) { return !(e & (LIT | BASE)) && e >= 0x10000u; }
// Bit buffers are u64, or in the fast loop the machine word (W, u32 or u64).
template <typename W>
inline u32 low_bits(W v, u32 n) {
    return static_cast<u32>(v) & ((1u << n) - 1u);
}
// The length or distance of a BASE entry; saved is the bit buffer as it was
// before the entry's bits were consumed. The extra bits are the entry's
// bits above its code: the bit count and the code length are below 32 and
// bit 12 of a BASE entry is clear, so the fields' masks are those the
// shifts apply anyway.
template <typename W>
inline u32 entry_amount(u32 e, W saved) {
    return entry_value(e) + (low_bits(saved, e & 31u) >> ((e >> 8) & 31u));
}
// The entry of a sub-table that link points to, for the bits after the root.
template <typename W>
inline u32 follow_link(const u32* table, u32 link, W buf, u32 root) {
    return table[entry_value(link) + low_bits(buf >> root, entry_index_bits(link))];
}

// Primary table bits per alphabet, and the room for the sub-tables. A
// complete code whose prefix p has codes up to root + s bits long has at
// least s + 1 codes under p, so the sub-tables take at most
// symbols * 2^smax / (smax + 1) entries: 286 * 16 / 5 and 30 * 64 / 7.
// Eleven bits hold every literal and length code of most streams, and the
// extra bits of most lengths.
const u32 LIT_ROOT = 11;
const u32 DIST_ROOT = 9;
const u32 CLEN_ROOT = 7;
const u32 LIT_CAP = (1u << LIT_ROOT) + 916;
const u32 DIST_CAP = (1u << DIST_ROOT) + 275;
const u32 CLEN_CAP = 1u << CLEN_ROOT;
const u32 MAX_BITS = 15;
// A link's index bits, at most MAX_BITS - root, leave END clear.
static_assert(MAX_BITS - DIST_ROOT < (END >> 12) && MAX_BITS - LIT_ROOT < (END >> 12), "links without END");

// The literal/length symbol that ends a block.
const u32 END_OF_BLOCK = 256;
// The shortest and the longest match.
const u32 MIN_MATCH = 3;
const u32 MAX_MATCH = 258;

constexpr u16 kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr u8 kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr u16 kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                               193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr u8 kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
static_assert(kLengthBase[0] == MIN_MATCH && kLengthBase[28] == MAX_MATCH, "the match lengths");
// The order in which a dynamic block gives the code length code's lengths.
constexpr u8 kClenOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

enum Alphabet { LITLEN, DISTANCE, CODELEN };

// What a symbol decodes to: its entry without bit counts, and for lengths
// and distances their extra bits.
struct Symbol {
    u32 entry;
    u32 extra;
};

inline Symbol symbol_of(Alphabet alphabet, u32 s) {
    switch (alphabet) {
        case LITLEN:
            if (s < END_OF_BLOCK) return {LIT | (s << 16), 0};
            if (s == END_OF_BLOCK) return {END, 0};
            if (s < 286) return {BASE | (static_cast<u32>(kLengthBase[s - 257]) << 16), kLengthExtra[s - 257]};
            break;  // 286 and 287 take part in the fixed code but never occur
        case DISTANCE:
            if (s < 30) return {BASE | (static_cast<u32>(kDistBase[s]) << 16), kDistExtra[s]};
            break;  // 30 and 31: as above
        case CODELEN: return {LIT | (s << 16), 0};
    }
    return {0, 0};
}

// Bytes with their bits in reverse order.
struct Reversed {
    u8 v[256];
    constexpr Reversed() : v() {
        for (u32 i = 0; i < 256; ++i) {
            u32 r = 0;
            for (u32 k = 0; k < 8; ++k) r |= ((i >> k) & 1u) << (7 - k);
            v[i] = static_cast<u8>(r);
        }
    }
};
constexpr Reversed kReversed;

// A code of 1 to 15 bits with its bits in reverse order (deflate sends
// codes from their high bit, and the tables are indexed from the low one).
inline u32 reverse_bits(u32 code, u32 length) {
    u32 r = (static_cast<u32>(kReversed.v[code & 0xFFu]) << 8) | kReversed.v[(code >> 8) & 0xFFu];
    return r >> (16 - length);
}

// Builds the decoding table of the canonical code given by lengths[0..n)
// (0: the symbol has no code). Codes of at most root bits fill every
// primary entry they prefix, and a length or distance whose extra bits fit
// too has an entry of its own for each of their values; longer codes go to
// a sub-table per root-bit prefix, sized by the longest code under it.
// Refuses over-subscribed codes and incomplete ones, except, as deflate
// allows, a literal/length or distance code of a single 1-bit code, and a
// distance code with no codes.
//
// The primary table is filled as it grows: entries standing for k bits are
// placed in a table of 2^k entries, which is then doubled by a copy, so
// that every entry is written once and the repeats of short codes cost a
// block copy rather than a store each.
bool build_table(const u8* lengths, u32 n, Alphabet alphabet, u32 root, u32* table, u32 capacity) {
    u32 count[MAX_BITS + 1] = {};
    for (u32 s = 0; s < n; ++s) ++count[lengths[s]];
    count[0] = 0;
    i32 left = 1;
    u32 maxLength = 0, codes = 0;
    for (u32 len = 1; len <= MAX_BITS; ++len) {
        left = 2 * left - static_cast<i32>(count[len]);
        if (left < 0) return false;
        if (count[len]) maxLength = len;
        codes += count[len];
    }
    if (codes == 0 && alphabet != DISTANCE) return false;
    if (left > 0 && codes > 0 && (alphabet == CODELEN || maxLength != 1)) return false;

    u32 next[MAX_BITS + 1];
    u32 code = 0;
    next[0] = 0;
    for (u32 len = 1; len <= MAX_BITS; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }

    // Each coded symbol's reversed code and entry, and the symbols sorted
    // by the bits their primary entries stand for (0 for long codes).
    u16 reversed[288 + 32];
    u32 entry[288 + 32];
    u8 span[288 + 32];
    u32 bySpan[MAX_BITS + 2] = {};
    for (u32 s = 0; s < n; ++s) {
        const u32 len = lengths[s];
        span[s] = 0;
        if (!len) continue;
        reversed[s] = static_cast<u16>(reverse_bits(next[len]++, len));
        Symbol sym = symbol_of(alphabet, s);
        // Symbols that are never valid keep the invalid entry 0.
        u32 e = sym.entry ? sym.entry | (len << 8) | (len + sym.extra) : 0;
        if ((sym.entry & BASE) && len + sym.extra <= root) {
            e = sym.entry | ((len + sym.extra) << 8) | (len + sym.extra);  // its extra bits resolved
            span[s] = static_cast<u8>(len + sym.extra);
        } else if (len <= root) {
            span[s] = static_cast<u8>(len);
        }
        entry[s] = e;
        ++bySpan[span[s] + 1];
    }
    for (u32 k = 1; k <= MAX_BITS + 1; ++k) bySpan[k] += bySpan[k - 1];
    u16 order[288 + 32];
    u32 at[MAX_BITS + 1];
    for (u32 k = 0; k <= MAX_BITS; ++k) at[k] = bySpan[k];
    for (u32 s = 0; s < n; ++s)
        if (lengths[s]) order[at[span[s]]++] = static_cast<u16>(s);

    const u32 rootSize = 1u << root;
    const u32 rootMask = rootSize - 1;
    table[0] = 0;
    for (u32 k = 1, size = 1; k <= root; ++k) {
        plat::memcpy(table + size, table, size * sizeof(u32));
        size *= 2;
        for (u32 i = bySpan[k]; i < bySpan[k + 1]; ++i) {
            const u32 s = order[i];
            const u32 len = lengths[s];
            if (static_cast<u32>(span[s]) == len) {
                table[reversed[s]] = entry[s];
                continue;
            }
            // A length or distance with its extra bits, which follow the code.
            for (u32 v = 0; v < (1u << (span[s] - len)); ++v)
                table[reversed[s] | (v << len)] = entry[s] + (v << 16);
        }
    }

    // Codes longer than root: a sub-table per prefix, as large as its
    // longest code needs, placed after the primary table.
    if (maxLength > root) {
        u8 subBits[1u << LIT_ROOT];
        for (u32 i = 0; i < bySpan[1]; ++i) subBits[reversed[order[i]] & rootMask] = 0;
        for (u32 i = 0; i < bySpan[1]; ++i) {
            const u32 s = order[i], prefix = reversed[s] & rootMask;
            if (lengths[s] - root > subBits[prefix]) subBits[prefix] = static_cast<u8>(lengths[s] - root);
        }
        u32 used = rootSize;
        for (u32 i = 0; i < bySpan[1]; ++i) {
            const u32 s = order[i], prefix = reversed[s] & rootMask;
            if (table[prefix] == 0) {
                // Nothing shorter shares the prefix: it is still empty.
                const u32 size = 1u << subBits[prefix];
                if (size > capacity - used) return false;
                plat::memset(table + used, 0, size * sizeof(u32));
                table[prefix] = (used << 16) | (static_cast<u32>(subBits[prefix]) << 12) | root;
                used += size;
            }
            const u32 link = table[prefix];
            u32* sub = table + entry_value(link);
            const u32 subSize = 1u << entry_index_bits(link), len = lengths[s];
            for (u32 k = static_cast<u32>(reversed[s]) >> root; k < subSize; k += 1u << (len - root)) sub[k] = entry[s];
        }
    }
    return true;
}

struct Tables {
    u32 lit[LIT_CAP];
    u32 dist[DIST_CAP];
    u32 clen[CLEN_CAP];
    u8 lengths[288 + 32];
    bool fixed;  // lit and dist hold the fixed code
    u64 allowance;  // the work units the caller allows
    u64 used;       // taken so far, without the output
};

}  // namespace

// A table built costs its capacity and its symbols, whatever the code: an
// upper bound known before it is made.
const u32 BLOCK_UNITS = 64;
const u32 FIXED_TABLE_UNITS = LIT_CAP + 288 + DIST_CAP + 32;
const u32 DYNAMIC_TABLE_UNITS = CLEN_CAP + 19 + LIT_CAP + 286 + DIST_CAP + 30;

#if !defined(_WIN32)
WorkMeter& work_meter() {
    static thread_local WorkMeter meter;
    return meter;
}
#endif

namespace {

inline void meter(u64 units, u64 blocks, u64 tables) {
#if !defined(_WIN32)
    WorkMeter& m = work_meter();
    m.units += units;
    m.blocks += blocks;
    m.tables += tables;
#else
    (void)units, (void)blocks, (void)tables;
#endif
}

// A refill loads REFILL_BYTES at once and keeps the bytes that fit whole,
// short of the buffer's 64th bit (so that the next shift by count stays
// below 64): REFILL_BITS to 63 bits are then in the buffer.
const usize REFILL_BYTES = 8;
const u32 REFILL_BITS = 56;
static_assert(REFILL_BITS == 64 - 8, "count | REFILL_BITS is count plus the bytes taken");

// A template, so that the word a target never uses leaves no unused function.
template <typename W>
inline W load_le(const u8* p) {
    if constexpr (sizeof(W) == sizeof(u64))
        return load64le(p);
    else
        return load32le(p);
}

// The refill from one load of a word W at in, which needs sizeof(W) bytes
// there; the same for the u64 buffer and for the fast loop's machine word.
// The bits of the byte that fits only in part land above count too, where
// the next refill puts the same bits again. Whatever count was, in then
// points 8 * sizeof(W) - 8 bits, rounded up to a byte, past the position
// in the stream: where in stands after a refill depends on that position
// alone. Only the low bits of count are read (below the word's width), so
// the fast loop may subtract whole entries from it (see decode_fast).
template <typename W>
inline void refill_word(const u8*& in, W& buf, u32& count) {
    const u32 bits = 8 * sizeof(W);
    buf |= load_le<W>(in) << (count & (bits - 1));
    in += (~count & (bits - 1)) >> 3;
    count |= bits - 8;
}

// The input side: a bit buffer refilled by whole bytes. Past the end of the
// input it is fed zero bytes, counted in pad; once the decoder has consumed
// any of them (pad * 8 > count) the stream is truncated.
struct Bits {
    const u8* in;
    const u8* end;
    u64 buf;
    u32 count;  // valid bits in buf, at the bottom
    u32 pad;

    void refill_word() { png::refill_word(in, buf, count); }
    // At least REFILL_BITS in the buffer, wherever the input is.
    void refill() {
        if (static_cast<usize>(end - in) >= REFILL_BYTES) {
            refill_word();
            return;
        }
        while (count < REFILL_BITS) {
            if (in < end)
                buf |= static_cast<u64>(*in++) << count;
            else
                ++pad;
            count += 8;
        }
    }
    u32 take(u32 n) {
        u32 v = low_bits(buf, n);
        buf >>= n;
        count -= n;
        return v;
    }
    void drop(u32 n) {
        buf >>= n;
        count -= n;
    }
    bool overrun() const { return pad * 8 > count; }
    // Moves to the next byte boundary and hands the whole bytes still in the
    // buffer back to the input. Only when !overrun().
    void align() {
        drop(count & 7u);
        in -= (count >> 3) - pad;
        buf = 0;
        count = 0;
        pad = 0;
    }
};

// Decodes one symbol, with its extra bits, from a buffer holding enough
// bits for it. *saved receives the buffer as it was, for entry_amount.
inline u32 decode_symbol(const u32* table, u32 root, Bits& b, u64* saved) {
    u32 e = table[low_bits(b.buf, root)];
    if (is_link(e)) e = follow_link(table, e, b.buf, root);
    *saved = b.buf;
    b.drop(entry_bits(e));
    return e;
}

struct Output {
    u8* start;
    u8* at;
    u8* end;
    u32 window;  // the farthest a match may reach back
};

// When a match overlaps its own output (distance below 8, other than 1, 2
// and 4), the first SPREAD[distance] bytes are copied one by one; from there
// on the pattern repeats at that distance, a multiple of the original at
// least 8, and the copy moves 8 bytes at a time.
constexpr u8 SPREAD[8] = {0, 8, 8, 9, 8, 10, 12, 14};
const usize COPY_WORD = 8;

constexpr usize largest_spread() {
    usize most = 0;
    for (u8 s : SPREAD) most = s > most ? s : most;
    return most;
}

// A match from at least a word back starts with two word stores whatever
// its length: most matches are short, and a test of the length after the
// first word would be a branch that goes either way.
const usize FIRST_STORES = 2 * COPY_WORD;

// The most bytes copy_match_fast writes past a match's end: its word stores
// end up to COPY_WORD - 1 bytes past, and the first stores and a spread are
// written whole even for the shortest match.
const usize MATCH_OVERRUN = (largest_spread() > FIRST_STORES ? largest_spread() : FIRST_STORES) - MIN_MATCH;
static_assert(MATCH_OVERRUN >= COPY_WORD - 1, "the word loop's overrun is within it");

// Copies a match of length bytes from distance back, writing up to
// MATCH_OVERRUN bytes past its end.
inline void copy_match_fast(u8* out, u32 distance, u32 length) {
    const u8* from = out - distance;
    u8* to = out;
    u8* stop = out + length;
    if (distance >= COPY_WORD) {
        // The common case first, and its first stores before any test
        // (where the second word's source overlaps the first, the first
        // has written it).
        store64le(to, load64le(from));
        store64le(to + COPY_WORD, load64le(from + COPY_WORD));
        for (to += FIRST_STORES, from += FIRST_STORES; to < stop; to += COPY_WORD, from += COPY_WORD)
            store64le(to, load64le(from));
        return;
    }
    if (distance == 1 || distance == 2 || distance == 4) {
        // Runs of a byte, or of a gray-alpha or RGBA pixel: the pattern
        // fills a word, stored 8 bytes at a time.
        u64 pattern = distance == 1 ? from[0] * 0x0101010101010101ull
                      : distance == 2 ? (from[0] | static_cast<u64>(from[1]) << 8) * 0x0001000100010001ull
                                      : load32le(from) * 0x0000000100000001ull;
        for (; to < stop; to += COPY_WORD) store64le(to, pattern);
        return;
    }
    const u32 spread = SPREAD[distance];
    for (u32 i = 0; i < spread; ++i) to[i] = from[i];
    to += spread;
    from = to - spread;
    while (to < stop) {
        store64le(to, load64le(from));
        to += COPY_WORD;
        from += COPY_WORD;
    }
}

// The fast loop checks its bounds once a round, after the round's refill.
//
// Input: each round has one refill, and the loop goes on while the next
// round's load fits (REFILL_BYTES at in). Two refills come before the first
// check, the one that fills the buffer and the first round's own: the loop
// starts only with room for both loads.
const usize FAST_IN_ROOM = 2 * REFILL_BYTES;
// Output: a round writes up to three literals or one match, at most
// MAX_MATCH bytes and MATCH_OVERRUN past them. OUT_SPARE more are asked
// for: where the loop hands over to the careful step decides how far a
// failing stream has been read, which decides the IDAT chunks whose CRCs
// the PNG layer checks and so the fault a damaged file reports; the spare
// keeps that point where it is.
const usize OUT_SPARE = 11;
const usize FAST_OUT_ROOM = MAX_MATCH + MATCH_OVERRUN + OUT_SPARE;
static_assert(FAST_OUT_ROOM == MAX_MATCH + 24, "the fast loop hands over where it always has");

// What the decoding loops answer besides OK (at the end of block code) and
// the faults: the block goes on. Never seen outside decode_block.
const Error MORE = static_cast<Error>(-1);

inline bool fast_room(const Bits& b, const Output& o) {
    return b.end - b.in >= static_cast<isize>(FAST_IN_ROOM) && o.end - o.at >= static_cast<isize>(FAST_OUT_ROOM);
}

// The fast loop keeps its bits in the machine word: on a 32-bit target a
// u64 takes two registers and double shifts for every symbol. Its rounds
// are those of a u64 buffer whatever the word (see decode_fast).
template <bool WIDE>
struct WordOf {
    typedef u64 type;
};
template <>
struct WordOf<false> {
    typedef u32 type;
};
typedef WordOf<sizeof(void*) == 8>::type Word;

// Every entry stands for fewer than 32 bits, so a shift by the entry itself
// is a shift by its bit count, for either word: the mask the shift applies.
static_assert(MAX_BITS + kDistExtra[29] < 32 && MAX_BITS + kLengthExtra[27] < 32, "bit counts below 32");
template <typename W>
inline u32 shift_of(u32 e) {
    return e & (8 * sizeof(W) - 1);
}

// The bit buffer a u64 would hold at the current position (in, buf, count
// of a narrower word W) had it last been refilled back bits before it: a
// refill leaves in at a point that depends on the position alone, so the
// state, and from it where the careful step goes on and how far a failing
// stream is said to have been read, is the same in every word size.
template <typename W>
inline void widen(Bits& b, const u8* in, W buf, u32 count, u32 back) {
    if constexpr (sizeof(W) == sizeof(u64)) {
        b.in = in;
        b.buf = buf;
        b.count = count;
        (void)back;
        return;
    }
    // The refill point, rounded up to a byte: count + back bits before in.
    const u8* wide = in - ((count + back) >> 3) + (REFILL_BYTES - 1);
    u64 v = static_cast<u64>(low_bits(buf, count));
    u32 n = count;
    for (const u8* p = in; p < wide; ++p, n += 8) v |= static_cast<u64>(*p) << n;
    b.in = wide;
    b.buf = v;
    b.count = n;
}

// Decodes symbols with no bound checked per byte for as long as fast_room
// holds. Returns OK at the end of the block, a fault, or MORE.
//
// At the top of each round the buffer holds at least the word's refill
// bits and the entry of the next symbol has been looked up already: the
// lookup does not wait for the refill, which only adds bits above those it
// used. A round is up to three literals, or a long literal, or a length and
// a distance; each ends with a refill and the bound check. With a u64 the
// three literals take one refill (each of them at most LIT_ROOT bits, and
// the next entry looked up with LIT_ROOT bits left) and a length and a
// distance take 48 bits at most. A u32 refills after the second literal,
// after the length and, for the rare distance whose code and extra bits
// pass what it holds, between the code and its extra bits; its refill
// leaves in at a point 4 bytes short of the u64's, so that its bound check
// stops the loop where the u64's does, and widen gives back the u64's state.
template <typename W>
struct FastWord {
    static const u32 REFILL = 8 * sizeof(W) - 8;  // bits at least in the buffer after a refill
    static const usize SHORT = sizeof(u64) - sizeof(W);  // how far in is short of the u64's
};
static_assert(4 * LIT_ROOT <= FastWord<u64>::REFILL, "u64: three literals and the next lookup from one refill");
static_assert(MAX_BITS + kLengthExtra[27] + MAX_BITS + kDistExtra[29] <= FastWord<u64>::REFILL,
              "u64: a length and a distance from one refill");
static_assert(2 * LIT_ROOT <= FastWord<u32>::REFILL, "u32: a literal and the next lookup, or two literals");
static_assert(MAX_BITS + kLengthExtra[27] <= FastWord<u32>::REFILL && MAX_BITS <= FastWord<u32>::REFILL,
              "u32: a length, or a long literal, or a distance's code from one refill");
static_assert(kDistExtra[29] <= FastWord<u32>::REFILL, "u32: a distance's extra bits from one refill");
static_assert(31 + MAX_BITS + kLengthExtra[27] < 64, "widen: the u64's refill point lies behind its in");

template <typename W>
Error decode_fast(const Tables& t, Bits& b, Output& o) {
    const bool NARROW = sizeof(W) < sizeof(u64);
    const u32* lit = t.lit;
    const u32* dist = t.dist;
    // The bit buffer in locals, kept in registers: the output stores cannot
    // reach them. A narrow word starts from the same position with the
    // buffer's whole bytes given back to the input.
    const u8* in = NARROW ? b.in - (b.count >> 3) : b.in;
    u32 count = NARROW ? b.count & 7u : b.count;
    W buf = static_cast<W>(NARROW ? low_bits(b.buf, count) : b.buf);
    const u8* inStop = b.end - REFILL_BYTES - FastWord<W>::SHORT;
    u8* out = o.at;
    u8* outStop = o.end - FAST_OUT_ROOM;
    const u32 LIT_MASK = (1u << LIT_ROOT) - 1, DIST_MASK = (1u << DIST_ROOT) - 1;
    // The number of bits in buf is count's low bits alone (COUNT_MASK): a
    // symbol subtracts its whole entry, which is its bit count (below 32)
    // plus a multiple of the word's width, and saves masking the count out.
    const u32 COUNT_MASK = 8 * sizeof(W) - 1;
    Error result = MORE;
    u32 back = 0;  // at a fault: the bits taken since the round's first refill

    refill_word(in, buf, count);
    u32 e = lit[buf & LIT_MASK];
    do {
        if (e & LIT) {
            buf >>= shift_of<W>(e);
            count -= e;
            *out++ = static_cast<u8>(entry_value(e));
            e = lit[buf & LIT_MASK];
            if (e & LIT) {
                buf >>= shift_of<W>(e);
                count -= e;
                *out++ = static_cast<u8>(entry_value(e));
                if (NARROW) refill_word(in, buf, count);
                e = lit[buf & LIT_MASK];
                if (e & LIT) {
                    buf >>= shift_of<W>(e);
                    count -= e;
                    *out++ = static_cast<u8>(entry_value(e));
                    e = lit[buf & LIT_MASK];
                } else if (NARROW) {
                    continue;  // the refill after the second literal ends the round
                }
            }
            refill_word(in, buf, count);
            continue;
        }
        if (!(e & BASE)) {
            if (!is_link(e)) {
                // The end of the block, or an invalid code.
                buf >>= shift_of<W>(e);
                count -= e;
                back = entry_bits(e);
                result = (e & END) ? OK : BAD_DEFLATE;
                break;
            }
            e = follow_link(lit, e, buf, LIT_ROOT);
            if (!(e & BASE)) {
                // A long literal, or as above.
                buf >>= shift_of<W>(e);
                count -= e;
                if (!(e & LIT)) {
                    back = entry_bits(e);
                    result = (e & END) ? OK : BAD_DEFLATE;
                    break;
                }
                *out++ = static_cast<u8>(entry_value(e));
                refill_word(in, buf, count);
                e = lit[buf & LIT_MASK];
                continue;
            }
        }
        W saved = buf;
        buf >>= shift_of<W>(e);
        count -= e;
        const u32 length = entry_amount(e, saved);
        if (NARROW) refill_word(in, buf, count);
        u32 d = dist[buf & DIST_MASK];
        if (!(d & BASE)) {
            if (is_link(d)) d = follow_link(dist, d, buf, DIST_ROOT);
            if (!(d & BASE)) {
                back = entry_bits(e);
                result = BAD_DEFLATE;
                break;
            }
        }
        u32 distance;
        if (!NARROW || entry_bits(d) <= (count & COUNT_MASK)) {
            saved = buf;
            buf >>= shift_of<W>(d);
            count -= d;
            distance = entry_amount(d, saved);
        } else {
            // The code, a refill, then the extra bits.
            const u32 code = entry_code_bits(d), extra = entry_bits(d) - code;
            buf >>= code;
            count -= code;
            refill_word(in, buf, count);
            distance = entry_value(d) + low_bits(buf, extra);
            buf >>= extra;
            count -= extra;
        }
        refill_word(in, buf, count);
        e = lit[buf & LIT_MASK];
        if (distance > static_cast<usize>(out - o.start) || distance > o.window) {
            result = BAD_DISTANCE;
            break;
        }
        copy_match_fast(out, distance, length);
        out += length;
    } while (in <= inStop && out <= outStop);
    widen(b, in, buf, count & COUNT_MASK, back);
    o.at = out;
    return result;
}

// Decodes one symbol (a literal, or a length and distance) with every bound
// checked: near the end of the input or the output. Returns OK at the end
// of the block, a fault, or MORE.
Error decode_careful(const Tables& t, Bits& b, Output& o) {
    b.refill();
    u64 saved;
    u32 e = decode_symbol(t.lit, LIT_ROOT, b, &saved);
    if (b.overrun()) return TRUNCATED;
    if (e & LIT) {
        if (o.at == o.end) return TOO_MUCH_DATA;
        *o.at++ = static_cast<u8>(entry_value(e));
        return MORE;
    }
    if (!(e & BASE)) return (e & END) ? OK : BAD_DEFLATE;
    u32 length = entry_amount(e, saved);
    e = decode_symbol(t.dist, DIST_ROOT, b, &saved);
    if (!(e & BASE)) return b.overrun() ? TRUNCATED : BAD_DEFLATE;
    u32 distance = entry_amount(e, saved);
    if (b.overrun()) return TRUNCATED;
    if (distance > static_cast<usize>(o.at - o.start) || distance > o.window) return BAD_DISTANCE;
    if (length > static_cast<usize>(o.end - o.at)) return TOO_MUCH_DATA;
    const u8* from = o.at - distance;
    for (u32 i = 0; i < length; ++i) o.at[i] = from[i];
    o.at += length;
    return MORE;
}

// The symbols of one Huffman block up to its end of block code: the fast
// loop while there is room, the careful one near the ends.
Error decode_block(const Tables& t, Bits& b, Output& o) {
    for (;;) {
        Error r = fast_room(b, o) ? decode_fast<Word>(t, b, o) : decode_careful(t, b, o);
        if (r != MORE) return r;
    }
}

Error read_stored(Bits& b, Output& o) {
    b.align();
    if (b.end - b.in < 4) return TRUNCATED;
    u32 length = static_cast<u32>(b.in[0]) | (static_cast<u32>(b.in[1]) << 8);
    u32 check = static_cast<u32>(b.in[2]) | (static_cast<u32>(b.in[3]) << 8);
    if (length != (~check & 0xFFFFu)) return BAD_DEFLATE;
    b.in += 4;
    if (length > static_cast<usize>(b.end - b.in)) return TRUNCATED;
    if (length > static_cast<usize>(o.end - o.at)) return TOO_MUCH_DATA;
    plat::memcpy(o.at, b.in, length);
    b.in += length;
    o.at += length;
    return OK;
}

bool build_fixed(Tables& t) {
    if (t.fixed) return true;
    u8* l = t.lengths;
    u32 s = 0;
    for (; s < 144; ++s) l[s] = 8;
    for (; s < 256; ++s) l[s] = 9;
    for (; s < 280; ++s) l[s] = 7;
    for (; s < 288; ++s) l[s] = 8;
    for (s = 0; s < 32; ++s) l[288 + s] = 5;
    t.fixed = build_table(l, 288, LITLEN, LIT_ROOT, t.lit, LIT_CAP) &&
              build_table(l + 288, 32, DISTANCE, DIST_ROOT, t.dist, DIST_CAP);
    return t.fixed;
}

Error read_dynamic(Tables& t, Bits& b) {
    t.fixed = false;
    b.refill();
    u32 nlit = b.take(5) + 257;
    u32 ndist = b.take(5) + 1;
    u32 nclen = b.take(4) + 4;
    u8 clen[19] = {};
    for (u32 i = 0; i < nclen; ++i) {
        b.refill();
        clen[kClenOrder[i]] = static_cast<u8>(b.take(3));
    }
    if (b.overrun()) return TRUNCATED;
    if (nlit > 286 || ndist > 30) return BAD_DEFLATE;
    if (!build_table(clen, 19, CODELEN, CLEN_ROOT, t.clen, CLEN_CAP)) return BAD_DEFLATE;

    u8* lengths = t.lengths;
    const u32 total = nlit + ndist;
    u32 i = 0;
    while (i < total) {
        b.refill();
        u64 saved;
        u32 e = decode_symbol(t.clen, CLEN_ROOT, b, &saved);
        if (b.overrun()) return TRUNCATED;
        if (!e) return BAD_DEFLATE;
        u32 symbol = entry_value(e);
        if (symbol < 16) {
            lengths[i++] = static_cast<u8>(symbol);
            continue;
        }
        u32 repeat;
        u8 value = 0;
        if (symbol == 16) {
            if (i == 0) return BAD_DEFLATE;
            value = lengths[i - 1];
            repeat = 3 + b.take(2);
        } else if (symbol == 17) {
            repeat = 3 + b.take(3);
        } else {
            repeat = 11 + b.take(7);
        }
        if (b.overrun()) return TRUNCATED;
        if (repeat > total - i) return BAD_DEFLATE;
        for (u32 k = 0; k < repeat; ++k) lengths[i++] = value;
    }
    if (lengths[END_OF_BLOCK] == 0) return BAD_DEFLATE;  // a block that cannot end
    if (!build_table(lengths, nlit, LITLEN, LIT_ROOT, t.lit, LIT_CAP)) return BAD_DEFLATE;
    if (!build_table(lengths + nlit, ndist, DISTANCE, DIST_ROOT, t.dist, DIST_CAP)) return BAD_DEFLATE;
    return OK;
}

// The blocks of one deflate stream, up to and including the final one;
// the output must then be full. Each block is charged as its header is
// read, with the tables it is about to build, and refused when that and
// the whole output buffer (the output the stream must make) pass the
// allowance: the output is bounded by the buffer, the count of blocks only
// by the input.
Error inflate_blocks(Tables& t, Bits& b, Output& o) {
    t.fixed = false;
    bool final;
    do {
        b.refill();
        final = b.take(1) != 0;
        u32 type = b.take(2);
        if (b.overrun()) return TRUNCATED;
        const u32 tables = type == 2 ? 3 : type == 1 && !t.fixed ? 2 : 0;
        const u64 units = BLOCK_UNITS + (tables == 3 ? DYNAMIC_TABLE_UNITS : tables == 2 ? FIXED_TABLE_UNITS : 0);
        if (t.used + units + static_cast<u64>(o.end - o.start) > t.allowance) return TOO_MUCH_WORK;
        t.used += units;
        meter(units, 1, tables);
        Error r;
        switch (type) {
            case 0: r = read_stored(b, o); break;
            case 1: r = build_fixed(t) ? decode_block(t, b, o) : BAD_DEFLATE; break;
            case 2:
                r = read_dynamic(t, b);
                if (r == OK) r = decode_block(t, b, o);
                break;
            default: r = BAD_DEFLATE; break;
        }
        if (r != OK) return r;
    } while (!final);
    return o.at == o.end ? OK : TOO_LITTLE_DATA;
}

// Inflates the zlib stream src into dst. With used, the stream may be
// followed by other bytes and *used receives how far it reached: on success
// the end of its Adler-32, on failure about where decoding stopped (the bit
// buffer reads a few bytes ahead). Without used, bytes after the Adler-32
// are an error.
Error inflate_with(Tables& t, const u8* src, usize srcSize, u8* dst, usize dstSize, usize* used) {
    t.used = 0;
    if (used) *used = srcSize;
    if (srcSize < 2) return TRUNCATED;
    u32 cmf = src[0], flg = src[1];
    if ((cmf & 0x0Fu) != 8 || (cmf >> 4) > 7 || ((cmf << 8) | flg) % 31 != 0 || (flg & 0x20u)) {
        if (used) *used = 2;
        return BAD_ZLIB_HEADER;
    }
    Bits b = {src + 2, src + srcSize, 0, 0, 0};
    Output o = {dst, dst, dst + dstSize, 1u << ((cmf >> 4) + 8)};
    Error r = inflate_blocks(t, b, o);
    const u64 output = static_cast<u64>(o.at - o.start);
    t.used += output;
    meter(output, 0, 0);
    if (r == OK) {
        b.align();
        if (b.end - b.in < 4) {
            r = TRUNCATED;
        } else {
            if (load32be(b.in) != adler32(dst, dstSize, cpu::features())) r = BAD_ADLER;
            b.in += 4;
        }
        if (r == OK && !used && b.in != b.end) r = TOO_MUCH_DATA;
    }
    if (used) *used = static_cast<usize>(b.in - src);
    return r;
}

// One inflate with its own tables, within work's allowance when given.
Error inflate_counted(const u8* src, usize srcSize, u8* dst, usize dstSize, usize* used, Work* work) {
    if (work) work->used = 0;
    Tables* t = static_cast<Tables*>(plat::alloc_object(sizeof(Tables)));
    if (!t) return NO_MEMORY;
    t->allowance = work ? work->allowance : ~0ull;
    Error r = inflate_with(*t, src, srcSize, dst, dstSize, used);
    if (work) work->used = t->used;
    plat::free_object(t);
    return r;
}

}  // namespace

Error inflate_zlib(const u8* src, usize srcSize, u8* dst, usize dstSize, Work* work) {
    return inflate_counted(src, srcSize, dst, dstSize, nullptr, work);
}

Error inflate_zlib_prefix(const u8* src, usize srcSize, u8* dst, usize dstSize, usize* used, Work* work) {
    *used = 0;
    return inflate_counted(src, srcSize, dst, dstSize, used, work);
}

}  // namespace png
