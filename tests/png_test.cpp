// The PNG decoder (formats/png/): its zlib layer against zlib's own streams
// and hand-made ones, its pixels against libpng's reader, and files that
// break every rule it checks. Run under the sanitizers, every hostile input
// sits in an allocation of exactly its size, as does every output buffer.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "formats/png/png.h"
#include "tests/kit/png_oracle.h"

namespace {

// Feeds an inflater and a PNG decoder with input from three sources: streams that zlib compresses,
// streams that Deflater writes bit by bit, and files put together from chunk lists. Table-driven
// cases pass through inflate_exact or decode_exact, which copy the input to the heap and hand back
// the result code with the bytes or pixels. Deflater records the output that its symbols stand for
// while it writes them, so a hand-made stream carries its own expected bytes. PNG cases edit
// copies of small base files, and a case that must decode is compared with libpng pixel by pixel.
// Deflater depends on call order: a fixed or dynamic block header installs the codes that the
// following symbols use, and end() must close such a block before the next header.
typedef std::vector<uint8_t> Bytes;

// The enum value is the index into the table, so the names must stand in the order of the
// enumerators. The strings are used in failure messages, where a number alone would say little.
const char* error_name(png::Error e) {
    static const char* const names[] = {
        "OK",           "BAD_SIGNATURE",    "BAD_HEADER",     "HEADER_MISMATCH",        "TOO_LARGE",
        "NO_MEMORY",    "TRUNCATED",        "BAD_CRC_IHDR",   "BAD_CRC_PLTE",           "BAD_CRC_TRNS",
        "BAD_CRC_IDAT", "BAD_CHUNK",        "UNKNOWN_CRITICAL_CHUNK", "MISPLACED_CHUNK", "NO_IMAGE_DATA",
        "BAD_PALETTE",  "BAD_TRANSPARENCY", "BAD_ZLIB_HEADER", "BAD_DEFLATE",           "BAD_DISTANCE",
        "TOO_LITTLE_DATA", "TOO_MUCH_DATA", "BAD_ADLER",      "BAD_FILTER",            "TOO_MUCH_WORK",
    };
    // Compares the number of names with the last enumerator: 25 names for values 0 to 24. A new
    // result without a name, or a lost comma that joins two literals, stops the build. Two names
    // in the wrong order still compile, so the order has to be kept by hand.
    static_assert(sizeof names / sizeof names[0] == png::TOO_MUCH_WORK + 1, "a name for every result");
    // The lower bound matters because the tests define a result of their own, NOT_DECODED, with
    // the value -2. It prints as "?" instead of indexing before the table.
    return e >= 0 && e < static_cast<int>(sizeof names / sizeof names[0]) ? names[e] : "?";
}

// Exactly sized heap copies, so that the sanitizers see any access outside.
struct Exact {
    // Copies the first n bytes of b, so n must not exceed b.size(); the cut tests pass a smaller n
    // to get a prefix. For n = 0 one byte is still allocated while size stays 0, so the pointer
    // handed to the decoder is a real one.
    explicit Exact(const Bytes& b, size_t n) : size(n), data(new uint8_t[n ? n : 1]) {
        std::copy(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n), data.get());
    }
    explicit Exact(const Bytes& b) : Exact(b, b.size()) {}
    size_t size;
    std::unique_ptr<uint8_t[]> data;
};

// Inflates into an exactly sized buffer; the bytes land in *out on success.
png::Error inflate_exact(const Bytes& stream, size_t outSize, Bytes* out = nullptr) {
    // The stream is copied first because a vector may own more memory than its size, and a read
    // just past the end could then go unnoticed.
    Exact in(stream);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[outSize ? outSize : 1]);
    png::Error r = png::inflate_zlib(in.data.get(), in.size, buffer.get(), outSize);
    // On failure *out keeps what it held before. Callers that compare bytes start with an empty
    // vector, so a failed case with a non-empty expected output also shows as differing bytes.
    if (out && r == png::OK) out->assign(buffer.get(), buffer.get() + outSize);
    return r;
}

// ---- zlib-made streams ----------------------------------------------------

Bytes zlib_compress(const Bytes& data, int level, int strategy, int windowBits = 15, size_t flushEvery = 0) {
    // A windowBits value of 8 to 15 asks zlib for the zlib wrapper, with header and Adler-32,
    // which is what inflate_zlib reads. flushEvery = 0 compresses the data in one call; otherwise
    // a sync flush follows each piece but the last.
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, strategy), Z_OK);
    // The loop below never enlarges the output or calls deflate again for the same piece, so the
    // buffer must hold everything from the start. deflateBound allows for one finishing call, and
    // the flushes need room of their own: 20000 bytes flushed every 777 add 25 * 8 + 8 = 208
    // bytes, besides the fixed 64.
    Bytes out(deflateBound(&z, data.size()) + 64 + (flushEvery ? data.size() / flushEvery * 8 + 8 : 0));
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    size_t pos = 0;
    int r;
    // The test comes after the body so that empty data still gets one call with Z_FINISH, which
    // writes the header, an empty block and the checksum.
    do {
        size_t n = flushEvery ? std::min(flushEvery, data.size() - pos) : data.size() - pos;
        z.next_in = const_cast<Bytef*>(data.data() + pos);
        z.avail_in = static_cast<uInt>(n);
        pos += n;
        // pos already includes the piece being passed, so the last piece is recognised here and
        // finishes the stream. With 20000 bytes in pieces of 777, the first 25 calls flush and the
        // 26th, with 575 bytes, finishes.
        r = deflate(&z, pos == data.size() ? Z_FINISH : Z_SYNC_FLUSH);
    } while (pos < data.size());
    EXPECT_EQ(r, Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

enum DataKind { TEXT, RANDOM, RUNS, PERIODS, FAR_MATCHES };

// The same kind, size and seed give the same bytes again, so a failing case can be repeated. A
// size of 0 skips the loop and returns an empty vector.
Bytes sample_data(DataKind kind, size_t size, uint32_t seed = 7) {
    pngkit::Random rng{seed};
    Bytes d;
    static const char* const words[] = {"icon ", "cursor ", "frame ", "alpha ", "mask ", "png ", "row ", "\n"};
    Bytes far;
    // Each turn appends a whole word, run, pattern or block and may overshoot the wanted size; the
    // resize after the loop cuts the surplus.
    while (d.size() < size) {
        switch (kind) {
            case TEXT:
                for (const char* w = words[rng.below(8)]; *w; ++w) d.push_back(static_cast<uint8_t>(*w));
                break;
            case RANDOM: d.push_back(static_cast<uint8_t>(rng.next())); break;
            case RUNS: d.insert(d.end(), 1 + rng.below(600), static_cast<uint8_t>(rng.next())); break;
            // The unit is filled with random bytes and then written 3 to 102 times. A match that
            // repeats it may be longer than its distance, so the copy has to read bytes that it
            // has itself just written.
            case PERIODS: {
                // Repeats at every period from 1 to 40: overlapping copies.
                uint32_t period = 1 + rng.below(40), reps = 3 + rng.below(100);
                Bytes unit(period);
                for (auto& b : unit) b = static_cast<uint8_t>(rng.next());
                for (uint32_t i = 0; i < reps * period; ++i) d.push_back(unit[i % period]);
                break;
            }
            case FAR_MATCHES:
                // A block seen again just inside the 32 KiB window.
                if (far.empty())
                    for (int i = 0; i < 700; ++i) far.push_back(static_cast<uint8_t>(rng.next()));
                // The block is made once and kept outside the loop, so later turns append the same
                // 700 bytes. Its copies start 700 + 32000 = 32700 bytes apart, 68 less than the
                // largest deflate distance of 32768.
                d.insert(d.end(), far.begin(), far.end());
                for (int i = 0; i < 32000; ++i) d.push_back(static_cast<uint8_t>(rng.next()));
                break;
        }
    }
    d.resize(size);
    return d;
}

// The rows steer zlib towards different block types and match patterns. Level 0 makes stored
// blocks, and as one such block holds at most 65535 bytes, the row of 200000 bytes needs at least
// four. A windowBits of 9 puts a 512-byte window in the header, which the inflater then has to
// accept.
TEST(Inflate, ZlibStreamsOfEveryStrategy) {
    struct Case {
        const char* name;
        DataKind kind;
        size_t size;
        int level, strategy, windowBits;
        size_t flushEvery;
    };
    const Case cases[] = {
        {"empty", TEXT, 0, 6, Z_DEFAULT_STRATEGY, 15, 0},
        {"one byte", TEXT, 1, 6, Z_DEFAULT_STRATEGY, 15, 0},
        {"stored", TEXT, 1000, 0, Z_DEFAULT_STRATEGY, 15, 0},
        {"stored, several blocks", RANDOM, 200000, 0, Z_DEFAULT_STRATEGY, 15, 0},
        {"fixed", TEXT, 30000, 6, Z_FIXED, 15, 0},
        {"fixed, runs", RUNS, 30000, 9, Z_FIXED, 15, 0},
        {"Huffman only", TEXT, 30000, 6, Z_HUFFMAN_ONLY, 15, 0},
        {"RLE", RUNS, 50000, 6, Z_RLE, 15, 0},
        {"dynamic text", TEXT, 100000, 9, Z_DEFAULT_STRATEGY, 15, 0},
        {"dynamic periods", PERIODS, 100000, 9, Z_DEFAULT_STRATEGY, 15, 0},
        {"random (stored by choice)", RANDOM, 20000, 6, Z_DEFAULT_STRATEGY, 15, 0},
        {"far matches", FAR_MATCHES, 200000, 9, Z_DEFAULT_STRATEGY, 15, 0},
        {"512-byte window", TEXT, 50000, 9, Z_DEFAULT_STRATEGY, 9, 0},
        {"sync flushes (empty stored blocks)", TEXT, 20000, 6, Z_DEFAULT_STRATEGY, 15, 777},
        {"fast level", PERIODS, 60000, 1, Z_DEFAULT_STRATEGY, 15, 0},
    };
    for (const Case& c : cases) {
        Bytes data = sample_data(c.kind, c.size);
        Bytes stream = zlib_compress(data, c.level, c.strategy, c.windowBits, c.flushEvery);
        Bytes out;
        png::Error r = inflate_exact(stream, data.size(), &out);
        // The checks here do not stop the test, so one bad strategy does not hide the results of
        // the rows after it.
        EXPECT_EQ(r, png::OK) << c.name << ": have " << error_name(r) << ", want OK";
        EXPECT_TRUE(out == data) << c.name << ": inflated bytes differ";
    }
}

// ---- Hand-made deflate streams ---------------------------------------------

const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
// Works with kLengthBase: entry i belongs to symbol 257 + i and gives the number of extra bits
// added to the base. Entry 8 has base 11 and one extra bit, so it covers 11 and 12. The last entry
// is 258 with no extra bits, although entry 27 could also reach it as 227 + 31.
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
// The extra bits for kDistBase, by distance symbol. The last one has base 24577 and 13 extra bits,
// so it ends at 24577 + 8191 = 32768, the full window. Symbols 30 and 31 have no entry here and
// must not be reached through match().
const uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic header sends the lengths of the code length code. The lengths
// themselves are indexed by symbol, so this table is applied only while writing them.
const int kClenOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Canonical Huffman codes from code lengths (0: no code).
std::vector<uint32_t> canonical_codes(const std::vector<int>& lengths) {
    // Counts the codes of each length, derives the first code of each length, then hands codes out
    // in symbol order. Lengths must be 0 to 15. Whether they form a complete code is not checked,
    // which lets tests write headers for codes that a decoder must refuse.
    uint32_t count[16] = {}, next[16] = {};
    for (int l : lengths) ++count[l];
    // Symbols with length 0 have no code. Left in the count, they would push up the first code of
    // length 1 and with it the longer ones.
    count[0] = 0;
    uint32_t code = 0;
    // The first code of a length follows the last one of the length before, with a zero bit
    // appended. For lengths {2, 1, 3, 3} the first codes are 0, 2 and 6 for one, two and three
    // bits, so the symbols get 10, 0, 110 and 111 in binary.
    for (int l = 1; l < 16; ++l) next[l] = code = (code + count[l - 1]) << 1;
    std::vector<uint32_t> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s]) codes[s] = next[lengths[s]]++;
    // A symbol without a code keeps the value 0 here, which is also a real code. Its length tells
    // the two apart, so lengths and codes have to be kept together.
    return codes;
}

