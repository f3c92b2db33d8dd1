// The text record engine's value splitting: a data record's values, split at the delimiters outside the
// text qualifier or cut at the columns' fixed positions, and each value checked and normalised by its
// column's kind (text_conventions.cpp) and stored as UTF-8.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/numtext.h"
#include "common/stringtable.h"
#include "common/utf8.h"
#include "input/text_chars.h"
#include "input/text_guess.h"
#include "input/text_record_chars.h"
#include "input/text_record_engine.h"

using qrtext::CodeOf;
using qrtext::IsDigit;
using qrtext::TakeQualifier;
using qrtext::ToUtf8;

namespace {

// Whether a normalised value reads as a number as a numeric field reads it: blanks around it, a sign, digits
// with at most one point among them, an exponent; a blank value is empty, which is no fault.
template <typename Char>
bool IsPlainNumber(const std::basic_string<Char>& text) {
    size_t i = 0, n = text.size();
    while (i < n && CodeOf(text[i]) == U' ') ++i;
    while (n > i && CodeOf(text[n - 1]) == U' ') --n;
    if (i == n) return true;
    auto at = [&](char32_t c) { return i < n && CodeOf(text[i]) == c; };
    auto digit = [&]() { return i < n && IsDigit(CodeOf(text[i])); };
    if (at(U'+') || at(U'-')) ++i;
    size_t digits = 0;
    for (; digit(); ++i) ++digits;
    if (at(U'.'))
        for (++i; digit(); ++i) ++digits;
    if (digits == 0) return false;
    if (at(U'e') || at(U'E')) {
        ++i;
        if (at(U'+') || at(U'-')) ++i;
        if (!digit()) return false;
        while (digit()) ++i;
    }
    return i == n;
}

// The markers of a missing value ("NA", "N/A", "#N/A", "NaN", "NULL", "null", "None", "?"), blanks around
// them aside: such a value of a numeric column is empty, not a wrong number.
template <typename Char>
bool IsMissingMarkerText(const std::basic_string<Char>& text) {
    size_t i = 0, n = text.size();
    while (i < n && CodeOf(text[i]) == U' ') ++i;
    while (n > i && CodeOf(text[n - 1]) == U' ') --n;
    if (n - i > 4) return false;
    std::string ascii;
    for (; i < n; ++i) {
        const char32_t c = CodeOf(text[i]);
        if (c >= 128) return false;
        ascii.push_back(static_cast<char>(c));
    }
    return ascii == "NA" || ascii == "N/A" || ascii == "#N/A" || ascii == "NaN" || ascii == "NULL" ||
           ascii == "null" || ascii == "None" || ascii == "?";
}

// Stores the code points between the blanks on either side as UTF-8, reusing the string's room.
void AssignTrimmed(std::string& out, const std::u32string& value) {
    out.clear();
    size_t b = 0;
    size_t e = value.size();  // one past the last character kept
    while (b < e && value[b] == U' ') ++b;
    while (e > b && value[e - 1] == U' ') --e;
    // Most values are plain ASCII: their bytes are written in one go, the rest character by character.
    size_t i = b;
    while (i < e && value[i] < 0x80) ++i;
    out.resize(i - b);
    for (size_t k = b; k < i; ++k) out[k - b] = static_cast<char>(value[k]);
    for (; i < e; ++i) AppendUtf8(out, value[i]);
}

// The same for the bytes of an ASCII record: they are the value's UTF-8 already. A value split into its
// place already (out and value the same string) loses its blanks there.
void AssignTrimmed(std::string& out, const std::string& value) {
    size_t b = 0;
    size_t e = value.size();
    while (b < e && value[b] == ' ') ++b;
    while (e > b && value[e - 1] == ' ') --e;
    if (&out != &value) {
        out.assign(value, b, e - b);
        return;
    }
    out.resize(e);
    if (b > 0) out.erase(0, b);
}

// Whether a value of a numeric column is a plain decimal number ("-12.50", "7") that no step of the
// number normalisation changes and that reads as a number: only digits, a leading minus and one point
// where the point is the decimal character, and neither regional character is one of them. Most values
// are; they skip the full checks.
template <typename Char>
[[gnu::always_inline]] inline bool IsPlainDecimal(const std::basic_string<Char>& v, char32_t thousands,
                                                  char32_t decimal) {
    if (thousands == U'.' || thousands == U'-' || decimal == U'-' || IsDigit(thousands) || IsDigit(decimal))
        return false;
    size_t i = 0;
    const size_t n = v.size();
    if (i < n && v[i] == Char('-')) ++i;
    size_t digits = 0;
    bool point = false;
    for (; i < n; ++i) {
        const Char c = v[i];
        if (c >= Char('0') && c <= Char('9')) {
            ++digits;
        } else if (c == Char('.') && !point && decimal == U'.') {
            point = true;
        } else {
            return false;
        }
    }
    return digits > 0;
}

// The length of a blank that groups thousands at v[i] (a space, U+00A0 or U+202F; in a record of bytes,
// their UTF-8), 0 for any other character.
template <typename Char>
size_t GroupBlankAt(const std::basic_string<Char>& v, size_t i) {
    if constexpr (std::is_same_v<Char, char>) {
        if (v[i] == ' ') return 1;
        if (v.compare(i, 2, "\xC2\xA0") == 0) return 2;
        if (v.compare(i, 3, "\xE2\x80\xAF") == 0) return 3;
        return 0;
    } else {
        const char32_t c = CodeOf(v[i]);
        return c == U' ' || c == 0xA0 || c == 0x202F ? 1 : 0;
    }
}

// A number whose digits are grouped by threes with one kind of blank ("37 520", "1 234 567,5"): the blanks
// are removed and true is answered. Anything else ("3 kg", "12 34", a blank and U+00A0 mixed) is left.
template <typename Char>
bool DropGroupBlanks(std::basic_string<Char>& v, char32_t decimal) {
    size_t b = 0, e = v.size();
    while (b < e && CodeOf(v[b]) == U' ') ++b;
    while (e > b && CodeOf(v[e - 1]) == U' ') --e;
    size_t i = b;
    if (i < e && (CodeOf(v[i]) == U'-' || CodeOf(v[i]) == U'+')) ++i;
    size_t run = 0, groups = 0, blank = 0, blankLength = 0;
    std::vector<std::pair<size_t, size_t>> cuts;
    for (; i < e; ++i) {
        if (IsDigit(CodeOf(v[i]))) {
            ++run;
            continue;
        }
        const size_t length = GroupBlankAt(v, i);
        if (length == 0) break;
        if ((groups == 0 ? run == 0 || run > 3 : run != 3) || (blankLength != 0 && length != blankLength))
            return false;
        const char32_t kind = CodeOf(v[i]);
        if (blankLength != 0 && kind != blank) return false;
        blank = kind;
        blankLength = length;
        cuts.emplace_back(i, length);
        ++groups;
        run = 0;
        i += length - 1;
    }
    if (groups == 0 || run != 3) return false;
    if (i < e) {
        if (CodeOf(v[i]) != decimal) return false;
        for (++i; i < e; ++i)
            if (!IsDigit(CodeOf(v[i]))) return false;
    }
    for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) v.erase(cut->first, cut->second);
    return true;
}

}  // namespace

