// Source columns and the program's record field exchange routines.
//
// FormatNumberTextDecimals (text, wanted decimals):
//   1. an empty text, a negative wanted count or a text without "." is left as it is;
//   2. with fewer decimals than wanted, "0" characters are appended;
//   3. with more, trailing "0" characters beyond the wanted count are removed;
//   4. when decimals remain beyond the wanted count, the wanted count rises to them;
//   5. "." becomes the program's decimal separator when that is not ".".
#include "input/odbc_field.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <type_traits>

#include "common/dates.h"
#include "common/intl.h"
#include "common/numtext.h"
#include "model/field.h"

namespace {

// Reads a number at the start of text the way the C library's string-to-double conversion does in the C
// locale (leading blanks, a sign); `end` receives the position after it. False when no number starts it.
bool ReadLeadingDouble(const std::string& text, double& value, size_t& end) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\f' || text[i] == '\v'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Only decimal forms: no "inf", "nan" or hexadecimal numbers.
    if (i >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'))
        return false;
    double v = 0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    auto [ptr, ec] =
        std::from_chars(first, last, v, std::chars_format::fixed | std::chars_format::scientific);
    if (ec == std::errc::invalid_argument || ptr == first) return false;
    if (ec == std::errc::result_out_of_range) v = 0;
    value = negative ? -v : v;
    end = static_cast<size_t>(ptr - text.data());
    return true;
}

double ReadDouble(const std::string& text) {
    double v = 0;
    size_t end = 0;
    return ReadLeadingDouble(text, v, end) ? v : 0.0;
}

std::string FixedText(double value) {
    char buffer[400];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (ec != std::errc()) return "0.000000";
    return std::string(buffer, ptr);
}

bool IsCategoricalField(const CQrField* field) {
    return field && (field->GetKind() & 1) != 0;
}

// The framework-like exchange of a plain value whose NULL is stored as `empty`.
template <class T>
void ExchangeNullAs(CFieldExchange& fx, const std::string& column, T& value, T empty, int32_t cType,
                    int32_t byteLength, int32_t precision, bool keepLowByte) {
    switch (fx.m_nOperation) {
        case CFieldExchange::Fixup: {
            auto& c = fx.GetColumn(column);
            // A NaN or an infinity (a database's "NaN", "Infinity") is no number of the column: it is empty,
            // as a NULL is.
            bool finite = true;
            if constexpr (std::is_floating_point_v<T>) finite = std::isfinite(value);
            if (c.length == kQrNullData || !finite) {
                c.isNull = true;
                value = empty;
            } else {
                c.isNull = false;
                if (keepLowByte) value = static_cast<T>(static_cast<int64_t>(value) & 0xFF);
            }
            break;
        }
        case CFieldExchange::MarkForAddNew: {
            auto& c = fx.GetColumn(column);
            if (!c.isDirty && value != empty) {
                c.isDirty = true;
                c.isNull = false;
            }
            break;
        }
        case CFieldExchange::MarkForUpdate: {
            auto& c = fx.GetColumn(column);
            if (value != empty) c.isNull = false;
            break;
        }
        case CFieldExchange::SetFieldNull: {
            auto& c = fx.GetColumn(column);
            if (fx.m_bNull) {
                value = empty;
                c.length = kQrNullData;
                c.isNull = true;
            } else {
                c.length = byteLength;
                c.isNull = false;
            }
            break;
        }
        case CFieldExchange::AllocCache:
            fx.GetColumn(column).cacheType = cType;
            break;
        default:
            fx.Default(column, &value, cType, byteLength, precision);
            break;
    }
}

// A decimal value's text that no double holds (PostgreSQL's "NaN", "Infinity", a numeric past a double's
// range) makes the value empty, as a NULL is: true when it did (the text is cleared). One nearer zero than
// the smallest double is read, as 0.
bool EmptyUnlessNumber(CFieldExchange& fx, const std::string& column, std::string& text) {
    auto& c = fx.GetColumn(column);
    double number = 0;
    if (c.isNull || QrParseDoubleOrTinyTrimmed(text, number)) return false;
    c.isNull = true;
    text.clear();
    return true;
}

}  // namespace