// Covers 288 symbols although 286 and 287 stand for no length. They take part in the fixed code,
// and a test needs the code of 286 to write a stream that uses it.
std::vector<int> fixed_lit_lengths() {
    std::vector<int> l(288);
    for (int s = 0; s < 288; ++s) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    return l;
}

// Writes deflate blocks symbol by symbol, and keeps the bytes they stand for.
class Deflater {
public:
    // Adds n bits above those already waiting and moves full bytes out, so fewer than 8 bits wait
    // between calls. value must fit in n bits, or its upper bits would mix with what is written
    // next. With at most 7 bits waiting, 32 new ones need 39 and fit the 64-bit accumulator.
    void bits(uint32_t value, int n) {
        acc_ |= static_cast<uint64_t>(value) << count_;
        count_ += n;
        while (count_ >= 8) {
            bytes_.push_back(static_cast<uint8_t>(acc_));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    // bits() fills bytes from the low end, so a code written in one call would come out reversed.
    // Sending single bits from the top avoids that: code 110 goes out as 1, 1, 0. A length of 0
    // writes nothing.
    void code(uint32_t c, int len) {  // Huffman codes go most significant bit first
        for (int i = len - 1; i >= 0; --i) bits((c >> i) & 1u, 1);
    }

    // data must not exceed 65535 bytes, since its size goes into a 16-bit field. badCheck flips
    // the lowest bit of the complement, which leaves the length itself and the data intact, so the
    // mismatch is the one thing wrong with the block.
    void stored(const Bytes& data, bool final, bool badCheck = false) {
        bits(final, 1);
        bits(0, 2);
        // The length field of a stored block starts at a byte boundary. After the 3 header bits of
        // a first block this adds 5 zero bits. When the header happens to end on a boundary
        // nothing may be added, as 8 - 0 would insert a whole byte.
        if (count_) bits(0, 8 - count_);
        uint32_t n = static_cast<uint32_t>(data.size());
        bits(n, 16);
        bits((~n & 0xFFFFu) ^ (badCheck ? 1u : 0u), 16);
        for (uint8_t b : data) bits(b, 8);
        out_.insert(out_.end(), data.begin(), data.end());
    }
    void fixed(bool final) {
        bits(final, 1);
        bits(1, 2);
        // The distance code has 32 codes of 5 bits, two more than there are distances, so that a
        // test can write distance symbol 30.
        use(fixed_lit_lengths(), std::vector<int>(32, 5));
    }
    // A dynamic block header that states every length with its own code
    // length symbol, or with the given code length symbols (symbol, extra
    // bits value). clen: the code length code's 19 lengths.
    void dynamic(bool final, const std::vector<int>& lit, const std::vector<int>& dist,
                 const std::vector<std::pair<int, int>>& sequence = {}, std::vector<int> clen = {}) {
        if (clen.empty()) {
            // 13 codes of 4 bits and 6 of 5: complete, every symbol usable.
            clen.assign(19, 4);
            // As shares of the code space, 13 codes of 4 bits take 13/16 and 6 codes of 5 bits
            // take 6/32, which is 3/16: together exactly 1.
            for (int s = 13; s < 19; ++s) clen[s] = 5;
        }
        bits(final, 1);
        bits(2, 2);
        // The header holds the count less 257, so lit needs at least 257 entries, the last being
        // end of block. Five bits reach up to 288, which is why a header with the forbidden count
        // of 287 can be written at all; it is sent as 30.
        bits(static_cast<uint32_t>(lit.size() - 257), 5);
        bits(static_cast<uint32_t>(dist.size() - 1), 5);
        // 15 stands for 15 + 4 = 19 code lengths, so the whole of kClenOrder follows and trailing
        // zeros are never left off.
        bits(15, 4);
        for (int s : kClenOrder) bits(static_cast<uint32_t>(clen[s]), 3);
        std::vector<uint32_t> codes = canonical_codes(clen);
        // Symbols 0 to 15 are lengths by themselves. 16 repeats the previous length 3 to 6 times,
        // 17 gives 3 to 10 zeros and 18 gives 11 to 138 zeros, with the count above the minimum in
        // the extra bits. The pair {16, 3} therefore means six repeats, and {18, 127} means 138
        // zeros.
        auto put = [&](int symbol, int extra) {
            code(codes[symbol], clen[symbol]);
            if (symbol == 16) bits(static_cast<uint32_t>(extra), 2);
            if (symbol == 17) bits(static_cast<uint32_t>(extra), 3);
            if (symbol == 18) bits(static_cast<uint32_t>(extra), 7);
        };
        // Literal and distance lengths form a single run with no mark between them, so a sequence
        // may repeat across the border. When a sequence is given, lit and dist still set the two
        // counts and the codes of later symbols, but they are not compared with it. For a valid
        // block the sequence must spell out the same lengths.
        if (sequence.empty()) {
            for (int l : lit) put(l, 0);
            for (int l : dist) put(l, 0);
        } else {
            for (auto& s : sequence) put(s.first, s.second);
        }
        // The codes are installed even when the header just written is one that a decoder refuses,
        // so a test can go on to write symbols after it.
        use(lit, dist);
    }

    // Writes the code and records the byte in one step. A caller that uses symbol() directly adds
    // nothing to the recorded output.
    void literal(int b) {
        symbol(b);
        out_.push_back(static_cast<uint8_t>(b));
    }
    void literals(const char* text) {
        for (; *text; ++text) literal(static_cast<uint8_t>(*text));
    }
    // Takes lengths 3 to 258 and distances 1 to 32768. match(100, 290) finds base 99, so it writes
    // symbol 279 with extra value 1 in 4 bits, then base 257, which is distance symbol 16 with
    // extra value 33 in 7 bits.
    void match(int length, int distance) {
        // The search runs down from the top entry, so length 258 takes its own symbol 285 and not
        // symbol 284 with all five extra bits set.
        int ls = 28;
        while (kLengthBase[ls] > length) --ls;
        symbol(257 + ls);
        bits(static_cast<uint32_t>(length - kLengthBase[ls]), kLengthExtra[ls]);
        int ds = 29;
        while (kDistBase[ds] > distance) --ds;
        distance_symbol(ds);
        bits(static_cast<uint32_t>(distance - kDistBase[ds]), kDistExtra[ds]);
        // The bytes are appended one at a time, and the size is read again for each, so a copy
        // longer than its distance repeats itself: "abc" with match(5, 3) becomes "abcabcab". A
        // distance past the start records 0 instead of reading outside the vector, which lets
        // tests build such invalid matches with an output of the right size.
        for (int i = 0; i < length; ++i)
            out_.push_back(static_cast<size_t>(distance) <= out_.size() ? out_[out_.size() - distance] : 0);
    }
    // Writes the bare code, without extra bits and without recording output, for streams that use
    // symbols match() cannot produce. A symbol whose length is 0 writes no bits at all.
    void symbol(int s) { code(litCodes_[s], litLengths_[s]); }
    void distance_symbol(int s) { code(distCodes_[s], distLengths_[s]); }
    void end() { symbol(256); }

    // The zlib stream: header (cmf, and the check bits that go with it),
    // the blocks, the Adler-32 of the bytes they stand for.
    Bytes zlib(uint8_t cmf = 0x78) const {
        // The second byte is chosen so that the two bytes, read as one big-endian number, divide
        // by 31. For 0x78 the remainder of 30720 is 30, so the byte is 1, and 30721 = 31 * 991.
        // The result lies between 1 and 31, which leaves the preset dictionary bit clear.
        Bytes z = {cmf, static_cast<uint8_t>(31 - (cmf * 256u) % 31)};
        z.insert(z.end(), bytes_.begin(), bytes_.end());
        // Up to 7 bits may still wait after the last block. They go out in a byte of their own
        // with zeros above them, and since the members stay unchanged, the method can be const.
        if (count_) z.push_back(static_cast<uint8_t>(acc_));
        // The checksum covers the recorded output and not the compressed bytes, and it is stored
        // with the most significant byte first.
        uint32_t a = static_cast<uint32_t>(adler32(1, out_.data(), static_cast<uInt>(out_.size())));
        for (int i = 3; i >= 0; --i) z.push_back(static_cast<uint8_t>(a >> (8 * i)));
        return z;
    }
    const Bytes& output() const { return out_; }

private:
    // Each fixed or dynamic header replaces the codes of the block before. The lengths are kept
    // beside the codes because writing a code needs its number of bits.
    void use(const std::vector<int>& lit, const std::vector<int>& dist) {
        litLengths_ = lit;
        distLengths_ = dist;
        litCodes_ = canonical_codes(lit);
        distCodes_ = canonical_codes(dist);
    }
    // bytes_ holds the finished bytes of the stream, out_ the data they stand for. Bits that do
    // not yet fill a byte are in acc_ and are missing from bytes_.
    Bytes bytes_, out_;
    uint64_t acc_ = 0;
    int count_ = 0;
    std::vector<int> litLengths_, distLengths_;
    std::vector<uint32_t> litCodes_, distCodes_;
};

// A literal/length code of 8-bit literals 0..254 and 9-bit 256 and 257.
std::vector<int> byte_code() {
    // The code is exactly complete: 255 codes of 8 bits and two of 9 bits make 255/256 + 2/512 =
    // 1. Literal 255 gives up its code to make room for end of block and length symbol 257. Cases
    // that need an incomplete code take one entry away from this.
    std::vector<int> l(258, 8);
    l[255] = 0;
    l[256] = l[257] = 9;
    return l;
}

// Codes of every length from 1 to 15 bits in both alphabets: literals 'A'
// to 'M', end of block, lengths 3 and 258; distances 1 to 256.
std::vector<int> long_lit_code() {
    // The lengths 1 to 15 leave 1/2^15 of the code space free, and the second 15-bit code fills
    // it, so the code is complete. By position, 'A' has 1 bit, length symbol 257 has 12, symbol
    // 285 has 13, and end of block and 'M' have 15 each.
    std::vector<int> l(286, 0);
    const int order[16] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 257, 285, 'L', 256, 'M'};
    for (int i = 0; i < 16; ++i) l[order[i]] = i < 15 ? i + 1 : 15;
    return l;
}
std::vector<int> long_dist_code() {
    // Has the same shape for distance symbols 0 to 15. The last of them has base 193 and 6 extra
    // bits, so distances end at 256.
    std::vector<int> l(16);
    for (int i = 0; i < 16; ++i) l[i] = i < 15 ? i + 1 : 15;
    return l;
}

// Every symbol of the long codes, at every distance symbol: 13 literals and
// 32 matches. The first distance symbol past the output is not used.
void long_code_data(Deflater& d) {
    // Puts out 20 * 13 = 260 bytes first, because the matches below reach back as far as 256. With
    // less output the larger distance symbols would be invalid.
    for (int i = 0; i < 20; ++i) d.literals("ABCDEFGHIJKLM");
    for (int ds = 0; ds < 16; ++ds) {
        // The two matches use the distance symbol at its lowest and highest value, with its extra
        // bits all 0 and then all 1. For symbol 15 these are 193 and 193 + 64 - 1 = 256.
        d.match(3, kDistBase[ds]);
        d.match(258, kDistBase[ds] + (1 << kDistExtra[ds]) - 1);
    }
}

struct Made {
    Bytes stream;
    Bytes output;
};

// 400 literals 'A' (in every code the cases use), when far.
void tail(Deflater& d, bool far) {
    if (far)
        for (int i = 0; i < 400; ++i) d.literal('A');
}

Made made(const Deflater& d, uint8_t cmf = 0x78) { return {d.zlib(cmf), d.output()}; }

// The expected output and the buffer size come from what Deflater recorded, also for streams that
// must fail. A refusal is therefore meant to come from the fault named in the row and not from a
// buffer of the wrong size.
TEST(Inflate, HandMadeStreams) {
    struct Case {
        const char* name;
        // Called twice per row, with a new Deflater each time. Rows that leave the parameter
        // unnamed stop at their header or hold only stored blocks, so they give the same stream
        // both times.
        std::function<Made(bool far)> build;
        png::Error want;
    };
    const Case cases[] = {
        {"fixed: literals and the longest match", [](bool far) {
             Deflater d;
             d.fixed(true);
             d.literals("tamb");
             d.match(258, 4);
             // Distance 1 repeats a single byte 258 times, the most extreme overlap between source
             // and target. The match before it does the same with a pattern of 4 bytes.
             d.match(258, 1);
             tail(d, far);
             d.end();
             return made(d);
         }, png::OK},
        {"fixed: a match as far back as the output", [](bool far) {
             Deflater d;
             d.fixed(true);
             d.literals("abc");
             // Three bytes are out and the distance is 3, the furthest that is still valid. The
             // next case asks for 4 after the same three bytes, so the two of them fix the limit
             // from both sides.
             d.match(5, 3);
             tail(d, far);
             d.end();
             return made(d);
         }, png::OK},
        {"fixed: a match before the output start", [](bool far) {
             Deflater d;
             d.fixed(true);
             d.literals("abc");
             d.match(5, 4);
             tail(d, far);
             d.end();
             return made(d);
         }, png::BAD_DISTANCE},
        {"fixed: a match first of all", [](bool far) {
             Deflater d;
             d.fixed(true);
             d.match(3, 1);
             tail(d, far);
             d.end();
             return made(d);
         }, png::BAD_DISTANCE},
        {"window of 256: a match 256 back", [](bool far) {
             Deflater d;
             d.fixed(true);
             for (int i = 0; i < 300; ++i) d.literal(i & 0x7F);
             d.match(10, 256);
             tail(d, far);
             d.end();
             // The upper four bits of the first header byte give the window as 2^(n + 8), so 0x08
             // declares 256 bytes. The inflater must hold matches to that size, even though it
             // writes into one buffer that keeps the older output.
             return made(d, 0x08);
         }, png::OK},
        {"window of 256: a match 257 back", [](bool far) {
             Deflater d;
             d.fixed(true);
             // 300 bytes of output lie before the match, so distance 257 stays within them. What
             // is wrong with it is the declared window alone.
             for (int i = 0; i < 300; ++i) d.literal(i & 0x7F);
             d.match(10, 257);
             tail(d, far);
             d.end();
             return made(d, 0x08);
         }, png::BAD_DISTANCE},
        {"fixed: length symbol 286", [](bool far) {
             Deflater d;
             d.fixed(true);
             d.literals("abc");
             // Symbol 286 has a code in the fixed table but stands for no length. The distance
             // code after it makes the stream look like an ordinary match, so the refusal has to
             // come from the symbol.
             d.symbol(286);
             d.distance_symbol(0);
             tail(d, far);
             d.end();
             return made(d);
         }, png::BAD_DEFLATE},
        {"fixed: distance symbol 30", [](bool far) {
             Deflater d;
             d.fixed(true);
             d.literals("abc");
             d.symbol(257);
             d.distance_symbol(30);
             tail(d, far);
             d.end();
             return made(d);
         }, png::BAD_DEFLATE},
        {"block type 3", [](bool) {
             Deflater d;
             d.bits(1, 1);
             d.bits(3, 2);
             // Fills the stream up to 32 bits after the 3 header bits, so the inflater has more
             // input to read and reports the block type and not a truncated stream.
             d.bits(0, 29);
             return made(d);
         }, png::BAD_DEFLATE},
        {"stored: empty blocks", [](bool) {
             Deflater d;
             d.stored({}, false);
             d.stored({1, 2, 3}, false);
             d.stored({}, true);
             return made(d);
         }, png::OK},
        {"stored: length check not the complement", [](bool) {
             Deflater d;
             d.stored({1, 2, 3}, true, true);
             return made(d);
         }, png::BAD_DEFLATE},
        {"dynamic: codes of every length up to 15 bits", [](bool far) {
             Deflater d;
             d.dynamic(true, long_lit_code(), long_dist_code());
             long_code_data(d);
             // Again at the end of the stream, where every symbol is read near the input's end.
             d.literals("MLKJIHGFEDCBA");
             // Goes through the distance symbols from the longest code to the shortest, the
             // reverse of long_code_data. Without the tail, these codes lie close to the end of
             // the input.
             for (int ds = 15; ds >= 0; --ds) d.match(3, kDistBase[ds]);
             tail(d, far);
             d.end();
             return made(d);
         }, png::OK},
        {"dynamic: repeats across the literal/distance boundary", [](bool far) {
             Deflater d;
             // Lengths: 255 x 8, 0, 9, 9, then 0 0 | 0 0 1 1.
             std::vector<int> lit = byte_code();
             lit.resize(260, 0);
             std::vector<int> dist = {0, 0, 1, 1};
             std::vector<std::pair<int, int>> seq = {{8, 0}};
             // One 8 sent as itself, 41 * 6 = 246 repeats and two lots of 4 make 255 lengths of 8,
             // for literals 0 to 254.
             for (int i = 0; i < 41; ++i) seq.push_back({16, 3});  // 6 more each
             seq.push_back({16, 1});
             seq.push_back({16, 1});  // 4 more each: 255 in all
             seq.push_back({0, 0});
             seq.push_back({9, 0});
             seq.push_back({9, 0});
             // Four zeros in one symbol: two end the 260 literal/length entries and two begin the
             // distance entries. An inflater that handled the two lists apart would reject or
             // misplace this run.
             seq.push_back({17, 1});  // 4 zeros: 258, 259 and distance 0, 1
             seq.push_back({1, 0});
             seq.push_back({1, 0});
             d.dynamic(true, lit, dist, seq);
             d.literals("xyz");
             d.match(3, 3);
             d.match(3, 4);
             tail(d, far);
             d.end();
             return made(d);
         }, png::OK},
        {"dynamic: one distance code of one bit", [](bool far) {
             Deflater d;
             // A single distance code of one bit leaves half of the code space unused. Deflate
             // allows this one incomplete form, so it must be accepted, while a single code of two
             // bits must not be.
             d.dynamic(true, byte_code(), {1});
             d.literal('q');
             d.match(3, 1);
             d.match(3, 1);
             tail(d, far);
             d.end();
             return made(d);
         }, png::OK},
        {"dynamic: no distance codes, literals only", [](bool far) {
             Deflater d;
             // A distance list holding one zero says that the block has no distance codes. That is
             // valid as long as no match follows, which the next case then adds.
             d.dynamic(true, byte_code(), {0});
             d.literals("only literals");
             tail(d, far);
             d.end();
             return made(d);
         }, png::OK},
        {"dynamic: no distance codes, then a match", [](bool far) {
             Deflater d;
             d.dynamic(true, byte_code(), {0});
             d.literals("ab");
             d.symbol(257);
             // Supplies 15 bits, the longest a code can be, where the distance would stand. The
             // lookup then fails on the missing code and not on a lack of input.
             d.bits(0, 15);
             tail(d, far);
             d.end();
             return made(d);
         }, png::BAD_DEFLATE},
        {"dynamic: one distance code of two bits", [](bool far) {
             Deflater d;
             d.dynamic(true, byte_code(), {2});
             d.literal('q');
             tail(d, far);
             d.end();
             return made(d);
         }, png::BAD_DEFLATE},
        {"dynamic: literal/length code over-subscribed", [](bool) {
             Deflater d;
             // 257 codes of 8 bits need 257/256 of the code space, one more than fits.
             std::vector<int> lit(257, 8);
             d.dynamic(true, lit, {1, 1});
             d.bits(0, 16);
             return made(d);
         }, png::BAD_DEFLATE},
        {"dynamic: literal/length code incomplete", [](bool far) {
             Deflater d;
             std::vector<int> lit = byte_code();
             // Taking away a 9-bit code leaves 1/512 of the code space unused. Apart from that the
             // block is well formed and is written to its end.
             lit[257] = 0;
             d.dynamic(true, lit, {1, 1});
             d.literal('a');
             tail(d, far);
             d.end();
             return made(d);
         }, png::BAD_DEFLATE},
        {"dynamic: no end-of-block code", [](bool) {
             Deflater d;
             std::vector<int> lit(258, 8);
             // With 256 and 257 both removed, 256 codes of 8 bits remain and fill the code space
             // exactly. The missing end of block is then the single thing to refuse.
             lit[256] = 0;
             lit[257] = 0;
             d.dynamic(true, lit, {1, 1});
             d.bits(0, 16);
             return made(d);
         }, png::BAD_DEFLATE},
        {"dynamic: repeat with no length before it", [](bool) {
             Deflater d;
             d.dynamic(true, byte_code(), {1, 1}, {{16, 0}, {18, 127}, {18, 127}});
             d.bits(0, 16);
             return made(d);
         }, png::BAD_DEFLATE},
        {"dynamic: zeros one past the last length", [](bool) {
             Deflater d;
             // 255 x 8, 0, 9, 9, then 3 zeros for the 2 distance lengths.
             std::vector<std::pair<int, int>> seq = {{8, 0}};
             for (int i = 0; i < 41; ++i) seq.push_back({16, 3});
             seq.push_back({16, 1});
             seq.push_back({16, 1});
             seq.push_back({0, 0});
             seq.push_back({9, 0});
             seq.push_back({9, 0});
             // Symbol 17 cannot give fewer than 3 zeros. The run comes to 258 + 3 = 261 lengths,
             // while the header promised 258 + 2 = 260.
             seq.push_back({17, 0});
             d.dynamic(true, byte_code(), {0, 0}, seq);
             d.literals("ab");
             d.end();
             return made(d);
         }, png::BAD_DEFLATE},
        {"dynamic: 287 literal/length codes", [](bool far) {
             Deflater d;
             std::vector<int> lit = byte_code();
             // The added entries have length 0, so the code itself stays complete and the count
             // above 286 is what must be refused. The case with 31 distance codes is built the
             // same way.
             lit.resize(287, 0);
             d.dynamic(true, lit, {1, 1});
             d.literal('a');
             tail(d, far);
             d.end();
             return made(d);
         }, png::BAD_DEFLATE},
        {"dynamic: 31 distance codes", [](bool far) {
             Deflater d;
             std::vector<int> dist(31, 0);
             dist[0] = dist[1] = 1;
             d.dynamic(true, byte_code(), dist);
             d.literal('a');
             tail(d, far);
             d.end();
             return made(d);
         }, png::BAD_DEFLATE},
        {"dynamic: code length code incomplete", [](bool) {
             Deflater d;
             std::vector<int> clen(19, 0);
             // Two codes of 2 bits use half of the code space. The next case gives three symbols 1
             // bit each, which needs one and a half times the space. The lengths of the other
             // codes are not reached in either case.
             clen[8] = clen[9] = 2;
             d.dynamic(true, byte_code(), {1, 1}, {{8, 0}}, clen);
             d.bits(0, 32);
             return made(d);
         }, png::BAD_DEFLATE},
        {"dynamic: code length code over-subscribed", [](bool) {
             Deflater d;
             std::vector<int> clen(19, 0);
             clen[8] = clen[9] = clen[0] = 1;
             d.dynamic(true, byte_code(), {1, 1}, {{8, 0}}, clen);
             d.bits(0, 32);
             return made(d);
         }, png::BAD_DEFLATE},
        {"one block of each type", [](bool far) {
             Deflater d;
             d.stored(sample_data(TEXT, 300), false);
             d.fixed(false);
             d.literals("fixed block ");
             // 312 bytes are out at this point, 300 of them from the stored block, so distance 290
             // starts at byte 22 of that block's output. The history must carry over from one
             // block type to the next.
             d.match(100, 290);
             tail(d, far);
             d.end();
             d.dynamic(true, long_lit_code(), long_dist_code());
             long_code_data(d);
             tail(d, far);
             d.end();
             return made(d);
         }, png::OK},
    };
    // Each case near the end of the stream and, with a tail of literals
    // after the case's symbols, far from it (the decoder's fast loop).
    for (const Case& c : cases)
        for (bool far : {false, true}) {
            Made m = c.build(far);
            Bytes out;
            png::Error r = inflate_exact(m.stream, m.output.size(), &out);
            const char* where = far ? " (far from the end)" : "";
            EXPECT_EQ(r, c.want) << c.name << where << ": have " << error_name(r) << ", want " << error_name(c.want);
            if (c.want == png::OK) {
                EXPECT_TRUE(out == m.output) << c.name << where << ": inflated bytes differ";
            }
        }
}

// A stream of stored, fixed and dynamic blocks; and one of zlib's.
std::vector<Made> streams_to_cut() {
    // Both streams are valid, and the tests that use them spoil the input length or the buffer
    // size. Between them they hold all three block types, and the first has codes of up to 15
    // bits.
    Deflater d;
    d.stored(sample_data(TEXT, 300), false);
    d.fixed(false);
    d.literals("fixed block ");
    d.match(100, 290);
    d.end();
    d.dynamic(true, long_lit_code(), long_dist_code());
    long_code_data(d);
    d.end();
    Bytes text = sample_data(PERIODS, 6000);
    return {made(d), {zlib_compress(text, 9, Z_DEFAULT_STRATEGY), text}};
}

TEST(Inflate, TruncatedAtEveryCut) {
    for (const Made& m : streams_to_cut()) {
        // Makes sure the whole stream is accepted first. Without this, a stream that was wrong
        // from the start could make the failures below look right.
        ASSERT_EQ(inflate_exact(m.stream, m.output.size()), png::OK);
        // The cuts include an empty input, a header of one byte and a checksum with bytes missing.
        // In the last of these the output is already complete, and the stream must still count as
        // truncated.
        for (size_t cut = 0; cut < m.stream.size(); ++cut) {
            png::Error r = inflate_exact(Bytes(m.stream.begin(), m.stream.begin() + static_cast<std::ptrdiff_t>(cut)),
                                  m.output.size());
            ASSERT_EQ(r, png::TRUNCATED) << "cut at " << cut << " of " << m.stream.size() << ": have "
                                         << error_name(r) << ", want TRUNCATED";
        }
    }
}

// Codes of 1 to 15 bits again, now with the longest lengths and distances:
// literals 'A' to 'L', lengths 3 (12 bits), 227..257 (13 bits and 5 extra)
// and 258 (15 bits); distances 1 to 2048 and then, at 13 to 15 bits with 12
// or 13 extra, up to 32768. A match of the last two takes 46 bits: more
// than a 32-bit buffer holds after one refill, so the word-sized fast loop
// reads such a distance's extra bits after another refill.
std::vector<int> far_lit_code() {
    // The longest match is length symbol 284 with 13 + 5 = 18 bits, followed by a far distance of
    // 15 + 13 = 28 bits, 46 in total. As in the other long codes, a second 15-bit code, here 285,
    // makes the set complete.
    std::vector<int> l(286, 0);
    const int order[15] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 257, 284, 'L', 256};
    for (int i = 0; i < 15; ++i) l[order[i]] = i + 1;
    l[285] = 15;
    return l;
}
// Distance symbols 0 to 11 get 1 to 12 bits, and 26 to 29 get 13, 14, 15 and 15. The symbols
// between have no code, so distances from 65 to 8192 cannot be written with it.
std::vector<int> far_dist_code() {
    std::vector<int> l(30, 0);
    const int order[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 26, 27, 28};
    for (int i = 0; i < 15; ++i) l[order[i]] = i + 1;
    l[29] = 15;
    return l;
}