bool QrReadsAsStoredNumber(std::string_view text, char32_t decimal, char32_t thousands) {
    if (QrReadsAsNumber(text, decimal, thousands)) return true;
    std::string whole(text);
    return DropGroupBlanks(whole, decimal) && QrReadsAsNumber(whole, decimal, thousands);
}

const std::vector<std::string>* CTextRecordEngine::GetRecordFields(uint32_t dataNumber) {
    if (m_settings.GetFieldCount() == 0) return nullptr;
    m_currentRecord = dataNumber;
    m_warnedExtra = m_warnedMissing = m_warnedNumber = false;
    const uint64_t physical = DataToPhysical(dataNumber);
    // Only the engine that owns the file releases its pages: workers' engines share them.
    if (m_source == &m_file) ReleasePagesBefore(physical);
    std::u32string& text = m_textBuffer;
    if (m_settings.IsDelimited() && m_settings.m_bCompleteParse &&
        (m_holdsColumns ? m_heldLaidOut : HasLaidOutColumns())) {
        // The columns are the laid-out ones of a complete parse: cutting the laid-out record at them gives
        // the values between the delimiters, so the record is split at its delimiters instead of being laid
        // out first (whose padding would make every record as long as the widest of the file).
        if (m_recordLimit >= 0 && physical >= static_cast<uint64_t>(m_recordLimit)) return nullptr;
        if (!ReadRecordBytes(physical)) return nullptr;
        m_warnMissingColumns = true;
        // Most records are plain ASCII: their bytes are split as they stand, without being decoded to code
        // points and every value encoded again.
        if (const std::string_view bytes = AsciiRecordBytes(physical); !bytes.empty()) {
            SplitDelimitedText(bytes, m_valueBytes);
        } else {
            DecodeRawBuffer(physical, text);
            ApplyReplacement(text, true);
            SplitDelimited(text);
        }
        m_warnMissingColumns = false;
    } else if (!m_settings.IsDelimited() || m_settings.m_bCompleteParse) {
        if (!GetRecord(physical, text, kDisplay)) return nullptr;
        SplitFixed(text, true);
    } else {
        // A record of ASCII bytes is split as its bytes here too; any other as GetRecord's kSplit does.
        if (m_recordLimit >= 0 && physical >= static_cast<uint64_t>(m_recordLimit)) return nullptr;
        if (!ReadRecordBytes(physical)) return nullptr;
        if (const std::string_view bytes = AsciiRecordBytes(physical); !bytes.empty()) {
            SplitDelimitedText(bytes, m_valueBytes);
        } else {
            DecodeRawBuffer(physical, text);
            ApplyReplacement(text, false);
            SplitDelimited(text);
        }
    }
    return &m_split;
}

