#include "output/odbc_export.h"

// clang-format off
#include <sql.h>
#include <sqlext.h>
// clang-format on
#include <sys/statvfs.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "common/file_error.h"
#include "common/message_sink.h"
#include "common/numtext.h"
#include "common/run_settings.h"
#include "common/utf8.h"
#include "common/win32file.h"
#include "database/odbc/odbc_connect.h"
#include "output/output_services.h"
#include "output/xlsx_package.h"

const char kQrExportNameChars[] = "~`!@#$%^&*()+-={}|[]\\:;\"'<>?,./ ";
const char kQrExportAccessNameChars[] = "'~`!@#$%^&*()+={}|[]\\:;\"'<>?,./ ";

namespace {

constexpr size_t kNameLimit = 99;
constexpr size_t kUniqueStem = 93;
// A workbook cell holds at most this many characters.
constexpr size_t kXlsxCellChars = 32767;
constexpr lxw_row_t kXlsxRows = 1048576;
constexpr lxw_col_t kXlsxColumns = 16384;

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// ---- ODBC ----

std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::string text;
    SQLCHAR state[6];
    SQLCHAR message[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT i = 1;
         SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length) == SQL_SUCCESS;
         ++i) {
        if (!text.empty()) text += '\n';
        text += reinterpret_cast<const char*>(message);
    }
    if (text.empty()) text = "ODBC error";
    return QrExportCut(text, 500);
}

// The shortest C form that reads back as the same number ("1234.5", "1e-07").
std::string CNumber(double value) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

bool Ok(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// Whether one of the handle's diagnostic records has one of the states.
bool HasState(SQLSMALLINT type, SQLHANDLE handle, std::initializer_list<const char*> states) {
    SQLCHAR state[6];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT i = 1; Ok(SQLGetDiagRec(type, handle, i, state, &native, nullptr, 0, &length)); ++i)
        for (const char* wanted : states)
            if (std::strncmp(reinterpret_cast<const char*>(state), wanted, 5) == 0) return true;
    return false;
}

class COdbcTableWriter : public CQrExportTableWriter {
public:
    ~COdbcTableWriter() override {
        if (m_stmt) SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
        if (m_dbc) {
            if (m_connected) {
                SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
                SQLDisconnect(m_dbc);
            }
            SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        }
        if (m_env) SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }

    bool Connect(const std::string& connect, std::string& error) {
        if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env)) ||
            !Ok(SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) ||
            !Ok(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc))) {
            error = "ODBC environment could not be allocated";
            return false;
        }
        // The same check as every connection of a source; an export writes, so its database may be new.
        std::string text;
        if (!QrCheckConnectString("", connect, false, text, error)) return false;
        SQLCHAR out[1024];
        SQLSMALLINT outLength = 0;
        const SQLRETURN rc = SQLDriverConnect(m_dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                              static_cast<SQLSMALLINT>(text.size()), out, sizeof out,
                                              &outLength, SQL_DRIVER_NOPROMPT);
        if (!Ok(rc)) {
            error = Diagnostics(SQL_HANDLE_DBC, m_dbc);
            return false;
        }
        m_connected = true;
        SQLCHAR info[256] = {};
        SQLSMALLINT length = 0;
        if (Ok(SQLGetInfo(m_dbc, SQL_DBMS_NAME, info, sizeof info, &length)))
            m_product.assign(reinterpret_cast<const char*>(info));
        info[0] = 0;
        if (Ok(SQLGetInfo(m_dbc, SQL_IDENTIFIER_QUOTE_CHAR, info, sizeof info, &length)))
            m_quote.assign(reinterpret_cast<const char*>(info));
        if (m_quote == " ") m_quote.clear();
        SQLUSMALLINT transactions = SQL_TC_NONE;
        if (Ok(SQLGetInfo(m_dbc, SQL_TXN_CAPABLE, &transactions, sizeof transactions, nullptr)))
            m_tablesInTransaction = transactions == SQL_TC_ALL;
        SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
        m_integer.name = TypeNamed(SQL_BIGINT);
        m_integer.bits = 64;
        if (m_integer.name.empty()) {
            m_integer.name = TypeNamed(SQL_INTEGER);
            m_integer.bits = 32;
        }
        return true;
    }

    QrExportIntegerType GetIntegerType() const override { return m_integer; }

    bool RollsBackTables() const override { return m_tablesInTransaction; }
    bool Execute(const std::string& statement, std::string& error) override {
        return Exec(statement, error) && Commit(error);
    }
    void Rollback() override { SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK); }

    std::string GetProductName() const override { return m_product; }
    std::string GetQuote() const override { return m_quote; }

    // The drop is the first statement of the export's transaction: a failed one (no such table) is rolled
    // back at no loss, a done one stays in the transaction where the product allows.
    void DropTable(const std::string& statement) override {
        std::string error;
        if (!Exec(statement, error))
            SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
        else if (!m_tablesInTransaction)
            Commit(error);
    }

    bool BeginTable(const std::string& create, const std::string& insert, const std::vector<std::string>&,
                    const std::vector<QrExportColumnKind>& kinds, std::string& error) override {
        if (!Exec(create, error) || (!m_tablesInTransaction && !Commit(error))) return false;
        if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_stmt))) {
            error = Diagnostics(SQL_HANDLE_DBC, m_dbc);
            return false;
        }
        std::string text = insert;
        if (!Ok(SQLPrepare(m_stmt, reinterpret_cast<SQLCHAR*>(text.data()),
                           static_cast<SQLINTEGER>(text.size())))) {
            error = Diagnostics(SQL_HANDLE_STMT, m_stmt);
            return false;
        }
        m_kinds = kinds;
        m_buffers.assign(kinds.size(), std::vector<char>());
        m_lengths.assign(kinds.size(), 0);
        for (size_t i = 0; i < kinds.size(); ++i)
            if (!Bind(i, 1024, error)) return false;
        return true;
    }

    bool InsertRow(const std::vector<std::string>& values, const std::vector<bool>& has,
                   const std::vector<std::optional<double>>& numbers, std::string& error) override {
        for (size_t i = 0; i < m_buffers.size(); ++i) {
            if (i >= values.size() || !has[i]) {
                m_lengths[i] = SQL_NULL_DATA;
                continue;
            }
            // A number a text column holds goes in its C form (not grouped as the windows show it), so
            // that the database reads it as the number it is.
            std::string number;
            if (i < numbers.size() && numbers[i]) number = CNumber(*numbers[i]);
            const std::string& value = number.empty() ? values[i] : number;
            // A longer value than the column's buffer holds gets a larger buffer: every value goes whole.
            const size_t n = value.size();
            if (n >= m_buffers[i].size() && !Bind(i, std::max(n + 1, m_buffers[i].size() * 2), error))
                return false;
            std::memcpy(m_buffers[i].data(), value.data(), n);
            m_buffers[i][n] = 0;
            m_lengths[i] = static_cast<SQLLEN>(n);
        }
        const SQLRETURN rc = SQLExecute(m_stmt);
        if (!Ok(rc)) {
            error = Diagnostics(SQL_HANDLE_STMT, m_stmt);
            return false;
        }
        // A driver that stored a value cut (string data, right truncation) has not written the row whole.
        if (rc == SQL_SUCCESS_WITH_INFO && HasState(SQL_HANDLE_STMT, m_stmt, {"01004", "22001"})) {
            error = Diagnostics(SQL_HANDLE_STMT, m_stmt);
            return false;
        }
        return true;
    }

    bool Finish(std::string& error) override { return Commit(error); }