// A stream of every far code: some 33 KiB of output, then each far distance
// symbol at its smallest and largest distance with each long length, then
// tailLiterals literals, so that the far matches fall on each side of the
// point where the fast loop hands over to the careful one.
Made far_code_stream(int tailLiterals) {
    Deflater d;
    d.dynamic(true, far_lit_code(), far_dist_code());
    // 30 * 12 = 360 literals and 128 * 258 = 33024 copied bytes, with the 12 literals after them,
    // make 33396 bytes. That is more than the largest distance, 32768, so the far matches below
    // stay inside the output.
    for (int i = 0; i < 30; ++i) d.literals("ABCDEFGHIJKL");
    for (int i = 0; i < 128; ++i) d.match(258, 11 + i % 2);
    d.literals("LKJIHGFEDCBA");
    for (int ds = 26; ds < 30; ++ds) {
        const int last = std::min(kDistBase[ds] + (1 << kDistExtra[ds]) - 1, 32768);
        d.match(258, kDistBase[ds]);
        // 227 + ds runs from 253 to 256, within the range of length symbol 284, so its five extra
        // bits are in use. Together with the furthest distance of the symbol this gives the
        // longest bit sequences in the stream.
        d.match(227 + ds, last);
        d.match(3, last);
        // The remainder keeps the literal between 'A' and 'L', the letters that far_lit_code has
        // codes for.
        d.literal('A' + ds % 12);
    }
    for (int i = 0; i < tailLiterals; ++i) d.literal('A' + i % 12);
    d.end();
    return made(d);
}

