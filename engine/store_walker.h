// One worker's own read-only view of the three stores of a record pass (numbers, value codes, interval
// codes), so that workers walking different runs of records need no handshake with one another and
// nobody changes the stores' current sections under them.
//
// A store keeps its records in sections of about 2 MB, each section whole records. A section held in
// memory is read in place. From a section in a temporary file the walker reads a window of whole records
// (64 KB) at a time into its own buffer: a pass reads every row once, and mapping the file would cost a
// page fault for every few pages, which costs more than the reading. The files are read through the
// descriptors their buffers keep (CMemMapBuffer::ReadFromFile), so walkers add no open files. A walk holds
// three windows, however large the store.
//
// Threading: one walker per worker; the stores must not be written while walkers exist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/condition_record.h"

class CMemMapBuffer;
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

    // The address of the record's row in store s, valid until the next Row of that store for a record
    // outside the window or section that holds this one; null for a missing store. A row outside the
    // store's sections throws CMemoryException; a section file that cannot be read throws CFileException.
    const uint8_t* Row(int s, uint32_t record);

    // The bytes of a window read from a section file.
    static constexpr uint64_t kWindowBytes = 0x10000;

private:
    struct View {
        CQrTmpFile* store = nullptr;
        uint64_t width = 0;
        uint64_t sectionSize = 0;
        int64_t section = -1;                 // the section open (its memory, or its file)
        const uint8_t* base = nullptr;        // a section in memory: its bytes
        uint64_t length = 0;                  // bytes of the section
        const CMemMapBuffer* file = nullptr;  // a section in a file: its buffer, read through its file
        std::vector<uint8_t> window;          // the window read from the file
        uint64_t windowStart = 0;             // its offset in the section
        uint64_t windowLength = 0;            // bytes read into it
    };
    void OpenSection(View& view, uint64_t section);
    static void CloseSection(View& view);

    View m_views[kStores];
};
