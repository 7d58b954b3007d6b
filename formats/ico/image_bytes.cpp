#include "formats/ico/image_bytes.h"

#include "platform/platform.h"
#include "stream/mem_stream.h"
#include "stream/seek.h"

namespace ico {

ImageBytes::~ImageBytes() { plat::free_object(copy_); }

u64 ImageBytes::available(VStream* stream, i64 at) {
    const i64 size = stream->GetSize();
    return size > at && at >= 0 ? static_cast<u64>(size - at) : 0;
}

formats::Reason ImageBytes::take(VStream* stream, i64 at, u64 wanted) {
    const u64 held = available(stream, at);
    const u32 n = static_cast<u32>(wanted < held ? wanted : held);  // held is below 2^31
    plat::free_object(copy_);
    copy_ = nullptr;
    data_ = nullptr;
    size_ = 0;
    if (n == 0 || !seek_absolute(stream, at)) return formats::Reason::OK;
    if (VMemStream* memory = dynamic_cast<VMemStream*>(stream)) {
        data_ = memory->View(n);
        if (data_ != nullptr) size_ = n;
        return formats::Reason::OK;
    }
    copy_ = static_cast<u8*>(plat::alloc_object(n));
    if (copy_ == nullptr) return formats::Reason::NO_MEMORY;
    // A short read keeps what it delivered, as the stream counts it.
    const u32 got = stream->Read(copy_, 1, n);
    data_ = copy_;
    size_ = got;
    return formats::Reason::OK;
}

}  // namespace ico
