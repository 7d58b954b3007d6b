#include "plugin/stream_bytes.h"

bool StreamBytes::seek(i64 position) {
    if (position < 0) return false;
    if (position <= 0x7FFFFFFF) return stream_->Seek(static_cast<i32>(position), 0);
    const i64 beyond = static_cast<i64>(stream_->GetSize()) + 1;
    // Never behind where the stream stands: the far position is ahead of it.
    return beyond > 0 && beyond <= 0x7FFFFFFF && beyond > stream_->Tell() &&
           stream_->Seek(static_cast<i32>(beyond), 0);
}

bool StreamBytes::skip(i64 count) {
    if (count < -0x7FFFFFFF - 1 || count > 0x7FFFFFFF) return false;
    return stream_->Seek(static_cast<i32>(count), 1);
}
