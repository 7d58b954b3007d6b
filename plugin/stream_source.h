// StreamSource: turns a host source (a path, or a memory block in the
// SourceDesc) into one VStream for the length of an export call.
#pragma once

#include "../stream/mem_stream.h"
#include "../stream/stdio_file_stream.h"
#include "host.h"

class StreamSource {
public:
    StreamSource(const char* path, SourceDesc* source, const char* mode);
    ~StreamSource();

    // The source could not be opened; the export answers WERR for a write
    // mode and MISS otherwise. A stream object that could not be allocated
    // counts as not opened.
    bool Failed();

    VStream* stream;
    bool handsBack;
    bool writeMode;
    VStdioFileStream* fileStream;
    VMemStream* memoryStream;
    SourceDesc* source;

private:
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;
};
