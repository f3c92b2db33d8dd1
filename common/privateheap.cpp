/*
 * Hands out malloc blocks, each with a header in front that links it into one of several locked
 * lists. Alloc and Realloc make an attempt through TryAlloc or TryRealloc, and compact between the
 * first attempt and the second. An attempt asks the allocation hook, reserves bytes against the
 * maximum and only then touches memory; if it fails after that, the reservation is undone. Free
 * finds the right list through the shard number in the header, and the destructor walks the same
 * lists for what is left.
 */
#include "common/privateheap.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "common/exceptions.h"
#include "common/environment.h"

// Every block starts with this header; the caller's memory follows it, 16-byte aligned like malloc's.
struct alignas(16) CPrivateHeap::BlockHeader {
    BlockHeader* prev;
    BlockHeader* next;
    size_t size;
    // The list the block was linked into, kept so that a different thread can unlink it from the
    // right one.
    uint32_t shard;
    uint32_t reserved;
};

namespace {

std::atomic<uint64_t> g_compactions{0};
std::atomic<unsigned> g_nextShard{0};

// Each thread keeps to one shard of every heap.
unsigned ThreadShard() {
    // Threads are numbered by first use and Link takes the number modulo kShards, so the 33rd
    // thread shares a list with the first.
    thread_local const unsigned shard = g_nextShard.fetch_add(1, std::memory_order_relaxed);
    return shard;
}

bool HookAllows(size_t bytes) {
    const QrAllocationCheck hook = QrEnvironment::Process().allocationCheck.load(std::memory_order_acquire);
    return hook == nullptr || hook(bytes);
}

}  // namespace

// constinit stops the build if this object ever needed run-time initialisation, which could let
// another static object use the heap too early.
constinit CPrivateHeap g_PrivateHeap{CPrivateHeap::ProgramWideTag{}};

void FreeOnProgramHeap(void* block) { g_PrivateHeap.Free(block, 0); }

CPrivateHeap::CPrivateHeap(uint32_t, size_t, size_t maximumSize) : m_maximumSize(maximumSize) {}

CPrivateHeap::~CPrivateHeap() {
    if (m_bProgramWide)
        return;   // blocks stay valid until the process ends
    // No lock is taken, so no other thread may still use the heap when it is destroyed.
    for (Shard& shard : m_shards) {
        BlockHeader* header = shard.head;
        while (header != nullptr) {
            BlockHeader* next = header->next;
            std::free(header);
            header = next;
        }
        shard.head = nullptr;
        shard.count = 0;
    }
}

uint64_t CPrivateHeap::GetCompactionCount() { return g_compactions.load(std::memory_order_relaxed); }

size_t CPrivateHeap::BlockSize(const void* block) {
    return (static_cast<const BlockHeader*>(block) - 1)->size;
}

size_t CPrivateHeap::GetBlockCount() const {
    size_t count = 0;
    for (const Shard& shard : m_shards) {
        // Shards are locked one after another, so while other threads allocate, the sum may match
        // no single moment.
        std::lock_guard lock(const_cast<std::mutex&>(shard.mutex));
        count += shard.count;
    }
    return count;
}

bool CPrivateHeap::Reserve(size_t bytes) {
    if (m_maximumSize == 0)
        return true;
    size_t inUse = m_bytesInUse.load(std::memory_order_relaxed);
    do {
        // Written as a subtraction because the sum could overflow. With a maximum of 100 and 70
        // bytes in use, 30 more pass and 31 are refused. A failed exchange reloads inUse, and the
        // limit is tested again.
        if (bytes > m_maximumSize || inUse > m_maximumSize - bytes)
            return false;
    } while (!m_bytesInUse.compare_exchange_weak(inUse, inUse + bytes, std::memory_order_relaxed));
    return true;
}

void CPrivateHeap::Unreserve(size_t bytes) {
    // Without a maximum Reserve counts nothing, so a subtraction here would wrap below zero.
    if (m_maximumSize != 0)
        m_bytesInUse.fetch_sub(bytes, std::memory_order_relaxed);
}

void CPrivateHeap::Link(BlockHeader* header) {
    // Linking again after a realloc files the block under the calling thread's shard, which may
    // not be the one it had before.
    header->shard = ThreadShard() % kShards;
    Shard& shard = m_shards[header->shard];
    std::lock_guard lock(shard.mutex);
    header->prev = nullptr;
    header->next = shard.head;
    if (shard.head != nullptr)
        shard.head->prev = header;
    shard.head = header;
    ++shard.count;
}

