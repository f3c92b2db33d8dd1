#include "database/sheet/xls_reader.h"

#include <freexl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include "common/read_only_file.h"
#include "common/utf8.h"

namespace qrsheet {

namespace {

[[noreturn]] void Refuse(const std::string& name, const std::string& what) {
    throw SheetError("The workbook " + name + " cannot be read: " + what + ".");
}

struct FreexlHandle {
    const void* m_handle = nullptr;
    ~FreexlHandle() {
        if (m_handle != nullptr) freexl_close(m_handle);
    }
};

// freexl gives dates as "YYYY-MM-DD", date-times as "YYYY-MM-DD HH:MM:SS" and times as "HH:MM:SS".
bool ParseDateText(const char* text, unsigned short type, double& dayNumber) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (type == FREEXL_CELL_TIME) {
        if (std::sscanf(text, "%d:%d:%d", &hour, &minute, &second) != 3) return false;
        dayNumber = 0;
    } else {
        const int want = type == FREEXL_CELL_DATETIME ? 6 : 3;
        if (std::sscanf(text, "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) != want)
            return false;
        if (!DateToDayNumber(year, month, day, dayNumber)) return false;
    }
    dayNumber += (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    return true;
}

uint16_t Le16(const std::string& b, size_t at) {
    const auto low = static_cast<unsigned char>(b[at]), high = static_cast<unsigned char>(b[at + 1]);
    return static_cast<uint16_t>(low | high << 8);
}

uint32_t Le32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(Le16(b, at)) | static_cast<uint32_t>(Le16(b, at + 2)) << 16;
}

// The stream named `wanted` ("Workbook", or "Book" of older files) of a compound file, or empty when the
// file holds none or its structure does not hold together. Every chain of sectors is followed no further
// than the file's sectors reach.
std::string CompoundStream(const std::string& file, const std::vector<std::u16string>& wanted) {
    if (file.size() < 512 || file.compare(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") != 0) return {};
    const unsigned shift = Le16(file, 0x1E), miniShift = Le16(file, 0x20);
    if ((shift != 9 && shift != 12) || miniShift != 6) return {};
    const size_t sector = size_t{1} << shift;
    const size_t sectors = (file.size() - 512 + sector - 1) / sector;
    auto at = [&](uint32_t s) { return 512 + static_cast<size_t>(s) * sector; };
    auto whole = [&](uint32_t s) { return s < sectors && at(s) + sector <= file.size(); };
    // The sectors of the allocation table: 109 named in the header, the rest in a chain of their own.
    std::vector<uint32_t> tableSectors;
    for (size_t i = 0; i < 109; ++i) tableSectors.push_back(Le32(file, 0x4C + 4 * i));
    uint32_t more = Le32(file, 0x44);
    for (size_t steps = 0; whole(more) && steps < sectors; ++steps) {
        for (size_t i = 0; i + 1 < sector / 4; ++i) tableSectors.push_back(Le32(file, at(more) + 4 * i));
        more = Le32(file, at(more) + sector - 4);
    }
    std::vector<uint32_t> fat;
    for (uint32_t s : tableSectors) {
        if (!whole(s)) continue;
        for (size_t i = 0; i < sector / 4 && fat.size() < sectors; ++i)
            fat.push_back(Le32(file, at(s) + 4 * i));
    }
    auto chain = [&](uint32_t first, const std::vector<uint32_t>& table, size_t count) {
        std::vector<uint32_t> list;
        for (uint32_t s = first; s < table.size() && s < count && list.size() < count; s = table[s])
            list.push_back(s);
        return list;
    };
    auto read = [&](uint32_t first) {
        std::string bytes;
        for (uint32_t s : chain(first, fat, sectors))
            if (whole(s)) bytes.append(file, at(s), sector);
        return bytes;
    };
    const std::string directory = read(Le32(file, 0x30));
    std::string root;
    for (size_t e = 0; e + 128 <= directory.size(); e += 128) {
        const unsigned type = static_cast<unsigned char>(directory[e + 0x42]);
        const uint32_t start = Le32(directory, e + 0x74), size = Le32(directory, e + 0x78);
        if (type == 5) root = read(start);
        const size_t length = std::min<size_t>(Le16(directory, e + 0x40), 64);
        if (type != 2 || length < 2) continue;
        std::u16string name;
        for (size_t i = 0; i + 2 < length; i += 2)
            name.push_back(static_cast<char16_t>(Le16(directory, e + i)));
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) continue;
        std::string stream;
        if (size >= Le32(file, 0x38)) {
            stream = read(start);
        } else {
            // A small stream lies in the mini stream, in sectors of 64 bytes.
            std::string miniFat = read(Le32(file, 0x3C));
            std::vector<uint32_t> mini;
            for (size_t i = 0; i + 4 <= miniFat.size(); i += 4) mini.push_back(Le32(miniFat, i));
            for (uint32_t s : chain(start, mini, root.size() / 64))
                stream.append(root, static_cast<size_t>(s) * 64, 64);
        }
        if (stream.size() < size) return {};
        stream.resize(size);
        return stream;
    }
    return {};
}

// What a FORMULA record holds as the result of its formula: a value (a number, a date, a text, a truth
// value as the number 0 or 1), an error value, or none (a program that computes no formulas writes the
// empty result, or the text result's STRING record is missing).
struct FormulaResult {
    enum What { Value, Error, None } what = None;
    Cell cell;
};

using FormulaResults = std::map<std::pair<uint32_t, uint32_t>, FormulaResult>;

constexpr uint16_t kFormula = 0x0006, kEof = 0x000A, kString = 0x0207, kContinue = 0x003C;

// One record of the stream: its type and its body, which lies whole inside the stream.
struct Record {
    uint16_t type = 0;
    size_t body = 0, length = 0;
};

// The record at `p`; false when no whole record starts there.
bool RecordAt(const std::string& book, size_t p, Record& r) {
    if (p + 4 > book.size()) return false;
    r.type = Le16(book, p);
    r.length = Le16(book, p + 2);
    r.body = p + 4;
    return r.body + r.length <= book.size();
}

// The text of a STRING record (and the CONTINUE records after it, each beginning with a flags byte in
// BIFF8): BIFF8 holds a character count, a flags byte (bit 0: two bytes a character; bits 2 and 3: counts
// of extra data before the characters) and the characters; BIFF5 a count and one byte a character.
// False when the characters run past the records.
bool ReadStringRecord(const std::string& book, const Record& first, bool biff8, std::string& text) {
    if (first.length < (biff8 ? 3u : 2u)) return false;
    size_t left = Le16(book, first.body);
    if (!biff8) {
        if (2 + left > first.length) return false;
        for (size_t i = 0; i < left; ++i)
            AppendUtf8(text, static_cast<unsigned char>(book[first.body + 2 + i]));
        return true;
    }
    auto flags = static_cast<unsigned char>(book[first.body + 2]);
    size_t at = first.body + 3 + ((flags & 8) != 0 ? 2 : 0) + ((flags & 4) != 0 ? 4 : 0);
    size_t end = first.body + first.length;
    Record r = first;
    for (;;) {
        const bool wide = (flags & 1) != 0;
        while (left > 0 && at + (wide ? 2 : 1) <= end) {
            AppendUtf8(text, wide ? Le16(book, at) : static_cast<unsigned char>(book[at]));
            at += wide ? 2 : 1;
            --left;
        }
        if (left == 0) return true;
        // The characters go on in a CONTINUE record directly after this one.
        if (!RecordAt(book, r.body + r.length, r) || r.type != kContinue || r.length < 1) return false;
        flags = static_cast<unsigned char>(book[r.body]);
        at = r.body + 1;
        end = r.body + r.length;
    }
}

// The results of the formulas of each worksheet (by name), read from its FORMULA records (BIFF5 and
// BIFF8): freexl reads none. The result (bytes 6 to 13) is a number unless its last two bytes are FF FF;
// then byte 6 tells a text (in the STRING record that follows), a truth value or an error value (in byte
// 8), or the empty result. A number whose cell format shows a date is a date.
std::map<std::string, FormulaResults> ReadFormulaResults(const std::string& path) {
    std::map<std::string, FormulaResults> results;
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string book = CompoundStream(file, {u"Workbook", u"Book"});
    // The worksheets by the offset of their first record (BOUNDSHEET records), the number format of each
    // cell format (XF records, in order) and the custom formats that show dates (FORMAT records).
    std::map<size_t, std::string> sheets;
    std::vector<uint16_t> xfFormats;
    std::set<uint16_t> dateFormats;
    bool biff8 = false, date1904 = false;
    Record r;
    for (size_t p = 0; RecordAt(book, p, r); p = r.body + r.length) {
        const size_t body = r.body, length = r.length;
        if (r.type == 0x0809 && p == 0 && length >= 2) biff8 = Le16(book, body) == 0x0600;
        if (r.type == kEof) break;
        if (r.type == 0x0022 && length >= 2) date1904 = Le16(book, body) == 1;
        if (r.type == 0x00E0 && length >= 4) xfFormats.push_back(Le16(book, body + 2));
        if (r.type == 0x041E && length >= 3) {
            std::string code;
            if (biff8 && length >= 5) {
                const size_t count = Le16(book, body + 2);
                const bool wide = (static_cast<unsigned char>(book[body + 4]) & 1) != 0;
                for (size_t i = 0; i < count && body + 5 + (wide ? 2 * i + 2 : i + 1) <= body + length; ++i)
                    code += static_cast<char>(wide ? std::min<uint16_t>(Le16(book, body + 5 + 2 * i), 0x7F)
                                                   : book[body + 5 + i]);
            } else if (!biff8) {
                const size_t count = static_cast<unsigned char>(book[body + 2]);
                for (size_t i = 0; i < count && body + 3 + i < body + length; ++i) code += book[body + 3 + i];
            }
            if (IsDateFormatCode(code)) dateFormats.insert(Le16(book, body));
        }
        if (r.type == 0x0085 && length >= 8) {
            const size_t count = static_cast<unsigned char>(book[body + 6]);
            std::string name;
            if (biff8) {
                // A short unicode string: its length, a flags byte, then Latin-1 bytes or UTF-16 units.
                const bool wide = (static_cast<unsigned char>(book[body + 7]) & 1) != 0;
                for (size_t i = 0; i < count; ++i) {
                    const size_t c = body + 8 + (wide ? 2 * i : i);
                    if (c + (wide ? 2 : 1) > body + length) break;
                    AppendUtf8(name, wide ? Le16(book, c) : static_cast<unsigned char>(book[c]));
                }
            } else {
                for (size_t i = 0; i < count && body + 7 + i < body + length; ++i)
                    AppendUtf8(name, static_cast<unsigned char>(book[body + 7 + i]));
            }
            if (static_cast<unsigned char>(book[body + 5]) == 0) sheets[Le32(book, body)] = name;
        }
    }
    const auto isDate = [&](uint16_t xf) {
        if (xf >= xfFormats.size()) return false;
        const uint16_t format = xfFormats[xf];
        return IsBuiltInDateFormat(format) || dateFormats.count(format) != 0;
    };
    for (const auto& [offset, name] : sheets) {
        FormulaResults& list = results[name];
        FormulaResult* text = nullptr;  // the formula whose text the next STRING record holds
        for (size_t p = offset; RecordAt(book, p, r) && r.type != kEof; p = r.body + r.length) {
            if (r.type == kString && text != nullptr) {
                std::string value;
                if (ReadStringRecord(book, r, biff8, value)) {
                    // An empty text result is an empty cell, as an empty text is everywhere.
                    text->what = FormulaResult::Value;
                    text->cell.m_kind = value.empty() ? CellKind::Empty : CellKind::Text;
                    text->cell.m_text = std::move(value);
                }
                text = nullptr;
                continue;
            }
            // Shared and array formulas and data tables may stand between a formula and its text.
            if (r.type != 0x04BC && r.type != 0x0221 && r.type != 0x0236) text = nullptr;
            // A row has 16 bits and a column 8 (256 columns): a record past them is damaged and left out.
            if (r.type != kFormula || r.length < 14 || Le16(book, r.body + 2) > 0xFF) continue;
            const size_t body = r.body;
            FormulaResult& result = list[{Le16(book, body), Le16(book, body + 2)}];
            result = FormulaResult{};
            const bool special = Le16(book, body + 12) == 0xFFFF;
            if (!special) {
                const uint64_t bits = static_cast<uint64_t>(Le32(book, body + 6)) |
                                      static_cast<uint64_t>(Le32(book, body + 10)) << 32;
                double number;
                std::memcpy(&number, &bits, sizeof number);
                if (!std::isfinite(number)) continue;
                result.what = FormulaResult::Value;
                result.cell.m_number = number;
                result.cell.m_kind = CellKind::Number;
                if (isDate(Le16(book, body + 4))) {
                    result.cell.m_kind = CellKind::Date;
                    // Day numbers count from 1899-12-30; the workbook's serial numbers from 1904-01-01 in
                    // the 1904 system, and in the 1900 system from 1899-12-31 before the fictitious
                    // 1900-02-29.
                    if (date1904)
                        result.cell.m_number += 1462;
                    else if (number < 60 && number >= 1)
                        result.cell.m_number += 1;
                }
                continue;
            }
            switch (static_cast<unsigned char>(book[body + 6])) {
                case 0:
                    text = &result;  // a text, in the STRING record that follows
                    break;
                case 1:
                    // A truth value reads as the number 0 or 1, as freexl gives the stored ones.
                    result.what = FormulaResult::Value;
                    result.cell.m_kind = CellKind::Number;
                    result.cell.m_number = book[body + 8] != 0 ? 1 : 0;
                    break;
                case 2:
                    result.what = FormulaResult::Error;
                    break;
                default:
                    break;  // the empty result, or none known
            }
        }
    }
    return results;
}

// The value freexl gives a cell, into `cell` (left empty for an empty cell, an empty text or a formula).
void ReadCellValue(const FreeXL_CellValue& value, Cell& cell) {
    switch (value.type) {
        case FREEXL_CELL_INT:
            cell.m_kind = CellKind::Number;
            cell.m_number = value.value.int_value;
            break;
        case FREEXL_CELL_DOUBLE:
            cell.m_kind = CellKind::Number;
            cell.m_number = value.value.double_value;
            break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            if (value.value.text_value == nullptr || *value.value.text_value == '\0') break;
            cell.m_kind = CellKind::Text;
            cell.m_text = value.value.text_value;
            break;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            if (value.value.text_value != nullptr &&
                ParseDateText(value.value.text_value, value.type, cell.m_number))
                cell.m_kind = CellKind::Date;
            break;
        default:
            break;
    }
}

}  // namespace

Workbook ReadXlsFile(const std::string& path) {
    // A missing file, a pipe, a device or a folder is refused before the library opens (or waits on) it.
    QrCheckRegularFile(path);
    FreexlHandle handle;
    if (freexl_open(path.c_str(), &handle.m_handle) != FREEXL_OK) {
        if (std::FILE* f = std::fopen(path.c_str(), "rb"))
            std::fclose(f);
        else
            throw CFileException(CFileException::fileNotFound, errno, path);
        Refuse(path, "it is not an .xls workbook or it is damaged");
    }
    unsigned int sheetCount = 0;
    if (freexl_get_info(handle.m_handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK)
        Refuse(path, "its list of sheets is damaged");
    Workbook result;
    const auto formulas = ReadFormulaResults(path);
    const FormulaResults none;
    for (unsigned short s = 0; s < sheetCount; ++s) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle.m_handle, s, &name) != FREEXL_OK ||
            freexl_select_active_worksheet(handle.m_handle, s) != FREEXL_OK)
            Refuse(path, "a sheet cannot be selected");
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(handle.m_handle, &rows, &columns) != FREEXL_OK)
            Refuse(path, "the size of a sheet is damaged");
        if (rows > kMaxRows || columns > kMaxColumns)
            Refuse(path, "a sheet declares more cells than a sheet can hold");
        Sheet sheet;
        sheet.m_name = name != nullptr ? name : "";
        const auto found = formulas.find(sheet.m_name);
        const FormulaResults& results = found != formulas.end() ? found->second : none;
        // The formula cells count whether or not the sheet's size takes them in (their rows have 16 bits
        // and their columns 8, inside a sheet's limits).
        uint32_t allRows = rows, allColumns = columns;
        for (const auto& [at, formula] : results) {
            allRows = std::max(allRows, at.first + 1);
            allColumns = std::max(allColumns, at.second + 1);
        }
        for (uint32_t r = 0; r < allRows; ++r) {
            SheetRow row{r, {}};
            for (uint32_t c = 0; c < allColumns; ++c) {
                Cell cell;
                if (r < rows && c < columns) {
                    FreeXL_CellValue value;
                    if (freexl_get_cell_value(handle.m_handle, r, static_cast<unsigned short>(c), &value) !=
                        FREEXL_OK)
                        Refuse(path, "a cell cannot be read");
                    ReadCellValue(value, cell);
                }
                // The cells freexl leaves empty take their formula's result.
                if (const auto formula = results.find({r, c});
                    cell.m_kind == CellKind::Empty && formula != results.end()) {
                    if (formula->second.what == FormulaResult::Value)
                        cell = formula->second.cell;
                    else if (formula->second.what == FormulaResult::Error)
                        sheet.m_errors.emplace_back(r, c);
                    else
                        sheet.m_uncomputed.emplace_back(r, c);
                }
                if (cell.m_kind != CellKind::Empty) row.m_cells.push_back({c, std::move(cell)});
            }
            if (!row.m_cells.empty()) sheet.m_rows.push_back(std::move(row));
        }
        result.m_sheets.push_back(std::move(sheet));
    }
    return result;
}

}  // namespace qrsheet
