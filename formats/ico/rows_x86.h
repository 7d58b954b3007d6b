// The vector row converters (rows_x86.cpp), for row_converter's choice.
#pragma once

#include "rows.h"

namespace ico {

// The vector converter for the depth among the processor features given
// (cpu::Feature bits), or null where only the portable one applies.
RowConverter vector_row_converter(u32 bitCount, bool alphaFromMask, u32 features);

}  // namespace ico
