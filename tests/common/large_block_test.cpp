// Large blocks: small ones from the allocator, those of 2 MiB or more mapped on a 2 MiB boundary with only
// their whole 2 MiB ranges marked for huge pages (the tail after the last one not), their bytes kept as
// they grow and shrink; the array over them keeps its items through growth, copies and moves.
#include "common/large_block.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kMiB = size_t{1} << 20;

void Fill(const CQrLargeBlock& block, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) block.Data()[i] = static_cast<char>(i * 7 + i / 4096);
}

// The first byte in [0, n) that does not hold what Fill wrote; n when all do.
size_t FirstWrong(const CQrLargeBlock& block, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (block.Data()[i] != static_cast<char>(i * 7 + i / 4096)) return i;
    return n;
}

// Whether the mapping that holds `at` is marked for huge pages ("hg" among its smaps VmFlags).
bool MarkedHuge(const void* at) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    const auto address = reinterpret_cast<uintptr_t>(at);
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t low = 0, high = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> low >> dash >> high && dash == '-' && line.find(':') > line.find(' ')) {
            inside = address >= low && address < high;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return (line + " ").find(" hg ") != std::string::npos;
    }
    return false;
}

// Whether this system takes the huge-page advice at all (a kernel built without huge pages refuses it).
bool SystemTakesHugeAdvice() {
    const size_t length = 4 * kMiB;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return false;
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(base) + 2 * kMiB - 1) / (2 * kMiB) * (2 * kMiB);
    const bool takes = madvise(reinterpret_cast<void*>(aligned), 2 * kMiB, MADV_HUGEPAGE) == 0;
    munmap(base, length);
    return takes;
}

}  // namespace

TEST(LargeBlock, KeepsItsBytesAsItGrowsAndShrinks) {
    for (const size_t bytes : {size_t{100}, 2 * kMiB - 1, 2 * kMiB, 5 * kMiB + 123}) {
        SCOPED_TRACE(bytes);
        CQrLargeBlock block(bytes);
        ASSERT_EQ(block.Size(), bytes);
        EXPECT_EQ(block.IsMapped(), bytes >= CQrLargeBlock::kHugeBytes);
        if (block.IsMapped()) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block.Data()) % CQrLargeBlock::kHugeBytes, 0u);
        }
        Fill(block, 0, bytes);
        block.Resize(bytes * 2 + 4097);
        EXPECT_EQ(FirstWrong(block, bytes), bytes);
        Fill(block, bytes, block.Size());
        block.Resize(bytes / 2 + 7);
        EXPECT_EQ(FirstWrong(block, block.Size()), block.Size());
        block.Resize(3 * kMiB);
        EXPECT_EQ(FirstWrong(block, bytes / 2 + 7), bytes / 2 + 7);
        block.Data()[3 * kMiB - 1] = 1;
        CQrLargeBlock moved(std::move(block));
        EXPECT_EQ(block.Size(), 0u);
        EXPECT_EQ(FirstWrong(moved, bytes / 2 + 7), bytes / 2 + 7);
        moved.Resize(0);
        EXPECT_EQ(moved.Data(), nullptr);
    }
    CQrLargeBlock empty(0);
    EXPECT_EQ(empty.Data(), nullptr);
}

TEST(LargeBlock, OnlyTheWholeTwoMebibyteRangesAreMarkedForHugePages) {
    if (!SystemTakesHugeAdvice()) GTEST_SKIP() << "the system takes no huge-page advice";
    CQrLargeBlock block(5 * kMiB + 123);
    ASSERT_TRUE(block.IsMapped());
    Fill(block, 0, block.Size());
    EXPECT_TRUE(MarkedHuge(block.Data()));
    EXPECT_TRUE(MarkedHuge(block.Data() + 4 * kMiB - 1));
    EXPECT_FALSE(MarkedHuge(block.Data() + 4 * kMiB));
    EXPECT_FALSE(MarkedHuge(block.Data() + block.Size() - 1));
    EXPECT_EQ(FirstWrong(block, block.Size()), block.Size());
    // A block of less than one whole range is not marked.
    CQrLargeBlock small(2 * kMiB - 1);
    EXPECT_FALSE(MarkedHuge(small.Data()));
}

TEST(LargeBlock, MemoryThatCannotBeHadThrowsAndLeavesTheBlock) {
    EXPECT_THROW(CQrLargeBlock(SIZE_MAX - 10), std::bad_alloc);
    for (const size_t bytes : {size_t{100}, 3 * kMiB}) {
        CQrLargeBlock block(bytes);
        Fill(block, 0, bytes);
        EXPECT_THROW(block.Resize(SIZE_MAX - 10), std::bad_alloc);
        EXPECT_EQ(block.Size(), bytes);
        EXPECT_EQ(FirstWrong(block, bytes), bytes);
    }
}

TEST(LargeArray, KeepsItsItemsThroughGrowthCopiesAndMoves) {
    CQrLargeArray<uint64_t> items;
    items.reserve(300'000);                                         // 2.4 MB: a block of its own
    for (uint64_t i = 0; i < 700'000; ++i) items.push_back(i * 3);  // then grown twice
    CQrLargeArray<uint64_t> copy = items;
    items[5] = 1;
    items.shrink_to_fit();
    EXPECT_EQ(items.capacity(), 700'000u);
    ASSERT_EQ(copy.size(), 700'000u);
    for (uint64_t i = 0; i < copy.size(); ++i) ASSERT_EQ(copy[i], i * 3) << i;
    CQrLargeArray<uint64_t> moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(moved[699'999], 699'999u * 3);
    EXPECT_EQ(items[5], 1u);
    moved.clear();
    EXPECT_TRUE(moved.empty());
}

// Making pages present changes no byte, in the range or around it, whatever its ends; blocks filled whole or
// only in part keep what is written either way.
TEST(LargeBlock, MakingPagesPresentChangesNoByte) {
    for (const bool fillsAll : {true, false}) {
        CQrLargeBlock block(5 * kMiB + 123, fillsAll);
        Fill(block, 0, block.Size());
        QrPrefault(block.Data() + 4097, 3 * kMiB + 5);
        QrPrefault(block.Data() + 10, 100);
        EXPECT_EQ(FirstWrong(block, block.Size()), block.Size());
    }
    std::vector<char> heap(300'000, 'q');
    QrPrefault(heap.data() + 1, heap.size() - 2);
    EXPECT_TRUE(std::all_of(heap.begin(), heap.end(), [](char c) { return c == 'q'; }));
}
