#include "formats/source.h"

#include "platform/platform.h"

namespace formats {

bool MemorySource::seek(i64 position) {
    if (position < 0 || static_cast<u64>(position) > size_) return false;
    at_ = static_cast<u64>(position);
    end_ = false;
    return true;
}

bool MemorySource::skip(i64 count) {
    // No position plus a count can wrap: both are far below 2^63.
    if (count < -static_cast<i64>(at_) || count > static_cast<i64>(size_ - at_)) return false;
    at_ = static_cast<u64>(static_cast<i64>(at_) + count);
    end_ = false;
    return true;
}

u32 MemorySource::read(void* out, u32 itemSize, u32 count) {
    if (itemSize == 0) return 0;
    const u64 wanted = static_cast<u64>(itemSize) * count;  // cannot wrap in 64 bits
    const u64 left = size_ - at_;
    const u64 n = wanted < left ? wanted : left;
    if (wanted > left) end_ = true;
    if (n != 0) plat::memcpy(out, data_ + at_, static_cast<usize>(n));
    at_ += n;
    // A whole read needs no division (a call to the 64-bit helper in 32-bit code).
    return n == wanted ? count : static_cast<u32>(n / itemSize);
}

const u8* MemorySource::view(u32 count) {
    if (count > size_ - at_) return nullptr;
    const u8* p = data_ + at_;
    at_ += count;
    return p;
}

}  // namespace formats
