// The host library bound to the exports linked into the test program.
#pragma once

#include "host/host.h"

namespace kit {

using host::Calls;
using host::CreateCall;
using host::FilterRegistry;
using host::fourcc;
using host::host_alloc_pixels;
using host::Info;

inline host::Exports linked_exports() {
    host::Exports e;
    e.getFilterInfo = GetFilterInfo;
    e.checkImageFormat = CheckImageFormat;
    e.getFileInfo = GetFileInfo;
    e.loadImageData = LoadImageData;
    return e;
}

class TestHost : public host::Host {
public:
    TestHost() : host::Host(linked_exports()) {}
};

typedef FilterRegistry TestFilterList;

}  // namespace kit
