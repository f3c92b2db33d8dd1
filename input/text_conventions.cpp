// The text record engine's number and date conventions: the regional symbols, the normalisation and check
// of numeric and date values as the split stores them, and the date check of a new definition's columns
// (FindInvalidDates).
#include <algorithm>
#include <type_traits>

#include "common/dates.h"
#include "common/intl.h"
#include "common/stringtable.h"
#include "common/utf8.h"
#include "input/text_detection.h"
#include "input/text_record_chars.h"
#include "input/text_record_engine.h"

using qrtext::CDateParts;
using qrtext::CDetectProgress;
using qrtext::CodeOf;
using qrtext::DataNumberOfRecord;
using qrtext::IsDigit;
using qrtext::ToUtf8;

namespace {

// Exponents beyond this are left as written (and reported as unrecognized): writing them out would
// take as many characters as the exponent says.
constexpr long kMaxExponent = 400;

// Years written with two digits keep their century by the pivot: above 37 → 19xx, else 20xx.
bool IsValidDate(int year, int yearDigits, int month, int day) {
    if (yearDigits <= 2) year += year > 37 ? 1900 : 2000;
    if (year < 1 || year > 9998) return false;
    return IsCivilDate(year, month, day);
}

char32_t FirstChar(const std::string& text) {
    const std::u32string t = Utf8ToU32(text);
    return t.empty() ? 0 : t.front();
}

template <typename Char>
int ToInt(std::basic_string_view<Char> digits) {
    int v = 0;
    for (Char c : digits) {
        if (v > 100000) break;
        v = v * 10 + static_cast<int>(CodeOf(c) - U'0');
    }
    return v;
}

}  // namespace

CTextRegional CTextRegional::FromProgramSettings() {
    CTextRegional r;
    r.decimal = FirstChar(QrRegional().decimal);
    if (r.decimal == 0) r.decimal = U'.';
    r.thousands = FirstChar(QrRegional().thousand);
    // The date separator: the first character of the short-date pattern once d, m and y are removed.
    std::string rest;
    for (char c : QrRegional().shortDatePattern)
        if (c != 'd' && c != 'm' && c != 'y') rest.push_back(c);
    r.dateSeparator = rest.empty() || QrRegional().shortDatePattern == "date" ? U'/' : FirstChar(rest);
    return r;
}

CTextRegional CTextRegional::ForDefinition(const C_ASCII_File_Settings& settings) {
    CTextRegional r = FromProgramSettings();
    if (!settings.m_strFileDecimal.empty()) {
        r.decimal = FirstChar(settings.m_strFileDecimal);
        r.thousands = FirstChar(settings.m_strFileThousands);
    }
    return r;
}

std::u32string CTextRecordEngine::NormalizeNumber(const std::u32string& value) const {
    std::u32string v = value;
    NormalizeNumberInPlace(v);
    return v;
}

void CTextRecordEngine::NormalizeNumberInPlace(std::u32string& v) const {
    NormalizeNumberText(v);
}

template <typename Char>
bool CTextRecordEngine::ThousandsPartGroups(const std::basic_string<Char>& v) const {
    const char32_t thousands = m_regional.thousands;
    if (thousands == 0 || thousands == m_regional.decimal) return true;
    // Separators at either end are dropped by the normalisation; the inner ones must stand between
    // digits, the first after 1 to 3 of them, each further one and the decimal point 3 after the one
    // before, and none after the decimal point.
    const size_t n = v.size();
    size_t run = 0;
    bool open = false, afterDecimal = false;
    for (size_t i = 0; i < n; ++i) {
        const char32_t c = CodeOf(v[i]);
        if (IsDigit(c)) {
            ++run;
            continue;
        }
        if (c == thousands && i > 0 && i + 1 < n) {
            if (afterDecimal || run == 0 || run > 3 || (open && run != 3)) return false;
            open = true;
            run = 0;
            continue;
        }
        if (open && run != 3) return false;
        open = false;
        if (c == m_regional.decimal) afterDecimal = true;
        run = 0;
    }
    return !open || run == 3;
}

