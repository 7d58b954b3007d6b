/*
 * Default answers for the operations a stream may leave alone.
 */
#include "stream/vstream.h"

bool VStream::Open(const char*, const char*) { return true; }
bool VStream::IsError() { return false; }
u32 VStream::GetTime() { return 0; }
void VStream::Close() {}
