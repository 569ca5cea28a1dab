// The few Windows integer type names that the record layouts and the calling code are
// written in, as fixed-width aliases.
#pragma once

#include <cstdint>

namespace plat {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using BOOL = int32_t;  // Windows BOOL is a 32-bit int: 0 false, anything else true
using LANGID = uint16_t;

}  // namespace plat
