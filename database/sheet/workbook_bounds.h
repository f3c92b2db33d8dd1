// The bound every workbook reader (.xlsx and .xls) holds the cells it keeps to: what a workbook of the
// file's size can hold, within half the memory the process has room for. A small file that names one long
// text from many cells, lists one sheet many times or packs empty cells is refused with a message that
// says which bound it passed, before its cells take the memory (and the time) they ask for.
//
// WorkbookBounds: one reading of one file, one thread at a time. RoomInMemory shares no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qrsheet {

// The memory one kept cell is counted for: the cell in its row's array, which doubles as it grows, the
// allocator's share and the row's share of the sheet's array of rows. A read of 4,000,000 cells of numbers
// and short texts peaks at about 100 bytes a cell; 150 leaves room for the arrays' growth in other shapes.
// A text is counted for its bytes besides.
constexpr uint64_t kCellBytes = 150;

// The memory the process has room for: what the machine has available, within what is left of the
// process's address-space limit when it has one. Of the address space the process has taken, the memory
// its allocator holds free (what earlier reads gave back, a workbook read before this one among it) is
// room for the cells too: only what is in use counts against the limit.
uint64_t RoomInMemory();

// What the cells a workbook file keeps may still take: 64 MB and 256 times the file's size (a genuine
// workbook's cell takes a byte or more of the file, often ten, so its cells take at most about 150 times
// its size), within half the memory the process has room for (the other half is left to the analysis of
// the table read).
class WorkbookBounds {
public:
    explicit WorkbookBounds(size_t fileSize);

    // Takes `bytes` of the cells' share; false when that passes it.
    bool Keep(uint64_t bytes) {
        if (bytes > m_left) return false;
        m_left -= bytes;
        return true;
    }
    // Why the file is refused once Keep answered false: "its cells take more than ...".
    std::string KeepMessage() const;

private:
    uint64_t m_limit = 0, m_left = 0;
    bool m_limitedByRoom = false;
};

// Megabytes as a message shows them, rounded up: "65 MB".
std::string WorkbookMegabytes(uint64_t bytes);

}  // namespace qrsheet
