// What a C context holds: the limits its caller set, one input (its bytes
// and description) and that input's account, and the words of its last
// failure. The C calls map onto formats/formats.h; no policy lives here.
#pragma once

#include <memory>
#include <vector>

#include "capi/include/tamb/tamb.h"
#include "formats/formats.h"

struct tamb_ctx {
    formats::Limits limits;
    bool open = false;
    std::vector<u8> bytes;  // a copied input's bytes
    // The input: bytes above, or the caller's own when borrowed.
    const u8* input = nullptr;
    size_t inputSize = 0;
    std::unique_ptr<formats::Description> description;
    std::unique_ptr<formats::Budget> budget;
    char reason[160] = {0};
};

namespace capi {

// The context's input as a fresh source (every reader seeks to 0 itself).
inline formats::MemorySource source_of(const tamb_ctx* ctx) {
    return formats::MemorySource(ctx->input, ctx->inputSize);
}

// Records the words of a failure and answers its status (OK clears them).
int answer(tamb_ctx* ctx, int status, const char* words);
// The status of a decoder's result, its words with where it arose.
int answer(tamb_ctx* ctx, const formats::Result& result);
int status_of(formats::Reason reason);

// Checks that a context is there with an input open; TAMB_OK or the failure.
int need_input(tamb_ctx* ctx);
// The frame a call names: TAMB_STILL stands for the still picture's.
i32 frame_of(const tamb_ctx* ctx, i32 frame);

// Runs a call with nothing thrown out of it: the containers' out of memory
// becomes TAMB_ERROR_NO_MEMORY.
template <class Call>
int guarded(tamb_ctx* ctx, Call call) {
    try {
        return call();
    } catch (...) {
        return ctx != nullptr ? answer(ctx, TAMB_ERROR_NO_MEMORY, "memory ran out") : TAMB_ERROR_NO_MEMORY;
    }
}

}  // namespace capi