TEST(Inflate, FarDistancesAndLongCodesOnEitherSideOfTheCarefulStep) {
    for (int tailLiterals = 0; tailLiterals < 300; tailLiterals += 7) {
        Made m = far_code_stream(tailLiterals);
        Bytes out;
        ASSERT_EQ(inflate_exact(m.stream, m.output.size(), &out), png::OK) << tailLiterals << " literals after";
        ASSERT_TRUE(out == m.output) << tailLiterals << " literals after";
    }
}

// Where a failing stream stops, which the PNG layer reads as how far the
// stream reached (and so which IDAT chunks' CRCs it checks), is the point a
// 64-bit bit buffer gives, in every word size: the result and that point of
// the far code stream cut at every byte of its last 600 and at every 37th
// before them, and with one bit flipped there, folded into one digest: what
// the 64-bit build answered before the fast loop took the machine word.
const size_t DAMAGED_CASES = 1210;
// The digest takes in the numeric result codes and the stopping points. Renumbering png::Error,
// changing far_code_stream or moving the point where a damaged stream is given up changes it, even
// if decoding is still right.
const uint64_t DAMAGED_DIGEST = 13428586666808073878ull;
TEST(Inflate, DamagedStreamsStopAtTheSamePointInEveryWordSize) {
    const Made m = far_code_stream(40);
    std::unique_ptr<uint8_t[]> out(new uint8_t[m.output.size()]);
    uint64_t digest = 14695981039346656037ull;
    // Takes the value byte by byte from the low end by shifting, so the digest does not depend on
    // the byte order of the machine. Multiplying after each byte makes the order of the cases
    // count too.
    auto fold = [&](uint64_t v) {
        for (int i = 0; i < 8; ++i) digest = (digest ^ ((v >> (8 * i)) & 0xFFu)) * 1099511628211ull;
    };
    const size_t n = m.stream.size();
    size_t cases = 0;
    // Starts at 2, after the zlib header. The step is 37 while more than 600 bytes remain and 1
    // from there on, so the end of the stream, where the careful decoding takes over, is covered
    // byte by byte.
    for (size_t at = 2; at < n; at += at + 600 < n ? 37 : 1) {
        for (int flip = 0; flip < 2; ++flip) {
            Bytes bad = m.stream;
            // The same position is used twice: once the stream ends before byte at, and once it
            // keeps its length with bit at % 8 of that byte flipped.
            if (flip)
                bad[at] ^= static_cast<uint8_t>(1u << (at % 8));
            else
                bad.resize(at);
            Exact in(bad);
            size_t used = 0;
            // The prefix form also reports how much input it used, and that number is folded in
            // whether or not the call succeeded. The output is not compared, because a flipped bit
            // may well change it.
            png::Error r = png::inflate_zlib_prefix(in.data.get(), in.size, out.get(), m.output.size(), &used);
            fold(static_cast<uint64_t>(r));
            fold(used);
            ++cases;
        }
    }
    // The count depends on the stream length alone. If it differs, the stream itself has changed
    // and the digest says nothing about the inflater; if the count holds and the digest does not,
    // the behaviour has changed.
    EXPECT_EQ(cases, DAMAGED_CASES);
    EXPECT_EQ(digest, DAMAGED_DIGEST) << "the results or the points reached differ from the 64-bit buffer's";
}

