// One worker's own read-only view of the three stores of a record pass (numbers, value codes, interval
// codes), so that workers walking different runs of records need no handshake with one another and
// nobody changes the stores' current sections under them.
//
// A store keeps its records in sections of about 2 MB, each section whole records. The walker maps the
// section of the record it is asked for on its own (a read-only view of the section's temporary file, or
// the section's memory when the section is held in memory) and gives up the view when it moves on, so a
// walker holds at most one section of each store: the stores stay memory-mapped files and a walk costs
// three sections of address space, however large the store.
//
// Threading: one walker per worker; the stores must not be written while walkers exist.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/condition_record.h"

class CQrTmpFile;

class CQrStoreWalker {
public:
    static constexpr int kStores = 3;

    // stores: the analysis context's three store pointers (numbers, codes, interval codes; entries may be
    // null or without a record width: their rows are null).
    explicit CQrStoreWalker(CQrTmpFile* const* stores);
    ~CQrStoreWalker();
    CQrStoreWalker(const CQrStoreWalker&) = delete;
    CQrStoreWalker& operator=(const CQrStoreWalker&) = delete;

    // The address of the record's row in store s, valid until the walker maps another section of that
    // store; null for a missing store. A row outside the store's sections throws CMemoryException; a
    // section file that cannot be mapped throws CFileException.
    const uint8_t* Row(int s, uint32_t record);

private:
    struct View {
        CQrTmpFile* store = nullptr;
        uint64_t width = 0;
        uint64_t sectionSize = 0;
        int64_t section = -1;
        const uint8_t* base = nullptr;
        uint64_t length = 0;     // bytes addressable at base
        void* mapped = nullptr;  // the walker's own mapping, or null
        size_t mappedLength = 0;
    };
    void MapSection(View& view, uint64_t section);
    static void Unmap(View& view);

    View m_views[kStores];
};
