// The pieces a pass keeps for the next one: in memory up to its limit, then in a file up to the file's;
// a piece that cannot be kept is missing, never wrong.
#include "input/piece_spill.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::string PieceText(size_t piece) {
    return std::string(100 + piece % 7, static_cast<char>('a' + piece % 26)) + std::to_string(piece);
}

TEST(PieceSpill, PiecesComeBackFromMemoryAndFileAndThoseBeyondTheLimitsAreMissing) {
    struct Case {
        uint64_t memory, file;
        bool usesFile;
        size_t kept;  // of 64 pieces of 101 to 108 bytes (0: some, not all)
    };
    for (const Case& c : {Case{1u << 20, 0, false, 64}, Case{1000, 1u << 20, true, 64},
                          Case{0, 2000, true, 0}, Case{0, 0, false, 0}}) {
        SCOPED_TRACE(testing::Message() << "memory " << c.memory << ", file " << c.file);
        CQrPieceSpill spill(64, c.memory, c.file, 4);
        // Four threads put the pieces, each its own, as a writer of its own.
        std::vector<std::thread> threads;
        std::vector<int> put(64);
        for (size_t t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (size_t p = t; p < 64; p += 4) {
                    std::string bytes = PieceText(p);
                    put[p] = spill.Put(p, bytes, t);
                }
            });
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(spill.UsesFile(), c.usesFile);
        size_t kept = 0;
        uint64_t keptBytes = 0;
        std::string buffer;
        for (size_t p = 0; p < 64; ++p) {
            std::string_view bytes;
            const bool got = spill.Get(p, buffer, bytes);
            EXPECT_EQ(got, put[p] != 0) << p;
            if (got) {
                ++kept;
                keptBytes += bytes.size();
                EXPECT_EQ(bytes, PieceText(p)) << p;
            }
        }
        EXPECT_LE(keptBytes, c.memory + c.file);
        // The file's limit leaves out whichever pieces came last.
        if (c.memory == 0 && c.file > 0) {
            EXPECT_GT(kept, 10u);
            EXPECT_LT(kept, 64u);
        } else {
            EXPECT_EQ(kept, c.kept);
        }
        std::string_view none;
        EXPECT_FALSE(spill.Get(64, buffer, none));
        // Pieces given up are there no more; the others stay as they were, those next to them in the file
        // too.
        spill.Release(3);
        spill.Release(8, 8);
        for (size_t p = 0; p < 64; ++p) {
            std::string_view bytes;
            const bool gone = p == 3 || (p >= 8 && p < 16);
            EXPECT_EQ(spill.Get(p, buffer, bytes), put[p] != 0 && !gone) << p;
            if (put[p] && !gone) {
                EXPECT_EQ(bytes, PieceText(p)) << p;
            }
        }
    }
}

// Pieces of several file blocks each, given up together, leave the ones around them whole.
TEST(PieceSpill, PiecesGivenUpTogetherLeaveTheirNeighboursInTheFile) {
    CQrPieceSpill spill(8, 0, 1u << 20);
    const auto text = [](size_t p) { return std::string(10000 + 517 * p, static_cast<char>('a' + p)); };
    for (size_t p = 0; p < 8; ++p) {
        std::string bytes = text(p);
        ASSERT_TRUE(spill.Put(p, bytes));
    }
    ASSERT_TRUE(spill.UsesFile());
    spill.Release(2, 3);
    spill.Release(6);
    std::string buffer;
    for (size_t p = 0; p < 8; ++p) {
        std::string_view bytes;
        const bool gone = (p >= 2 && p < 5) || p == 6;
        ASSERT_EQ(spill.Get(p, buffer, bytes), !gone) << p;
        if (!gone) {
            EXPECT_EQ(bytes, text(p)) << p;
        }
    }
}

}  // namespace
