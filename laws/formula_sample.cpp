/*
 * Holds the zero-filled cell arrays and the sampling policy that decides which offered records
 * stay as rows. A record comes in through AddRow, which adds it, overwrites a row with it or
 * passes it over, and SetRow then brings the per-column counts up to date. Those counts feed back
 * into the next decision, because they tell how many columns are covered and whether a record
 * shows something new. The outcome therefore depends on the order in which records are offered,
 * and the window state carries over from one call to the next.
 */
#include "laws/formula_sample.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

namespace {

// Sizes a cell vector; false when the memory cannot be obtained.
template <typename T>
bool Obtain(std::vector<T>& cells, size_t count) {
    try {
        cells.assign(count, T{});
        return true;
    } catch (const std::bad_alloc&) {
        cells.clear();
        return false;
    } catch (const std::length_error&) {
        cells.clear();
        return false;
    }
}

}  // namespace

CQrQnTable::~CQrQnTable() = default;

// ---- CQrPairsTable / CQrRecordsTable -------------------------------------------------------------------

CQrPairsTable::CQrPairsTable(int cells) : CQrQnTable(cells) {
    // The sign is tested before the cast, since a negative count would turn into a huge size_t.
    // When either test fails, storageFailed keeps its initial 1.
    if (cells >= 0 && Obtain(m_cells, static_cast<size_t>(cells))) storageFailed = 0;
}

CQrPairsTable::~CQrPairsTable() = default;

void CQrPairsTable::FreeStorage() {
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
    std::vector<double>().swap(m_cells);
    CQrQnTable::FreeStorage();
}

CQrRecordsTable::CQrRecordsTable(int cells) : CQrQnTable(cells) {
    if (cells >= 0 && Obtain(m_cells, static_cast<size_t>(cells))) storageFailed = 0;
}

CQrRecordsTable::~CQrRecordsTable() = default;

void CQrRecordsTable::FreeStorage() {
    std::vector<uint32_t>().swap(m_cells);
    CQrQnTable::FreeStorage();
}

// ---- CQrBuildTable -------------------------------------------------------------------------------------

CQrBuildTable::CQrBuildTable(int width, uint32_t recordCount)
    : CQrPairsTable(width > 0 ? width * kBaseRows : 0),
      windowLength(static_cast<int>(std::min<uint32_t>(recordCount / kBaseRows, 10))),
      rowWidth(std::max(width, 0)) {
    if (storageFailed == 0) {
        try {
            testCodes.assign(static_cast<size_t>(std::max(rowWidth, 1)), 0);
        } catch (const std::bad_alloc&) {
            storageFailed = 1;
        }
    }
}

CQrBuildTable::~CQrBuildTable() = default;

bool CQrBuildTable::AddRow(const double* numbers, int score, const uint8_t* codes) {
    if (storageFailed || rowWidth == 0) return false;
    // A row among the first 15 was written recently: the next windowLength records may replace it when
    // they score higher, so that the first rows spread over the first records.
    if (openRow >= 0) {
        // With 45 records windowLength is 3: one record becomes the row, the next three compete
        // for it, the fifth only closes the window and is passed over, and the sixth opens the
        // next row.
        if (windowCounter < windowLength) {
            bool taken = false;
            if (coveredColumns < coverageTarget && score > rowScores[openRow]) {
                SetRow(openRow, numbers, score, codes, true);
                taken = true;
            }
            ++windowCounter;
            return taken;
        }
        windowCounter = 0;
        openRow = -1;
        ChooseWeakestRow();
        return false;
    }
    windowCounter = 0;
    if (rowCount < kBaseRows) {
        // The first 15 rows lie in the storage obtained at construction.
        ++rowCount;
        SetRow(rowCount - 1, numbers, score, codes, false);
        return true;
    }
    if (coveredColumns >= coverageTarget) return false;
    // From here the 15 base rows exist. Equal scores do not replace, and a replacement opens a new
    // window on that row.
    if (score > rowScores[weakestRow]) {
        SetRow(weakestRow, numbers, score, codes, true);
        return true;
    }
    if (!CoversNewColumn(codes)) return false;
    // Rows past the first 15 are reused before the table grows, provided the record matches what
    // the row contributes.
    for (int r = kBaseRows; r < rowCount; ++r)
        if (MakesRedundant(r, codes)) {
            SetRow(r, numbers, score, codes, true);
            return true;
        }
    // Growth comes before rowCount changes, so a failed allocation leaves the rows and counts as
    // they were.
    if (!GrowByOneRow()) return false;
    ++rowCount;
    SetRow(rowCount - 1, numbers, score, codes, false);
    return true;
}