// Inflating is charged what it does: each block header, the tables each
// block builds (the fixed code's only when the last block left others in
// their place), each output byte; exactly what it is allowed is enough, a
// unit less is refused before the block that would pass it, and what it
// took is reported either way, never above the allowance.
TEST(Inflate, WorkIsChargedPerBlockTableAndOutputByte) {
    const uint64_t BLOCK = png::BLOCK_UNITS, FIXED = png::FIXED_TABLE_UNITS, DYNAMIC = png::DYNAMIC_TABLE_UNITS;
    const Bytes row(100, 'r');
    // Builds n blocks without output and a final stored block of 100 bytes, so the expected cost
    // is n + 1 headers, the tables and 100 units for the bytes.
    auto blocks = [&](int n, const std::function<void(Deflater&)>& empty) {
        Deflater d;
        for (int i = 0; i < n; ++i) empty(d);
        d.stored(row, true);
        return made(d);
    };
    auto stored = [](Deflater& d) { d.stored({}, false); };
    auto fixed = [](Deflater& d) {
        d.fixed(false);
        d.end();
    };
    auto dynamic = [](Deflater& d) {
        d.dynamic(false, byte_code(), {1, 1});
        d.end();
    };
    struct Case {
        const char* name;
        Made stream;
        uint64_t units;
        // The number of tables built: 2 for the fixed code and 3 for a dynamic block. 200 turns of
        // one dynamic and one fixed block give 200 * (3 + 2) = 1000, and the stored blocks between
        // them add none.
        uint64_t tables;
    };
    const Case cases[] = {
        {"one stored block", blocks(0, stored), BLOCK + 100, 0},
        {"1000 empty stored blocks", blocks(1000, stored), 1001 * BLOCK + 100, 0},
        {"1000 empty fixed blocks: the fixed tables built once", blocks(1000, fixed), 1001 * BLOCK + FIXED + 100, 2},
        {"1000 empty dynamic blocks", blocks(1000, dynamic), 1001 * BLOCK + 1000 * DYNAMIC + 100, 3000},
        {"dynamic and fixed blocks by turns: the fixed tables built each time",
         blocks(200, [&](Deflater& d) { d.stored({}, false), dynamic(d), fixed(d); }),
         601 * BLOCK + 200 * (DYNAMIC + FIXED) + 100, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exact in(c.stream.stream);
        Bytes out(c.stream.output.size());
        // The meter runs on from call to call, so the cost of one call is the difference between
        // two readings. The second part of the loop takes a new reading for the same reason.
        const png::WorkMeter before = png::work_meter();
        png::Work work = {c.units, 0};
        ASSERT_EQ(png::inflate_zlib(in.data.get(), in.size, out.data(), out.size(), &work), png::OK);
        EXPECT_EQ(work.used, c.units);
        EXPECT_EQ(png::work_meter().units - before.units, c.units);
        EXPECT_EQ(png::work_meter().tables - before.tables, c.tables);
        EXPECT_EQ(out, c.stream.output);

        // One unit less must fail, which shows that the figure above is exact and not only large
        // enough. The meter must then agree with work.used, so refused work is not counted on one
        // side alone.
        work = {c.units - 1, 0};
        const png::WorkMeter cut = png::work_meter();
        EXPECT_EQ(png::inflate_zlib(in.data.get(), in.size, out.data(), out.size(), &work), png::TOO_MUCH_WORK);
        EXPECT_LE(work.used, work.allowance);
        EXPECT_EQ(png::work_meter().units - cut.units, work.used);
    }
    // Without an allowance the work is not limited, and the answer is the
    // same as with one that suffices.
    const Made many = blocks(1000, dynamic);
    EXPECT_EQ(inflate_exact(many.stream, many.output.size()), png::OK);
}

TEST(Inflate, OutputBufferOfEveryWrongSize) {
    for (const Made& m : streams_to_cut()) {
        // The step grows with the size: 1 for buffers below 64 bytes, 2 from there, and so on.
        // Small buffers are tried one by one and the larger ones at a spacing of about 1/64, which
        // keeps the test short.
        for (size_t size = 0; size < m.output.size(); size += 1 + size / 64) {
            png::Error r = inflate_exact(m.stream, size);
            ASSERT_EQ(r, png::TOO_MUCH_DATA) << "buffer of " << size << " for " << m.output.size()
                                             << " bytes: have " << error_name(r) << ", want TOO_MUCH_DATA";
        }
        for (size_t extra : {1, 7, 300}) {
            png::Error r = inflate_exact(m.stream, m.output.size() + extra);
            EXPECT_EQ(r, png::TOO_LITTLE_DATA) << "buffer " << extra << " bytes too large: have " << error_name(r)
                                               << ", want TOO_LITTLE_DATA";
        }
    }
}

// The fast loop checks the output's room once per symbol and copies matches
// in whole words, past their end: it must still never store past the
// output. A last match of each kind of copy (a byte or pixel pattern, the
// longest one-by-one spread, words), shortest and longest, ends at every
// distance up to 300 bytes from the end of an output followed by guard
// bytes. Bytes after the stream (not read) keep the input's end from being
// what stops the fast loop.
TEST(Inflate, NoStorePastTheOutput) {
    // The output consists of the letters 'a' to 'g' and 'z', so a copy that runs over the end with
    // bytes of the output cannot leave a guard byte looking untouched.
    const uint8_t GUARD = 0xA5;
    const size_t GUARDS = 32;
    for (int distance : {1, 4, 7, 8, 300})
        for (int length : {3, 258})
            for (int after = 0; after <= 300; ++after) {
                Deflater d;
                d.fixed(true);
                // 300 literals come first so that the largest distance in the loop, 300, is still
                // valid. The period of 7 makes neighbouring bytes differ, and a copy from the
                // wrong place shows for most offsets.
                for (int i = 0; i < 300; ++i) d.literal('a' + i % 7);
                d.match(length, distance);
                for (int i = 0; i < after; ++i) d.literal('z');
                d.end();
                Made m = made(d);
                Bytes input = m.stream;
                // The added bytes do not belong to the stream, which is why the prefix form is
                // called here: inflate_zlib answers TOO_MUCH_DATA to a byte after the stream.
                input.resize(input.size() + 64, 0xFF);
                Exact in(input);
                const size_t n = m.output.size();
                std::unique_ptr<uint8_t[]> out(new uint8_t[n + GUARDS]);
                std::fill(out.get(), out.get() + n + GUARDS, GUARD);
                size_t used = 0;
                png::Error r = png::inflate_zlib_prefix(in.data.get(), in.size, out.get(), n, &used);
                const std::string name = "distance " + std::to_string(distance) + ", length " +
                                         std::to_string(length) + ", then " + std::to_string(after) + " literals";
                ASSERT_EQ(r, png::OK) << name << ": have " << error_name(r);
                // The reported length must stop at the real end of the stream. An inflater that
                // loads whole words has to give back the bytes it took from the 64 added ones.
                ASSERT_EQ(used, m.stream.size()) << name;
                ASSERT_TRUE(std::equal(out.get(), out.get() + n, m.output.begin())) << name << ": inflated bytes differ";
                for (size_t i = 0; i < GUARDS; ++i)
                    ASSERT_EQ(out[n + i], GUARD) << name << ": byte " << i << " past the output was written";
            }
}

TEST(Inflate, HeaderAndTrailer) {
    Bytes data = sample_data(TEXT, 5000);
    Bytes good = zlib_compress(data, 6, Z_DEFAULT_STRATEGY);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> edit;
        png::Error want;
    };
    // Returns an edit that overwrites the two header bytes. The values are captured by copy
    // because the returned function runs later, after these parameters are gone.
    auto with_header = [](uint8_t cmf, uint8_t flg) {
        return [cmf, flg](Bytes& z) {
            z[0] = cmf;
            z[1] = flg;
        };
    };
    // Where possible the check bits are right, so that another rule has to refuse the header.
    // 0x78BB is 30907 = 31 * 997 and 0x881C is 34844 = 31 * 1124, so the dictionary bit and the
    // window size are what is wrong in them. 0x7801 shows that another compression level in the
    // header is accepted over the same data.
    const Case cases[] = {
        {"as written", [](Bytes&) {}, png::OK},
        {"method 7", with_header(0x77, 0x01 + 0), png::BAD_ZLIB_HEADER},
        {"window of 64 KiB", with_header(0x88, 0x1C), png::BAD_ZLIB_HEADER},
        {"check bits wrong", with_header(0x78, 0x9D), png::BAD_ZLIB_HEADER},
        {"preset dictionary", with_header(0x78, 0xBB), png::BAD_ZLIB_HEADER},
        {"level bits of the fastest level", with_header(0x78, 0x01), png::OK},
        {"Adler-32 wrong", [](Bytes& z) { z.back() ^= 1; }, png::BAD_ADLER},
        {"a byte after the stream", [](Bytes& z) { z.push_back(0); }, png::TOO_MUCH_DATA},
    };
    for (const Case& c : cases) {
        Bytes z = good;
        c.edit(z);
        png::Error r = inflate_exact(z, data.size());
        EXPECT_EQ(r, c.want) << c.name << ": have " << error_name(r) << ", want " << error_name(c.want);
    }
}

// ---- PNG files ------------------------------------------------------------

using pngkit::Chunk;
using pngkit::parse_chunks;
using pngkit::png_file;