template <typename Char>
void CTextRecordEngine::NormalizeNumberText(std::basic_string<Char>& v) const {
    using Text = std::basic_string<Char>;
    // Most values hold none of the characters the steps below change: one look at each character then.
    const char32_t decimal = m_regional.decimal != U'.' ? m_regional.decimal : U'$';
    const auto changes = [&](char32_t c) {
        return c == m_regional.thousands || c == U'$' || c == U'%' || c == U'e' || c == U'E' || c == decimal;
    };
    if constexpr (std::is_same_v<Char, char>) {
        // The bytes of an ASCII record: looked up in a table of the ASCII characters.
        if (m_numberMarks.thousands != m_regional.thousands || m_numberMarks.decimal != m_regional.decimal) {
            for (char32_t c = 0; c < 128; ++c) m_numberMarks.ascii[c] = changes(c);
            m_numberMarks.thousands = m_regional.thousands;
            m_numberMarks.decimal = m_regional.decimal;
        }
        if (std::none_of(v.begin(), v.end(), [&](char c) { return m_numberMarks.ascii[CodeOf(c) & 0x7F]; }))
            return;
    } else if (std::none_of(v.begin(), v.end(), [&](Char c) { return changes(CodeOf(c)); })) {
        return;
    }
    // 1. Thousands separators, "$" and "%" go; at either end they become a space instead.
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 0; i < v.size(); ++i) {
            const char32_t c = CodeOf(v[i]);
            if (c != m_regional.thousands && c != U'$' && c != U'%') continue;
            if (i == 0 || i + 1 == v.size()) {
                v[i] = Char(' ');
            } else {
                v.erase(i, 1);
                --i;
            }
            again = true;
        }
    }
    // 2. Exponent notation with a signed exponent is written out.
    for (size_t p = 0; p + 2 < v.size(); ++p) {
        if (v[p] != Char('e') && v[p] != Char('E')) continue;
        if (v[p + 1] != Char('+') && v[p + 1] != Char('-')) break;
        const Text mantissa = qrtext::TrimSpaces(std::basic_string_view<Char>(v).substr(0, p));
        long exponent = 0;
        bool tooLarge = false;
        for (size_t q = p + 2; q < v.size() && IsDigit(v[q]); ++q) {
            exponent = exponent * 10 + static_cast<long>(v[q] - Char('0'));
            if (exponent > kMaxExponent) {
                tooLarge = true;
                break;
            }
        }
        if (tooLarge) break;
        if (v[p + 1] == Char('-')) exponent = -exponent;
        const size_t point = mantissa.find(Char('.'));
        const long d = point == Text::npos ? 0 : static_cast<long>(mantissa.size() - point - 1);
        Text out;
        if (point == Text::npos && exponent > 0) {
            out = mantissa + Text(static_cast<size_t>(exponent), Char('0'));
        } else {
            const long k = exponent - d;
            Text digits = mantissa;
            if (point != Text::npos) digits.erase(point, 1);
            if (k > 0) {
                out = digits + Text(static_cast<size_t>(k), Char('0'));
            } else {
                Text sign;
                if (!digits.empty() && digits.front() == Char('-')) {
                    sign.push_back(Char('-'));
                    digits.erase(0, 1);
                }
                const long u = static_cast<long>(digits.size()) + k;
                if (u > 0) {
                    out = sign + digits.substr(0, static_cast<size_t>(u));
                    out.push_back(Char('.'));
                    out += digits.substr(static_cast<size_t>(u));
                } else {
                    out = sign;
                    out.push_back(Char('0'));
                    out.push_back(Char('.'));
                    out += Text(static_cast<size_t>(-u), Char('0')) + digits;
                }
            }
        }
        v = std::move(out);
        break;
    }
    // 3. The regional decimal symbol becomes ".".
    if (m_regional.decimal != U'.')
        for (Char& c : v)
            if (CodeOf(c) == m_regional.decimal) c = Char('.');
}

