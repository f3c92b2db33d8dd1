#include "database/sheet/xls_reader.h"

#include <freexl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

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

// The cells of each worksheet (by name) that hold a formula: BIFF5 and BIFF8 FORMULA records. freexl reads
// no formula's value; a program that computes none leaves them empty.
std::map<std::string, std::vector<std::pair<uint32_t, uint32_t>>> FormulaCells(const std::string& path) {
    std::map<std::string, std::vector<std::pair<uint32_t, uint32_t>>> cells;
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string book = CompoundStream(file, {u"Workbook", u"Book"});
    // The worksheets by the offset of their first record (BOUNDSHEET records), then their FORMULA records.
    std::map<size_t, std::string> sheets;
    bool biff8 = false;
    for (size_t p = 0; p + 4 <= book.size();) {
        const uint16_t type = Le16(book, p), length = Le16(book, p + 2);
        const size_t body = p + 4;
        if (body + length > book.size()) break;
        if (type == 0x0809 && p == 0 && length >= 2) biff8 = Le16(book, body) == 0x0600;
        if (type == 0x0085 && length >= 8) {
            const size_t count = static_cast<unsigned char>(book[body + 6]);
            std::string name;
            if (biff8 && length >= 8) {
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
        p = body + length;
    }
    for (const auto& [offset, name] : sheets) {
        std::vector<std::pair<uint32_t, uint32_t>>& list = cells[name];
        for (size_t p = offset; p + 4 <= book.size();) {
            const uint16_t type = Le16(book, p), length = Le16(book, p + 2);
            const size_t body = p + 4;
            if (body + length > book.size() || type == 0x000A) break;
            if (type == 0x0006 && length >= 4) list.emplace_back(Le16(book, body), Le16(book, body + 2));
            p = body + length;
        }
    }
    return cells;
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
    const auto formulas = FormulaCells(path);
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
        for (unsigned int r = 0; r < rows; ++r) {
            SheetRow row{r, {}};
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(handle.m_handle, r, c, &value) != FREEXL_OK)
                    Refuse(path, "a cell cannot be read");
                Cell cell;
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
                        if (value.value.text_value == nullptr || *value.value.text_value == '\0') continue;
                        cell.m_kind = CellKind::Text;
                        cell.m_text = value.value.text_value;
                        break;
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME:
                    case FREEXL_CELL_TIME:
                        if (value.value.text_value == nullptr ||
                            !ParseDateText(value.value.text_value, value.type, cell.m_number))
                            continue;
                        cell.m_kind = CellKind::Date;
                        break;
                    default:
                        continue;
                }
                row.m_cells.push_back({c, std::move(cell)});
            }
            if (!row.m_cells.empty()) sheet.m_rows.push_back(std::move(row));
        }
        // The formula cells freexl left empty.
        if (const auto found = formulas.find(sheet.m_name); found != formulas.end())
            for (const auto& [r, c] : found->second)
                if (r < rows && c < columns && sheet.GetCell(r, c).m_kind == CellKind::Empty)
                    sheet.m_uncomputed.emplace_back(r, c);
        result.m_sheets.push_back(std::move(sheet));
    }
    return result;
}

}  // namespace qrsheet
