#include "common/large_block.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

size_t PageBytes() {
    static const size_t bytes = [] {
        const long page = sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<size_t>(page) : size_t{4096};
    }();
    return bytes;
}

uintptr_t RoundUp(uintptr_t n, size_t to) {
    return (n + to - 1) / to * to;
}

uintptr_t RoundDown(uintptr_t n, size_t to) {
    return n / to * to;
}

// Maps `bytes` (whole pages) with the start on a 2 MiB boundary: a mapping that much longer, its ends cut
// off. Null when the system gives none; `mapped` is the mapping's length.
char* MapAligned(size_t bytes, size_t& mapped) {
    constexpr size_t kAlign = CQrLargeBlock::kHugeBytes;
    if (bytes > SIZE_MAX - kAlign - PageBytes()) return nullptr;
    const size_t length = RoundUp(bytes, PageBytes());
    void* base = mmap(nullptr, length + kAlign, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    const auto from = reinterpret_cast<uintptr_t>(base);
    const uintptr_t start = RoundUp(from, kAlign);
    const size_t head = start - from;
    // Cutting off an end of one's own mapping fails only if the system runs out of mappings; the ends then
    // stay mapped (and untouched) beside the block rather than failing it.
    if (head != 0) munmap(base, head);
    if (kAlign - head != 0) munmap(reinterpret_cast<char*>(start) + length, kAlign - head);
    mapped = length;
    return reinterpret_cast<char*>(start);
}

// Marks the whole 2 MiB ranges of [data, data + bytes) for huge pages. Only a hint: where the system has none
// (or refuses) the pages stay 4 KiB ones, so the answer is not looked at.
void AdviseHuge(char* data, size_t bytes) {
    const auto at = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = RoundUp(at, CQrLargeBlock::kHugeBytes);
    const uintptr_t end = RoundDown(at + bytes, CQrLargeBlock::kHugeBytes);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace

void QrPrefault(void* data, size_t bytes) {
    const auto at = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = RoundUp(at, PageBytes());
    const uintptr_t end = RoundDown(at + bytes, PageBytes());
    if (end >= first + 16 * PageBytes())
        madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

CQrLargeBlock::CQrLargeBlock(size_t bytes, bool fillsAll) {
    if (bytes == 0) return;
    if (bytes > kLargestBytes) throw std::bad_alloc();
    if (bytes >= kHugeBytes) {
        size_t mapped = 0;
        if (char* data = MapAligned(bytes, mapped)) {
            AdviseHuge(data, bytes);
            m_data = data;
            m_size = bytes;
            m_mapped = mapped;
            // The ranges marked for huge pages start at the block (it is aligned): the rest follows them.
            const size_t marked = RoundDown(bytes, kHugeBytes);
            if (fillsAll) QrPrefault(data + marked, bytes - marked);
            return;
        }
    }
    m_data = static_cast<char*>(std::malloc(bytes));
    if (!m_data) throw std::bad_alloc();
    m_size = bytes;
    if (fillsAll) QrPrefault(m_data, bytes);
}

void CQrLargeBlock::Resize(size_t bytes) {
    if (bytes == 0) {
        Free();
        return;
    }
    if (bytes > kLargestBytes) throw std::bad_alloc();
    if (!m_mapped) {
        void* data = std::realloc(m_data, bytes);
        if (!data) throw std::bad_alloc();
        m_data = static_cast<char*>(data);
        m_size = bytes;
        return;
    }
    const size_t length = RoundUp(bytes, PageBytes());
    if (length < m_mapped) {
        // The pages after the new size go back to the system (a failure leaves them mapped: still freed
        // with the block).
        if (munmap(m_data + length, m_mapped - length) == 0) m_mapped = length;
    } else if (length > m_mapped) {
        // The mapping moves whole where the system can; one that the huge-page advice has split in two
        // (the marked ranges and the tail) cannot be moved so and is copied into a new one.
        void* data = mremap(m_data, m_mapped, length, MREMAP_MAYMOVE);
        if (data == MAP_FAILED) {
            data = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (data == MAP_FAILED) throw std::bad_alloc();
            std::memcpy(data, m_data, m_size);
            munmap(m_data, m_mapped);
        }
        m_data = static_cast<char*>(data);
        m_mapped = length;
    }
    m_size = bytes;
}

void CQrLargeBlock::Free() {
    if (m_mapped)
        munmap(m_data, m_mapped);
    else
        std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_mapped = 0;
}