std::u32string CTextRecordEngine::NormalizeDate(const std::u32string& value, uint8_t kind) {
    std::u32string v = value;
    NormalizeDateInPlace(v, kind);
    return v;
}

bool CTextRecordEngine::NormalizeDateInPlace(std::u32string& value, uint8_t kind) {
    return NormalizeDateText(value, kind);
}

template <typename Char>
bool CTextRecordEngine::NormalizeDateText(std::basic_string<Char>& value, uint8_t kind) {
    using View = std::basic_string_view<Char>;
    // Most dates are written in full: two digits, a separator, two digits, a separator and four digits
    // (31.12.1999, 12/31/1999). Their runs of digits stand at known places, and the day and month swap
    // into place where they are.
    const auto writtenInFull = [&value] {
        if (value.size() != 10) return false;
        for (size_t i = 0; i < 10; ++i)
            if (IsDigit(value[i]) != (i != 2 && i != 5)) return false;
        for (size_t i : {2, 5})
            if (CodeOf(value[i]) != U'.' && CodeOf(value[i]) != U'/' && CodeOf(value[i]) != U'-')
                return false;
        return true;
    };
    if (writtenInFull()) {
        const View text(value);
        const View day = kind == kAsciiDateMDY ? text.substr(3, 2) : text.substr(0, 2);
        const View month = kind == kAsciiDateMDY ? text.substr(0, 2) : text.substr(3, 2);
        const View year = text.substr(6, 4);
        const bool ok = IsValidDate(ToInt(year), 4, ToInt(month), ToInt(day));
        const Char digits[8] = {day[0], day[1], month[0], month[1], year[0], year[1], year[2], year[3]};
        value.assign(digits, 8);
        if (!ok) Warn(FormatMessageText(QrLoadString(64084), {RecordNumberText(), ToUtf8(View(value))}));
        return ok;
    }
    // The three runs of digits (day and month at most two digits each), as parts of value. A value that
    // begins with four digits has its year first (2020-01-05): year, month and day, whatever the column's
    // order of day and month, since neither can have four digits.
    View group[3];
    size_t start[3] = {0, 0, 0}, length[3] = {0, 0, 0};
    const View text(value);
    size_t i = 0;
    while (i < text.size() && !IsDigit(text[i])) ++i;
    if (i == text.size()) {
        // No digits: blank or a missing-value marker is an empty date; another text is no date.
        const bool empty = std::all_of(text.begin(), text.end(),
                                       [](Char c) { return CodeOf(c) == U' ' || CodeOf(c) == U'\t'; }) ||
                           QrIsMissingMarker(ToUtf8(text));
        if (!empty) Warn(FormatMessageText(QrLoadString(64084), {RecordNumberText(), ToUtf8(text)}));
        value.clear();
        return empty;
    }
    size_t firstRun = 0;
    while (i + firstRun < text.size() && IsDigit(text[i + firstRun])) ++firstRun;
    const bool yearFirst = firstRun == 4;
    for (int g = 0; g < 3; ++g) {
        while (i < text.size() && !IsDigit(text[i])) ++i;
        if (i >= text.size()) break;
        const size_t limit = yearFirst ? (g == 0 ? 4 : 2) : (g < 2 ? 2 : SIZE_MAX);
        start[g] = i;
        while (i < text.size() && IsDigit(text[i]) && i - start[g] < limit) ++i;
        length[g] = i - start[g];
        group[g] = text.substr(start[g], length[g]);
    }
    // A date is read only from a value that is wholly one.
    if (!qrtext::WhollyDate(value.data(), value.size(), start, length)) {
        Warn(FormatMessageText(QrLoadString(64084), {RecordNumberText(), ToUtf8(text)}));
        value.clear();
        return false;
    }
    const View& day = yearFirst ? group[2] : kind == kAsciiDateMDY ? group[1] : group[0];
    const View& month = yearFirst ? group[1] : kind == kAsciiDateMDY ? group[0] : group[1];
    const View& year = yearFirst ? group[0] : group[2];
    std::basic_string<Char>& out = DateBuffer(Char());
    out.clear();
    // A single digit of day or month gets a leading 0.
    for (const View* part : {&day, &month}) {
        if (part->size() == 1) out.push_back(Char('0'));
        out.append(*part);
    }
    out.append(year);
    bool ok = true;
    if (!out.empty()) {
        ok = !year.empty() && year.size() <= 4 &&
             IsValidDate(ToInt(year), static_cast<int>(year.size()), ToInt(month), ToInt(day));
        if (!ok) Warn(FormatMessageText(QrLoadString(64084), {RecordNumberText(), ToUtf8(View(out))}));
    }
    value.swap(out);
    return ok;
}