private:
    // The name the driver's type table gives the SQL type: its first entry that takes no parameters in a
    // column definition and numbers nothing by itself (no serial type); "" when there is none. The table's
    // answer ends the export's transaction, which has written nothing yet.
    std::string TypeNamed(SQLSMALLINT type) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt))) return {};
        std::string name;
        if (Ok(SQLGetTypeInfo(stmt, type))) {
            while (name.empty() && Ok(SQLFetch(stmt))) {
                SQLCHAR text[129] = {};
                SQLCHAR params[129] = {};
                SQLSMALLINT dataType = 0, autoUnique = SQL_FALSE;
                SQLLEN textLength = 0, typeLength = 0, paramsLength = 0, autoLength = 0;
                if (!Ok(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &textLength)) ||
                    !Ok(SQLGetData(stmt, 2, SQL_C_SSHORT, &dataType, 0, &typeLength)) ||
                    !Ok(SQLGetData(stmt, 6, SQL_C_CHAR, params, sizeof params, &paramsLength)) ||
                    !Ok(SQLGetData(stmt, 12, SQL_C_SSHORT, &autoUnique, 0, &autoLength)))
                    break;
                const bool plain = paramsLength == SQL_NULL_DATA || params[0] == 0;
                const bool serial = autoLength != SQL_NULL_DATA && autoUnique == SQL_TRUE;
                if (textLength > 0 && textLength < static_cast<SQLLEN>(sizeof text) && dataType == type &&
                    plain && !serial)
                    name.assign(reinterpret_cast<const char*>(text));
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
        return name;
    }

    // Binds parameter i to a buffer of `bytes` bytes. The values come as texts (numbers in their C form,
    // dates as "YYYY-MM-DD HH:MM:SS"); the driver converts them to the column's type, so typed columns get
    // numbers and timestamps. A text parameter is declared as long as its buffer.
    bool Bind(size_t i, size_t bytes, std::string& error) {
        // The new buffer takes the place of the old one only once the driver has it.
        std::vector<char> buffer(bytes, 0);
        SQLSMALLINT type = SQL_VARCHAR;
        SQLULEN size = std::max<SQLULEN>(255, bytes - 1);
        switch (m_kinds[i]) {
            case QrExportColumnKind::Date:
                type = SQL_TYPE_TIMESTAMP;
                size = 19;
                break;
            case QrExportColumnKind::Number:
                type = SQL_DOUBLE;
                size = 15;
                break;
            case QrExportColumnKind::Integer:
                type = m_integer.bits == 64 ? SQL_BIGINT : SQL_INTEGER;
                size = m_integer.bits == 64 ? 19 : 10;
                break;
            case QrExportColumnKind::Text:
                break;
        }
        const SQLRETURN rc =
            SQLBindParameter(m_stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, type,
                             size, 0, buffer.data(), static_cast<SQLLEN>(buffer.size()), &m_lengths[i]);
        if (Ok(rc)) {
            m_buffers[i].swap(buffer);
            return true;
        }
        error = Diagnostics(SQL_HANDLE_STMT, m_stmt);
        return false;
    }

    bool Exec(const std::string& statement, std::string& error) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt))) {
            error = Diagnostics(SQL_HANDLE_DBC, m_dbc);
            return false;
        }
        std::string text = statement;
        const SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()),
                                           static_cast<SQLINTEGER>(text.size()));
        const bool ok = Ok(rc) || rc == SQL_NO_DATA;
        if (!ok) error = Diagnostics(SQL_HANDLE_STMT, stmt);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return ok;
    }
    bool Commit(std::string& error) {
        if (Ok(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_COMMIT))) return true;
        error = Diagnostics(SQL_HANDLE_DBC, m_dbc);
        return false;
    }

    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    bool m_connected = false;
    std::string m_product;
    std::string m_quote;
    QrExportIntegerType m_integer;
    std::vector<QrExportColumnKind> m_kinds;
    std::vector<std::vector<char>> m_buffers;
    std::vector<SQLLEN> m_lengths;
    bool m_tablesInTransaction = false;
};

