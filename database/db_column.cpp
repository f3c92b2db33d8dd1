/*
 * Turns a typed column value into raw text, display text and a number, and builds source columns
 * together with the analysis field they feed. The value type T selects its branch at compile time.
 * Display text of floating-point values starts from six decimals and passes through
 * FormatValueText, while dates are formatted by the attached analysis field. The adapters'
 * constructors attach that field through Attach; QrCreateCategoryColumn picks an adapter from a
 * provider category and can then swap in a saved date field.
 */
#include "database/db_column.h"

#include <charconv>
#include <cstdio>
#include <type_traits>

#include "common/dates.h"
#include "common/intl.h"
#include "common/numtext.h"
#include "database/jet/jet_database.h"
#include "model/field.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"

namespace {

// The largest double has 309 digits before the point, so sign, point and six decimals still fit in
// 400 characters. 1.5 becomes "1.500000", with a point whatever the locale.
std::string Fixed(double value) {
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0.000000");
}

bool ValidDate(const QrOleDate& d) {
    return d.status == 0;
}

// The day number of a date: (year - 1) x 365 + (year - 1) / 4 + day of the year - 1.
double DayNumber(const QrOleDate& d) {
    if (!ValidDate(d)) return 0;
    const jet::CivilDate c = jet::OleDayToCivil(d.days);
    return static_cast<double>(QrColumnDayNumber(c.year, c.month, c.day));
}

// A column value as a double; a single-precision value as the number its shortest text gives.
template <class T>
double AsDouble(T value) {
    // Widening 0.1f directly would give 0.10000000149 and carry those extra digits into texts and
    // numbers.
    if constexpr (std::is_same_v<T, float>)
        return QrFloatDecimal(value);
    else
        return static_cast<double>(value);
}

}  // namespace

// Gives 0 for text without a number, for an overflow such as "1e999", and when the number runs
// straight into other characters: " 12.5 kg" gives 12.5, "12kg" gives 0. The result does not tell
// a real zero from a failure.
double QrLeadingNumber(const std::string& text) {
    const char* begin = text.c_str();
    size_t i = 0;
    while (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\f' ||
           text[i] == '\v')
        ++i;
    // from_chars accepts neither leading blanks nor a plus sign, so both are consumed by hand and
    // the sign is applied at the end.
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    double v = 0;
    auto [end, ec] = std::from_chars(begin + i, begin + text.size(), v);
    if (ec != std::errc() || end == begin + i) return 0;
    if (*end != '\0' && *end != ' ') return 0;
    return negative ? -v : v;
}

// ---- texts, numbers and display forms per value type ---------------------------------------------------

template <class T>
std::string CDaoGenericField<T>::GetValueText(bool display) {
    if constexpr (std::is_same_v<T, std::string>) {
        return m_value;
    } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
        std::string text;
        // The bytes 41 00 42 (hex) read "A.B".
        for (size_t i = 0; i < m_value.size() && i < 50; ++i)
            text += m_value[i] ? static_cast<char>(m_value[i]) : '.';
        return text;
    } else if constexpr (std::is_same_v<T, QrDaoYesNo>) {
        return m_value.value == 1 ? "Yes" : m_value.value == 0 ? "No" : "";
    } else if constexpr (std::is_same_v<T, QrOleDate>) {
        if (!ValidDate(m_value)) return display ? "\\??" : "000000";
        const jet::CivilDate c = jet::OleDayToCivil(m_value.days);
        if (display) {
            // Without an analysis field there is no date form to apply, and the display text stays
            // empty.
            std::string text;
            if (m_pField) m_pField->FormatDateValue(c.year, c.month, c.day, text);
            return text;
        }
        // Bit 0 of the kind word selects the date's own text; otherwise, or without a field, the
        // day number is written.
        if (m_pField && (m_pField->GetKind() & 1)) return jet::OleDateText(m_value.days);
        return std::to_string(static_cast<int64_t>(DayNumber(m_value)));
    } else {
        std::string text;
        if constexpr (std::is_same_v<T, QrCurrency>)
            text = jet::CurrencyText(m_value.amount);
        else if constexpr (std::is_floating_point_v<T>)
            // The raw text is the shortest that reads back as the number ("302300", "1.5"), as a text
            // source gives it; the display form starts from six decimals and takes the regional ones.
            text = display ? Fixed(AsDouble(m_value)) : QrFormatPlain(AsDouble(m_value));
        else
            return std::to_string(m_value);
        if (display) FormatValueText(text);
        return text;
    }
}

