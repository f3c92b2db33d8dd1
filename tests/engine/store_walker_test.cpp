// A walker gives every row of the stores as they hold it, whatever the order it is asked in: rows of
// sections held in memory, rows read in windows from section files, across windows and sections, and rows
// wider than a window.
#include "common/exceptions.h"
#include "engine/store_walker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "input/tmpfile.h"

namespace {

// A store of `records` rows of `items` 8-byte items; the bytes of row r depend on r and the store.
std::unique_ptr<CQrTmpFile> FilledStore(uint16_t items, uint64_t records, uint8_t salt) {
    auto store = std::make_unique<CQrTmpFile>(items, 8, records);
    std::vector<uint8_t> row(store->GetRecordWidth());
    for (uint64_t r = 0; r < records; ++r) {
        for (size_t b = 0; b < row.size(); ++b) row[b] = static_cast<uint8_t>(r * 7 + b * 13 + salt);
        std::memcpy(store->Locate(r * row.size(), static_cast<uint32_t>(row.size())), row.data(), row.size());
    }
    return store;
}

TEST(StoreWalker, RowsAreTheStoresRowsInAnyOrder) {
    // Numbers in many file sections (24-byte rows, 87,381 to a 2 MB section), codes in memory, and interval
    // codes of rows wider than a window (80 KB: 26 to a section).
    constexpr uint32_t kRecords = 200000;
    std::unique_ptr<CQrTmpFile> stores[3] = {FilledStore(3, kRecords, 1), FilledStore(1, 1000, 2),
                                             FilledStore(10000, 100, 3)};
    ASSERT_GT(stores[0]->GetSectionCount(), 2u);
    ASSERT_GT(stores[2]->GetRecordWidth(), CQrStoreWalker::kWindowBytes);
    CQrTmpFile* pointers[3] = {stores[0].get(), stores[1].get(), stores[2].get()};
    const uint32_t counts[3] = {kRecords, 1000, 100};
    std::mt19937 random(9);
    std::vector<uint32_t> order;
    for (uint32_t r = 0; r < kRecords; ++r) order.push_back(r);  // forward
    for (uint32_t r = kRecords; r-- > 0;) order.push_back(r);    // backward
    for (int k = 0; k < 20000; ++k) order.push_back(random() % kRecords);
    CQrStoreWalker walker(pointers);
    for (int s = 0; s < 3; ++s) {
        const uint64_t width = stores[s]->GetRecordWidth();
        for (uint32_t r : order) {
            if (r >= counts[s]) continue;
            const uint8_t* row = walker.Row(s, r);
            ASSERT_NE(row, nullptr);
            for (uint64_t b = 0; b < width; b += 997)
                ASSERT_EQ(row[b], static_cast<uint8_t>(r * 7 + b * 13 + s + 1)) << s << " " << r << " " << b;
            ASSERT_EQ(row[width - 1], static_cast<uint8_t>(r * 7 + (width - 1) * 13 + s + 1))
                << s << " " << r;
        }
    }
    // A row past the store's sections is refused.
    EXPECT_THROW(walker.Row(0, static_cast<uint32_t>(stores[0]->GetSectionCount() * 87381 + 5)),
                 CMemoryException);
    CQrTmpFile* none[3] = {nullptr, nullptr, nullptr};
    EXPECT_EQ(CQrStoreWalker(none).Row(1, 0), nullptr);
}

}  // namespace
