// Zeroed blocks: small ones from the allocator, large ones mapped; all read as zero, take writes to their
// last byte and are aligned for doubles.
#include "common/zeroed_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

TEST(ZeroedBlock, SmallAndMappedBlocksAreZeroAndWritable) {
    for (const size_t bytes : {size_t{0}, size_t{24}, (size_t{1} << 20) - 100, size_t{3} << 20}) {
        SCOPED_TRACE(bytes);
        // A reused heap block is zeroed as well: fill one, free it, take one of the same size again.
        if (bytes > 0) {
            std::unique_ptr<char[], QrZeroedBlockFree> dirty(static_cast<char*>(QrAllocateZeroed(bytes)));
            ASSERT_TRUE(dirty);
            std::fill(dirty.get(), dirty.get() + bytes, '\x5a');
        }
        std::unique_ptr<char[], QrZeroedBlockFree> block(static_cast<char*>(QrAllocateZeroed(bytes)));
        ASSERT_TRUE(block);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % alignof(double), 0u);
        EXPECT_TRUE(std::all_of(block.get(), block.get() + bytes, [](char c) { return c == 0; }));
        if (bytes > 0) block[bytes - 1] = 1;
    }
    QrFreeZeroed(nullptr);
}
