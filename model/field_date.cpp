/*
 * Turns the date texts of a column into small integer codes, and codes back into display text,
 * labels and digits. A distinct valid date becomes one packed key; code i belongs to key position
 * i - 1, and code 0 stands for empty or unreadable text, so counts and parts have one entry more
 * than the keys. An unsplit field counts dates through AddValueText, drops rare ones in EndValues
 * and then only looks codes up. A split field skips that pass, interns during lookup and tallies
 * the date parts alongside. RebuildValueHashing, RemapValueCode and ReleaseWorkData must run in
 * this order, since the last clears the code map the second reads.
 */
#include "model/field_date.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "common/columnstring.h"
#include "common/dates.h"
#include "common/exceptions.h"
#include "common/intl.h"
#include "common/stringtable.h"
#include "model/field_archive.h"
#include "model/field_quantity.h"
#include "model/saved_field.h"
#include "model/value_dictionary.h"

// On both paths the outputs are assigned only after the calendar check, so a failed read leaves
// the caller's variables untouched.
bool QrReadDayMonthYear(std::string_view text, int& year, int& month, int& day) {
    // Eight digits DDMMYYYY, the form the text reader leaves dates in, are read from their places; the
    // general parse below reads them alike.
    if (text.size() == 8 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const auto digit = [&text](size_t i) { return text[i] - '0'; };
        const int d = 10 * digit(0) + digit(1);
        const int m = 10 * digit(2) + digit(3);
        int y = 1000 * digit(4) + 100 * digit(5) + 10 * digit(6) + digit(7);
        // A year below 100 means the last four digits were 00YY: 01020037 gives 2037, 01020038
        // gives 1938.
        if (y < 100) y += y > 37 ? 1900 : 2000;
        if (d < 1 || d > 31 || m < 1 || m > 12 || y > 9998 || !IsCivilDate(y, m, d)) return false;
        year = y;
        month = m;
        day = d;
        return true;
    }
    DayMonthYear date;
    date.Parse(QrTrimmedBlanks(text));
    if (!date.IsValid()) return false;
    // The parser counts month and day from 0, so 15 March arrives as month 2, day 14 and both are
    // raised by 1 first.
    if (!IsCivilDate(date.year, date.month + 1, date.day + 1)) return false;
    year = date.year;
    month = date.month + 1;
    day = date.day + 1;
    return true;
}

int QrDayOfWeek(int year, int month, int day) {
    return CivilWeekday(year, month, day) + 1;
}

QR_IMPLEMENT_SERIAL(CQrDateField, CQrQualityField, 7)

CQrDateField::CQrDateField() {
    m_nOrigin = QrOriginNumberOrDate;
    // Entry 0 belongs to the empty value and must exist before the first date comes, because
    // unreadable text adds to it without a check.
    m_arrCounts.assign(1, 0);
    m_arrParts.assign(1, ValueParts());
}

CQrDateField::CQrDateField(std::string name, int fieldNumber, int emptyAsValue, int ifUse, int thenUse,
                           int split)
    : CQrQualityField(std::move(name), fieldNumber, QrOriginNumberOrDate, emptyAsValue, ifUse, thenUse),
      m_bSplit(split) {
    BuildDateFormat(m_strFormat);
    m_arrCounts.assign(1, 0);
    m_arrParts.assign(1, ValueParts());
}

CQrDateField::~CQrDateField() = default;

// Returns the date tables to their freshly constructed state, with the entry for code 0 in place;
// the display format, the split flag and the group starts are left alone.
void CQrDateField::ClearDates() {
    m_arrCodeMap.clear();
    for (int part = 0; part < 4; ++part) {
        m_arrPartValues[part].clear();
        m_arrPartCounts[part].clear();
        m_nInUse[part] = 0;
        m_nDominant[part] = -1;
        m_nSmallest[part] = 0xFFFFFFFFu;
    }
    m_arrKeys.clear();
    m_mapKeys.clear();
    m_arrParts.assign(1, ValueParts());
    m_arrCounts.assign(1, 0);
}

