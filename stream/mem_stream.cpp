#include "stream/mem_stream.h"

namespace {

void* default_allocate(usize bytes) { return plat::malloc(bytes); }
void* default_reallocate(void* block, usize bytes) { return plat::realloc(block, bytes); }
void default_release(void* block) {
    if (block != nullptr) plat::free(block);
}

const u32 kDefaultBlock = 65535;  // not 65536: the historical value

}  // namespace

VMemStream::VMemStream(void* block, u32 length)
    : fixed(true),
      eof(false),
      error(false),
      buffer(static_cast<u8*>(block)),
      dataSize(length),
      position(0),
      allocate(nullptr),
      release(nullptr),
      reallocate(nullptr),
      growBy(0),
      capacity(0) {}

VMemStream::VMemStream(AllocateFn allocate_, ReleaseFn release_, ReallocateFn reallocate_, u32 initialSize,
                       u32 growStep)
    : fixed(false),
      eof(false),
      error(false),
      buffer(nullptr),
      dataSize(0),
      position(0),
      allocate(allocate_),
      release(release_),
      reallocate(reallocate_),
      growBy(growStep != 0 ? growStep : kDefaultBlock),
      capacity(initialSize != 0 ? initialSize : kDefaultBlock) {
    if (allocate == nullptr) {
        allocate = default_allocate;
        release = default_release;
        reallocate = default_reallocate;
    }
    buffer = static_cast<u8*>(allocate(capacity));
    // Without a first block the stream is refused (error) and holds nothing;
    // capacity still tells what was asked for.
    if (buffer == nullptr) error = true;
}

VMemStream::~VMemStream() { drop(); }

void VMemStream::drop() {
    if (fixed) return;
    if (buffer != nullptr) release(buffer);
    buffer = nullptr;
    position = dataSize = capacity = 0;
    eof = error = false;
}

bool VMemStream::Seek(i32 offset, i32 origin) {
    i64 target;
    switch (origin) {
        case 0: target = offset; break;
        case 1: target = static_cast<i64>(position) + offset; break;
        case 2: target = static_cast<i64>(dataSize) + offset; break;
        default: return false;
    }
    if (target < 0 || target > static_cast<i64>(dataSize)) return false;
    position = static_cast<u32>(target);
    eof = false;
    return true;
}

bool VMemStream::IsEOF() { return eof; }
bool VMemStream::IsNull() { return dataSize == 0; }
bool VMemStream::IsError() { return error; }
i32 VMemStream::Tell() { return static_cast<i32>(position); }
i32 VMemStream::GetSize() { return static_cast<i32>(dataSize); }

char VMemStream::GetC() {
    if (!has(1)) {
        eof = true;
        return 0;
    }
    return static_cast<char>(buffer[position++]);
}

u16 VMemStream::Read16() {
    if (!has(2)) {
        eof = true;
        return 0;
    }
    u16 value;
    plat::memcpy(&value, buffer + position, 2);
    position += 2;
    return swapBytes ? swap16(value) : value;
}

u32 VMemStream::Read32() {
    if (!has(4)) {
        eof = true;
        return 0;
    }
    u32 value;
    plat::memcpy(&value, buffer + position, 4);
    position += 4;
    return swapBytes ? swap32(value) : value;
}

u64 VMemStream::Read64() {
    if (!has(8)) {
        eof = true;
        return 0;
    }
    u64 value;
    plat::memcpy(&value, buffer + position, 8);
    position += 8;
    return swapBytes ? swap64(value) : value;
}

u32 VMemStream::Read(void* destination, u32 size, u32 count) {
    if (size == 0) return 0;
    u64 wanted = static_cast<u64>(size) * count;  // cannot wrap in 64 bits
    u64 available = left();
    u64 n = wanted < available ? wanted : available;
    if (wanted > available) eof = true;
    if (n != 0) plat::memcpy(destination, buffer + position, static_cast<usize>(n));
    position += static_cast<u32>(n);
    // n is at most what the buffer held: a 32-bit division, not a call to
    // the 64-bit helper on the 32-bit target.
    return static_cast<u32>(n) / size;
}

char* VMemStream::GetS(char* destination, i32 n) {
    if (n <= 1) return nullptr;
    bool endAtFirst = false;
    i32 stored = 0;
    while (stored < n - 1) {
        char c = GetC();
        destination[stored++] = c;
        if (IsEOF()) {
            if (stored == 1) endAtFirst = true;
            break;
        }
        if (c == 10 || c == 13) {
            char next = GetC();
            if (!IsEOF() && next != 10 && next != 13) Seek(-1, 1);
            break;
        }
    }
    if (endAtFirst) return nullptr;
    destination[stored] = 0;  // stored <= n - 1, so this stays inside
    return destination;
}