// ---- xlsx ----

// Where the number a text may hold starts and ends: the text without the blanks around it and without a
// leading "+"; false when the text is blank.
bool NumberSpan(const std::string& text, const char*& begin, const char*& end) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    begin = text.data() + first;
    end = text.data() + text.find_last_not_of(' ') + 1;
    if (*begin == '+') ++begin;
    return true;
}

// A number in its C form ("-1234.5", "1e-7"), blanks around it allowed; false when the text is no number.
bool ParseNumber(const std::string& text, double& value) {
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!NumberSpan(text, begin, end)) return false;
    const auto [stop, failure] = std::from_chars(begin, end, value);
    return failure == std::errc() && stop == end && std::isfinite(value);
}

// A decimal number's significant digits (no leading or trailing zero) and how many of them stand before
// its decimal point (negative or past the digits where it is small or has trailing zeros): "1.50e3" is
// {"15", 4}. False when the text is not of digits, a point and an exponent.
bool DecimalDigits(const char* begin, const char* end, std::string& digits, long& point) {
    if (begin < end && (*begin == '-' || *begin == '+')) ++begin;
    digits.clear();
    point = 0;
    bool pointSeen = false;
    const char* c = begin;
    for (; c < end && ((*c >= '0' && *c <= '9') || *c == '.'); ++c) {
        if (*c == '.') {
            pointSeen = true;
        } else if (!digits.empty() || *c != '0') {
            digits += *c;
            if (!pointSeen) ++point;
        } else if (pointSeen) {
            --point;  // a zero after the point, before the first significant digit
        }
    }
    if (c < end && (*c == 'e' || *c == 'E')) {
        long exponent = 0;
        const auto [stop, failure] = std::from_chars(c + 1 + (c + 1 < end && c[1] == '+'), end, exponent);
        if (failure != std::errc() || stop != end || exponent > 100000 || exponent < -100000) return false;
        point += exponent;
    } else if (c != end) {
        return false;
    }
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    return true;
}

// Whether a text denotes a whole number that its double does not hold and that the number cell would show
// as another: past 2^53 a double no longer holds every whole number ("9007199254740993",
// "9.007199254740993e15" and "9007199254740993.0" all read as 9007199254740992). Decided by the value the
// text denotes, whatever its form: the number is kept when it is the double's exact value or the value of
// its shortest text (which the cell holds, "1e23"); a number that is not whole is not looked at.
bool WholeNumberNotHeld(const std::string& text, double value) {
    const char* begin = nullptr;
    const char* end = nullptr;
    if (std::fabs(value) < 9007199254740992.0 || !NumberSpan(text, begin, end))
        return false;  // below 2^53 every whole number is held
    std::string written;
    long point = 0;
    if (!DecimalDigits(begin, end, written, point)) return true;
    if (long(written.size()) > point) return false;  // not whole
    char held[400];
    std::string digits;
    long heldPoint = 0;
    for (const bool exact : {true, false}) {
        const auto [stop, failure] =
            exact ? std::to_chars(held, held + sizeof held, std::fabs(value), std::chars_format::fixed, 0)
                  : std::to_chars(held, held + sizeof held, std::fabs(value));
        if (failure == std::errc() && DecimalDigits(held, stop, digits, heldPoint) && digits == written &&
            heldPoint == point)
            return false;
    }
    return true;
}

// A date of a date column: "YYYY-MM-DD" with an optional " HH:MM:SS" (its seconds maybe with a fraction),
// a day that its month has, nothing after it.
struct DateValue {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    int second = 0;
    std::string fraction;  // of the second: "" or "." and digits
};

bool ParseDate(const std::string& text, DateValue& out) {
    const char* p = text.data();
    const char* const end = p + text.size();
    // Exactly `width` digits, then `separator` (none for '\0' at the end).
    const auto field = [&](int width, char separator, int& value) {
        if (end - p < width) return false;
        value = 0;
        for (int i = 0; i < width; ++i, ++p) {
            if (*p < '0' || *p > '9') return false;
            value = value * 10 + (*p - '0');
        }
        if (separator == 0) return true;
        if (p == end || *p != separator) return false;
        ++p;
        return true;
    };
    DateValue date;
    if (!field(4, '-', date.year) || !field(2, '-', date.month) || !field(2, 0, date.day)) return false;
    if (p != end) {
        if (*p++ != ' ' || !field(2, ':', date.hour) || !field(2, ':', date.minute) ||
            !field(2, 0, date.second))
            return false;
        if (p != end) {
            // A fraction of a second: "." and digits.
            if (*p != '.' || end - p < 2) return false;
            for (const char* d = p + 1; d < end; ++d)
                if (*d < '0' || *d > '9') return false;
            date.fraction.assign(p, end);
        }
        if (date.hour > 23 || date.minute > 59 || date.second > 59) return false;
    }
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1) return false;
    const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
    if (date.day > kDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0)) return false;
    out = date;
    return true;
}