void RFX_IntNullAsZero(CFieldExchange& fx, const std::string& column, int32_t& value) {
    ExchangeNullAs<int32_t>(fx, column, value, 0, QrCTypeLong, 4, 5, false);
}
void RFX_LongNullAsZero(CFieldExchange& fx, const std::string& column, int32_t& value) {
    ExchangeNullAs<int32_t>(fx, column, value, 0, QrCTypeLong, 4, 10, false);
}
void RFX_ByteNullAsZero(CFieldExchange& fx, const std::string& column, uint8_t& value) {
    ExchangeNullAs<uint8_t>(fx, column, value, 0, QrCTypeTinyInt, 1, 3, false);
}
void RFX_BoolNullAsTwo(CFieldExchange& fx, const std::string& column, int32_t& value) {
    ExchangeNullAs<int32_t>(fx, column, value, 2, QrCTypeBit, 4, 1, true);
}
void RFX_SingleNullAsZero(CFieldExchange& fx, const std::string& column, float& value) {
    ExchangeNullAs<float>(fx, column, value, 0.0f, QrCTypeFloat, 4, 13, false);
}
void RFX_DoubleNullAsZero(CFieldExchange& fx, const std::string& column, double& value) {
    ExchangeNullAs<double>(fx, column, value, 0.0, QrCTypeDouble, 8, 22, false);
}

void RFX_DateNullAsInvalid(CFieldExchange& fx, const std::string& column, time_t& value) {
    if (fx.m_nOperation != CFieldExchange::Fixup) {
        if (fx.m_nOperation == CFieldExchange::AllocCache) {
            fx.GetColumn(column).cacheType = QrCTypeTimestamp;
            return;
        }
        CFieldExchange::Timestamp ts;
        fx.ExchangeTimestamp(column, ts);
        return;
    }
    auto& c = fx.GetColumn(column);
    CFieldExchange::Timestamp ts;
    fx.ExchangeTimestamp(column, ts);
    // Every calendar date is a date (before 1970 and after 2038 too); only a missing or impossible value
    // is empty.
    if (c.length == kQrNullData || !IsCivilDate(ts.year, ts.month, ts.day) || ts.hour > 23 ||
        ts.minute > 59 || ts.second > 61) {
        c.isNull = true;
        value = -1;
        return;
    }
    c.isNull = false;
    std::tm tm{};
    tm.tm_year = ts.year - 1900;
    tm.tm_mon = ts.month - 1;
    tm.tm_mday = ts.day;
    tm.tm_hour = ts.hour;
    tm.tm_min = ts.minute;
    tm.tm_sec = ts.second;
    tm.tm_isdst = -1;
    value = std::mktime(&tm);
}

void FormatNumberTextDecimals(std::string& text, int16_t& wanted) {
    if (text.empty() || wanted < 0) return;
    const size_t point = text.find('.');
    if (point == std::string::npos) return;
    size_t decimals = text.size() - point - 1;
    const auto want = static_cast<size_t>(wanted);
    if (decimals < want) {
        text.append(want - decimals, '0');
    } else if (decimals > want) {
        while (decimals > want && text.back() == '0') {
            text.pop_back();
            --decimals;
        }
        // Digits beyond the wanted count that are all "9" (a binary fraction such as 3.12999999): the text
        // is cut at the wanted count and its last kept digit rounded up, the carry going as far as it must
        // ("9.99" to one decimal gives "10.0"); the wanted count stays.
        if (decimals > want && text.find_first_not_of('9', point + 1 + want) == std::string::npos) {
            text.resize(point + 1 + want);
            size_t i = text.size();
            bool carry = true;
            while (carry && i > 0) {
                --i;
                if (text[i] == '.') continue;
                if (text[i] < '0' || text[i] > '9') break;
                if (text[i] == '9') {
                    text[i] = '0';
                } else {
                    ++text[i];
                    carry = false;
                }
            }
            if (carry) {
                // Past the first digit (after a sign, if any): one more digit in front.
                const size_t first = (text[0] == '-' || text[0] == '+') ? 1 : 0;
                text.insert(text.begin() + static_cast<long>(first), '1');
            }
            if (!text.empty() && text.back() == '.') text.pop_back();
            decimals = want;
        }
        if (decimals > want) wanted = static_cast<int16_t>(decimals);
    }
    if (QrRegional().decimal != ".") text.replace(point, 1, QrRegional().decimal);
}

int64_t QrColumnDayNumber(int year, int month, int day) {
    static const int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    if (month < 1 || month > 12) return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int64_t dayOfYear = kBefore[month - 1] + day + (leap && month > 2 ? 1 : 0);
    const int64_t y = year - 1;
    return dayOfYear + 365 * y + y / 4 - 1;
}

// ---- COdbcField ------------------------------------------------------------------------------------------