// Currency is scaled back from ten-thousandths: an amount of 12500 gives 1.25. Bytes give 0, as
// does a date that is not valid; a valid date gives its day number, which drops the time of day.
template <class T>
double CDaoGenericField<T>::GetValueAsDouble() {
    if constexpr (std::is_same_v<T, std::string>)
        return QrLeadingNumber(m_value);
    else if constexpr (std::is_same_v<T, std::vector<uint8_t>>)
        return 0;
    else if constexpr (std::is_same_v<T, QrDaoYesNo>)
        return m_value.value;
    else if constexpr (std::is_same_v<T, QrCurrency>)
        return static_cast<double>(m_value.amount) * 0.0001;
    else if constexpr (std::is_same_v<T, QrOleDate>)
        return DayNumber(m_value);
    else
        return AsDouble(m_value);
}

// Edits the text in place; value types without a branch here, such as text, bytes and yes/no,
// leave it unchanged.
template <class T>
void CDaoGenericField<T>::FormatValueText(std::string& text) {
    if constexpr (std::is_same_v<T, double>) {
        // Type code 2: no decimal part.
        if (m_nSqlType == 2) {
            // The decimals are cut, not rounded: "2.900000" becomes "2".
            const size_t point = text.rfind('.');
            if (point != std::string::npos) text.resize(point);
            return;
        }
        AdjustDecimals(text, QrRegional().digits);
    } else if constexpr (std::is_same_v<T, float>) {
        AdjustDecimals(text, QrRegional().digits);
    } else if constexpr (std::is_same_v<T, QrCurrency>) {
        AdjustDecimals(text, QrRegional().currencyDigits);
    } else if constexpr (std::is_same_v<T, QrOleDate>) {
        // Fields of origin 3 are accepted along with date fields. Text that does not parse as a
        // calendar date stays as it came.
        if (!m_pField || !(m_pField->IsDate() || m_pField->GetOrigin() == 3)) return;
        DayMonthYear dmy;
        dmy.Parse(text);
        if (dmy.IsCalendarDate()) m_pField->FormatDateParts(dmy.day, dmy.month, dmy.year, text);
    }
}

// The header declares these instantiations extern, so a new value type needs a line both there and
// here, or its members do not link.
template class CDaoGenericField<std::string>;
template class CDaoGenericField<std::vector<uint8_t>>;
template class CDaoGenericField<uint8_t>;
template class CDaoGenericField<int16_t>;
template class CDaoGenericField<int32_t>;
template class CDaoGenericField<QrDaoYesNo>;
template class CDaoGenericField<float>;
template class CDaoGenericField<double>;
template class CDaoGenericField<QrCurrency>;
template class CDaoGenericField<QrOleDate>;

// ---- adapters ------------------------------------------------------------------------------------------

namespace {

std::unique_ptr<CQrField> MakeQuality(const std::string& name, int16_t index, const QrFieldWords& w) {
    return std::make_unique<CQrQualityHashedField>(name, index, w.kind, w.flag, w.ifUse, w.thenUse);
}

std::unique_ptr<CQrField> MakeQuantity(const std::string& name, int16_t index, const QrFieldWords& w,
                                       int subtype) {
    return std::make_unique<CQrQuantityField>(name, index, w.kind, w.flag, w.ifUse, w.thenUse, subtype);
}

// A date held as a number: kind word 1 and subtype 1 whatever the caller gives, shown in the short-date form.
std::unique_ptr<CQrField> MakeDate(const std::string& name, int16_t index, const QrFieldWords& w) {
    auto field = std::make_unique<CQrDateQuantityField>(name, index, w.flag, w.ifUse, w.thenUse);
    field->SetOrigin(1);
    field->SetSubtype(1);
    std::string format;
    BuildDateFormat(format);
    field->SetDisplayFormat(format);
    return field;
}

// Takes a callable rather than a finished field, so that the allocation happens inside the try
// block. Exceptions other than bad_alloc pass to the caller.
template <class F>
void Attach(COdbcField& column, F&& make) {
    try {
        column.SetAnalysisField(make());
    } catch (const std::bad_alloc&) {
        // The column stays without analysis field.
    }
}

}  // namespace

// Dates get a quantity field although this is the categorical adapter, because MakeDate holds them
// as numbers; text gets a hashed field.
template <class T>
CQrDaoGenericQualityField<T>::CQrDaoGenericQualityField(const std::string& name, int32_t typeCode,
                                                        int16_t index, QrFieldWords words)
    : CDaoGenericField<T>(name, typeCode) {
    if constexpr (std::is_same_v<T, QrOleDate>)
        Attach(*this, [&] { return MakeDate(name, index, words); });
    else
        Attach(*this, [&] { return MakeQuality(name, index, words); });
}