void CPrivateHeap::Unlink(BlockHeader* header) {
    Shard& shard = m_shards[header->shard];
    std::lock_guard lock(shard.mutex);
    if (header->prev != nullptr)
        header->prev->next = header->next;
    else
        shard.head = header->next;
    if (header->next != nullptr)
        header->next->prev = header->prev;
    --shard.count;
}

void* CPrivateHeap::TryAlloc(size_t bytes, bool zero) {
    if (!HookAllows(bytes))
        return nullptr;
    // The overflow test comes before Reserve, so a size refused by it leaves no reservation
    // behind.
    if (bytes > SIZE_MAX - sizeof(BlockHeader) || !Reserve(bytes))
        return nullptr;
    void* memory = zero ? std::calloc(1, sizeof(BlockHeader) + bytes) : std::malloc(sizeof(BlockHeader) + bytes);
    if (memory == nullptr) {
        Unreserve(bytes);
        return nullptr;
    }
    auto* header = static_cast<BlockHeader*>(memory);
    header->size = bytes;
    Link(header);
    return header + 1;
}

void* CPrivateHeap::Alloc(size_t bytes, uint32_t flags) {
    const bool zero = (flags & HEAP_ZERO_MEMORY) != 0;
    if (void* block = TryAlloc(bytes, zero))
        return block;
    Compact(flags & HEAP_NO_SERIALIZE);
    if (void* block = TryAlloc(bytes, zero))
        return block;
    throw CMemoryException();
}

void* CPrivateHeap::TryRealloc(void* block, size_t bytes, uint32_t flags) {
    if (!HookAllows(bytes))
        return nullptr;
    auto* header = static_cast<BlockHeader*>(block) - 1;
    const size_t oldSize = header->size;
    if (bytes > SIZE_MAX - sizeof(BlockHeader))
        return nullptr;
    if (bytes > oldSize && !Reserve(bytes - oldSize))
        return nullptr;

    BlockHeader* moved;
    if ((flags & HEAP_REALLOC_IN_PLACE_ONLY) != 0) {
        // Growth in place can only use the slack malloc already gave the block; the header keeps
        // its address and stays linked.
        if (sizeof(BlockHeader) + bytes > malloc_usable_size(header)) {
            if (bytes > oldSize)
                Unreserve(bytes - oldSize);
            return nullptr;
        }
        moved = header;
    } else {
        // The block leaves its list while it may move.
        Unlink(header);
        moved = static_cast<BlockHeader*>(std::realloc(header, sizeof(BlockHeader) + bytes));
        // A failed realloc leaves the old block as it was, so it goes back on a list and the
        // caller's pointer still holds for the second attempt.
        if (moved == nullptr) {
            Link(header);
            if (bytes > oldSize)
                Unreserve(bytes - oldSize);
            return nullptr;
        }
        Link(moved);
    }
    if (bytes < oldSize)
        Unreserve(oldSize - bytes);
    moved->size = bytes;
    // Counts from the old requested size: growing from 10 to 24 bytes clears bytes 10 to 23.
    if ((flags & HEAP_ZERO_MEMORY) != 0 && bytes > oldSize)
        std::memset(reinterpret_cast<uint8_t*>(moved + 1) + oldSize, 0, bytes - oldSize);
    return moved + 1;
}

void* CPrivateHeap::Realloc(size_t bytes, void* block, uint32_t flags) {
    if (block == nullptr)
        return Alloc(bytes, flags & (HEAP_NO_SERIALIZE | HEAP_GENERATE_EXCEPTIONS | HEAP_ZERO_MEMORY));
    if (void* result = TryRealloc(block, bytes, flags))
        return result;
    Compact(flags & HEAP_NO_SERIALIZE);
    if (void* result = TryRealloc(block, bytes, flags))
        return result;
    throw CMemoryException();
}

void CPrivateHeap::Free(void* block, uint32_t) {
    if (block == nullptr)
        return;
    auto* header = static_cast<BlockHeader*>(block) - 1;
    // Must come before the release, since the neighbours in the list still point at this header.
    Unlink(header);
    Unreserve(header->size);
    std::free(header);
}

void CPrivateHeap::Compact(uint32_t) {
    g_compactions.fetch_add(1, std::memory_order_relaxed);
    malloc_trim(0);
}