void put32(Bytes& b, uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The parameters are not in file order: interlace comes first among the optional ones because it
// is the one most often set, yet it is written last, after compression and filter. Nothing is
// checked, so illegal depths, colour types and sizes can be written on purpose.
Bytes ihdr(uint32_t width, uint32_t height, int depth, int colour, int interlace = 0, int compression = 0,
           int filter = 0) {
    Bytes b;
    put32(b, width);
    put32(b, height);
    b.push_back(static_cast<uint8_t>(depth));
    b.push_back(static_cast<uint8_t>(colour));
    b.push_back(static_cast<uint8_t>(compression));
    b.push_back(static_cast<uint8_t>(filter));
    b.push_back(static_cast<uint8_t>(interlace));
    return b;
}

Bytes zlib_of(const Bytes& raw) { return zlib_compress(raw, 6, Z_DEFAULT_STRATEGY); }

// decode_exact's answer for an image too large for the test to decode, not
// one of the decoder's.
const png::Error NOT_DECODED = static_cast<png::Error>(-2);

// Decodes with the project's decoder, input and output exactly sized.
png::Error decode_exact(const Bytes& file, std::vector<uint32_t>* pixels, png::Header* header = nullptr) {
    Exact in(file);
    png::Header h{};
    // The project's own header reader is asked first, since the buffer size depends on it. If it
    // refuses, decode still runs with an invented 1 x 1 header, so the caller gets the error code
    // and not just a false; one pixel of room is enough for that header.
    if (!png::read_header(in.data.get(), in.size, &h)) {
        uint32_t pixel;  // decode must find the fault in IHDR itself
        return png::decode(in.data.get(), in.size, png::Header{1, 1, 8, 6, 0}, &pixel);
    }
    if (header) *header = h;
    // The product is formed in 64 bits, as two 31-bit edges would overflow 32. The limit of 2^26
    // pixels keeps the output at 256 MiB or less, so a damaged header cannot make the test itself
    // ask for a huge buffer.
    if (uint64_t(h.width) * h.height > (1u << 26)) return NOT_DECODED;
    std::unique_ptr<uint32_t[]> out(new uint32_t[size_t(h.width) * h.height]);
    png::Error r = png::decode(in.data.get(), in.size, h, out.get());
    // Assigned after a failure as well, when the pixels mean nothing. Callers must look at the
    // result code before they compare them.
    if (pixels) pixels->assign(out.get(), out.get() + size_t(h.width) * h.height);
    return r;
}

std::string pixel_hex(uint32_t v) {
    std::ostringstream s;
    s << std::hex << "0x" << v;
    return s.str();
}

// Both decoders on one file: libpng must read it (by the decoder's rules),
// and ours must give the same pixels.
void expect_same_as_libpng(const Bytes& file, const std::string& name) {
    std::vector<uint32_t> want, have;
    std::string error;
    // A failed ASSERT leaves this helper but not the test that called it, so the loops go on to
    // their next file. The name passed in has to identify the file for that reason.
    ASSERT_TRUE(pngkit::libpng_rows(file, &want, &error)) << name << ": libpng: " << error;
    png::Header h{};
    png::Error r = decode_exact(file, &have, &h);
    ASSERT_EQ(r, png::OK) << name << ": have " << error_name(r) << ", want OK";
    ASSERT_EQ(have.size(), want.size()) << name;
    // Stops at the first differing pixel, since one wrong filter or pass would otherwise print
    // thousands of lines. The position is worked out from the index and the width in the header.
    for (size_t i = 0; i < have.size(); ++i) {
        if (have[i] != want[i]) {
            ADD_FAILURE() << name << ": pixel (" << i % h.width << ", " << i / h.width << "): have "
                          << pixel_hex(have[i]) << ", want " << pixel_hex(want[i]) << " (BGRA as little-endian)";
            return;
        }
    }
}

struct Format {
    int colour, depth;
};
// The 15 legal pairs of colour type and depth. The header test uses this list as its definition of
// legal, so an entry added or lost here changes what that test demands as well as what the picture
// tests cover.
const Format kFormats[] = {
    {pngkit::GRAY, 1},       {pngkit::GRAY, 2},       {pngkit::GRAY, 4},    {pngkit::GRAY, 8},
    {pngkit::GRAY, 16},      {pngkit::RGB, 8},        {pngkit::RGB, 16},    {pngkit::PALETTE, 1},
    {pngkit::PALETTE, 2},    {pngkit::PALETTE, 4},    {pngkit::PALETTE, 8}, {pngkit::GRAY_ALPHA, 8},
    {pngkit::GRAY_ALPHA, 16}, {pngkit::RGBA, 8},      {pngkit::RGBA, 16},
};

std::string describe(const pngkit::Picture& p) {
    std::ostringstream s;
    s << "colour type " << p.colourType << ", " << p.bitDepth << " bits, " << p.width << "x" << p.height
      << (p.interlace ? ", Adam7" : "") << (p.hasKey || !p.paletteAlpha.empty() ? ", tRNS" : "") << ", filters 0x"
      << std::hex << p.filters << std::dec << ", level " << p.level << ", strategy " << p.strategy;
    return s.str();
}

TEST(PngOracle, EveryFormatDepthInterlaceAndSizeMatchesLibpng) {
    // A 1 x 1 image leaves six of the seven Adam7 passes empty, and 3 x 5 has no second pass
    // because that one starts at column 4. A width of 33 puts a single used bit in the last byte
    // of a 1-bit row.
    const uint32_t sizes[][2] = {{1, 1}, {3, 5}, {33, 33}, {256, 256}};
    uint32_t seed = 1;
    for (const Format& f : kFormats) {
        // The two colour types with an alpha channel may not have a tRNS chunk, so for them the
        // loop below runs once, without one.
        bool canKey = f.colour == pngkit::GRAY || f.colour == pngkit::RGB || f.colour == pngkit::PALETTE;
        for (int trns = 0; trns <= (canKey ? 1 : 0); ++trns)
            for (int interlace = 0; interlace <= 1; ++interlace)
                for (auto& size : sizes) {
                    pngkit::Picture p =
                        pngkit::sample_picture(f.colour, f.depth, interlace, size[0], size[1], trns != 0, seed++);
                    Bytes file = pngkit::write_png(p);
                    ASSERT_FALSE(file.empty()) << describe(p);
                    expect_same_as_libpng(file, describe(p));
                }
    }
}

TEST(PngOracle, EachFilterAndCompressionMatchesLibpng) {
    // Pixel sizes 1 bit, 1, 2, 3, 4, 6 and 8 bytes: each has its own filter path.
    const Format formats[] = {{pngkit::GRAY, 1}, {pngkit::PALETTE, 8}, {pngkit::GRAY, 16}, {pngkit::RGB, 8},
                              {pngkit::RGBA, 8}, {pngkit::GRAY_ALPHA, 16}, {pngkit::RGB, 16}, {pngkit::RGBA, 16}};
    const int filters[] = {pngkit::FILTER_NONE, pngkit::FILTER_SUB, pngkit::FILTER_UP, pngkit::FILTER_AVG,
                           pngkit::FILTER_PAETH};
    uint32_t seed = 100;
    for (const Format& f : formats)
        for (int filter : filters)
            for (int interlace = 0; interlace <= 1; ++interlace) {
                pngkit::Picture p = pngkit::sample_picture(f.colour, f.depth, interlace, 37, 29, false, seed++);
                // A single filter for the whole file makes sure it is really used; a choice left
                // to the encoder might never pick some of them.
                p.filters = filter;
                expect_same_as_libpng(pngkit::write_png(p), describe(p));
            }
    // The IDAT stream as stored, fixed, Huffman-only and RLE blocks.
    const int compressions[][2] = {{0, Z_DEFAULT_STRATEGY}, {6, Z_FIXED}, {6, Z_HUFFMAN_ONLY}, {6, Z_RLE}, {9, Z_FILTERED}};
    for (auto& c : compressions)
        for (int interlace = 0; interlace <= 1; ++interlace) {
            pngkit::Picture p = pngkit::sample_picture(pngkit::RGBA, 8, interlace, 256, 256, false, seed++);
            p.level = c[0];
            p.strategy = c[1];
            expect_same_as_libpng(pngkit::write_png(p), describe(p));
        }
}

// Takes the numbers of the PNG colour types: 2 is RGB, 4 gray with alpha, 6 RGBA. Gray and palette
// fall to the last branch with one channel.
uint32_t channels_of(int colour) { return colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1; }

// A file made by this test: random filter types (on first rows too) over
// random bytes, which any PNG decoder must restore the same way.
Bytes random_filtered_png(const Format& f, int interlace, uint32_t width, uint32_t height, uint32_t seed) {
    pngkit::Random rng{seed};
    const uint32_t bits = channels_of(f.colour) * f.depth;
    Bytes raw;
    auto add_rows = [&](uint32_t w, uint32_t rows) {
        // An Adam7 pass without pixels takes no space in the stream, not even filter bytes.
        // Writing them would shift the passes after it.
        if (!w || !rows) return;
        // Rows start on a byte boundary, so the size is rounded up: 9 pixels of 1 bit take (9 + 7)
        // / 8 = 2 bytes. The random filler also sets the 7 unused bits, which must not affect the
        // pixels.
        size_t rowBytes = (size_t(w) * bits + 7) / 8;
        for (uint32_t y = 0; y < rows; ++y) {
            raw.push_back(static_cast<uint8_t>(rng.below(5)));
            for (size_t i = 0; i < rowBytes; ++i) raw.push_back(static_cast<uint8_t>(rng.next()));
        }
    };
    if (!interlace) {
        add_rows(width, height);
    } else {
        // Each row holds the first column, the first line, the column step and the line step of
        // one Adam7 pass.
        const int pass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (auto& p : pass) {
            // Rounds up the number of columns the pass touches. For width 9 and the pass that
            // starts at 2 with step 4 it is (9 - 2 + 3) / 4 = 2, columns 2 and 6. The comparison
            // comes first because the subtraction is unsigned and would wrap for an image narrower
            // than the start.
            uint32_t w = width > uint32_t(p[0]) ? (width - p[0] + p[2] - 1) / p[2] : 0;
            uint32_t h = height > uint32_t(p[1]) ? (height - p[1] + p[3] - 1) / p[3] : 0;
            add_rows(w, h);
        }
    }
    std::vector<Chunk> chunks = {{"IHDR", ihdr(width, height, f.depth, f.colour, interlace)}};
    if (f.colour == pngkit::PALETTE) {
        Bytes plte, trns;
        // The palette has an entry for every index the depth can express, so random pixel bits
        // never point past it. tRNS covers the first half of the entries, and the others must come
        // out opaque.
        for (uint32_t i = 0; i < (1u << f.depth) * 3; ++i) plte.push_back(static_cast<uint8_t>(rng.next()));
        for (uint32_t i = 0; i < (1u << f.depth) / 2; ++i) trns.push_back(static_cast<uint8_t>(rng.next()));
        chunks.push_back({"PLTE", plte});
        chunks.push_back({"tRNS", trns});
    }
    chunks.push_back({"IDAT", zlib_of(raw)});
    chunks.push_back({"IEND", {}});
    return png_file(chunks);
}

TEST(PngOracle, RandomFilteredRowsMatchLibpng) {
    uint32_t seed = 1000;
    for (const Format& f : kFormats)
        for (int interlace = 0; interlace <= 1; ++interlace)
            for (uint32_t width : {1u, 9u, 40u}) {
                std::ostringstream name;
                name << "colour type " << f.colour << ", " << f.depth << " bits, " << width << "x11"
                     << (interlace ? ", Adam7" : "");
                expect_same_as_libpng(random_filtered_png(f, interlace, width, 11, seed++), name.str());
            }
}

// The PNG images of real icons, cursors and animated cursors (from the
// shared corpus, when it is there): each taken from its signature to the
// end of the file. Where libpng decodes one (by the decoder's rules), the
// pixels must match; where libpng refuses one, so must the decoder.
TEST(PngOracle, CorpusImagesMatchLibpng) {
    namespace fs = std::filesystem;
    const fs::path root = TAMB_CORPUS_DIR;
    if (!fs::is_directory(root)) GTEST_SKIP() << "no corpus at " << root.string();
    int images = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const uint8_t* sig = png::SIGNATURE;
        // Icons and cursors hold their images inside a larger file, so the signature is searched
        // for at any offset. The next search starts one byte further on, which finds further
        // images in the same file.
        for (auto it = std::search(file.begin(), file.end(), sig, sig + 8); it != file.end();
             it = std::search(it + 1, file.end(), sig, sig + 8)) {
            size_t at = static_cast<size_t>(it - file.begin());
            Bytes image(it, file.end());
            std::string name = entry.path().filename().string() + " at " + std::to_string(at);
            std::vector<uint32_t> want;
            std::string error;
            ++images;
            if (pngkit::libpng_rows(image, &want, &error)) {
                expect_same_as_libpng(image, name);
            } else {
                // The particular error is left open, because libpng and the decoder need not name
                // the same fault.
                png::Error r = decode_exact(image, nullptr);
                EXPECT_NE(r, png::OK) << name << ": libpng refuses it (" << error << "), the decoder does not";
            }
        }
    }
    // A corpus directory that exists but holds no image would otherwise let the test pass without
    // comparing anything.
    EXPECT_GT(images, 0) << "the corpus holds no PNG image";
}

TEST(PngHeader, ReadHeaderValidatesEveryField) {
    // Every colour type and bit depth pair: legal exactly when listed.
    for (int colour = 0; colour < 8; ++colour)
        for (int depth = 0; depth <= 17; ++depth) {
            bool legal = false;
            for (const Format& f : kFormats) legal |= f.colour == colour && f.depth == depth;
            // The file ends after IHDR. read_header must answer from the signature and that one
            // chunk, without asking for image data.
            Bytes file = png_file({{"IHDR", ihdr(3, 2, depth, colour)}});
            png::Header h{};
            bool have = png::read_header(file.data(), file.size(), &h);
            EXPECT_EQ(have, legal) << "colour type " << colour << ", " << depth << " bits: have " << have
                                   << ", want " << legal;
            if (legal && have) {
                EXPECT_EQ(h.bitsPerPixel(), channels_of(colour) * depth) << "colour type " << colour;
                EXPECT_EQ(h.width, 3u);
                EXPECT_EQ(h.height, 2u);
            }
        }
    struct Case {
        const char* name;
        Bytes file;
        png::Error want;
    };
    Bytes good = png_file({{"IHDR", ihdr(7, 9, 8, 6, 1)}});
    Bytes badSignature = good;
    badSignature[1] = 'p';
    Bytes longIhdr = ihdr(7, 9, 8, 6);
    longIhdr.push_back(0);
    // The rows separate limits that lie close together: 2^31 - 1 is the largest edge allowed and
    // 2^31 is refused. The file cut by one byte lacks the last byte of the IHDR checksum, so it
    // counts as truncated and not as a bad CRC. An empty file fails on its signature.
    const Case cases[] = {
        {"valid, Adam7", good, png::OK},
        {"largest edges", png_file({{"IHDR", ihdr(0x7FFFFFFF, 0x7FFFFFFF, 8, 6)}}), png::OK},
        {"zero width", png_file({{"IHDR", ihdr(0, 9, 8, 6)}}), png::BAD_HEADER},
        {"zero height", png_file({{"IHDR", ihdr(7, 0, 8, 6)}}), png::BAD_HEADER},
        {"width of 2^31", png_file({{"IHDR", ihdr(0x80000000u, 9, 8, 6)}}), png::BAD_HEADER},
        {"height of 2^31", png_file({{"IHDR", ihdr(7, 0x80000000u, 8, 6)}}), png::BAD_HEADER},
        {"compression method 1", png_file({{"IHDR", ihdr(7, 9, 8, 6, 0, 1)}}), png::BAD_HEADER},
        {"filter method 1", png_file({{"IHDR", ihdr(7, 9, 8, 6, 0, 0, 1)}}), png::BAD_HEADER},
        {"interlace method 2", png_file({{"IHDR", ihdr(7, 9, 8, 6, 2)}}), png::BAD_HEADER},
        {"IHDR of 14 bytes", png_file({{"IHDR", longIhdr}}), png::BAD_HEADER},
        {"IHDR with a bad CRC", png_file({{"IHDR", ihdr(7, 9, 8, 6), true}}), png::BAD_CRC_IHDR},
        {"first chunk not IHDR", png_file({{"IHDX", ihdr(7, 9, 8, 6)}}), png::BAD_HEADER},
        {"signature wrong", badSignature, png::BAD_SIGNATURE},
        {"cut inside IHDR", Bytes(good.begin(), good.end() - 1), png::TRUNCATED},
        {"empty", Bytes(), png::BAD_SIGNATURE},
    };
    for (const Case& c : cases) {
        Exact in(c.file);
        png::Header h{};
        png::Error have = png::check_header(in.data.get(), in.size, &h);
        EXPECT_EQ(have, c.want) << c.name << ": have " << error_name(have) << ", want " << error_name(c.want);
        // read_header gives the same verdict as check_header, reduced to true or false, so the two
        // must agree in each row.
        EXPECT_EQ(png::read_header(in.data.get(), in.size, &h), c.want == png::OK) << c.name;
    }
    EXPECT_TRUE(png::has_signature(good.data(), good.size()));
    EXPECT_FALSE(png::has_signature(good.data(), 7));
    EXPECT_FALSE(png::has_signature(badSignature.data(), badSignature.size()));
}