// A date as a data source takes it: "YYYY-MM-DD HH:MM:SS", with the seconds' fraction when there is one.
std::string DateText(const DateValue& date) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year, date.month, date.day,
                  date.hour, date.minute, date.second);
    return text + date.fraction;
}

class CXlsxTableWriter : public CQrExportTableWriter {
public:
    ~CXlsxTableWriter() override {
        const CQrCNumbersScope cNumbers;
        DetachNumbers();
        if (m_book) workbook_close(m_book);
    }

    // The writer prints its numbers with the printf family: every call that writes runs with C numbers,
    // else a process locale with a decimal comma would write cells that no reader takes.
    bool Create(const std::string& path, const std::string& sheet, std::string& error) {
        const CQrCNumbersScope cNumbers;
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        m_tmp = std::filesystem::temp_directory_path().string();
        options.tmpdir = const_cast<char*>(m_tmp.c_str());
        m_tmpRoomAtStart = Room(m_tmp);
        m_tmpLeastRoom = m_tmpRoomAtStart;
        m_path = path;
        m_book = workbook_new_opt(path.c_str(), &options);
        if (!m_book) {
            error = "The file " + path + " cannot be created.";
            return false;
        }
        m_sheet = workbook_add_worksheet(m_book, sheet.c_str());
        if (!m_sheet) {
            error = "The sheet " + sheet + " cannot be made.";
            return false;
        }
        // The library's temporary file of the rows, not yet written, gets a larger buffer than stdio's: the
        // rows are written into it and read back from it at the close in few calls of the system.
        m_rowsBuffer = std::make_unique_for_overwrite<char[]>(kRowsBuffer);
        if (m_sheet->optimize_tmpfile)
            std::setvbuf(m_sheet->optimize_tmpfile, m_rowsBuffer.get(), _IOFBF, kRowsBuffer);
        // The rows go to the library's temporary file through the stream that puts in the number texts.
        FILE* const rows = m_numbers.Open(m_sheet->optimize_tmpfile);
        if (!rows || m_sheet->file != m_sheet->optimize_tmpfile) {
            error = "The sheet " + sheet + " cannot be made.";
            return false;
        }
        m_sheet->file = rows;
        m_dateFormat = workbook_add_format(m_book);
        format_set_num_format(m_dateFormat, "yyyy-mm-dd");
        m_timeFormat = workbook_add_format(m_book);
        format_set_num_format(m_timeFormat, "yyyy-mm-dd hh:mm:ss");
        return true;
    }

    std::string GetProductName() const override { return "EXCEL"; }
    std::string GetQuote() const override { return {}; }
    void DropTable(const std::string&) override {}

    bool BeginTable(const std::string&, const std::string&, const std::vector<std::string>& names,
                    const std::vector<QrExportColumnKind>& kinds, std::string& error) override {
        const CQrCNumbersScope cNumbers;
        if (names.size() > kXlsxColumns) {
            error = "A sheet holds at most 16384 columns.";
            return false;
        }
        m_kinds = kinds;
        for (size_t i = 0; i < names.size(); ++i)
            if (worksheet_write_string(m_sheet, 0, static_cast<lxw_col_t>(i), QrXlsxCellText(names[i], m_escaped),
                                       nullptr) == LXW_NO_ERROR)
                ++m_written.strings;
        if (!names.empty()) m_written.rows = 1;
        m_row = 1;
        return true;
    }

