/*
 * Chooses the stream by memoryLength, zero meaning the path, and builds it inside room_. Placement
 * new leaves destruction to this class, so the destructor calls the stream's own destructor
 * explicitly.
 */
#include "plugin/stream_source.h"

StreamSource::StreamSource(const char* path, SourceDesc* source_, const char* mode)
    : stream(nullptr), handsBack(false), writeMode(mode[0] == 'w'), fileStream(nullptr), memoryStream(nullptr),
      source(source_) {
    if (source->memoryLength == 0) {
        fileStream = new (room_, plat::placement_tag()) VStdioFileStream(path, mode);
        stream = fileStream;
    } else if (writeMode) {
        memoryStream = new (room_, plat::placement_tag())
            VMemStream(source->allocBlock, source->releaseBlock, source->reallocBlock, source->initialBlockSize,
                       source->blockGrowBy);
        stream = memoryStream;
        handsBack = true;
    } else {
        memoryStream = new (room_, plat::placement_tag()) VMemStream(source->memory, source->memoryLength);
        stream = memoryStream;
    }
}

StreamSource::~StreamSource() {
    // Detaching must come before the stream is destroyed, or its destructor would release the
    // block handed to the host. Detach leaves the size intact, so GetSize still answers correctly.
    if (handsBack && memoryStream != nullptr) {
        source->memory = memoryStream->Detach();
        source->memoryLength = static_cast<u32>(memoryStream->GetSize());
    }
    if (fileStream != nullptr) fileStream->~VStdioFileStream();
    if (memoryStream != nullptr) memoryStream->~VMemStream();
}

// A new memory stream for writing is empty and so counts as null; handsBack exempts it.
bool StreamSource::Failed() { return stream->IsNull() && !handsBack; }