TEST(PngHeader, WorkingMemoryBeyond32BitsIsRefused) {
    struct Case {
        const char* name;
        png::Header header;
        bool fits;
    };
    // 65535 rows of 65535 gray bytes and their filter bytes, plus a row of
    // zeros: exactly 2^32 - 1.
    const Case cases[] = {
        {"65535 x 65535 gray", {65535, 65535, 8, 0, 0}, true},
        {"65535 x 65536 gray", {65535, 65536, 8, 0, 0}, false},
        {"largest RGBA 16", {0x7FFFFFFF, 0x7FFFFFFF, 16, 6, 0}, false},
        {"largest RGBA 16, Adam7", {0x7FFFFFFF, 0x7FFFFFFF, 16, 6, 1}, false},
        {"widest 1-bit row, Adam7", {0x7FFFFFFF, 1, 1, 0, 1}, false},
        {"widest 1-bit row", {0x7FFFFFFF, 1, 1, 0, 0}, true},
        // (8 x 1073741825 + 1) x 2147483646 is 2^64 + 2147483630.
        {"RGBA 16 whose size wraps past 2^64", {1073741825, 2147483646, 16, 6, 0}, false},
    };
    for (const Case& c : cases) {
        // A return of 0 means that the size does not fit. The row that wraps past 2^64 is there
        // because a plain 64-bit product would come out as the small number 2147483630 and look
        // acceptable.
        uint64_t have = png::working_size(c.header);
        EXPECT_EQ(have != 0, c.fits) << c.name << ": have " << have << " bytes";
    }
    // (65535 + 1) * 65535 bytes for the rows and 65535 for the row of zeros make 4294967295.
    // Checking the exact value shows that neither part is left out of the sum.
    EXPECT_EQ(png::working_size(cases[0].header), 0xFFFFFFFFull);

    // decode refuses before it allocates or reads past IHDR.
    png::Header huge = {0x7FFFFFFF, 0x7FFFFFFF, 16, 6, 0};
    Exact file(png_file({{"IHDR", ihdr(huge.width, huge.height, 16, 6)}}));
    uint32_t pixel = 0;
    // The header passed in matches the file, so the call gets past that comparison. The file has
    // no IDAT, yet the answer must be TOO_LARGE and not TRUNCATED, which shows that the size is
    // checked first. One pixel of room suffices as nothing is to be written.
    png::Error r = png::decode(file.data.get(), file.size, huge, &pixel);
    EXPECT_EQ(r, png::TOO_LARGE) << "have " << error_name(r);
}