const CTextRecordEngine::CDelimiterSet& CTextRecordEngine::Delimiters() {
    // A pass's definition keeps its delimiters: they were taken when the columns were held.
    if (m_heldStops) return m_delimiters;
    if (m_delimiters.slots != m_settings.m_strDelimiters) {
        m_delimiters.slots = m_settings.m_strDelimiters;
        for (char32_t c = 0; c < 128; ++c) m_delimiters.ascii[c] = m_settings.IsDelimiter(c);
    }
    return m_delimiters;
}

void CTextRecordEngine::HoldColumnsForPass() {
    m_holdsColumns = false;
    m_heldColumns.clear();
    const C_ASCII_File_Settings& s = m_settings;
    for (size_t c = 0; c < s.GetFieldCount(); ++c) {
        C_ASCII_Field& field = m_settings.GetField(c);
        const bool imported = field.IsImported();
        m_heldColumns.push_back(
            {&field, imported, imported && (s.m_bReadAllColumns || field.m_nAnalysisIndex >= 0)});
    }
    m_heldLaidOut = HasLaidOutColumns();
    m_holdsColumns = true;
    m_heldStops = false;
    ByteStops();
    m_heldStops = true;
}

[[gnu::always_inline]] inline bool CTextRecordEngine::KeepsColumn(size_t column) {
    if (m_holdsColumns) return column < m_heldColumns.size() && m_heldColumns[column].kept;
    if (column >= m_settings.GetFieldCount()) return false;
    const C_ASCII_Field& field = m_settings.GetField(column);
    return field.IsImported() && (m_settings.m_bReadAllColumns || field.m_nAnalysisIndex >= 0);
}

template <typename Char>
[[gnu::always_inline]] inline void CTextRecordEngine::StoreColumn(size_t column, int32_t& imported,
                                                                  std::basic_string<Char>& value) {
    if (m_holdsColumns) {
        if (column >= m_heldColumns.size() || !m_heldColumns[column].imported) return;
        ++imported;
        if (m_heldColumns[column].kept) StoreValueText(*m_heldColumns[column].field, imported, value);
        return;
    }
    if (column >= m_settings.GetFieldCount()) return;
    C_ASCII_Field& field = m_settings.GetField(column);
    if (!field.IsImported()) return;
    ++imported;
    if (m_settings.m_bReadAllColumns || field.m_nAnalysisIndex >= 0) StoreValueText(field, imported, value);
}

void CTextRecordEngine::SplitDelimited(const std::u32string& text) {
    SplitDelimitedText(std::u32string_view(text), m_valueBuffer);
}

