// Memory for large arrays that are filled once, whole, right after they are made (the items and texts of a
// document's unread values: megabytes whose size is known before the first byte is written).
//
// Each first touch of a fresh 4 KiB page costs a page fault; an array of megabytes written once costs
// hundreds of them. A block of 2 MiB or more is therefore mapped on its own, its start aligned to 2 MiB, and
// the whole 2 MiB ranges inside its size are marked for transparent huge pages (madvise MADV_HUGEPAGE), so
// that where the system backs them so each range costs one fault. Only ranges the block's size covers
// whole are marked, and the caller fills the block's size: the pages it ends up holding are those it would
// hold in 4 KiB pages, and the part after the last whole range stays in 4 KiB pages. Where the system has
// no huge pages (or refuses the advice) the block is ordinary memory: the advice is only a hint and its
// failure is ignored; a mapping that fails falls back to the C allocator.
//
// What the caller fills whole is also made present in one call (MADV_POPULATE_WRITE) where it is not marked
// (the part after the last whole range, or all of a smaller block): here, where every page fault is costly,
// one call makes the page tables faster than a fault per page does. (It is only a hint as well: a system
// without it, before Linux 5.14, leaves the pages to fault as ever.) A block filled only up to an unknown
// point is not made present, so that it never holds more pages than are written.
//
// Smaller blocks, and blocks grown by Resize, come from the C allocator or grow their mapping where they can
// without a copy (realloc, mremap), without that advice: room grown ahead of need may never be filled.
//
// Threading: a block belongs to one thread at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// Makes the whole pages of [data, data + bytes) present for writing in one call instead of a fault at each
// first touch, for memory the caller is about to write whole (a range of fewer than 16 pages is left to
// fault: the call costs about what a few faults do). Only a hint: where the system cannot, the pages fault
// as ever.
void QrPrefault(void* data, size_t bytes);

class CQrLargeBlock {
public:
    // Blocks from this size on are mapped on their own, and their whole ranges of this size marked.
    static constexpr size_t kHugeBytes = size_t{2} << 20;
    // No block is longer: no allocator gives more than the largest object size, and some (the address
    // sanitizer's) end the program rather than answer a larger request with nothing.
    static constexpr size_t kLargestBytes = static_cast<size_t>(PTRDIFF_MAX) - kHugeBytes;

    CQrLargeBlock() = default;
    // A block of `bytes` bytes (contents undefined) that the caller is about to fill: whole (`fillsAll`), or
    // up to a point not known yet; throws std::bad_alloc.
    explicit CQrLargeBlock(size_t bytes, bool fillsAll = true);
    CQrLargeBlock(const CQrLargeBlock&) = delete;
    CQrLargeBlock& operator=(const CQrLargeBlock&) = delete;
    CQrLargeBlock(CQrLargeBlock&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)),
          m_size(std::exchange(other.m_size, 0)),
          m_mapped(std::exchange(other.m_mapped, 0)) {}
    CQrLargeBlock& operator=(CQrLargeBlock&& other) noexcept {
        if (this != &other) {
            Free();
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
            m_mapped = std::exchange(other.m_mapped, 0);
        }
        return *this;
    }
    ~CQrLargeBlock() { Free(); }

    char* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    // Whether the block is a mapping of its own (else it is the C allocator's, or empty).
    bool IsMapped() const { return m_mapped != 0; }

    // Makes the block `bytes` long, keeping the bytes it holds up to the shorter of the two lengths (the
    // block may move); 0 frees it. A mapped block shrinks in place, giving back its pages after the new
    // size. Throws std::bad_alloc, the block left as it was.
    void Resize(size_t bytes);

private:
    void Free();

    char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_mapped = 0;  // the length of the block's mapping; 0 when it comes from the C allocator
};

// An array of trivially copyable items in a CQrLargeBlock: reserve() on an empty array makes a block of
// exactly that room, which the caller is about to fill whole (see above); growth past it doubles the room.
template <class T>
class CQrLargeArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    CQrLargeArray() = default;
    CQrLargeArray(const CQrLargeArray& other) { *this = other; }
    CQrLargeArray& operator=(const CQrLargeArray& other) {
        if (this != &other) {
            CQrLargeBlock block(other.m_size * sizeof(T));
            if (other.m_size != 0) std::memcpy(block.Data(), other.m_block.Data(), other.m_size * sizeof(T));
            m_block = std::move(block);
            m_size = other.m_size;
        }
        return *this;
    }
    CQrLargeArray(CQrLargeArray&& other) noexcept
        : m_block(std::move(other.m_block)), m_size(std::exchange(other.m_size, 0)) {}
    CQrLargeArray& operator=(CQrLargeArray&& other) noexcept {
        if (this != &other) {
            m_block = std::move(other.m_block);
            m_size = std::exchange(other.m_size, 0);
        }
        return *this;
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_t capacity() const { return m_block.Size() / sizeof(T); }
    T* data() { return reinterpret_cast<T*>(m_block.Data()); }
    const T* data() const { return reinterpret_cast<const T*>(m_block.Data()); }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + m_size; }
    T& back() { return data()[m_size - 1]; }

    void push_back(const T& item) {
        if (m_size == capacity()) Grow();
        std::memcpy(static_cast<void*>(data() + m_size), &item, sizeof(T));
        ++m_size;
    }
    void pop_back() { --m_size; }
    void clear() { m_size = 0; }
    // Room for `count` items in all; throws std::bad_alloc.
    void reserve(size_t count) {
        if (count <= capacity()) return;
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        if (m_size == 0)
            m_block = CQrLargeBlock(count * sizeof(T));
        else
            m_block.Resize(count * sizeof(T));
    }
    void shrink_to_fit() {
        if (capacity() > m_size) m_block.Resize(m_size * sizeof(T));
    }

private:
    void Grow() {
        const size_t room = capacity();
        if (room > SIZE_MAX / sizeof(T) / 2) throw std::bad_alloc();
        m_block.Resize(std::max<size_t>(room * 2, 16) * sizeof(T));
    }

    CQrLargeBlock m_block;
    size_t m_size = 0;
};
