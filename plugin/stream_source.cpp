#include "stream_source.h"

#include "../gen/heap.h"

StreamSource::StreamSource(const char* path, SourceDesc* source_, const char* mode)
    : stream(nullptr), handsBack(false), writeMode(mode[0] == 'w'), fileStream(nullptr), memoryStream(nullptr),
      source(source_) {
    if (source->memoryLength == 0) {
        fileStream = gen::make<VStdioFileStream>(path, mode);
        stream = fileStream;
    } else if (writeMode) {
        memoryStream = gen::make<VMemStream>(source->allocBlock, source->releaseBlock, source->reallocBlock,
                                             source->initialBlockSize, source->blockGrowBy);
        stream = memoryStream;
        handsBack = true;
    } else {
        memoryStream = gen::make<VMemStream>(source->memory, source->memoryLength);
        stream = memoryStream;
    }
}

StreamSource::~StreamSource() {
    if (handsBack && memoryStream != nullptr) {
        source->memory = memoryStream->Detach();
        source->memoryLength = static_cast<u32>(memoryStream->GetSize());
    }
    if (fileStream != nullptr) delete fileStream;
    if (memoryStream != nullptr) delete memoryStream;
}

bool StreamSource::Failed() {
    if (stream == nullptr) return true;
    return stream->IsNull() && !handsBack;
}
