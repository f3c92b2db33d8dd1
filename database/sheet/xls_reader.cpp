#include "database/sheet/xls_reader.h"

#include <freexl.h>

#include <cstdio>
#include <memory>

#include "common/read_only_file.h"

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
        result.m_sheets.push_back(std::move(sheet));
    }
    return result;
}

}  // namespace qrsheet
