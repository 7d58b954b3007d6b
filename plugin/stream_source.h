// StreamSource: turns a host source (a path, or a memory block in the
// SourceDesc) into one VStream for the length of an export call.
#pragma once

#include "stream/mem_stream.h"
#include "stream/stdio_file_stream.h"
#include "plugin/host.h"

class StreamSource {
public:
    StreamSource(const char* path, SourceDesc* source, const char* mode);
    ~StreamSource();

    // The source could not be opened; the export answers WERR for a write
    // mode and MISS otherwise.
    bool Failed();

    VStream* stream;
    bool handsBack;
    bool writeMode;
    VStdioFileStream* fileStream;
    VMemStream* memoryStream;
    SourceDesc* source;

private:
    // The stream lives inside this object, which lives on the export's
    // stack: a load pays no heap allocation for its stream.
    static const usize kRoom = sizeof(VStdioFileStream) > sizeof(VMemStream) ? sizeof(VStdioFileStream)
                                                                               : sizeof(VMemStream);
    alignas(8) unsigned char room_[kRoom];

    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;
};
