// CheckImageFormat over a memory stream, for both identifiers it checks.
#include "fuzz/harness.h"
#include "stream/mem_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    bytes.push_back(0);  // a valid block even for empty input
    for (u32 format : {u32(FORMAT_ICO), u32(FORMAT_CUR), u32(FORMAT_ANI)}) {
        VMemStream stream(bytes.data(), u32(size));
        stream.Seek(i32(size / 2), 0);  // the answer must not depend on the position
        u32 r = CheckImageFormat(&stream, format);
        fuzz::expect(r == RCOK || r == BADI || r == NSUP, "a check answers with a result code");
        fuzz::expect(format != FORMAT_ANI || r != RCOK, "the check never accepts an animated cursor");
        VMemStream again(bytes.data(), u32(size));
        fuzz::expect(CheckImageFormat(&again, format) == r, "the answer does not depend on the position");
    }
    return 0;
}