template <typename Char>
void CTextRecordEngine::SplitDelimitedText(std::basic_string_view<Char> text,
                                           std::basic_string<Char>& value) {
    C_ASCII_File_Settings& s = m_settings;
    if (m_split.size() != s.m_nImported) m_split.resize(s.m_nImported);
    size_t column = s.m_nResumeColumn;
    int32_t imported = s.m_nResumeColumn == 0 ? -1 : s.m_nResumeImported;
    const size_t widths = s.m_widths.size();
    const char32_t qualifier = s.m_cQualifier;
    const bool asOne = s.ConsecutiveAsOne();
    const size_t end = text.empty() ? 0 : text.size() - 1;
    const bool limited = s.m_nLastColumn >= 0;
    const CDelimiterSet& delimiters = Delimiters();
    // The bytes of an ASCII record are searched for the next delimiter or qualifier several at a time.
    const qrtext::CMarkedByteFinder* stops = nullptr;
    if constexpr (std::is_same_v<Char, char>) stops = &ByteStops();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // The characters of a value the split drops are not copied. The bytes of an ASCII record's value are
    // gathered in the place the split leaves the value (its text in the split result) and normalised
    // there: one copy of them, not two. The value of a kept column is the next imported one.
    const auto placeOf = [&](bool kept) -> std::basic_string<Char>& {
        if constexpr (std::is_same_v<Char, char>) {
            const auto next = static_cast<size_t>(imported + 1);
            if (kept && next < m_split.size()) return m_split[next];
        }
        return value;
    };
    bool keep = KeepsColumn(column);
    std::basic_string<Char>* out = &placeOf(keep);
    out->clear();
    bool quoted = false;
    for (size_t i = s.m_nResumeColumn == 0 ? 0 : s.m_nResumePosition; i < end; ++i) {
        const char32_t c = CodeOf(text[i]);
        if (TakeQualifier(text, i, end, qualifier, quoted, *out)) continue;
        if (quoted || !delimiters.Is(c)) {
            // The run of characters up to the next qualifier (or, outside quotes, delimiter) goes into the
            // value at once.
            size_t j = i + 1;
            if constexpr (std::is_same_v<Char, char>) {
                if (quoted) {
                    // A qualifier beyond ASCII is no byte of the record.
                    const void* at = qualifier < 128
                                         ? std::memchr(bytes + j, static_cast<int>(qualifier), end - j)
                                         : nullptr;
                    j = at ? static_cast<size_t>(static_cast<const unsigned char*>(at) - bytes) : end;
                } else {
                    j = stops->Find(bytes, j, end);
                }
            } else if (quoted) {
                while (j < end && CodeOf(text[j]) != qualifier) ++j;
            } else {
                while (j < end && (qualifier == 0 || CodeOf(text[j]) != qualifier) &&
                       !delimiters.Is(CodeOf(text[j])))
                    ++j;
            }
            if (keep) out->append(text.substr(i, j - i));
            i = j - 1;
            continue;
        }
        if (column < widths) {
            if (asOne)
                while (i + 1 < end && delimiters.Is(CodeOf(text[i + 1]))) ++i;
            StoreColumn(column, imported, *out);
            if (limited && column >= static_cast<size_t>(s.m_nLastColumn)) {
                s.m_nStopPosition = static_cast<uint32_t>(i + 1);
                s.m_nStopImported = imported;
                return;
            }
            ++column;
            keep = KeepsColumn(column);
            out = &placeOf(keep);
            out->clear();
        } else if (!m_warnedExtra) {
            m_warnedExtra = true;
            Warn(FormatMessageText(
                QrLoadString(64084),
                {RecordNumberText(), ToUtf8(text.substr(i, std::min<size_t>(256, end - i)))}));
        }
    }
    StoreColumn(column, imported, *out);
    s.m_nStopPosition = 0;
    s.m_nStopImported = imported;
    // A record with fewer fields than columns: the imported columns after the last one reached are empty.
    if (m_warnMissingColumns && column + 1 < s.GetFieldCount() && !m_warnedMissing) {
        m_warnedMissing = true;
        Warn(FormatMessageText(QrLoadString(64085), {RecordNumberText(), std::to_string(column + 2)}));
    }
    for (size_t k = column + 1; k < s.GetFieldCount(); ++k) {
        std::basic_string<Char> empty;
        StoreColumn(k, imported, empty);
    }
}

