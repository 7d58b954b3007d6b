// Contexts, limits, inputs and the words of failures.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "capi/src/context.h"

namespace capi {

// Cuts words to fit the 160 bytes of reason, always terminated, and hands the status back so that
// callers can record and return in one statement. The words go through "%s", so a percent sign in
// them is copied as it stands. The context must not be null.
int answer(tamb_ctx* ctx, int status, const char* words) {
    std::snprintf(ctx->reason, sizeof ctx->reason, "%s", status == TAMB_OK ? "" : words);
    return status;
}

// Groups the decoder's many reasons into the few statuses of the C interface; the finer cause
// survives only in the words that answer stores.
int status_of(formats::Reason reason) {
    using formats::Reason;
    switch (reason) {
    case Reason::OK:
        return TAMB_OK;
    case Reason::TRUNCATED_HEADER:
    case Reason::TRUNCATED_RIFF_HEADER:
    case Reason::NOT_ICON_OR_CURSOR:
    case Reason::NOT_ANIMATED_CURSOR:
    case Reason::NO_IMAGES:
    case Reason::WRONG_KIND:
    case Reason::TRUNCATED_DIRECTORY:
    case Reason::FRAMES_NOT_ICONS:
        return TAMB_ERROR_NOT_ICON;
    case Reason::TOO_LARGE:
    case Reason::OVER_BUDGET:
    case Reason::TOO_MANY_PAGES:
    case Reason::TOO_MANY_FRAMES:
        return TAMB_ERROR_LIMIT;
    case Reason::NO_MEMORY:
    case Reason::NO_PIXEL_MEMORY:
        return TAMB_ERROR_NO_MEMORY;
    case Reason::NO_SUCH_IMAGE:
    case Reason::NO_SUCH_FRAME:
        return TAMB_ERROR_NO_SUCH_IMAGE;
    // Each reason without a case above ends here, so a new one that is not about image data needs
    // its own case.
    default:
        return TAMB_ERROR_DAMAGED;
    }
}

// An OK result may come here too: it maps to TAMB_OK, and the other overload then stores an empty
// reason whatever the words say.
int answer(tamb_ctx* ctx, const formats::Result& result) {
    char words[formats::RESULT_TEXT_SIZE];
    formats::result_text(result, words, sizeof words);
    return answer(ctx, status_of(result.reason), words);
}

// A null context has nowhere to keep words, so it gets the bare status. After TAMB_OK the
// description and budget are both set and may be dereferenced.
int need_input(tamb_ctx* ctx) {
    if (ctx == nullptr) return TAMB_ERROR_ARGUMENT;
    if (!ctx->open) return answer(ctx, TAMB_ERROR_ARGUMENT, "no input is open");
    return TAMB_OK;
}

// Reads the description, so need_input must have passed. Values other than TAMB_STILL come back
// unchecked; tamb_count_images does the range check.
i32 frame_of(const tamb_ctx* ctx, i32 frame) {
    return frame == TAMB_STILL ? formats::still_frame(*ctx->description) : frame;
}

namespace {

// Drops everything tied to one input but keeps the limits and the reason, which outlive it. The
// input pointer goes along with bytes because it may point into them.
void close_input(tamb_ctx* ctx) {
    ctx->open = false;
    ctx->bytes.clear();
    ctx->input = nullptr;
    ctx->inputSize = 0;
    ctx->description.reset();
    ctx->budget.reset();
}

// Describes the input at data (the context's copy, or the caller's) and
// starts its account.
int describe_input(tamb_ctx* ctx, const u8* data, size_t size) {
    // Set before source_of is called, which builds its source from these two fields.
    ctx->input = data;
    ctx->inputSize = size;
    // Held locally until describing succeeds, so a failure leaves no partly filled description in
    // the context.
    std::unique_ptr<formats::Description> d(new formats::Description);
    formats::MemorySource source = source_of(ctx);
    const formats::Result r = formats::describe(&source, d.get());
    if (!r.ok()) {
        close_input(ctx);
        return answer(ctx, r);
    }
    ctx->description = std::move(d);
    // The account starts from the limits in force at this moment; tamb_set_limits replaces the
    // context's limits later without rebuilding it.
    ctx->budget.reset(new formats::Budget(ctx->limits));
    // Set last: if an allocation above throws, the context still counts as having no input.
    ctx->open = true;
    return answer(ctx, TAMB_OK, "");
}

// The longest 64-bit number has 20 digits, which makes 51 characters of message, well within
// words.
int too_large(tamb_ctx* ctx) {
    char words[96];
    std::snprintf(words, sizeof words, "the input is larger than %llu bytes",
                  static_cast<unsigned long long>(ctx->limits.inputBytes));
    return answer(ctx, TAMB_ERROR_LIMIT, words);
}

}  // namespace
}  // namespace capi

using namespace capi;

