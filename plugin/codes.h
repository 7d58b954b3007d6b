// Four-character codes: result codes and format identifiers. The first
// character is the most significant byte.
#pragma once

#include "platform/types.h"

#define TAMB_FOURCC(a, b, c, d) \
    ((static_cast<u32>(a) << 24) | (static_cast<u32>(b) << 16) | (static_cast<u32>(c) << 8) | static_cast<u32>(d))

enum ResultCode : u32 {
    RCOK = TAMB_FOURCC('R', 'C', 'O', 'K'),  // done
    BADI = TAMB_FOURCC('B', 'A', 'D', 'I'),  // cannot be read as the format requires
    NSUP = TAMB_FOURCC('N', 'S', 'U', 'P'),  // readable, but not a handled format or kind
    MISS = TAMB_FOURCC('M', 'I', 'S', 'S'),  // source cannot be opened for reading
    WERR = TAMB_FOURCC('W', 'E', 'R', 'R'),  // source cannot be opened for writing
    OMEM = TAMB_FOURCC('O', 'M', 'E', 'M'),  // no memory for an image
    USRA = TAMB_FOURCC('U', 'S', 'R', 'A'),  // the host cancelled
};

enum FormatId : u32 {
    FORMAT_ANI = TAMB_FOURCC('2', 'A', 'N', 'I'),
    FORMAT_CUR = TAMB_FOURCC(' ', 'C', 'U', 'R'),
    FORMAT_ICO = TAMB_FOURCC(' ', 'I', 'C', 'O'),
};

static_assert(RCOK == 0x52434F4Bu && BADI == 0x42414449u && NSUP == 0x4E535550u && MISS == 0x4D495353u &&
                  WERR == 0x57455252u && OMEM == 0x4F4D454Du && USRA == 0x55535241u,
              "result codes");
static_assert(FORMAT_ANI == 0x32414E49u && FORMAT_CUR == 0x20435552u && FORMAT_ICO == 0x2049434Fu,
              "format identifiers");