    bool InsertRow(const std::vector<std::string>& values, const std::vector<bool>& has,
                   const std::vector<std::optional<double>>& numbers, std::string& error) override {
        const CQrCNumbersScope cNumbers;
        if (m_row >= kXlsxRows) {
            error = "A sheet holds at most 1048576 rows.";
            return false;
        }
        bool cells = false;
        for (size_t i = 0; i < values.size() && i < m_kinds.size(); ++i) {
            if (!has[i] || values[i].empty()) continue;
            const auto col = static_cast<lxw_col_t>(i);
            double number = 0;
            DateValue date;
            lxw_error rc = LXW_NO_ERROR;
            // A date that is none (a day its month does not have, more text) goes as the text it is, as a
            // date before the sheet's first day; so does a whole number that a number cell would round.
            const bool isNumber =
                m_kinds[i] == QrExportColumnKind::Text ? i < numbers.size() && numbers[i]
                : m_kinds[i] == QrExportColumnKind::Date
                    ? ParseDate(values[i], date) && date.year >= 1900
                    : ParseNumber(values[i], number) && !WholeNumberNotHeld(values[i], number);
            if (!isNumber) {
                rc = worksheet_write_string(m_sheet, m_row, col, QrXlsxCellText(values[i], m_escaped), nullptr);
            } else if (m_kinds[i] == QrExportColumnKind::Date) {
                double second = date.second;
                if (!date.fraction.empty()) second += std::strtod(("0" + date.fraction).c_str(), nullptr);
                lxw_datetime cell{date.year, date.month, date.day, date.hour, date.minute, second};
                rc = worksheet_write_datetime(
                    m_sheet, m_row, col, &cell,
                    date.hour || date.minute || second ? m_timeFormat : m_dateFormat);
                if (rc == LXW_NO_ERROR) m_numbers.NextKept();
            } else {
                if (m_kinds[i] == QrExportColumnKind::Text) number = *numbers[i];
                // The cell's text is the one the row stream puts in: the library prints 0, which costs it
                // a fraction of a number's 16 digits (the read-back finds a cell left without its text).
                rc = worksheet_write_number(m_sheet, m_row, col, 0.0, nullptr);
                if (rc == LXW_NO_ERROR) {
                    char text[40];
                    const size_t size = QrXlsxNumberText(number, text);
                    m_numbers.Next({text, size});
                    m_written.AddNumber(text, size);
                }
            }
            if (rc != LXW_NO_ERROR) {
                error = lxw_strerror(rc);
                return false;
            }
            cells = true;
            if (!isNumber)
                ++m_written.strings;
            else if (m_kinds[i] == QrExportColumnKind::Date)
                ++m_written.dates;
        }
        if (cells) ++m_written.rows;
        // The library's temporary files are written unchecked: the room left in their folder is watched.
        if (++m_row % 1024 == 0) m_tmpLeastRoom = std::min(m_tmpLeastRoom, Room(m_tmp));
        return true;
    }

    bool Finish(std::string& error) override {
        const CQrCNumbersScope cNumbers;
        const bool numbersWritten = DetachNumbers();
        m_sheet = nullptr;  // the close frees it
        lxw_workbook* book = m_book;
        m_book = nullptr;
        // Closing writes the sheet's rows a second time into the temporary folder, the other parts beside.
        const uint64_t roomBeforeClose = Room(m_tmp);
        m_tmpLeastRoom = std::min(m_tmpLeastRoom, roomBeforeClose);
        const uint64_t rowsTook = m_tmpRoomAtStart > roomBeforeClose ? m_tmpRoomAtStart - roomBeforeClose : 0;
        errno = 0;
        const lxw_error rc = workbook_close(book);
        if (rc != LXW_NO_ERROR) {
            error = FailureText(errno, lxw_strerror(rc));
            return false;
        }
        // The package is read back whole before it counts as written.
        std::string detail = m_written.sheetPart;
        if (numbersWritten && QrCheckXlsxPackage(m_path, m_written, detail) == QrXlsxCheck::Whole)
            return true;
        // The library's temporary files are written unchecked and gone by now: a temporary folder that was
        // full, or had less room than the close needed, is the likely cause.
        if (m_tmpLeastRoom < kLittleRoom || roomBeforeClose < rowsTook + kLittleRoom)
            error = CODBCError::FileErrorText(CODBCError::kDiskFull, m_tmp) +
                    " (the temporary folder: it has no room for the workbook " + m_path + ")";
        else if (IsFull(std::filesystem::path(m_path).parent_path().string()))
            error = CODBCError::FileErrorText(CODBCError::kDiskFull, m_path);
        else
            error = "The workbook " + m_path + " was not written whole: its part " + detail + " is damaged.";
        return false;
    }

private:
    // Ends the stream of the rows: the last row is written through it, then the library has its own
    // file back for the close. False when the rows were not written as given.
    bool DetachNumbers() {
        if (!m_sheet || m_sheet->file == m_sheet->optimize_tmpfile) return true;
        lxw_worksheet_write_single_row(m_sheet);
        const bool ok = m_numbers.Close();
        m_sheet->file = m_sheet->optimize_tmpfile;
        // The rows leave the file's buffer now, so that the room they took in the folder is told whole.
        std::fflush(m_sheet->file);
        return ok;
    }
    // A full disk as the file-error text naming the workbook; another failure as the library's text.
    std::string FailureText(int cause, const std::string& text) const {
        const uint32_t kind = cause ? CODBCError::KindFromFileCause(FileCauseFromErrno(cause)) : 0;
        if (kind == CODBCError::kDiskFull || IsFull(std::filesystem::path(m_path).parent_path().string()))
            return CODBCError::FileErrorText(CODBCError::kDiskFull, m_path);
        return text + " (" + m_path + ")";
    }
    static constexpr uint64_t kLittleRoom = 65536;
    static constexpr size_t kRowsBuffer = size_t{1} << 16;
    // The room left for a write on the folder's file system (as good as endless when it cannot be told).
    static uint64_t Room(const std::string& folder) {
        struct statvfs st {};
        if (::statvfs(folder.empty() ? "." : folder.c_str(), &st) != 0) return UINT64_MAX;
        return uint64_t(st.f_bavail) * st.f_frsize;
    }
    // Whether the folder's file system has (next to) no room left for a write.
    static bool IsFull(const std::string& folder) { return Room(folder) < kLittleRoom; }

