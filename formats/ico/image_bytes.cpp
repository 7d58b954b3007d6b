#include "formats/ico/image_bytes.h"

#include "platform/platform.h"

namespace ico {

// Most images are viewed in place and never have a copy to release.
ImageBytes::~ImageBytes() {
    if (copy_ != nullptr) plat::free_object(copy_);
}

formats::Reason ImageBytes::take(formats::Source* stream, i64 at, u64 wanted) {
    const u64 held = stream->available(at);
    // No image's bytes reach 4 GiB (their parts are checked to fit in 32
    // bits); a range past that is cut there, and the readers find it short.
    u64 n64 = wanted < held ? wanted : held;
    if (n64 > 0xFFFFFFFFu) n64 = 0xFFFFFFFFu;
    const u32 n = static_cast<u32>(n64);
    if (copy_ != nullptr) plat::free_object(copy_);
    copy_ = nullptr;
    data_ = nullptr;
    size_ = 0;
    if (n == 0 || !stream->seek(at)) return formats::Reason::OK;
    // In place when the source holds its bytes in memory.
    data_ = stream->view(n);
    if (data_ != nullptr) {
        size_ = n;
        return formats::Reason::OK;
    }
    copy_ = static_cast<u8*>(plat::alloc_object(n));
    if (copy_ == nullptr) return formats::Reason::NO_MEMORY;
    // A short read keeps what it delivered, as the stream counts it.
    const u32 got = stream->read(copy_, 1, n);
    data_ = copy_;
    size_ = got;
    return formats::Reason::OK;
}

}  // namespace ico
