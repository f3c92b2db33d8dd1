// Private heaps: blocks for the analysis model's small objects (count words, conjunctions, rules, value
// texts), apart from the general heap.
//
// A CPrivateHeap hands out blocks from the C++ allocator and keeps track of them, so that destroying the heap
// releases every block still on it. Allocation follows one rule: ask once; if that fails, compact (give free
// memory back to the system) and ask once more; if that fails too, throw CMemoryException. There is no third
// attempt and no wait. Alloc and Realloc never return null.
//
// g_PrivateHeap is the program-wide heap. It is ready before any other static object runs (constant
// initialisation) and keeps its blocks until the process ends, so objects destroyed during exit may still
// free their blocks on it.
//
// Tests can make attempts fail through the environment's allocation check (QrEnvironment::allocationCheck),
// asked before every attempt with the requested size.
//
// Threading: a heap is always serialized: any thread may allocate and free on it at the same time (the block
// lists are split into shards picked per thread, so workers rarely wait for each other). The flag
// HEAP_NO_SERIALIZE is accepted and ignored.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

constexpr uint32_t HEAP_NO_SERIALIZE = 0x00000001;
constexpr uint32_t HEAP_GENERATE_EXCEPTIONS = 0x00000004;
constexpr uint32_t HEAP_ZERO_MEMORY = 0x00000008;
constexpr uint32_t HEAP_REALLOC_IN_PLACE_ONLY = 0x00000010;

class CPrivateHeap {
public:
    // A growable heap (options 0, initial size 0, no maximum).
    constexpr CPrivateHeap() = default;
    // With a maximum size above 0 the heap refuses blocks that would take its blocks past that many bytes.
    // The options and the initial size are accepted for the callers' sake and change nothing here.
    CPrivateHeap(uint32_t options, size_t initialSize, size_t maximumSize);
    // Releases every block still on the heap (except on the program-wide heap, see above).
    ~CPrivateHeap();
    CPrivateHeap(const CPrivateHeap&) = delete;
    CPrivateHeap& operator=(const CPrivateHeap&) = delete;

    // A block of `bytes` bytes, zeroed with HEAP_ZERO_MEMORY. Throws CMemoryException after the retry.
    void* Alloc(size_t bytes, uint32_t flags);
    // Grows or moves `block` (its contents kept; with HEAP_ZERO_MEMORY the added bytes are zeroed; with
    // HEAP_REALLOC_IN_PLACE_ONLY the block may not move). A null block allocates with the flags reduced to
    // HEAP_NO_SERIALIZE | HEAP_GENERATE_EXCEPTIONS | HEAP_ZERO_MEMORY. Same retry rule and exception.
    void* Realloc(size_t bytes, void* block, uint32_t flags);
    // Returns a block to the heap. A null block is ignored.
    void Free(void* block, uint32_t flags = 0);
    // Gives free memory back to the system.
    void Compact(uint32_t flags);

    // The requested size of a block.
    static size_t BlockSize(const void* block);
    // Blocks currently on this heap (for tests and diagnostics).
    size_t GetBlockCount() const;

    // How often any heap compacted since the program started.
    static uint64_t GetCompactionCount();

    // A heap for static storage (g_PrivateHeap and other program-wide heaps such as the value-name and
    // condition heaps): constant-initialised, so usable during static initialisation, and its destructor
    // leaves the blocks alone, so static objects destroyed after it may still free theirs.
    struct ProgramWideTag {};
    explicit constexpr CPrivateHeap(ProgramWideTag) : m_bProgramWide(true) {}

private:
    struct BlockHeader;
    static constexpr int kShards = 32;
    struct alignas(64) Shard {
        std::mutex mutex;
        BlockHeader* head = nullptr;
        size_t count = 0;
    };

    void* TryAlloc(size_t bytes, bool zero);
    void* TryRealloc(void* block, size_t bytes, uint32_t flags);
    void Link(BlockHeader* header);
    void Unlink(BlockHeader* header);
    bool Reserve(size_t bytes);
    void Unreserve(size_t bytes);

    Shard m_shards[kShards];
    size_t m_maximumSize = 0;
    std::atomic<size_t> m_bytesInUse{0};
    bool m_bProgramWide = false;
};

// The program-wide heap.
extern CPrivateHeap g_PrivateHeap;

// Frees a block on g_PrivateHeap.
void FreeOnProgramHeap(void* block);