    std::string m_path;
    std::string m_tmp;
    uint64_t m_tmpRoomAtStart = UINT64_MAX;
    uint64_t m_tmpLeastRoom = UINT64_MAX;
    QrXlsxWritten m_written;
    QrXlsxNumberStream m_numbers;
    // The buffer of the library's temporary file of the rows: it lives until the library closes the file.
    std::unique_ptr<char[]> m_rowsBuffer;
    std::string m_escaped;  // a text cell with its escapes
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_dateFormat = nullptr;
    lxw_format* m_timeFormat = nullptr;
    std::vector<QrExportColumnKind> m_kinds;
    lxw_row_t m_row = 0;
};

}  // namespace

QrExportColumnKind QrExportColumnKindOf(const std::string& typeText) {
    if (typeText.find("yy") != std::string::npos) return QrExportColumnKind::Date;
    if (typeText.find("0.0") != std::string::npos) return QrExportColumnKind::Number;
    if (typeText.find("Str") != std::string::npos) return QrExportColumnKind::Text;
    return QrExportColumnKind::Integer;
}

std::string QrExportCleanName(const std::string& text, const char* chars) {
    std::string out = text;
    for (char& c : out)
        if (c != 0 && std::strchr(chars, c)) c = '_';
    return out;
}

std::string QrExportCut(const std::string& text, size_t limit) {
    return text.size() <= limit ? text : text.substr(0, QrUtf8FitBytes(text, limit));
}

std::unique_ptr<CQrExportTableWriter> QrOpenOdbcTableWriter(const std::string& connect, std::string& error) {
    auto writer = std::make_unique<COdbcTableWriter>();
    if (!writer->Connect(connect, error)) return nullptr;
    return writer;
}

std::unique_ptr<CQrExportTableWriter> QrOpenXlsxTableWriter(const std::string& path, const std::string& sheet,
                                                            std::string& error) {
    auto writer = std::make_unique<CXlsxTableWriter>();
    if (!writer->Create(path, sheet, error)) return nullptr;
    return writer;
}

std::string QrChooseOdbcExportSource(QrServices& services) {
    const QrOdbcSourceChooser* chooser = QrOutputServices::Of(services).odbcExportSource.Get();
    return chooser && *chooser ? (*chooser)() : std::string();
}

// ---- COdbcExport ----

COdbcExport::COdbcExport(const std::string& path, const std::string& extension) : m_path(path) {
    if (extension == ".xls" || extension == ".xlsb" || extension == ".xlsx") {
        m_bWorkbook = true;
        if (extension != ".xlsx" && EndsWith(m_path, extension))
            m_path = m_path.substr(0, m_path.size() - extension.size()) + ".xlsx";
    }
}

COdbcExport::~COdbcExport() {
    Abandon();
}

int COdbcExport::Open() {
    if (m_tableName.empty()) m_tableName = "Sheet1";
    m_tableName = QrExportCleanName(m_tableName, kQrExportNameChars);
    m_error.clear();
    std::unique_ptr<CQrExportTableWriter> writer;
    if (m_bWorkbook) {
        writer = QrOpenXlsxTableWriter(m_path, QrExportCut(m_tableName, 31), m_error);
    } else {
        if (m_connect.empty()) {
            m_bCancelled = true;
            return 1;
        }
        writer = QrOpenOdbcTableWriter(m_connect, m_error);
    }
    return OpenWith(std::move(writer));
}

int COdbcExport::OpenWith(std::unique_ptr<CQrExportTableWriter> writer) {
    if (!writer) return 1;
    if (m_tableName.empty()) m_tableName = "Sheet1";
    m_tableName = QrExportCleanName(m_tableName, kQrExportNameChars);
    m_writer = std::move(writer);
    // Where a rollback cannot bring back a dropped table, the earlier table stays until the new one is
    // complete (Close); a working table left by an earlier export goes first.
    m_writeTable = m_writer->RollsBackTables() ? m_tableName : QrExportCut(m_tableName, kUniqueStem) + "_new";
    m_writer->DropTable(DropStatement(m_writeTable));
    return 0;
}

std::string COdbcExport::DropStatement(const std::string& table) const {
    if (m_writer->GetProductName() == "Microsoft SQL Server")
        return "IF EXISTS (SELECT * FROM SYSOBJECTS WHERE ID = OBJECT_ID('" + table +
               "') AND SYSSTAT & 0XF = 2) DROP VIEW " + table;
    const std::string q = m_writer->GetQuote();
    return "DROP TABLE " + q + table + q;
}

void COdbcExport::SetColumnCount(int n) {
    if (n <= 0) return;
    m_values.assign(static_cast<size_t>(n), std::string());
    m_names.assign(static_cast<size_t>(n), std::string());
    m_types.assign(static_cast<size_t>(n), std::string());
    m_kinds.assign(static_cast<size_t>(n), QrExportColumnKindOf(std::string()));
    m_numbers.assign(static_cast<size_t>(n), std::nullopt);
}

void COdbcExport::SetColumnName(int i, const std::string& name) {
    if (i < 0 || i >= static_cast<int>(m_names.size())) return;
    const std::string cleaned = QrExportCut(name, kNameLimit);
    std::string candidate = cleaned;
    // Names are compared whole, as the statements and the header row write them (cleaned) and ignoring
    // ASCII case, as databases compare column names: "Name" is free beside "FieldName", "A" is not beside
    // "a", nor "a_b" beside "a.b".
    const auto key = [](const std::string& text) {
        std::string folded = QrExportCleanName(text, kQrExportNameChars);
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return folded;
    };
    const auto taken = [&](const std::string& text) {
        const std::string wanted = key(text);
        for (int k = 0; k < i; ++k)
            if (key(m_names[static_cast<size_t>(k)]) == wanted) return true;
        return false;
    };
    for (int c = 1; taken(candidate); ++c)
        candidate = QrExportCut(cleaned, kUniqueStem) + "_" + std::to_string(c);
    m_names[static_cast<size_t>(i)] = candidate;
}

