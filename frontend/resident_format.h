// The layout of a resident file. A resident keeps the global structures,
// interfaces, constants, macros and prototypes of a compilation in binary
// form:
//
//   'ZAND' 0 'RESn'  then the chunks 'SRCT' 'CNST' 'MACR' 'PROT'
//
// each chunk a tag, a uint32 length and its records. Tags are 32-bit values
// with the first letter most significant, stored little-endian.
#pragma once

#include <cstdint>

constexpr uint32_t tag_zand = 0x5A414E44;
constexpr uint32_t tag_res1 = 0x52455331;
constexpr uint32_t tag_res9 = 0x52455339;
constexpr uint32_t tag_srct = 0x53524354;
constexpr uint32_t tag_cnst = 0x434E5354;
constexpr uint32_t tag_macr = 0x5243414D;
constexpr uint32_t tag_prot = 0x544F5250;

// The resident mark of a macro as the file stores it.
constexpr int32_t file_macro_resident = 0x0001;