void CQrDateField::ResetValues() {
    CQrQualityField::ResetValues();
    ClearDates();
}

// Only validity is tested: apart from its outer blanks the text comes back as given, not in a
// normal form.
std::string CQrDateField::ReadDate(const std::string& text) {
    std::string trimmed = QrTrimBlanks(text);
    int year = 0, month = 0, day = 0;
    if (!QrReadDayMonthYear(trimmed, year, month, day)) return {};
    return trimmed;
}

// The result is a position in m_arrKeys, one less than the value's code, so 0 is a hit and -1 a
// miss.
int CQrDateField::FindKey(QrPackedDate key) const {
    const auto found = m_mapKeys.find(key);
    return found == m_mapKeys.end() ? -1 : found->second;
}

// A new date extends keys, map, counts and parts together. Its code is the number of keys after
// the push, so the first date gets code 1. Unreadable text gives 0 and running out of memory gives
// -1.
int CQrDateField::InternValueWithCount(std::string_view text, uint32_t n) {
    int year = 0, month = 0, day = 0;
    if (!QrReadDayMonthYear(text, year, month, day)) {
        m_arrCounts[0] += n;
        return 0;
    }
    try {
        const QrPackedDate key = QrPackDate(year, month, day);
        int code = 0;
        const int position = FindKey(key);
        if (position >= 0) {
            code = position + 1;
            m_arrCounts[static_cast<size_t>(code)] += n;
        } else {
            // The dictionary holds at most 16000 values (codes below the value-part codes); a further date
            // gets code 0 and no count.
            if (m_arrCounts.size() >= QR_MAX_DICTIONARY_VALUES) return 0;
            m_arrKeys.push_back(key);
            m_mapKeys.emplace(key, static_cast<int32_t>(m_arrKeys.size() - 1));
            code = static_cast<int>(m_arrKeys.size());
            m_arrCounts.push_back(n);
            m_arrParts.push_back(ValueParts());
        }
        // Each part value is identified by its place in order of first appearance, and the date
        // keeps these places, not the values. If 15 March 1998 comes first and 16 March 1998
        // second, the distinct days are {15, 16}, and the second date has day index 1 and month
        // index 0.
        if (m_bSplit) {
            const int values[4] = {day, month, QrDayOfWeek(year, month, day), year};
            int index[4] = {0, 0, 0, 0};
            for (int part = 0; part < 4; ++part) {
                std::vector<int>& distinct = m_arrPartValues[part];
                const auto found = std::find(distinct.begin(), distinct.end(), values[part]);
                index[part] = static_cast<int>(found - distinct.begin());
                if (found == distinct.end()) {
                    distinct.push_back(values[part]);
                    m_arrPartCounts[part].push_back(0);
                }
                m_arrPartCounts[part][static_cast<size_t>(index[part])] += n;
                m_nInUse[part] = static_cast<int32_t>(distinct.size());
            }
            ValueParts& parts = m_arrParts[static_cast<size_t>(code)];
            // Indexes start at 0, so 31 days, 12 months and 7 weekdays fit into five, four and
            // three bits. Day index 3, month index 2 and weekday index 1 give 3 + 64 + 512 = 579.
            parts.word =
                static_cast<uint16_t>(index[PartDay] | (index[PartMonth] << 5) | (index[PartWeekday] << 9));
            parts.year = static_cast<uint8_t>(index[PartYear]);
        }
        return code;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

// Adds nothing to the list. A valid but unlisted date gets the first value-part code, which keeps
// it apart from unreadable text with its code 0.
int CQrDateField::LookupKnownDate(std::string_view text) const {
    int year = 0, month = 0, day = 0;
    if (!QrReadDayMonthYear(text, year, month, day)) return 0;
    const int position = FindKey(QrPackDate(year, month, day));
    return position >= 0 ? position + 1 : QR_CODE_PART_BASE;
}

bool CQrDateField::ParseValue(const std::string& text, double& value) {
    int code = 0;
    const bool found = LookupValueCode(text, code);
    value = code;
    return found;
}

// EndValues has settled an unsplit field's list, so a lookup must not add to it, or dates dropped
// as rare would come back. A split field had no first pass and fills its list here, through the
// base class.
bool CQrDateField::LookupValueCode(std::string_view text, int& code) {
    if (!m_bSplit) {
        code = LookupKnownDate(text);
        return true;
    }
    return CQrQualityField::LookupValueCode(text, code);
}

bool CQrDateField::AddValueText(std::string_view text) {
    if (m_bSplit) return true;
    // The first pass of a field that is not split interns (and counts) every date.
    int code = 0;
    // The base version is named outright because this class's own override would only search the
    // list of an unsplit field.
    return CQrQualityField::LookupValueCode(text, code);
}

// Moves the dates with at least minCases records down in place; kept never exceeds code, so no
// unread entry is overwritten. With minCases 3 and counts {5, 2, 4, 7}, code 1 goes, codes 2 and 3
// become 1 and 2, and the counts end as {5, 4, 7}. Code 0 stays whatever its count. Codes handed
// out before this call are no longer valid.
bool CQrDateField::EndValues(CQrFieldContext& context) {
    if (m_bSplit) return true;
    const uint32_t minCases = context.Thresholds().minCases;
    size_t kept = 1;
    for (size_t code = 1; code < m_arrCounts.size(); ++code) {
        if (m_arrCounts[code] < minCases) continue;
        m_arrCounts[kept] = m_arrCounts[code];
        m_arrParts[kept] = m_arrParts[code];
        m_arrKeys[kept - 1] = m_arrKeys[code - 1];
        ++kept;
    }
    m_arrCounts.resize(kept);
    m_arrParts.resize(kept);
    m_arrKeys.resize(kept - 1);
    // Positions have shifted, so the map is built anew; an old entry would lead FindKey to another
    // date.
    m_mapKeys.clear();
    for (size_t i = 0; i < m_arrKeys.size(); ++i) m_mapKeys.emplace(m_arrKeys[i], static_cast<int32_t>(i));
    return true;
}

// Applies the minimum again, but unlike EndValues leaves a map from old to new codes for
// RemapValueCode. True means that codes have changed; a split field keeps its whole list and
// answers false.
bool CQrDateField::RebuildValueHashing(CQrFieldContext& context) {
    if (m_bSplit) return false;
    // A date that leaves the list is stored as missing.
    std::vector<int32_t> order;
    const int values = GetValueCount();
    const int kept = QrPartitionRareValues(m_arrCounts, context.Thresholds().minCases, m_arrCodeMap, order,
                                           [](int, uint32_t) -> int32_t { return QR_CODE_MISSING; });
    if (kept >= values) return false;
    std::vector<QrPackedDate> keys;
    std::vector<ValueParts> parts(1);
    // order[k] is the old code that becomes code k. Keys sit one place below their codes, hence
    // the - 1, while parts do not. Code 0 has no key and keeps the default parts entry made above.
    for (int k = 1; k < kept; ++k) {
        keys.push_back(m_arrKeys[static_cast<size_t>(order[static_cast<size_t>(k)] - 1)]);
        parts.push_back(m_arrParts[static_cast<size_t>(order[static_cast<size_t>(k)])]);
    }
    m_arrKeys = std::move(keys);
    m_arrParts = std::move(parts);
    m_arrCounts.resize(static_cast<size_t>(kept));
    m_mapKeys.clear();
    for (size_t k = 0; k < m_arrKeys.size(); ++k) m_mapKeys.emplace(m_arrKeys[k], static_cast<int32_t>(k));
    return true;
}

void CQrDateField::RemapValueCode(uint16_t& code) const {
    // Codes beyond the map, value-part codes among them, stay as they are, and so does every code
    // while the map is empty.
    if (code == QR_CODE_MISSING || code >= m_arrCodeMap.size()) return;
    code = static_cast<uint16_t>(m_arrCodeMap[code]);
}

bool CQrDateField::ReleaseWorkData(CQrFieldContext& context) {
    if (m_bSplit) {
        if (GetValueCount() >= 2) {
            const double known =
                static_cast<double>(context.GetRecordCount()) - static_cast<double>(m_arrCounts[0]);
            // The number of records from which a class is dominant. With probability 0.95, 1000
            // records and 30 empty ones it is floor(0.95 * 970) = 921.
            const double share = std::floor(context.Thresholds().probability * known);
            const uint32_t a = share <= 0 ? 0u : static_cast<uint32_t>(share);
            // The first class to reach the threshold, in order of appearance, is taken as
            // dominant, and the 0 in m_nInUse takes the part out of use.
            for (int part = 0; part < 4; ++part) {
                const std::vector<uint32_t>& counts = m_arrPartCounts[part];
                for (size_t k = 0; k < counts.size(); ++k) {
                    if (counts[k] >= a) {
                        m_nInUse[part] = 0;
                        m_nDominant[part] = static_cast<int32_t>(k);
                        break;
                    }
                }
            }
            // Has to follow the search for dominant classes, because a part just taken out of use
            // keeps all ones as its smallest count.
            for (int part = 0; part < 4; ++part) {
                m_nSmallest[part] = 0xFFFFFFFFu;
                if (m_nInUse[part] == 0) continue;
                for (uint32_t count : m_arrPartCounts[part])
                    m_nSmallest[part] = std::min(m_nSmallest[part], count);
            }
        } else {
            for (int part = 0; part < 4; ++part) {
                m_arrPartValues[part].clear();
                m_arrPartCounts[part].clear();
            }
        }
    }
    m_arrCodeMap.clear();
    return CQrQualityField::ReleaseWorkData(context);
}

bool CQrDateField::GetKindChoices(std::vector<std::string>& list, int& current) const {
    list = {QrLoadString(IDS_QR_KIND_DATE), QrLoadString(IDS_QR_KIND_DATE_TYPE),
            QrLoadString(IDS_QR_KIND_QUALITY)};
    // An index into the list above. CreateFieldOfKind reads its choice in the same order, so the
    // entries can't be reordered here alone.
    current = m_bSplit ? 1 : 2;
    return true;
}

// Only choice 0 needs another class and hands the caller a new field. Choices 1 and 2 switch this
// object in place; null then means that this field stays in use.
std::unique_ptr<CQrField> CQrDateField::CreateFieldOfKind(int choice) {
    if (choice == 0) {
        auto field = std::make_unique<CQrDateQuantityField>(m_strName, m_nFieldNumber, m_bEmptyAsValue,
                                                            m_nIfUse, m_nThenUse);
        CopySettingsTo(*field);
        return field;
    }
    if (choice == 1) m_bSplit = 1;
    if (choice == 2) m_bSplit = 0;
    return nullptr;
}

void CQrDateField::SaveDefinition(CQrSavedField& saved) const {
    CQrField::SaveDefinition(saved);
    // Both modes are saved under the split kind, unlike what GetKind reports; the subtype tells
    // them apart.
    saved.m_nKind = QrKindDateSplit;
    saved.m_nSubtype = static_cast<int16_t>(m_bSplit);
}

void CQrDateField::FormatDateValue(int year, int month, int day, std::string& text) const {
    text = FormatCivilDate(m_strFormat, year, month, day);
}

void CQrDateField::FormatDateParts(int day0, int month0, int year, std::string& text) const {
    text = FormatCivilDate(m_strFormat, year, month0 + 1, day0 + 1);
}

// Conditions lie in consecutive ranges: whole values, days, months, weekdays, years. With the days
// starting at 10 and the months at 12, position 11 gets 10 here and 12, the exclusive end, from
// GetCodeGroupEnd. An empty range starts where the next one does, so the tests pass over it.
int CQrDateField::GetCodeGroupStart(int i) const {
    const int conditions = GetConditionCount();
    const int d = m_nGroupStart[PartDay], m = m_nGroupStart[PartMonth], w = m_nGroupStart[PartWeekday],
              y = m_nGroupStart[PartYear];
    if (i >= conditions) return -1;
    if (i < d) return 1 - (m_bEmptyAsValue ? 1 : 0);
    if (i < m) return d;
    if (i < w) return m;
    if (i < y) return w;
    return y;
}

int CQrDateField::GetCodeGroupEnd(int i) const {
    const int conditions = GetConditionCount();
    const int d = m_nGroupStart[PartDay], m = m_nGroupStart[PartMonth], w = m_nGroupStart[PartWeekday],
              y = m_nGroupStart[PartYear];
    if (i >= conditions) return -1;
    if (i < d) return d;
    if (i < m) return m;
    if (i < w) return w;
    if (i < y) return y;
    return conditions;
}

// The number carries the digits DDMMYY: 150398 splits into day 15, month 3 and year 98, taken as
// 1998.
std::string CQrDateField::FormatValue(double number) const {
    const int64_t n = static_cast<int64_t>(number);
    const int year = static_cast<int>(n % 100) + 1900;
    const int month = static_cast<int>((n / 100) % 100);
    const int day = static_cast<int>((n / 10000) % 100);
    std::string format = m_strFormat;
    // Only two digits of the year are known, so a four-digit year in the format becomes a
    // two-digit one.
    std::replace(format.begin(), format.end(), 'Y', 'y');
    if (!IsCivilDate(year, month, day)) return {};
    return FormatCivilDate(format, year, month, day);
}

std::string CQrDateField::GetValueText(int code) const {
    if (code <= 0 || static_cast<size_t>(code) > m_arrKeys.size()) return {};
    const QrPackedDate key = m_arrKeys[static_cast<size_t>(code - 1)];
    std::string text;
    FormatDateParts(QrPackedDay(key) - 1, QrPackedMonth(key) - 1, QrPackedYear(key), text);
    return text;
}

int CQrDateField::GetValueLength(int) const {
    return static_cast<int>(QrCharLength(QrRegional().shortDatePattern));
}

std::string CQrDateField::GetValueLabel(int code, int width) const {
    if (code == 0) return QrLoadString(IDS_QR_EMPTY_VALUE);
    // Dates that left the list are stored with the first value-part code; they are "the others".
    if (code < 0 || code >= QR_CODE_PART_BASE) return QrLoadString(IDS_QR_THE_OTHERS);
    CColumnString label;
    label.m_nWidth = width;
    label.AppendText(GetValueText(code));
    return label.GetText();
}

std::string CQrDateField::GetDateDigits(int code) const {
    if (code <= 0 || static_cast<size_t>(code) > m_arrKeys.size()) return {};
    const QrPackedDate key = m_arrKeys[static_cast<size_t>(code - 1)];
    char digits[32];
    // Zero padding yields the eight digits that QrReadDayMonthYear reads by position: 5 March 1998
    // becomes 05031998.
    std::snprintf(digits, sizeof digits, "%02d%02d%04d", QrPackedDay(key), QrPackedMonth(key),
                  QrPackedYear(key));
    return digits;
}

// Without its slashes 15/03/1998 reads as 15031998. Once the list is full, further entries, even
// for listed dates, are passed over uncounted and without reporting failure.
bool CQrDateField::AddValueWithCount(const std::string& text, uint32_t count) {
    std::string digits = text;
    digits.erase(std::remove(digits.begin(), digits.end(), '/'), digits.end());
    if (m_arrCounts.size() >= QR_MAX_DICTIONARY_VALUES) return true;
    return InternValueWithCount(digits, count) >= 0;
}

// Loading clears the tables first so that no count is added to an old one, and ends with
// ReleaseWorkData, which works out the dominant classes and smallest counts from the loaded
// tallies.
bool CQrDateField::SerializeValues(CArchive& ar, CQrFieldContext& context) {
    if (ar.IsStoring()) return CQrQualityField::SerializeValues(ar, context);
    ClearDates();
    return CQrQualityField::SerializeValues(ar, context) && ReleaseWorkData(context);
}