void COdbcExport::SetColumnType(int i, const std::string& typeText) {
    if (i < 0 || i >= static_cast<int>(m_types.size())) return;
    m_types[static_cast<size_t>(i)] = QrExportCut(typeText, kNameLimit);
    m_kinds[static_cast<size_t>(i)] = QrExportColumnKindOf(m_types[static_cast<size_t>(i)]);
}

void COdbcExport::SetValue(int i, const std::string& text) {
    if (i < 0 || i >= static_cast<int>(m_values.size())) return;
    m_values[static_cast<size_t>(i)] = text;
    m_numbers[static_cast<size_t>(i)].reset();
}

void COdbcExport::SetTextNumber(int i, const std::string& text, double number) {
    SetValue(i, text);
    if (i >= 0 && i < static_cast<int>(m_numbers.size()) && std::isfinite(number))
        m_numbers[static_cast<size_t>(i)] = number;
}

std::string COdbcExport::SqlType(const std::string& product, QrExportColumnKind kind,
                                 const std::string& /*typeText*/) {
    const bool access = product == "ACCESS";
    const bool server = product == "Microsoft SQL Server";
    const bool oracle = product == "Oracle";
    const bool excel = product == "EXCEL";
    // Any other product (SQLite, PostgreSQL, ...) gets the standard SQL types, so that its numbers and
    // dates are numbers and timestamps, not texts.
    switch (kind) {
        case QrExportColumnKind::Date:
            return access || oracle ? " DATE " : server || excel ? " DATETIME " : " TIMESTAMP ";
        case QrExportColumnKind::Number:
            return access             ? " Numeric "
                   : server || oracle ? " FLOAT "
                   : excel            ? " NUMBER "
                                      : " DOUBLE PRECISION ";
        case QrExportColumnKind::Text:
            // Text columns take values of any length: a value is never stored cut.
            return access   ? " LONGTEXT "
                   : server ? " VARCHAR(MAX) "
                   : oracle ? " CLOB "
                   : excel  ? " VARCHAR "
                            : " TEXT ";
        case QrExportColumnKind::Integer:
            return access   ? " INTEGER   "
                   : server ? " INT   "
                   : oracle ? " NUMBER   "
                   : excel  ? " NUMBER "
                            : " INTEGER ";
    }
    return " TEXT ";
}

std::string COdbcExport::RowName(int row) const {
    return m_rowName.empty() ? "row " + std::to_string(row + 1) : m_rowName;
}

bool COdbcExport::IntegerForm(const std::string& value, std::string& integer) const {
    integer = value;
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!NumberSpan(value, begin, end)) return true;
    const int64_t limit = m_integerBits >= 64   ? INT64_MAX
                          : m_integerBits == 53 ? (int64_t{1} << 53)
                                                : INT32_MAX;
    // An integer literal is taken exactly, whatever a double would make of it.
    int64_t whole = 0;
    const auto [stop, failure] = std::from_chars(begin, end, whole);
    if (failure == std::errc() && stop == end) {
        if (whole > limit || whole < -limit - (m_integerBits == 53 ? 0 : 1)) return false;
        integer = std::to_string(whole);
        return true;
    }
    if (failure == std::errc::result_out_of_range && stop == end) return false;
    double number = 0;
    const auto read = std::from_chars(begin, end, number);
    // A value that is no number goes as it is (the target takes or refuses it as a text).
    if (read.ec != std::errc() || read.ptr != end) return read.ec != std::errc::result_out_of_range;
    // Past 2^53 a double no longer tells whole numbers apart: only an integer literal is taken there.
    if (!std::isfinite(number) || std::floor(number) != number || std::fabs(number) > 9007199254740992.0 ||
        number > static_cast<double>(limit) || number < -static_cast<double>(limit) - 1)
        return false;
    integer = std::to_string(static_cast<int64_t>(number));
    return true;
}