extern "C" {

// The nothrow form gives null when the allocation fails, where plain new would throw into a C
// caller.
tamb_ctx* tamb_new(void) { return new (std::nothrow) tamb_ctx; }

// The members release the copied bytes, description and budget; borrowed bytes stay with the
// caller.
void tamb_free(tamb_ctx* ctx) { delete ctx; }

void tamb_default_limits(tamb_limits* out) {
    if (out == nullptr) return;
    const formats::Limits l;
    out->image_edge = l.imageEdge;
    out->pages = l.pages;
    out->image_pixels = l.imagePixels;
    out->budget_bytes = l.budgetBytes;
    out->input_bytes = l.inputBytes;
    out->output_bytes = l.outputBytes;
}

int tamb_set_limits(tamb_ctx* ctx, const tamb_limits* limits) {
    if (ctx == nullptr) return TAMB_ERROR_ARGUMENT;
    if (limits == nullptr) return answer(ctx, TAMB_ERROR_ARGUMENT, "no limits given");
    formats::Limits l;
    l.imageEdge = limits->image_edge;
    l.pages = limits->pages;
    l.imagePixels = limits->image_pixels;
    l.budgetBytes = limits->budget_bytes;
    l.inputBytes = limits->input_bytes;
    l.outputBytes = limits->output_bytes;
    ctx->limits = l.lowered();
    return answer(ctx, TAMB_OK, "");
}

// Everything runs inside guarded, since both the copy and the describing allocate and may throw.
int tamb_open_memory(tamb_ctx* ctx, const void* data, size_t size) {
    return guarded(ctx, [&] {
        if (ctx == nullptr) return TAMB_ERROR_ARGUMENT;
        // The old input is closed before the arguments are checked, so a failed open leaves the
        // context without any input, not with the previous one.
        close_input(ctx);
        // Null with size 0 passes and is described as an empty input.
        if (data == nullptr && size != 0) return answer(ctx, TAMB_ERROR_ARGUMENT, "no data given");
        // Tested before the copy, so an oversized input costs no allocation; a size equal to the
        // limit is accepted.
        if (size > ctx->limits.inputBytes) return too_large(ctx);
        const u8* p = static_cast<const u8*>(data);
        ctx->bytes.assign(p, p + size);
        return describe_input(ctx, ctx->bytes.data(), ctx->bytes.size());
    });
}

int tamb_open_memory_borrowed(tamb_ctx* ctx, const void* data, size_t size) {
    return guarded(ctx, [&] {
        if (ctx == nullptr) return TAMB_ERROR_ARGUMENT;
        close_input(ctx);
        if (data == nullptr && size != 0) return answer(ctx, TAMB_ERROR_ARGUMENT, "no data given");
        if (size > ctx->limits.inputBytes) return too_large(ctx);
        // The bytes vector stays empty here. Each later decode reads the caller's memory again
        // through source_of.
        return describe_input(ctx, static_cast<const u8*>(data), size);
    });
}

int tamb_open_file(tamb_ctx* ctx, const char* path) {
    return guarded(ctx, [&] {
        if (ctx == nullptr) return TAMB_ERROR_ARGUMENT;
        close_input(ctx);
        if (path == nullptr) return answer(ctx, TAMB_ERROR_ARGUMENT, "no path given");
        std::FILE* f = std::fopen(path, "rb");
        // errno is read at once, before another library call can change it.
        if (f == nullptr) return answer(ctx, TAMB_ERROR_IO, std::strerror(errno));
        // Read in pieces, never more than the limit and one byte to tell a
        // larger input: a path may name a pipe or a device of no size.
        int status = TAMB_OK;
        // No object owns f, so an insert that runs out of memory must close it here before guarded
        // turns the exception into a status.
        try {
            u8 piece[65536];
            for (;;) {
                const size_t n = std::fread(piece, 1, sizeof piece, f);
                ctx->bytes.insert(ctx->bytes.end(), piece, piece + n);
                // Tested after the insert, so reading stops within one piece of passing the limit:
                // with a limit of 100000, the second full piece brings 131072 bytes and ends the
                // loop.
                if (ctx->bytes.size() > ctx->limits.inputBytes) {
                    status = too_large(ctx);
                    break;
                }
                // A short piece means the end or an error, and ferror tells which. A file of
                // exactly 65536 bytes takes a second pass that reads 0.
                if (n < sizeof piece) {
                    if (std::ferror(f)) status = answer(ctx, TAMB_ERROR_IO, "the file could not be read");
                    break;
                }
            }
        } catch (...) {
            std::fclose(f);
            throw;
        }
        std::fclose(f);
        if (status != TAMB_OK) {
            // Only the bytes need undoing: close_input has already run and describe_input has not.
            ctx->bytes.clear();
            return status;
        }
        // The pointer is taken only now that the vector has stopped growing, as an insert may move
        // its storage.
        return describe_input(ctx, ctx->bytes.data(), ctx->bytes.size());
    });
}

// Returns string literals, so the text needs no context and stays valid for the whole run.
const char* tamb_error_text(int status) {
    switch (status) {
    case TAMB_OK:
        return "success";
    case TAMB_ERROR_ARGUMENT:
        return "an argument is missing or out of range";
    case TAMB_ERROR_NO_MEMORY:
        return "memory ran out";
    case TAMB_ERROR_IO:
        return "the file could not be opened or read";
    case TAMB_ERROR_NOT_ICON:
        return "not an icon, cursor or animated cursor, or its headers are damaged";
    case TAMB_ERROR_DAMAGED:
        return "the image data are damaged";
    case TAMB_ERROR_LIMIT:
        return "past the limits";
    case TAMB_ERROR_NO_SUCH_IMAGE:
        return "no such frame or image";
    case TAMB_ERROR_BUFFER:
        return "the buffer is too small";
    case TAMB_ERROR_CANNOT_WRITE:
        return "the images cannot be written";
    default:
        return "unknown status";
    }
}

const char* tamb_reason(const tamb_ctx* ctx) { return ctx != nullptr ? ctx->reason : ""; }

}  // extern "C"
