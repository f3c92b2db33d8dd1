// What a reader tells of a workbook's sheet besides its values: the rows above its table (a title, a note)
// that hold fewer filled cells than the table below them, naming the --skip that leaves them out; the rows
// below its table that are notes, not records, and are left out; the missing-value markers of its columns
// of numbers; the cells of its columns of one typed kind that are of another kind and are read as empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/reading_notes.h"

namespace qrsheet {
struct Sheet;
}

struct QrSheetNotes {
    std::string titleRows;
    std::string footer;
    std::vector<std::string> markers;
    // a column of one typed kind has cells read as empty, or a cell holds an error value or a formula
    // saved without its value
    bool strays = false;
    QrEmptiedValues emptied;  // with `listEmptied`: every such cell, in record order
};

// The notes of the sheet `table` (its name or its table name; empty: the first sheet) of the .xls or .xlsx
// workbook at `path`, read from the row after the `skip` rows above its field names; none when the file
// cannot be read (the reading then says why).
QrSheetNotes QrReadSheetNotes(const std::string& path, const std::string& table, int skip, bool listEmptied);
// The same of a sheet already read, its table starting after its first `m_firstRow` rows (the skipped ones).
QrSheetNotes QrSheetNotesOf(const qrsheet::Sheet& sheet, bool listEmptied);
