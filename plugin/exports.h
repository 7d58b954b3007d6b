// The four functions the host finds by name. Plain C names and the
// platform's default C calling convention.
#pragma once

#include "glib/info.h"
#include "plugin/host.h"
#include "plugin/load_request.h"

#if defined(_WIN32)
#define TAMB_EXPORT extern "C" __declspec(dllexport)
#else
#define TAMB_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// filterIndex 0 registers the three formats through list->createFilter;
// OMEM when the host's list cannot take a descriptor.
TAMB_EXPORT u32 GetFilterInfo(i32 filterIndex, FilterList* list);
// RCOK when the stream holds an icon (' ICO') or cursor (' CUR') file.
TAMB_EXPORT u32 CheckImageFormat(VStream* stream, u32 formatId);
// Describes a file; *info receives a new record on every path but an
// allocation failure, and the caller destroys it.
TAMB_EXPORT u32 GetFileInfo(const char* path, SourceDesc* source, glib::ANIInfo** info);
// Decodes a file's images into source->pages. request may be null.
TAMB_EXPORT u32 LoadImageData(const char* path, SourceDesc* source, glib::ImageLoad* request);

// The interface version written into a FilterList at registration.
const u32 INTERFACE_VERSION = 0x702;