bool COdbcExport::AskGoOn(const std::string& error, const std::string& statement) {
    return QrMessageBox(error + "\nSQL:\n" + statement, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
}

int COdbcExport::WriteRow(int n) {
    if (!m_writer) return 1;
    const int count = static_cast<int>(m_values.size());
    if (n < 0 || n > count) n = count;
    const int first = m_nRows++;
    if (first == 0) {
        const std::string q = m_writer->GetQuote();
        const std::string product = m_writer->GetProductName();
        m_create = "CREATE TABLE  " + q + m_writeTable + q + " ( ";
        m_insert = "INSERT INTO  " + q + m_writeTable + q + "  (";
        std::string markers;
        std::vector<std::string> names;
        std::vector<QrExportColumnKind> kinds;
        const QrExportIntegerType integer = m_writer->GetIntegerType();
        m_integerBits = !integer.name.empty() ? integer.bits : m_bWorkbook ? 53 : 32;
        for (int k = 0; k < n; ++k) {
            const std::string name = QrExportCleanName(m_names[static_cast<size_t>(k)], kQrExportNameChars);
            const QrExportColumnKind kind = m_kinds[static_cast<size_t>(k)];
            const std::string item = (k ? "," : "") + q + name + q;
            m_create += item + (kind == QrExportColumnKind::Integer && !integer.name.empty()
                                    ? " " + integer.name + " "
                                    : SqlType(product, kind, m_types[static_cast<size_t>(k)]));
            m_insert += item;
            markers += k ? ",?" : "?";
            names.push_back(name);
            kinds.push_back(kind);
        }
        m_create += ")";
        m_insert += ") VALUES (" + markers + ")";
        std::string error;
        if (!m_writer->BeginTable(m_create, m_insert, names, kinds, error)) {
            m_error = error;
            QrMessageBox(error + "\nSQL:\n" + m_create, MB_OK | MB_ICONSTOP);
            m_writer.reset();
            return 1;
        }
        m_bTableReady = true;
    }
    if (!m_bTableReady) return 1;

    // The row's vectors are kept from row to row, their texts' storage with them.
    std::vector<std::string>& values = m_rowValues;
    std::vector<bool>& has = m_rowHas;
    values.resize(static_cast<size_t>(n));
    has.assign(static_cast<size_t>(n), true);
    for (int k = 0; k < n; ++k) {
        const std::string& value = m_values[static_cast<size_t>(k)];
        switch (m_kinds[static_cast<size_t>(k)]) {
            case QrExportColumnKind::Date:
                // A workbook writes the value as it is (a date cell, else a text cell); a data source's
                // timestamp column gets the date rebuilt from what was read, or NULL where there is none
                // (an empty value, a day its month does not have, a text), never another date.
                if (m_bWorkbook) {
                    values[static_cast<size_t>(k)] = value;
                } else if (DateValue date; ParseDate(value, date)) {
                    values[static_cast<size_t>(k)] = DateText(date);
                } else {
                    values[static_cast<size_t>(k)].clear();
                    has[static_cast<size_t>(k)] = false;
                }
                break;
            case QrExportColumnKind::Text:
                values[static_cast<size_t>(k)] = value;
                break;
            case QrExportColumnKind::Integer:
                if (!IntegerForm(value, values[static_cast<size_t>(k)])) {
                    m_error = "The value " + value + " of the field " + m_names[static_cast<size_t>(k)] +
                              " in " + RowName(first) +
                              " does not fit its column of whole numbers. Nothing was rounded: the export "
                              "stops.";
                    return 1;
                }
                has[static_cast<size_t>(k)] = !value.empty();
                break;
            case QrExportColumnKind::Number:
                values[static_cast<size_t>(k)] = value;
                has[static_cast<size_t>(k)] = !value.empty();
                break;
        }
    }
    const std::string row = RowName(first);
    // A workbook cell holds at most 32,767 characters as spreadsheet programs count them (UTF-16 units: a
    // letter beyond U+FFFF counts two), and the file holds no more in a cell's text, where each character
    // XML cannot carry takes the 7 of its escape ("_x000D_" for a carriage return): a longer value would be
    // cut or refused half-written, so the export stops before the row and says which value it is.
    if (m_bWorkbook) {
        for (int k = 0; k < n; ++k) {
            const std::string& value = values[static_cast<size_t>(k)];
            if (value.size() <= kXlsxCellChars / 7) continue;
            const size_t units = QrUtf16Length(value);
            const size_t written = QrXlsxCellLength(value);
            if (units <= kXlsxCellChars && written <= kXlsxCellChars) continue;
            m_error =
                "The value of the field " + m_names[static_cast<size_t>(k)] + " in " + row + " has " +
                (units > kXlsxCellChars
                     ? std::to_string(units) +
                           " characters as a spreadsheet counts them (a letter beyond U+FFFF counts two)"
                     : std::to_string(written) +
                           " characters as the workbook file writes them (a carriage return, a "
                           "control character, U+FFFE or a text like \"_x0041_\" takes 7 there)") +
                "; a workbook cell holds at most 32767. Nothing was cut: the export stops.";
            return 1;
        }
    }
    std::vector<std::optional<double>>& numbers = m_rowNumbers;
    numbers.assign(m_numbers.begin(), m_numbers.begin() + n);
    std::string error;
    if (!m_writer->InsertRow(values, has, numbers, error)) {
        m_error = row + ": " + error;
        return AskGoOn(m_error, m_insert) ? 0 : 1;
    }
    for (std::string& value : m_values) value.clear();
    for (std::optional<double>& number : m_numbers) number.reset();
    return 0;
}

bool COdbcExport::Close() {
    if (!m_writer) return m_error.empty();
    std::string error;
    bool ok = m_writer->Finish(error);
    if (ok && m_bTableReady && m_writeTable != m_tableName) {
        // The complete working table takes the place of the earlier one.
        m_writer->DropTable(DropStatement(m_tableName));
        const std::string q = m_writer->GetQuote();
        ok = m_writer->Execute("ALTER TABLE " + q + m_writeTable + q + " RENAME TO " + q + m_tableName + q,
                               error);
    }
    m_writer.reset();
    if (!ok) m_error = error;
    return ok;
}

void COdbcExport::Abandon() {
    if (!m_writer) return;
    m_writer->Rollback();
    if (m_bTableReady && m_writeTable != m_tableName) m_writer->DropTable(DropStatement(m_writeTable));
    m_writer.reset();
}