// The split (text_value_split.cpp) normalises values of both kinds of record characters.
template bool CTextRecordEngine::ThousandsPartGroups(const std::string&) const;
template bool CTextRecordEngine::ThousandsPartGroups(const std::u32string&) const;
template void CTextRecordEngine::NormalizeNumberText(std::string&) const;
template void CTextRecordEngine::NormalizeNumberText(std::u32string&) const;
template bool CTextRecordEngine::NormalizeDateText(std::string&, uint8_t);
template bool CTextRecordEngine::NormalizeDateText(std::u32string&, uint8_t);

const CTextRecordEngine::CRecordSketch* CTextRecordEngine::DateSketch(
    const std::vector<size_t>& dates) const {
    const C_ASCII_File_Settings& s = m_settings;
    const CRecordSketch* sketch = CurrentSketch();
    // The values the sketch holds are the split's when the columns are the laid-out ones of a complete
    // parse.
    if (!sketch || !s.m_bCompleteParse || !HasLaidOutColumns()) return nullptr;
    for (size_t column : dates)
        if (column < sketch->columns.size() && !sketch->columns[column].datesChecked) return nullptr;
    return sketch;
}

std::vector<CTextRecordEngine::CInvalidDates> CTextRecordEngine::FindInvalidDates() {
    C_ASCII_File_Settings& s = m_settings;
    std::vector<CInvalidDates> found;
    std::vector<size_t> dates;
    for (size_t c = 0; c < s.GetFieldCount(); ++c) {
        C_ASCII_Field& f = s.GetField(c);
        if (f.m_nKind == kAsciiDateDMY || f.m_nKind == kAsciiDateMDY) dates.push_back(c);
        f.m_nUnrecognized = 0;
    }
    if (dates.empty()) return found;
    s.CountImportedFields();
    // Per date column: the values that are no dates, and the first record holding one. The sketch of the
    // widths pass has them for the records it took; the others are read.
    std::vector<uint64_t> count(dates.size(), 0), first(dates.size(), UINT64_MAX);
    const CRecordSketch* sketch = DateSketch(dates);
    if (sketch)
        for (size_t i = 0; i < dates.size(); ++i) {
            if (dates[i] >= sketch->columns.size()) continue;
            const CColumnSketch& column = sketch->columns[dates[i]];
            const int k = s.GetField(dates[i]).m_nKind == kAsciiDateMDY ? 1 : 0;
            count[i] = column.invalidDates[k];
            first[i] = column.firstInvalid[k];
        }
    const uint32_t n = GetDataRecordCount();
    if (!sketch || !sketch->unread.empty())
        ReadInvalidDates(dates, sketch ? &sketch->unread : nullptr, count, first);
    // In the order one reading finds them: by the first record holding one, then by column.
    std::vector<std::pair<uint64_t, size_t>> order;
    for (size_t i = 0; i < dates.size(); ++i)
        if (count[i] != 0) order.emplace_back(first[i], i);
    std::sort(order.begin(), order.end());
    for (const auto& [firstRecord, i] : order) found.push_back({dates[i], count[i], firstRecord});
    if (n > 0) m_currentRecord = n - 1;
    for (size_t c = 0; c < s.GetFieldCount(); ++c) s.GetField(c).m_nUnrecognized = 0;
    return found;
}

