/*
 * Finds a record's row by turning its number into a byte offset, then a section, then a place in
 * that section. Each store has its own view with one open section, so walking one store leaves the
 * rows of the others valid. Row opens sections and refills windows on demand.
 */
#include "engine/store_walker.h"

#include <algorithm>

#include "common/exceptions.h"
#include "common/memmapbuffer.h"
#include "input/tmpfile.h"

CQrStoreWalker::CQrStoreWalker(CQrTmpFile* const* stores) {
    for (int s = 0; s < kStores; ++s) {
        CQrTmpFile* store = stores ? stores[s] : nullptr;
        // Leaves view.store null, so Row returns null before it could divide by a width of 0.
        if (!store || store->GetRecordWidth() == 0) continue;
        View& view = m_views[s];
        view.store = store;
        view.width = store->GetRecordWidth();
        view.sectionSize = store->GetSectionSize();
    }
}

CQrStoreWalker::~CQrStoreWalker() {
    for (View& view : m_views) CloseSection(view);
}

void CQrStoreWalker::CloseSection(View& view) {
    view.file = nullptr;
    view.base = nullptr;
    view.length = 0;
    view.windowStart = 0;
    view.windowLength = 0;
    view.section = -1;
}

const uint8_t* CQrStoreWalker::Row(int s, uint32_t record) {
    View& view = m_views[s];
    if (!view.store) return nullptr;
    const uint64_t offset = static_cast<uint64_t>(record) * view.width;
    const uint64_t section = view.sectionSize ? offset / view.sectionSize : 0;
    // A closed view has section -1, which no offset yields, so the first call opens one.
    if (static_cast<int64_t>(section) != view.section) OpenSection(view, section);
    const uint64_t at = offset - section * view.sectionSize;
    if (at + view.width > view.length) throw CMemoryException();
    if (view.base) return view.base + at;
    if (at < view.windowStart || at + view.width > view.windowStart + view.windowLength) {
        // A window of whole rows, as many as fit in it (one at least), up to the end of the section: from
        // this row on, or up to it when the walk goes back.
        const uint64_t rows = std::max<uint64_t>(1, kWindowBytes / view.width);
        uint64_t start = at;
        // With rows of 100 bytes a window holds 655. Going back to offset 100000, it starts at
        // 100000 - 654 * 100 = 34600, so the wanted row is its last and the rows before it are
        // already read.
        if (at < view.windowStart) start = at >= (rows - 1) * view.width ? at - (rows - 1) * view.width : 0;
        const uint64_t length = std::min(rows * view.width, view.length - start);
        if (view.window.size() < length) view.window.resize(static_cast<size_t>(length));
        view.file->ReadFromFile(start, view.window.data(), static_cast<size_t>(length));
        view.windowStart = start;
        view.windowLength = length;
    }
    return view.window.data() + (at - view.windowStart);
}

void CQrStoreWalker::OpenSection(View& view, uint64_t section) {
    CloseSection(view);
    const CMemMapBuffer* buffer = section < view.store->GetSectionCount()
                                      ? view.store->GetSectionBuffer(static_cast<uint32_t>(section))
                                      : nullptr;
    // The view is already closed here, so a later Row tries to open the section again.
    if (!buffer) throw CMemoryException();
    view.length = buffer->Size();
    if (buffer->IsInMemory())
        view.base = buffer->Data();
    else
        view.file = buffer;
    view.section = static_cast<int64_t>(section);
}
