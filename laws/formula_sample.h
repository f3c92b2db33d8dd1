// Work tables of the formula search: cell arrays for sums and counts, and the table of sample records.
//
// - CQrQnTable: the base of the work tables: whether its storage was obtained and its cell count.
// - CQrPairsTable: `cellCount` doubles, zeroed (the sums of the condition fits).
// - CQrRecordsTable: `cellCount` 32-bit counts, zeroed (the record counts of the condition fits).
// - CQrBuildTable: the sample records of a record pass, one row of `rowWidth` numbers per kept record (one
//   column per numeric field, at the field's position among a record's numbers). It keeps 15 rows spread
//   over the first records, each chosen for the number of informative values (nonzero and not 1) it
//   carries, and grows beyond 15 only for records that show a value no row shows yet in some column.
//
// Threading: a table belongs to the one thread that runs the formula search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A column code of a sample record: 0xFF the field takes no part in the search; else bit 0 (value 1) the
// value counts (nonzero, or empty values read as zero), plus 0x10 when it also differs from 1.
constexpr uint8_t kQrSampleColumnOff = 0xFF;
constexpr uint8_t kQrSampleValue = 0x01;
constexpr uint8_t kQrSampleNotOne = 0x10;

// The dead band within which the formula search takes a value for 0 or 1.
constexpr double kQrSearchBand = 1e-7;
inline bool QrIsZeroValue(double v) {
    return v <= kQrSearchBand && v >= -kQrSearchBand;
}
inline bool QrIsOneValue(double v) {
    return QrIsZeroValue(v - 1);
}

class CQrQnTable {
public:
    explicit CQrQnTable(int cells) : cellCount(cells) {}
    virtual ~CQrQnTable();
    CQrQnTable(const CQrQnTable&) = delete;
    CQrQnTable& operator=(const CQrQnTable&) = delete;

    // Frees the cells; the table then reports its storage as failed.
    virtual void FreeStorage() { storageFailed = 1; }

    int storageFailed = 1;  // 1 until the cells were obtained
    int cellCount = 0;
};

class CQrPairsTable : public CQrQnTable {
public:
    // Obtains cellCount zeroed doubles; a failed allocation leaves storageFailed at 1.
    explicit CQrPairsTable(int cells);
    ~CQrPairsTable() override;
    void FreeStorage() override;

    double* Cells() { return m_cells.data(); }
    const double* Cells() const { return m_cells.data(); }
    double& operator[](size_t i) { return m_cells[i]; }
    double operator[](size_t i) const { return m_cells[i]; }

protected:
    std::vector<double> m_cells;
};

class CQrRecordsTable : public CQrQnTable {
public:
    explicit CQrRecordsTable(int cells);
    ~CQrRecordsTable() override;
    void FreeStorage() override;

    uint32_t* Cells() { return m_cells.data(); }
    const uint32_t* Cells() const { return m_cells.data(); }
    uint32_t& operator[](size_t i) { return m_cells[i]; }
    uint32_t operator[](size_t i) const { return m_cells[i]; }

private:
    std::vector<uint32_t> m_cells;
};

class CQrBuildTable : public CQrPairsTable {
public:
    static constexpr int kBaseRows = 15;

    // Room for 15 rows of rowWidth numbers; the window length is recordCount / 15, at most 10.
    CQrBuildTable(int rowWidth, uint32_t recordCount);
    ~CQrBuildTable() override;

    // Offers a record: its numbers (rowWidth of them), its score (the number of codes with 0x10) and its
    // column codes. The record becomes a row, replaces a row or is passed over (see the .cpp). A record
    // that needs one more row beyond the rows held when that row's storage cannot be obtained is dropped
    // and the table stays as it was. Returns true when the table took the record.
    bool AddRow(const double* numbers, int score, const uint8_t* codes);

    int GetRowCount() const { return rowCount; }
    int GetRowWidth() const { return rowWidth; }
    const double* Row(int r) const { return m_cells.data() + static_cast<size_t>(r) * rowWidth; }
    double Value(int r, int column) const { return Row(r)[column]; }

    // The most rows the table may hold; growing past it fails as when memory runs out (tests; the default
    // is no limit).
    void SetRowLimit(int rows) { m_rowLimit = rows; }

    int rowCount = 0;
    int windowCounter = 0;
    int weakestRow = 0;
    int openRow = -1;
    int windowLength = 0;
    int rowWidth = 0;
    int rowScores[kBaseRows] = {};
    std::vector<uint32_t> nonZeroCounts;  // per column: rows whose value is nonzero (sized on the first row)
    std::vector<uint32_t> nonOneCounts;   // per column: rows whose value is neither 0 nor 1
    int coverageTarget = 0;
    int coveredColumns = 0;
    // The interval codes of a sample row as a law's record test reads them: all 0, so no sample value
    // counts as missing. One per column (at least one).
    std::vector<uint16_t> testCodes;

private:
    // Writes the record into row r (an existing row when replacing), keeping the counts.
    void SetRow(int r, const double* numbers, int score, const uint8_t* codes, bool replacing);
    void ChooseWeakestRow();
    // Makes room for one more row; false (table unchanged) when the storage cannot be obtained.
    bool GrowByOneRow();
    // Whether the record shows, in some searched column, a nonzero value or a value other than 0 and 1
    // that no row shows.
    bool CoversNewColumn(const uint8_t* codes) const;
    // Whether the record makes row r redundant (see AddRow).
    bool MakesRedundant(int r, const uint8_t* codes) const;

    int m_rowLimit = -1;
};