// The base file of the hostile cases: a 5 x 4 palette image with tRNS.
const uint32_t W = 5, H = 4;
// A row is one filter byte and 5 indices, so the 4 rows make 24 bytes. (x + y) % 4 uses all four
// palette entries and shifts them from row to row.
Bytes palette_rows(uint32_t rows = H, int filter = 0) {
    Bytes raw;
    for (uint32_t y = 0; y < rows; ++y) {
        raw.push_back(static_cast<uint8_t>(filter));
        for (uint32_t x = 0; x < W; ++x) raw.push_back(static_cast<uint8_t>((x + y) % 4));
    }
    return raw;
}
// The cases address chunks by position: 0 is IHDR, 1 PLTE, 2 tRNS, 3 IDAT and 4 IEND. Changing the
// order here breaks their indices. tRNS covers two of the four entries, so both stated and default
// alpha values occur.
std::vector<Chunk> palette_file() {
    return {{"IHDR", ihdr(W, H, 8, 3)},
            {"PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 8, 7}},
            {"tRNS", {0, 128}},
            {"IDAT", zlib_of(palette_rows())},
            {"IEND", {}}};
}
std::vector<Chunk> gray_file() {
    Bytes raw;
    for (uint32_t y = 0; y < H; ++y) {
        raw.push_back(0);
        // The levels go up to 4 * 60 + 3 = 243 and so fit a byte without wrapping. Level 61 occurs
        // once, at x = 1 and y = 1, and the tRNS cases name it as the transparent one.
        for (uint32_t x = 0; x < W; ++x) raw.push_back(static_cast<uint8_t>(x * 60 + y));
    }
    return {{"IHDR", ihdr(W, H, 8, 0)}, {"IDAT", zlib_of(raw)}, {"IEND", {}}};
}
std::vector<Chunk> rgb_file() {
    Bytes raw;
    for (uint32_t y = 0; y < H; ++y) {
        raw.push_back(0);
        // The first pixel is 0, 17, 34, the colour the tRNS cases make transparent. The largest
        // sample is 14 * 17 + 3 = 241.
        for (uint32_t x = 0; x < 3 * W; ++x) raw.push_back(static_cast<uint8_t>(x * 17 + y));
    }
    return {{"IHDR", ihdr(W, H, 8, 2)}, {"IDAT", zlib_of(raw)}, {"IEND", {}}};
}

typedef std::vector<Chunk> Chunks;
// The list is taken by value, so the base file stays as it was and edits can be nested. at becomes
// the index of the new chunk, and those behind it move up by one, which the outer call of a nested
// edit has to allow for.
Chunks with(Chunks c, size_t at, const Chunk& chunk) {
    c.insert(c.begin() + static_cast<std::ptrdiff_t>(at), chunk);
    return c;
}
Chunks without(Chunks c, size_t at) {
    c.erase(c.begin() + static_cast<std::ptrdiff_t>(at));
    return c;
}
Chunks edited(Chunks c, size_t at, const std::function<void(Chunk&)>& edit) {
    edit(c[at]);
    return c;
}
// IDAT (index at) cut into pieces of n bytes, with an empty IDAT among them.
Chunks split_idat(Chunks c, size_t at, size_t n) {
    Bytes z = c[at].body;
    // The empty chunk comes first and takes index at, so the first piece with data is at + 1. In a
    // palette file split at 3, index 5 is thus the second piece of data.
    Chunks pieces = {{"IDAT", {}}};
    for (size_t i = 0; i < z.size(); i += n)
        pieces.push_back({"IDAT", Bytes(z.begin() + static_cast<std::ptrdiff_t>(i),
                                        z.begin() + static_cast<std::ptrdiff_t>(std::min(z.size(), i + n)))});
    c.erase(c.begin() + static_cast<std::ptrdiff_t>(at));
    c.insert(c.begin() + static_cast<std::ptrdiff_t>(at), pieces.begin(), pieces.end());
    return c;
}

TEST(PngChunks, HostileAndUnusualFiles) {
    struct Case {
        const char* name;
        Chunks chunks;
        png::Error want;  // OK: and the same pixels as libpng
    };
    const Chunks pal = palette_file(), gray = gray_file(), rgb = rgb_file();
    Bytes hand;  // a zlib stream whose first match reaches before the image
    {
        Deflater d;
        d.fixed(true);
        d.literal(0);
        // One byte is out when a match of distance 2 follows, so it reaches one byte before the
        // image. The byte itself is 0, a valid filter type, which leaves the distance as the
        // fault.
        d.match(24, 2);
        d.end();
        hand = d.zlib();
    }
    Bytes window;  // a window of 256 bytes, and a match 300 back
    {
        Deflater d;
        d.fixed(true);
        // 350 bytes come before the match, so distance 300 lies inside the output but outside the
        // 256 bytes declared by 0x08. The values 0 and 1 are both valid filter types, so no row
        // can be refused for its filter first.
        for (int i = 0; i < 350; ++i) d.literal(i % 3 ? 0 : 1);
        d.match(50, 300);
        d.end();
        window = d.zlib(0x08);
    }
    Bytes trailing = zlib_of(palette_rows());
    trailing.push_back(0);
    Bytes badAdler = zlib_of(palette_rows());
    badAdler.back() ^= 0x80;
    // Size mismatches are made by editing IHDR while the 24 bytes of data stay the same: five rows
    // need 30 bytes, three need 18, and rows one pixel narrower need 20. Read as Adam7, a 5 x 4
    // image needs 2 + 2 + 2 + 4 + 6 + 12 = 28 bytes, so there the data is too short.
    const Case cases[] = {
        {"as built", pal, png::OK},
        {"IDAT in 3-byte chunks and an empty one", split_idat(pal, 3, 3), png::OK},
        {"unknown ancillary chunk, bad CRC and all", with(pal, 1, {"teXt", {1, 2, 3}, true}), png::OK},
        {"ancillary chunk between IDAT and IEND", with(pal, 4, {"tIME", {0, 0, 0, 0, 0, 0, 0}}), png::OK},
        {"chunks after IEND", with(pal, 5, {"JUNK", {1}}), png::OK},
        {"suggested palette in RGB", with(rgb, 1, {"PLTE", {1, 2, 3}}), png::OK},
        {"gray with a tRNS gray level", with(gray, 1, {"tRNS", {0, 61}}), png::OK},
        {"gray with a tRNS level above the depth: its low bits count", with(gray, 1, {"tRNS", {1, 61}}), png::OK},
        {"RGB with a tRNS colour above the depth", with(rgb, 1, {"tRNS", {1, 0, 2, 17, 0x80, 34}}), png::OK},
        {"RGB with a tRNS colour", with(rgb, 1, {"tRNS", {0, 0, 0, 17, 0, 34}}), png::OK},
        {"IHDR CRC", edited(pal, 0, [](Chunk& c) { c.badCrc = true; }), png::BAD_CRC_IHDR},
        {"PLTE CRC", edited(pal, 1, [](Chunk& c) { c.badCrc = true; }), png::BAD_CRC_PLTE},
        {"tRNS CRC", edited(pal, 2, [](Chunk& c) { c.badCrc = true; }), png::BAD_CRC_TRNS},
        {"IDAT CRC", edited(pal, 3, [](Chunk& c) { c.badCrc = true; }), png::BAD_CRC_IDAT},
        {"an IDAT inside the run with a bad CRC", edited(split_idat(pal, 3, 5), 5, [](Chunk& c) { c.badCrc = true; }),
         png::BAD_CRC_IDAT},
        {"IEND CRC", edited(pal, 4, [](Chunk& c) { c.badCrc = true; }), png::OK},
        {"IEND before IDAT", with(pal, 3, {"IEND", {}}), png::NO_IMAGE_DATA},
        {"unknown critical chunk", with(pal, 3, {"CRIT", {}}), png::UNKNOWN_CRITICAL_CHUNK},
        {"chunk name with a digit", with(pal, 3, {"ab1d", {}}), png::BAD_CHUNK},
        {"second IHDR", with(pal, 1, {"IHDR", ihdr(W, H, 8, 3)}), png::MISPLACED_CHUNK},
        {"IDAT, another chunk, IDAT", with(split_idat(pal, 3, 4), 5, {"tEXt", {65}}), png::TRUNCATED},
        {"no IEND", without(pal, 4), png::OK},
        {"IDAT chunks past the stream's end, bad CRC and all", with(pal, 4, {"IDAT", {1, 2, 3}, true}), png::OK},
        {"unknown critical chunk after the image data", with(pal, 4, {"CRIT", {}}), png::OK},
        {"no IDAT", without(pal, 3), png::NO_IMAGE_DATA},
        {"no IDAT, no IEND", without(without(pal, 4), 3), png::TRUNCATED},
        {"no PLTE", without(without(pal, 2), 1), png::BAD_PALETTE},
        {"PLTE in a gray image", with(gray, 1, {"PLTE", {1, 2, 3}}), png::BAD_PALETTE},
        {"PLTE only after IDAT", with(without(without(pal, 2), 1), 2, {"PLTE", {1, 2, 3}}), png::BAD_PALETTE},
        {"two PLTE", with(pal, 1, {"PLTE", {1, 2, 3}}), png::BAD_PALETTE},
        {"PLTE of 13 bytes", edited(pal, 1, [](Chunk& c) { c.body.resize(13); }), png::BAD_PALETTE},
        {"PLTE of 257 entries", edited(pal, 1, [](Chunk& c) { c.body.resize(3 * 257); }), png::BAD_PALETTE},
        {"empty PLTE", edited(pal, 1, [](Chunk& c) { c.body.clear(); }), png::BAD_PALETTE},
        {"tRNS before PLTE", with(without(pal, 2), 1, {"tRNS", {0}}), png::BAD_TRANSPARENCY},
        {"RGB with tRNS before a suggested palette",
         with(with(rgb, 1, {"tRNS", {0, 0, 0, 17, 0, 34}}), 2, {"PLTE", {1, 2, 3}}), png::BAD_PALETTE},
        {"tRNS longer than the palette", edited(pal, 2, [](Chunk& c) { c.body.resize(5); }), png::BAD_TRANSPARENCY},
        {"two tRNS", with(pal, 2, {"tRNS", {0}}), png::BAD_TRANSPARENCY},
        {"tRNS after IDAT, not read", with(without(pal, 2), 3, {"tRNS", {0}}), png::OK},
        {"tRNS of 6 bytes in gray", with(gray, 1, {"tRNS", {0, 0, 0, 0, 0, 0}}), png::BAD_TRANSPARENCY},
        {"tRNS in RGBA", with({{"IHDR", ihdr(1, 1, 8, 6)}, {"IDAT", zlib_of({0, 1, 2, 3, 4})}, {"IEND", {}}}, 1,
                              {"tRNS", {0, 0, 0, 0, 0, 0}}),
         png::BAD_TRANSPARENCY},
        {"filter type 5", edited(pal, 3, [](Chunk& c) { c.body = zlib_of(palette_rows(H, 5)); }), png::BAD_FILTER},
        {"Adler-32 wrong", edited(pal, 3, [&](Chunk& c) { c.body = badAdler; }), png::BAD_ADLER},
        {"IDAT holds one row too few", edited(pal, 0, [](Chunk& c) { c.body = ihdr(W, H + 1, 8, 3); }),
         png::TOO_LITTLE_DATA},
        {"IDAT holds one row too many", edited(pal, 0, [](Chunk& c) { c.body = ihdr(W, H - 1, 8, 3); }),
         png::TOO_MUCH_DATA},
        {"IDAT rows one byte too wide", edited(pal, 0, [](Chunk& c) { c.body = ihdr(W - 1, H, 8, 3); }),
         png::TOO_MUCH_DATA},
        {"IHDR says Adam7", edited(pal, 0, [](Chunk& c) { c.body = ihdr(W, H, 8, 3, 1); }), png::TOO_LITTLE_DATA},
        {"a byte after the zlib stream", edited(pal, 3, [&](Chunk& c) { c.body = trailing; }), png::TOO_MUCH_DATA},
        {"a match before the image start", edited(pal, 3, [&](Chunk& c) { c.body = hand; }), png::BAD_DISTANCE},
        {"a match before the window start",
         edited(edited(pal, 0, [](Chunk& c) { c.body = ihdr(20, 20, 8, 3); }), 3, [&](Chunk& c) { c.body = window; }),
         png::BAD_DISTANCE},
        {"zlib header of a 64 KiB window", edited(pal, 3, [](Chunk& c) { c.body[0] = 0x88, c.body[1] = 0x1C; }),
         png::BAD_ZLIB_HEADER},
    };
    for (const Case& c : cases) {
        Bytes file = png_file(c.chunks);
        // A file that must decode is compared with libpng's pixels, so accepting it with wrong
        // colours fails too. libpng_rows must then accept the file as well.
        if (c.want == png::OK) {
            expect_same_as_libpng(file, c.name);
            continue;
        }
        png::Error r = decode_exact(file, nullptr);
        EXPECT_EQ(r, c.want) << c.name << ": have " << error_name(r) << ", want " << error_name(c.want);
    }

    // A chunk length past the end of the file, and one above 2^31 - 1: for
    // PLTE, before the image data, refused; for IEND, after it, not read.
    for (uint32_t length : {1000u, 0x80000000u})
        for (bool iend : {false, true}) {
            Bytes file = png_file(pal);
            // The length field of IEND starts 12 bytes before the end, as the chunk is empty:
            // length, type and CRC of 4 bytes each. PLTE starts after the 8 bytes of the signature
            // and the 25 of IHDR, which are 4 + 4 + 13 + 4.
            size_t at = iend ? file.size() - 12 : 8 + 25;
            file[at] = static_cast<uint8_t>(length >> 24);
            file[at + 1] = static_cast<uint8_t>(length >> 16);
            file[at + 2] = static_cast<uint8_t>(length >> 8);
            file[at + 3] = static_cast<uint8_t>(length);
            // 1000 is a legal length that the small file cannot satisfy, so it counts as
            // truncated. 0x80000000 is over the limit for a chunk length and must be refused as
            // such, although it also runs past the end of the file.
            png::Error want = iend ? png::OK : length > 0x7FFFFFFF ? png::BAD_CHUNK : png::TRUNCATED;
            png::Error r = decode_exact(file, nullptr);
            EXPECT_EQ(r, want) << (iend ? "IEND" : "PLTE") << " length " << length << ": have " << error_name(r)
                               << ", want " << error_name(want);
        }
}

// Told to skip the ancillary chunks unread, libpng skips one before IHDR
// too; the PNG rules put IHDR first, and the decoder refuses the file. The
// oracle refuses it by the rules (its own message says so), so that the
// fuzz target's two decoders agree.
TEST(PngOracle, AncillaryChunkBeforeIhdrIsRefusedByTheRules) {
    for (const char* type : {"tEXt", "prVt"}) {
        const Bytes file = png_file(with(palette_file(), 0, {type, {'a', 0, 'b'}}));
        std::vector<uint32_t> pixels;
        std::string error;
        EXPECT_FALSE(pngkit::libpng_rows(file, &pixels, &error)) << type;
        // Compares the exact message, which proves that the refusal came from the rule about IHDR.
        // Another fault in the file would also make libpng_rows return false.
        EXPECT_EQ(error, "IHDR is not the first chunk") << type;
        png::Error r = decode_exact(file, nullptr);
        EXPECT_EQ(r, png::BAD_HEADER) << type << ": " << error_name(r);
    }
}

TEST(PngChunks, DecodeChecksTheHeaderItIsGiven) {
    Exact file(png_file(palette_file()));
    png::Header h{};
    ASSERT_TRUE(png::read_header(file.data.get(), file.size, &h));
    std::vector<uint32_t> out(W * H);
    png::Header other = h;
    // One row less would still fit the buffer, so nothing but the comparison with the file's own
    // IHDR can catch it. The second change keeps the size and alters how the samples are read.
    other.height = H - 1;
    png::Error r = png::decode(file.data.get(), file.size, other, out.data());
    EXPECT_EQ(r, png::HEADER_MISMATCH) << "have " << error_name(r);
    other = h;
    other.colourType = 0;
    r = png::decode(file.data.get(), file.size, other, out.data());
    EXPECT_EQ(r, png::HEADER_MISMATCH) << "have " << error_name(r);
}

TEST(PngPixels, PaletteIndexPastThePaletteIsOpaqueBlack) {
    Chunks pal = palette_file();
    pal[1].body.resize(6);  // two entries: indices 2 and 3 are past the end
    pal[2].body = {0, 128};
    std::vector<uint32_t> have;
    png::Error r = decode_exact(png_file(pal), &have);
    ASSERT_EQ(r, png::OK) << "have " << error_name(r);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            uint32_t index = (x + y) % 4;
            // The values are alpha, red, green, blue from the top byte down. Entry 0 is red with
            // alpha 0 and keeps its red, so colours are not multiplied by alpha. Indices 2 and 3
            // have no entry left and must give opaque black, not an error.
            uint32_t want = index == 0 ? 0x00FF0000u : index == 1 ? 0x8000FF00u : 0xFF000000u;
            EXPECT_EQ(have[y * W + x], want) << "index " << index << " at (" << x << ", " << y << "): have "
                                             << pixel_hex(have[y * W + x]) << ", want " << pixel_hex(want);
        }
}

// A libpng file with its stream over several IDAT chunks, Adam7 and tRNS.
Bytes multi_idat_file() {
    pngkit::Picture p = pngkit::sample_picture(pngkit::PALETTE, 4, 1, 19, 13, true, 77);
    Chunks chunks = parse_chunks(pngkit::write_png(p));
    // Returns as soon as the first IDAT has been split into pieces of 16 bytes. Without an IDAT
    // the result is empty, and the callers' first assertion fails on it.
    for (size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i].type == "IDAT") return png_file(split_idat(chunks, i, 16));
    return {};
}

TEST(PngChunks, TruncatedAtEveryCut) {
    Bytes file = multi_idat_file();
    png::Header h{};
    ASSERT_TRUE(png::read_header(file.data(), file.size(), &h));
    std::vector<uint32_t> out(size_t(h.width) * h.height);
    // The image ends with the last IDAT chunk (where libpng's stream ends).
    const size_t imageEnd = file.size() - 12;
    for (size_t cut = 0; cut < file.size(); ++cut) {
        Exact in(file, cut);
        png::Error r = png::decode(in.data.get(), in.size, h, out.data());
        // Below 8 bytes the signature is incomplete. From there to the end of the last IDAT the
        // file is truncated. Once that chunk and its CRC are complete the image must decode, even
        // when IEND is missing or cut in the middle.
        png::Error want = cut < 8 ? png::BAD_SIGNATURE : cut < imageEnd ? png::TRUNCATED : png::OK;
        ASSERT_EQ(r, want) << "cut at " << cut << " of " << file.size() << ": have " << error_name(r) << ", want "
                           << error_name(want);
    }
}

TEST(PngChunks, CorruptStreamNeverDecodesToOtherPixels) {
    // Every byte of the compressed stream changed, the chunk's CRC made to
    // match: an error, or (a change in unused bits) the very same pixels.
    Bytes file = multi_idat_file();
    std::vector<uint32_t> want;
    // Keeps the pixels of the undamaged file as the reference. The comparison is with the
    // decoder's own answer, so it shows a change caused by damage and not whether the picture is
    // right.
    ASSERT_EQ(decode_exact(file, &want), png::OK);
    Chunks chunks = parse_chunks(file);
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].type != "IDAT") continue;
        for (size_t at = 0; at < chunks[i].body.size(); ++at)
            for (uint8_t flip : {0x01, 0x10, 0xFF}) {
                Chunks bad = chunks;
                // Each changed file starts from a new copy, so it differs from the good one in a
                // single byte. png_file works out the CRC from the changed body; with the old CRC
                // the file would be refused for that, and the damage would not reach the inflater
                // and its checksum.
                bad[i].body[at] ^= flip;
                std::vector<uint32_t> have;
                png::Error r = decode_exact(png_file(bad), &have);
                if (r == png::OK) {
                    EXPECT_TRUE(have == want) << "IDAT " << i << " byte " << at << " ^ " << int(flip)
                                              << ": decoded to other pixels";
                }
            }
    }
}

}  // namespace