bool CQrBuildTable::GrowByOneRow() {
    if (m_rowLimit >= 0 && rowCount >= m_rowLimit) return false;
    const size_t needed = static_cast<size_t>(rowCount + 1) * static_cast<size_t>(rowWidth);
    try {
        m_cells.resize(needed);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    cellCount = static_cast<int>(needed);
    return true;
}

void CQrBuildTable::SetRow(int r, const double* numbers, int score, const uint8_t* codes, bool replacing) {
    double* row = m_cells.data() + static_cast<size_t>(r) * rowWidth;
    // The old row's share leaves the counts while its numbers are still there to read; after the
    // copy below it would be lost. The tests for nonzero keep the unsigned counts from wrapping.
    if (replacing && !nonZeroCounts.empty()) {
        for (int c = 0; c < rowWidth; ++c) {
            if (codes[c] == kQrSampleColumnOff || QrIsZeroValue(row[c])) continue;
            if (nonZeroCounts[c]) --nonZeroCounts[c];
            if (!QrIsOneValue(row[c]) && nonOneCounts[c]) --nonOneCounts[c];
        }
    }
    std::copy(numbers, numbers + rowWidth, row);
    if (r < kBaseRows) {
        rowScores[r] = score;
        openRow = r;
    }
    ChooseWeakestRow();
    if (nonZeroCounts.empty()) {
        nonZeroCounts.assign(static_cast<size_t>(rowWidth), 0);
        nonOneCounts.assign(static_cast<size_t>(rowWidth), 0);
    }
    coveredColumns = 0;
    for (int c = 0; c < rowWidth; ++c) {
        if (codes[c] != kQrSampleColumnOff) {
            // Code 0x11 raises both counts and 0x01 only the first. A column is covered once some
            // row holds a value other than 0 and 1.
            if (codes[c] & 0x0F) ++nonZeroCounts[c];
            if (codes[c] > 0x0F) ++nonOneCounts[c];
        }
        if (nonOneCounts[c]) ++coveredColumns;
    }
}

void CQrBuildTable::ChooseWeakestRow() {
    const int rows = std::min(rowCount, kBaseRows);
    if (rows == 0) return;
    if (weakestRow >= rows) weakestRow = 0;
    int lowest = rowScores[weakestRow];
    for (int r = 0; r < rows; ++r) lowest = std::min(lowest, rowScores[r]);
    // The current choice stays when it already scores lowest; else the first row of lowest score.
    if (rowScores[weakestRow] == lowest) return;
    for (int r = 0; r < rows; ++r)
        if (rowScores[r] == lowest) {
            weakestRow = r;
            return;
        }
}

bool CQrBuildTable::CoversNewColumn(const uint8_t* codes) const {
    for (int c = 0; c < rowWidth; ++c) {
        if (codes[c] == kQrSampleColumnOff) continue;
        if ((codes[c] & 0x0F) && nonZeroCounts[c] == 0) return true;
        if (codes[c] > 0x0F && nonOneCounts[c] == 0) return true;
    }
    return false;
}

bool CQrBuildTable::MakesRedundant(int r, const uint8_t* codes) const {
    const double* row = Row(r);
    for (int c = 0; c < rowWidth; ++c) {
        if (codes[c] == kQrSampleColumnOff || QrIsZeroValue(row[c])) continue;
        // The record must be at least as informative in each searched column: a row value of 5
        // needs a code with 0x10, so a record showing 1 there cannot stand in for it.
        if ((codes[c] & 0x0F) == 0) return false;
        if (!QrIsOneValue(row[c]) && codes[c] <= 0x0F) return false;
    }
    return true;
}
