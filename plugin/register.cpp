// Registration of the three formats with the host, and the format check.
#include "formats/ico/check.h"
#include "plugin/stream_bytes.h"
#include "formats/ico/layout.h"
#include "gen/heap.h"
#include "plugin/boundary.h"
#include "plugin/exports.h"
#include "plugin/reason_codes.h"

namespace {

const char kModuleName[] = "tamb";

struct Registration {
    u32 formatId;
    i32 signatureLength;
    i32 signatureMode;
    const char* signature;
    const char* extension;
    const char* filterText;
    bool checked;  // gets the check function instead of a signature
};

const Registration kFormats[] = {
    {FORMAT_ANI, 12, -1, "RIFF????ACON", "ani", "|ANI - Windows Cursor|*.ani", false},
    {FORMAT_CUR, 0, 0, nullptr, "cur", "|CUR - Windows Cursor|*.cur", true},
    {FORMAT_ICO, 0, 0, nullptr, "ico", "|ICO - Windows Icon|*.ico", true},
};

}  // namespace

TAMB_EXPORT u32 GetFilterInfo(i32 filterIndex, FilterList* list) {
    if (filterIndex != 0) return RCOK;
    CreateFilterFn create = list->createFilter;
    gen::array_ptr<FilterDesc>* filters = list->filters;
    list->interfaceVersion = INTERFACE_VERSION;
    for (const Registration& r : kFormats) {
        FilterDesc* desc = create(r.formatId, r.signatureLength, r.signatureMode, r.signature, r.extension,
                                  r.filterText, kModuleName);
        // A host that could not make a descriptor ends the registration as
        // a list that cannot grow does; a null in its list would crash it.
        if (desc == nullptr) return OMEM;
        // A list that cannot grow ends the registration: the descriptor it
        // could not take is nobody's unless we destroy it, and the host
        // learns that not every format was registered. Those appended
        // before stay the host's.
        u32 added = guarded([&]() -> u32 {
            filters->add(desc);
            return RCOK;
        });
        if (added != RCOK) {
            gen::destroy(desc);
            return OMEM;
        }
        if (r.checked) {
            (*filters->at(filters->count - 1))->filterFlag = 1;
            (*filters->at(filters->count - 1))->checkFormat = CheckImageFormat;
        }
    }
    return RCOK;
}

TAMB_EXPORT u32 CheckImageFormat(VStream* stream, u32 formatId) {
    const u16 type = formatId == FORMAT_ICO ? ico::ICON_TYPE_ICON : formatId == FORMAT_CUR ? ico::ICON_TYPE_CURSOR : 0;
    StreamBytes bytes(stream);
    return check_code_of(ico::check(&bytes, type));
}
