// LoadImageData from a memory source. The first byte chooses the request
// (none, a plain ImageLoad, or an ANILoad with a preferred size) and when the
// progress callback cancels; the rest is the file. Inflating is counted:
// a load inflates at most what its budget allows, whatever its images.
#include "formats/limits.h"
#include "formats/png/png.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t options = data[0];
    const uint8_t sizeByte = data[1];
    std::vector<uint8_t> file(data + 2, data + size);

    plat::VirtualStats before = plat::virtual_stats();
    const uint64_t inflated = png::work_meter().units;
    {
        host::Host h(fuzz::linked());
        h.useProgress = (options & 4) != 0;
        h.cancelAtSlot = (options & 8) != 0 ? 1 + (sizeByte & 7) : 0;
        glib::ImageLoad plain;
        glib::ANILoad sized;
        sized.preferredSize = (options & 2) != 0 ? sizeByte : 0xFFFFFFFFu;
        glib::ImageLoad* request = (options & 1) != 0 ? &sized : (options & 16) != 0 ? &plain : nullptr;
        u32 r = h.load(file, request);
        fuzz::expect(fuzz::is_load_code(r), "a load answers with a result code");
        fuzz::expect(r != USRA || h.cancelAtSlot != 0, "no cancel without the host asking");
        fuzz::check_load(h, before);
    }
    fuzz::check_inflated(png::work_meter().units - inflated, limits::MAX_LOAD_BYTES);
    return 0;
}
