// Zeroed blocks for large count tables. A block of 1 MiB or more is mapped fresh from the system, whose
// pages read as zero until first written: making a table costs no zeroing, and the pages a pass never
// writes cost no memory. (The C allocator's calloc may hand out a reused block and zero it all on the
// calling thread instead, once freed large blocks have raised its mapping threshold.) Smaller blocks
// come from calloc.
#pragma once

#include <cstddef>

// A zeroed block of `bytes` bytes, aligned for any scalar type; nullptr when the memory cannot be had.
void* QrAllocateZeroed(size_t bytes);
// Frees a block of QrAllocateZeroed (nullptr is allowed).
void QrFreeZeroed(void* block);

struct QrZeroedBlockFree {
    void operator()(void* block) const { QrFreeZeroed(block); }
};
