/*
 * Checks the private heap's retry rule, reallocation, size limit and block count, also under
 * several threads, and then a lock that is set up on first use. A hook in the process environment
 * makes a chosen number of allocation attempts fail. One failure leads to a compaction and a
 * second attempt, and a second failure throws. The hook is process-wide, so the fixture takes it
 * out after each test.
 */
#include "common/privateheap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "common/criticalsection.h"
#include "common/environment.h"
#include "common/exceptions.h"
#include "common/services.h"

namespace {

// Fails the next `g_failures` allocation attempts.
std::atomic<int> g_failures{0};
// fetch_sub returns the value from before the subtraction: with g_failures at 2, two calls answer
// false and the third true. The counter runs on below zero, which still means success, so tests
// set it afresh instead of adding to it.
bool FailingHook(size_t) { return g_failures.fetch_sub(1) <= 0; }

class PrivateHeapTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_failures = 0;
        QrEnvironment::Process().allocationCheck.store(FailingHook);
    }
    void TearDown() override { QrEnvironment::Process().allocationCheck.store(nullptr); }
};

bool IsZero(const void* block, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(block);
    for (size_t i = 0; i < bytes; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

TEST_F(PrivateHeapTest, OneFailureIsMendedByCompaction) {
    CPrivateHeap heap;
    g_failures = 1;
    // The count is static and not tied to this heap, so the test compares with a value read just
    // before the call.
    const uint64_t compactions = CPrivateHeap::GetCompactionCount();
    void* block = heap.Alloc(64, HEAP_ZERO_MEMORY);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(IsZero(block, 64));
    EXPECT_EQ(CPrivateHeap::GetCompactionCount(), compactions + 1);
    heap.Free(block);
}

TEST_F(PrivateHeapTest, TwoFailuresThrowAndTheHeapStaysUsable) {
    CPrivateHeap heap;
    g_failures = 2;
    const uint64_t compactions = CPrivateHeap::GetCompactionCount();
    EXPECT_THROW(heap.Alloc(64, HEAP_ZERO_MEMORY), CMemoryException);
    EXPECT_EQ(CPrivateHeap::GetCompactionCount(), compactions + 1);   // no third attempt
    // Both failures are used up, so this attempt passes. A block count of 1 shows that the failed
    // call left nothing counted.
    void* block = heap.Alloc(64, HEAP_ZERO_MEMORY);
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(heap.GetBlockCount(), 1u);
    heap.Free(block);
    EXPECT_EQ(heap.GetBlockCount(), 0u);
}

TEST_F(PrivateHeapTest, ReallocKeepsContentsZeroesGrowthAndFollowsTheRetryRule) {
    CPrivateHeap heap;
    auto* block = static_cast<uint8_t*>(heap.Alloc(16, 0));
    std::memset(block, 0xAB, 16);
    block = static_cast<uint8_t*>(heap.Realloc(4096, block, HEAP_ZERO_MEMORY));
    EXPECT_EQ(block[15], 0xAB);
    // Only the growth past the old 16 bytes is zeroed; the filled bytes must survive.
    EXPECT_TRUE(IsZero(block + 16, 4096 - 16));
    EXPECT_EQ(CPrivateHeap::BlockSize(block), 4096u);

    g_failures = 1;
    // The result must be assigned back, since a successful reallocation may move the block and end
    // the old pointer.
    block = static_cast<uint8_t*>(heap.Realloc(8192, block, 0));
    EXPECT_EQ(block[0], 0xAB);
    g_failures = 2;
    EXPECT_THROW(heap.Realloc(100000, block, 0), CMemoryException);
    EXPECT_EQ(block[0], 0xAB);   // the block is untouched after a failed reallocation
    // In place only: a growth past the block's room fails (twice) and throws.
    EXPECT_THROW(heap.Realloc(1 << 20, block, HEAP_REALLOC_IN_PLACE_ONLY), CMemoryException);
    heap.Free(block);

    // A null block allocates, with in-place-only and other reallocation bits dropped.
    void* fresh = heap.Realloc(32, nullptr, HEAP_ZERO_MEMORY | HEAP_REALLOC_IN_PLACE_ONLY);
    EXPECT_TRUE(IsZero(fresh, 32));
    EXPECT_EQ(heap.GetBlockCount(), 1u);
    // Left on the heap on purpose: destruction releases it.
}

TEST_F(PrivateHeapTest, MaximumSizeLimitsTheHeap) {
    CPrivateHeap heap(0, 0, 1000);
    // One block of 600 fits the maximum of 1000 and a second does not. Freeing the first must give
    // its room back, or the last allocation would throw too.
    void* a = heap.Alloc(600, 0);
    EXPECT_THROW(heap.Alloc(600, 0), CMemoryException);
    heap.Free(a);
    EXPECT_NO_THROW(heap.Free(heap.Alloc(600, 0)));
}

TEST_F(PrivateHeapTest, ThreadsAllocateAndFreeConcurrently) {
    CPrivateHeap heap;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&heap] {
            std::vector<void*> blocks;
            for (int i = 0; i < 20000; ++i)
                blocks.push_back(heap.Alloc(24, HEAP_ZERO_MEMORY));
            for (size_t i = 0; i < blocks.size(); i += 2)
                heap.Free(blocks[i]);
        });
    for (auto& thread : threads)
        thread.join();
    // Each thread frees the even indexes, half of its 20000 blocks, so 10000 per thread remain. A
    // lost update of the count would show as another total.
    EXPECT_EQ(heap.GetBlockCount(), 8u * 10000u);
}

TEST_F(PrivateHeapTest, ProgramHeap) {
    void* block = g_PrivateHeap.Alloc(8, HEAP_ZERO_MEMORY);
    EXPECT_TRUE(IsZero(block, 8));
    FreeOnProgramHeap(block);
    FreeOnProgramHeap(nullptr);
}

TEST(CriticalSectionTest, LazySectionIsSetUpByTheFirstLockAndIsReentrant) {
    CLazyCriticalSection never;
    EXPECT_FALSE(never.IsInitialized());

    CLazyCriticalSection section;
    {
        CSectionLock outer(section);
        EXPECT_TRUE(section.IsInitialized());
        CSectionLock inner(section);   // the same thread enters again
        std::atomic<bool> entered{false};
        std::thread other([&] {
            CSectionLock lock(section);
            entered = true;
        });
        // The wait gives the other thread time to reach the lock. If it is too short, a broken
        // section may pass, but a correct one cannot fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(entered.load());
        inner.Unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(entered.load());   // still held once
        outer.Unlock();
        // Joining before both unlocks would deadlock, as the other thread waits for this section.
        other.join();
        EXPECT_TRUE(entered.load());
    }
    EXPECT_TRUE(section.TryEnter());
    section.Leave();
    // With true the constructor sets the section up at once instead of leaving it to the first
    // lock.
    EXPECT_TRUE(CLazyCriticalSection(true).IsInitialized());
}

}  // namespace