COdbcField::COdbcField(std::string name, int32_t sqlType)
    : m_strName(std::move(name)),
      m_strQuotedName(QuoteName(m_strName)),
      m_nSqlType(sqlType),
      m_nDisplayDecimals(static_cast<int16_t>(QrRegional().currencyDigits)),
      m_nDecimalsSource(static_cast<int16_t>(QrRegional().currencyDigits)) {}

COdbcField::~COdbcField() = default;

std::string COdbcField::QuoteName(const std::string& name) {
    std::string quoted = "[";
    for (char c : name) {
        if (c == '.')
            quoted += "].[";
        else
            quoted += c;
    }
    quoted += "]";
    return quoted;
}

void COdbcField::SetAnalysisField(std::unique_ptr<CQrField> field) {
    m_pField = std::move(field);
}

std::unique_ptr<CQrField> COdbcField::ReleaseAnalysisField() {
    return std::move(m_pField);
}

void COdbcField::AdjustDecimals(std::string& text, int programDecimals) {
    if (m_nDecimalsSource != programDecimals) {
        m_nDisplayDecimals = static_cast<int16_t>(programDecimals);
        m_nDecimalsSource = static_cast<int16_t>(programDecimals);
    }
    FormatNumberTextDecimals(text, m_nDisplayDecimals);
}

std::string COdbcField::RealValueText(double value, bool display) {
    // The raw text is the shortest that reads back as the number, as a text source gives it.
    if (!display) return QrFormatPlain(value);
    std::string text = FixedText(value);
    AdjustDecimals(text, QrRegional().digits);
    return text;
}

// ---- typed columns -------------------------------------------------------------------------------------

void COdbcCharField::ExchangeValue(CFieldExchange& fx) {
    fx.ExchangeText(m_strQuotedName, m_value, 255, m_nSqlType);
}

std::string COdbcCharField::GetValueText(bool) {
    return m_value;
}

double COdbcCharField::GetValueAsDouble() {
    double v = 0;
    size_t end = 0;
    if (!ReadLeadingDouble(m_value, v, end)) return 0.0;
    if (end < m_value.size() && m_value[end] != ' ') return 0.0;
    return v;
}

void COdbcBinaryField::ExchangeValue(CFieldExchange& fx) {
    fx.ExchangeBinary(m_strQuotedName, m_value, 255);
}

void COdbcDecimalField::ExchangeValue(CFieldExchange& fx) {
    fx.ExchangeText(m_strQuotedName, m_text, 255, m_nSqlType);
    if (fx.m_nOperation == CFieldExchange::Fixup)
        m_value = EmptyUnlessNumber(fx, m_strQuotedName, m_text) ? 0.0 : ReadDouble(m_text);
}

void COdbcDateField::ExchangeValue(CFieldExchange& fx) {
    RFX_DateNullAsInvalid(fx, m_strQuotedName, m_value);
}

std::string COdbcDateField::GetValueText(bool display) {
    if (m_value == 0 || m_value == -1) return display ? "\\??" : "000000";
    std::string text;
    if (display) {
        FormatLongDate(text, m_value);
        return text;
    }
    std::tm tm{};
    localtime_r(&m_value, &tm);
    if (IsCategoricalField(m_pField.get())) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%02d%02d%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
        return buffer;
    }
    return std::to_string(QrColumnDayNumber(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
}

double COdbcDateField::GetValueAsDouble() {
    if (m_value == 0 || m_value == -1) return 0.0;
    std::tm tm{};
    localtime_r(&m_value, &tm);
    return static_cast<double>(QrColumnDayNumber(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
}

void COdbcNumericField::ExchangeValue(CFieldExchange& fx) {
    fx.ExchangeText(m_strQuotedName, m_text, 255, m_nSqlType);
    if (fx.m_nOperation == CFieldExchange::Fixup) {
        if (EmptyUnlessNumber(fx, m_strQuotedName, m_text)) {
            m_value = 0;
            return;
        }
        // The standard string-to-long conversion, in the C locale.
        m_value = static_cast<int32_t>(std::strtol(m_text.c_str(), nullptr, 10));
    }
}

std::string COdbcNumericField::GetValueText(bool display) {
    std::string text = m_text;
    if (display) AdjustDecimals(text, QrRegional().currencyDigits);
    return text;
}

double COdbcNumericField::GetValueAsDouble() {
    return ReadDouble(m_text);
}

void COdbcBoolField::ExchangeValue(CFieldExchange& fx) {
    RFX_BoolNullAsTwo(fx, m_strQuotedName, m_value);
}

std::string COdbcBoolField::GetValueText(bool) {
    if (m_value == 1) return "Yes";
    if (m_value == 0) return "No";
    return {};
}