i32 VMemStream::PutC(i32 ch) {
    if (fixed) {
        if (has(1)) buffer[position++] = static_cast<u8>(ch);
        return static_cast<i32>(position);
    }
    u8 byte = static_cast<u8>(ch);
    return static_cast<i32>(Write(&byte, 1, 1));
}

i32 VMemStream::Write16(u16 value) {
    if (swapBytes) value = swap16(value);
    return static_cast<i32>(Write(&value, 2, 1));
}

i32 VMemStream::Write32(u32 value) {
    if (swapBytes) value = swap32(value);
    return static_cast<i32>(Write(&value, 4, 1));
}

i32 VMemStream::Write64(u64 value) {
    if (swapBytes) value = swap64(value);
    return static_cast<i32>(Write(&value, 8, 1));
}

bool VMemStream::grow(u32 extra) {
    u32 step = growBy > extra ? growBy : extra;
    if (static_cast<u64>(capacity) + step > 0xFFFFFFFFu) return false;
    u32 bigger = capacity + step;
    u8* grown;
    if (reallocate != nullptr) {
        grown = static_cast<u8*>(reallocate(buffer, bigger));
    } else {
        grown = static_cast<u8*>(allocate(bigger));
        if (grown != nullptr) {
            if (dataSize != 0) plat::memcpy(grown, buffer, dataSize);
            if (buffer != nullptr) release(buffer);
        }
    }
    if (grown == nullptr) return false;
    buffer = grown;
    capacity = bigger;
    return true;
}

bool VMemStream::holds(const void* p) const {
    // Compared as addresses: p need not point into any block of ours.
    usize at = reinterpret_cast<usize>(p), start = reinterpret_cast<usize>(buffer);
    return buffer != nullptr && at >= start && at - start < capacity;
}

u32 VMemStream::Write(const void* source, u32 size, u32 count) {
    if (error || size == 0 || count == 0 || source == nullptr) return 0;
    u64 wanted = static_cast<u64>(size) * count;
    const u8* from = static_cast<const u8*>(source);
    // The source may lie in our own buffer, overlapping where it goes: every
    // copy is a memmove, and growth keeps the source's place in the buffer.
    if (fixed) {
        u64 n = wanted < left() ? wanted : left();
        if (n != 0) plat::memmove(buffer + position, from, static_cast<usize>(n));
        position += static_cast<u32>(n);
        return static_cast<u32>(n / size);
    }
    if (buffer == nullptr && capacity != 0) return 0;  // detached: the block is someone else's now
    if (wanted > 0xFFFFFFFFu - position) {
        // More than a 32-bit stream can ever hold.
        error = true;
        return 0;
    }
    const u32 n = static_cast<u32>(wanted);
    // position <= capacity, so what does not fit is exactly what lies past
    // the end of the buffer; growth comes first so that one copy does all.
    if (n > capacity - position) {
        const bool own = holds(from);
        const usize offset = own ? static_cast<usize>(from - buffer) : 0;
        if (!grow(n - (capacity - position))) {
            // The buffer left behind a failed growth is released (a failed
            // realloc keeps it), so the stream reports nothing and no later
            // read can reach memory that is gone.
            if (buffer != nullptr) release(buffer);
            buffer = nullptr;
            dataSize = position = capacity = 0;
            error = true;
            return 0;
        }
        if (own) from = buffer + offset;
    }
    plat::memmove(buffer + position, from, n);
    position += n;
    if (position > dataSize) dataSize = position;
    return n / size;
}

i32 VMemStream::PutS(const char* text) {
    u32 n = static_cast<u32>(plat::strlen(text));
    if (n == 0) return 0;
    return static_cast<i32>(Write(text, 1, n));
}

i32 VMemStream::Printf(const char* format, ...) {
    char local[1024];
    plat_va_list args;
    plat_va_start(args, format);
    int result = plat::_vsnprintf(local, sizeof local, format, args);
    plat_va_end(args);
    if (result < 1) return result;
    Write(local, static_cast<u32>(result), 1);
    return result;
}

void VMemStream::Close() { drop(); }

const u8* VMemStream::View(u32 count) {
    if (!has(count)) return nullptr;
    const u8* at = buffer + position;
    position += count;
    return at;
}

u8* VMemStream::Detach() {
    if (fixed) return nullptr;
    u8* block = buffer;
    buffer = nullptr;
    return block;
}