void CTextRecordEngine::SplitFixed(const std::u32string& text, bool checkValues) {
    C_ASCII_File_Settings& s = m_settings;
    if (m_split.size() != s.m_nImported) m_split.resize(s.m_nImported);
    int32_t imported = -1;
    for (size_t k = 0; k < s.GetFieldCount(); ++k) {
        C_ASCII_Field& field = s.GetField(k);
        if (!field.IsImported()) continue;
        ++imported;
        if (!s.m_bReadAllColumns && field.m_nAnalysisIndex < 0) continue;
        std::u32string& value = m_valueBuffer;
        value.clear();
        if (field.m_nStart < text.size()) {
            const size_t last = std::min<size_t>(field.m_nEnd, text.size() - 1);
            value.assign(text, field.m_nStart, last - field.m_nStart + 1);
        } else if (!m_warnedMissing) {
            m_warnedMissing = true;
            Warn(FormatMessageText(QrLoadString(64085), {RecordNumberText(), std::to_string(k + 1)}));
        }
        if (checkValues) {
            StoreValueText(field, imported, value);
        } else if (static_cast<size_t>(imported) < m_split.size()) {
            AssignTrimmed(m_split[static_cast<size_t>(imported)], value);
        }
    }
}

void CTextRecordEngine::StoreValue(C_ASCII_Field& field, int32_t imported, std::u32string& value, size_t) {
    StoreValueText(field, imported, value);
}

namespace {

// Whether a value read as a number (in the plain form, '.' its decimal character) lies beyond the largest
// double. Only an exponent or hundreds of digits make one.
template <typename Char>
bool BeyondDouble(const std::basic_string<Char>& value) {
    if (value.size() <= 300 &&
        std::none_of(value.begin(), value.end(), [](Char c) { return c == Char('e') || c == Char('E'); }))
        return false;
    std::string plain;
    for (Char c : value)
        if (CodeOf(c) != U' ' && CodeOf(c) < 128) plain += static_cast<char>(CodeOf(c));
    return QrDecimalBeyondDouble(plain);
}

}  // namespace

template <typename Char>
void CTextRecordEngine::StoreValueText(C_ASCII_Field& field, int32_t imported,
                                       std::basic_string<Char>& value) {
    if (field.m_nKind == kAsciiDateDMY || field.m_nKind == kAsciiDateMDY) {
        // A value that is no date is read as empty: counted for the warnings shown after the pass.
        if (!NormalizeDateText(value, field.m_nKind)) ++field.m_nUnrecognized;
    } else if (field.m_nKind == kAsciiNumeric &&
               !IsPlainDecimal(value, m_regional.thousands, m_regional.decimal) &&
               !(DropGroupBlanks(value, m_regional.decimal) &&
                 IsPlainDecimal(value, m_regional.thousands, m_regional.decimal))) {
        // A value whose thousands separators do not part groups of three digits ("1,5" where ',' groups
        // thousands) is no number: it is read as empty rather than as the number its digits run into.
        // A point that is neither the decimal nor the thousands character ("551.5" where ',' is the decimal)
        // makes no number either.
        const bool foreignPoint =
            m_regional.decimal != U'.' && m_regional.thousands != U'.' &&
            std::any_of(value.begin(), value.end(), [](Char c) { return CodeOf(c) == U'.'; });
        const bool grouped = !foreignPoint && ThousandsPartGroups(value);
        // A value of thousands characters alone (".") is no number: it is counted, not taken as empty.
        const bool separatorsOnly =
            std::none_of(value.begin(), value.end(), [](Char c) { return IsDigit(CodeOf(c)); }) &&
            std::any_of(value.begin(), value.end(), [](Char c) { return CodeOf(c) != U' '; });
        if (grouped) NormalizeNumberText(value);
        if (!grouped || !IsPlainNumber(value) || separatorsOnly) {
            if (IsMissingMarkerText(value)) {
                value.clear();
            } else {
                if (!m_warnedNumber) {
                    m_warnedNumber = true;
                    Warn(FormatMessageText(QrLoadString(64086),
                                           {RecordNumberText(), std::to_string(imported + 1)}));
                }
                ++field.m_nUnrecognized;
                if (!grouped) value.clear();
            }
        }
    }
    if (field.m_nKind == kAsciiNumeric && BeyondDouble(value)) {
        // A number no double holds is read as empty, as a text is.
        if (!m_warnedNumber) {
            m_warnedNumber = true;
            Warn(FormatMessageText(QrLoadString(64086), {RecordNumberText(), std::to_string(imported + 1)}));
        }
        ++field.m_nUnrecognized;
        value.clear();
    }
    if (imported >= 0 && static_cast<size_t>(imported) < m_split.size())
        AssignTrimmed(m_split[static_cast<size_t>(imported)], value);
}
