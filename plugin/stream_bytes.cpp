/*
 * Carries the decoders' 64-bit seeks and steps over to a stream that takes 32-bit ones, keeping
 * track of whether the stream still stands at its start.
 */
#include "plugin/stream_bytes.h"

bool StreamBytes::seek(i64 position) {
    if (atStart_ && position == 0) return true;
    atStart_ = false;
    if (position < 0) return false;
    if (position <= 0x7FFFFFFF) return stream_->Seek(static_cast<i32>(position), 0);
    // An unknown size of -1 makes this 0, which the test below refuses.
    const i64 beyond = size() + 1;
    // Never behind where the stream stands: the far position is ahead of it.
    return beyond > 0 && beyond <= 0x7FFFFFFF && beyond > stream_->Tell() &&
           stream_->Seek(static_cast<i32>(beyond), 0);
}

bool StreamBytes::skip(i64 count) {
    atStart_ = false;
    if (count < -0x7FFFFFFF - 1 || count > 0x7FFFFFFF) return seek(tell() + count);
    return stream_->Seek(static_cast<i32>(count), 1);
}

i64 StreamBytes::size() {
    if (!sized_) size_ = stream_->GetSize();
    sized_ = true;
    return size_;
}
