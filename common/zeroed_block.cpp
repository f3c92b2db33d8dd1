#include "common/zeroed_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Blocks from this size on are mapped.
constexpr size_t kMapBytes = size_t{1} << 20;
// Before each block: its mapped length, or 0 for a calloc block; the header keeps the block aligned.
constexpr size_t kHeader = 64;

}  // namespace

void* QrAllocateZeroed(size_t bytes) {
    if (bytes > SIZE_MAX - kHeader) return nullptr;
    const size_t total = bytes + kHeader;
    void* base = nullptr;
    size_t mapped = 0;
    if (total >= kMapBytes) {
        base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) return nullptr;
        mapped = total;
    } else {
        base = std::calloc(1, total);
        if (!base) return nullptr;
    }
    *static_cast<size_t*>(base) = mapped;
    return static_cast<char*>(base) + kHeader;
}

void QrFreeZeroed(void* block) {
    if (!block) return;
    void* base = static_cast<char*>(block) - kHeader;
    const size_t mapped = *static_cast<size_t*>(base);
    if (mapped)
        munmap(base, mapped);
    else
        std::free(base);
}