// Currency has subtype 1 whatever the words say; the other types take the subtype given.
template <class T>
CQrDaoGenericQuantityField<T>::CQrDaoGenericQuantityField(const std::string& name, int32_t typeCode,
                                                          int16_t index, QrFieldWords words)
    : CDaoGenericField<T>(name, typeCode) {
    const int subtype = std::is_same_v<T, QrCurrency> ? 1 : words.subtype;
    Attach(*this, [&] { return MakeQuantity(name, index, words, subtype); });
}

CQrDaoBOOLField::CQrDaoBOOLField(const std::string& name, int32_t typeCode, int16_t index, QrFieldWords words)
    : CDaoGenericField<QrDaoYesNo>(name, typeCode) {
    Attach(*this, [&] { return MakeQuality(name, index, words); });
}

// The bound address is the mirrored double, not the amount, so the double matches the amount only
// after UpdateDouble. Unlike the plain currency adapter, this one keeps the subtype of the words.
CQrDaoGenericQuantityConvertField::CQrDaoGenericQuantityConvertField(const std::string& name,
                                                                     int32_t typeCode, int16_t index,
                                                                     QrFieldWords words)
    : CDaoGenericConvertField(name, typeCode) {
    Attach(*this, [&] { return MakeQuantity(name, index, words, words.subtype); });
}

// The adapters' constructors are defined in this source, so other value types would compile
// against the header but not link.
template class CQrDaoGenericQualityField<std::string>;
template class CQrDaoGenericQualityField<QrOleDate>;
template class CQrDaoGenericQuantityField<std::vector<uint8_t>>;
template class CQrDaoGenericQuantityField<uint8_t>;
template class CQrDaoGenericQuantityField<int16_t>;
template class CQrDaoGenericQuantityField<int32_t>;
template class CQrDaoGenericQuantityField<QrDaoYesNo>;
template class CQrDaoGenericQuantityField<float>;
template class CQrDaoGenericQuantityField<double>;
template class CQrDaoGenericQuantityField<QrCurrency>;

// The category also becomes the column's type code. An unknown category and a failed allocation
// both give null, so callers must test the result; a savedDate passed in is then destroyed.
std::unique_ptr<COdbcField> QrCreateCategoryColumn(const std::string& name, int32_t category, int16_t index,
                                                   std::unique_ptr<CQrField> savedDate) {
    const QrFieldWords number{1, 0, 1, 1, 1};
    const QrFieldWords text{0, 0, 1, 1, 1};
    std::unique_ptr<COdbcField> column;
    try {
        switch (category) {
            case QrCategoryBinary:
                column = std::make_unique<CQrDaoGenericQuantityField<std::vector<uint8_t>>>(name, category,
                                                                                            index, number);
                break;
            case QrCategoryYesNo:  // the provider delivers yes/no as text
            case QrCategoryText:
                column =
                    std::make_unique<CQrDaoGenericQualityField<std::string>>(name, category, index, text);
                break;
            // Type code 2 does not trigger the no-decimals rule of FormatValueText here, since
            // that rule applies to double columns alone.
            case QrCategoryByte:
                column = std::make_unique<CQrDaoGenericQuantityField<uint8_t>>(name, category, index, number);
                break;
            case QrCategoryCurrency:
                column =
                    std::make_unique<CQrDaoGenericQuantityField<QrCurrency>>(name, category, index, number);
                break;
            // The quality adapter has the branch that builds a date field; the quantity adapter is
            // not instantiated for QrOleDate.
            case QrCategoryDate:
                column =
                    std::make_unique<CQrDaoGenericQualityField<QrOleDate>>(name, category, index, number);
                break;
            // Whole numbers stay exact in a double up to 2^53; larger ones may be rounded.
            case QrCategoryDouble:
            case QrCategoryBigInt:  // a double holds every whole number a table of records needs
                column = std::make_unique<CQrDaoGenericQuantityField<double>>(name, category, index, number);
                break;
            case QrCategoryLong:
                column = std::make_unique<CQrDaoGenericQuantityField<int32_t>>(name, category, index, number);
                break;
            case QrCategoryShort:
                column = std::make_unique<CQrDaoGenericQuantityField<int16_t>>(name, category, index, number);
                break;
            case QrCategoryFloat:
                column = std::make_unique<CQrDaoGenericQuantityField<float>>(name, category, index, number);
                break;
            default:
                return nullptr;
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Replaces the field the constructor has just attached, whatever the category, so the caller
    // decides when a saved field fits.
    if (savedDate) column->SetAnalysisField(std::move(savedDate));
    return column;
}