void CTextRecordEngine::ReadInvalidDates(const std::vector<size_t>& dates, const std::vector<uint64_t>* only,
                                         std::vector<uint64_t>& count, std::vector<uint64_t>& first) {
    C_ASCII_File_Settings& s = m_settings;
    // Only the date columns are checked, and a record is split no further than the last of them.
    struct CSplitState {
        C_ASCII_File_Settings& s;
        uint32_t readAll = s.m_bReadAllColumns;
        int32_t last = s.m_nLastColumn;
        std::vector<int32_t> analysis;
        explicit CSplitState(C_ASCII_File_Settings& settings) : s(settings) {
            for (size_t c = 0; c < s.GetFieldCount(); ++c) analysis.push_back(s.GetField(c).m_nAnalysisIndex);
        }
        ~CSplitState() {
            s.m_bReadAllColumns = readAll;
            s.m_nLastColumn = last;
            for (size_t c = 0; c < analysis.size() && c < s.GetFieldCount(); ++c)
                s.GetField(c).m_nAnalysisIndex = analysis[c];
        }
    } restore(s);
    s.m_bReadAllColumns = 0;
    s.m_nLastColumn = static_cast<int32_t>(dates.back());
    for (size_t c = 0; c < s.GetFieldCount(); ++c) s.GetField(c).m_nAnalysisIndex = -1;
    for (size_t c : dates) s.GetField(c).m_nAnalysisIndex = static_cast<int32_t>(c);
    const int64_t limit = m_recordLimit;
    m_recordLimit = -1;
    // Every worker splits through its own copy of the definition, whose columns count the values that are
    // no dates; per column a worker keeps how many it met and the first record holding one.
    const unsigned workers = DetectionWorkers(UINT64_MAX);
    std::vector<std::unique_ptr<C_ASCII_File_Settings>> copies;
    struct CPart {
        std::vector<uint64_t> count, first;
    };
    std::vector<CPart> parts(workers);
    for (unsigned k = 0; k < workers; ++k) {
        copies.push_back(std::make_unique<C_ASCII_File_Settings>(s));
        parts[k].count.assign(dates.size(), 0);
        parts[k].first.assign(dates.size(), UINT64_MAX);
    }
    const uint32_t n = GetDataRecordCount();
    const uint64_t end = n == 0 ? 0 : DataToPhysical(n - 1) + 1;
    RunDetectionPass(
        end, workers, [](uint64_t) { return true; },
        [&](CTextRecordEngine& engine, unsigned worker, uint64_t firstRecord, uint64_t lastRecord) {
            C_ASCII_File_Settings& own = *copies[worker];
            CPart& part = parts[worker];
            uint32_t data = DataNumberOfRecord(own, firstRecord);
            auto next = only ? std::lower_bound(only->begin(), only->end(), firstRecord)
                             : std::vector<uint64_t>::const_iterator();
            std::vector<uint32_t> before(dates.size());
            for (uint64_t r = firstRecord; r < lastRecord && data < n; ++r) {
                if (own.IsSkippedRecord(static_cast<uint32_t>(r), false)) continue;
                if (only) {
                    // A record the sketch took is counted there.
                    if (next == only->end() || *next != r) {
                        ++data;
                        continue;
                    }
                    ++next;
                }
                for (size_t i = 0; i < dates.size(); ++i) before[i] = own.GetField(dates[i]).m_nUnrecognized;
                if (!engine.GetRecordFields(data++)) continue;
                for (size_t i = 0; i < dates.size(); ++i) {
                    const uint32_t after = own.GetField(dates[i]).m_nUnrecognized;
                    if (after == before[i]) continue;
                    part.count[i] += after - before[i];
                    part.first[i] = std::min(part.first[i], r);
                }
            }
        },
        &copies);
    for (const CPart& part : parts)
        for (size_t i = 0; i < dates.size(); ++i) {
            count[i] += part.count[i];
            first[i] = std::min(first[i], part.first[i]);
        }
    m_recordLimit = limit;
}
