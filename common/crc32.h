// CRC-32 with the polynomial of zip and PNG (reflected 0xEDB88320), as the document's checksum block keeps
// it.
//
// Where the processor multiplies without carries (PCLMULQDQ, asked at run time: the program is built for
// the baseline x86-64) runs of 64 bytes and more are folded 16 bytes per multiplication; otherwise, and for
// the last bytes, eight bytes are taken per table step. Both give the same value.
//
// Threading: safe from any thread (the tables are made once, on first use).
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC-32 of `n` bytes, continuing `crc` (0 to start; the answer of a previous call to go on).
uint32_t QrCrc32(uint32_t crc, const uint8_t* bytes, size_t n);
// The same by the tables alone (for the tests, which compare the two ways).
uint32_t QrCrc32ByTables(uint32_t crc, const uint8_t* bytes, size_t n);
