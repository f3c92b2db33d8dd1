#include "input/text_record_engine.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "common/dates.h"
#include "common/exceptions.h"
#include "common/intl.h"
#include "common/stringtable.h"
#include "common/utf8.h"
#include "input/text_chars.h"
#include "input/text_reader_ui.h"

namespace {

constexpr size_t kMaxRecentWarnings = 1000;
// Exponents beyond this are left as written (and reported as unrecognized): writing them out would
// take as many characters as the exponent says.
constexpr long kMaxExponent = 400;

template <typename Char>
bool IsDigit(Char c) {
    return c >= Char('0') && c <= Char('9');
}

// A record's characters as the split sees them: code points, or the bytes of a record of ASCII characters
// only, each of which is its own code point. Either way the code point compared is the same.
inline char32_t CodeOf(char32_t c) {
    return c;
}
inline char32_t CodeOf(char c) {
    return static_cast<unsigned char>(c);
}
inline char32_t CodeOf(unsigned char c) {
    return c;
}

// The bytes of physical record `physical` of a UTF-8 file without the byte-order mark the file may begin
// with.
std::string_view WithoutUtf8Mark(std::string_view bytes, uint64_t physical) {
    if (physical == 0 && bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
        bytes.remove_prefix(3);
    return bytes;
}

std::string ToUtf8(std::u32string_view text) {
    return U32ToUtf8(text);
}
std::string ToUtf8(std::string_view text) {
    return std::string(text);
}

// Years written with two digits keep their century by the pivot: above 37 → 19xx, else 20xx.
bool IsValidDate(int year, int yearDigits, int month, int day) {
    if (yearDigits <= 2) year += year > 37 ? 1900 : 2000;
    if (year < 1 || year > 9998) return false;
    return IsCivilDate(year, month, day);
}

// The qualifier rules shared by the split and the layout, for the character at i: outside quotes a
// qualifier opens them; inside, two in a row stand for one literal qualifier (appended, the pair consumed)
// and a single one closes them. False when the character is no qualifier.
// `text` is a record's characters (code points, or the bytes of an ASCII record); `value` takes code points
// or bytes.
template <typename Text, typename Out>
[[gnu::always_inline]] inline bool TakeQualifier(const Text& text, size_t& i, size_t end, char32_t qualifier,
                                                 bool& quoted, Out& value) {
    if (qualifier == 0 || CodeOf(text[i]) != qualifier) return false;
    if (!quoted) {
        quoted = true;
    } else if (i + 1 < end && CodeOf(text[i + 1]) == qualifier) {
        value.push_back(static_cast<typename Out::value_type>(qualifier));
        ++i;
    } else {
        quoted = false;
    }
    return true;
}

char32_t FirstChar(const std::string& text) {
    const std::u32string t = Utf8ToU32(text);
    return t.empty() ? 0 : t.front();
}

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

// The markers of a missing value ("NA", "N/A", "#N/A", "NaN", "NULL", "null", "None"), blanks around them
// aside: such a value of a numeric column is empty, not a wrong number.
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
           ascii == "null" || ascii == "None";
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
// number normalisation changes and that reads as a number: only digits, a leading minus and one point,
// where neither regional character is one of them. Most values are; they skip the full checks.
template <typename Char>
bool IsPlainDecimal(const std::basic_string<Char>& v, char32_t thousands, char32_t decimal) {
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
        } else if (c == Char('.') && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits > 0;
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

std::string FormatMessageText(const std::string& format, const std::vector<std::string>& args) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            char k = format[i + 1];
            if (k == '%') {
                out.push_back('%');
                ++i;
                continue;
            }
            if (k == 's' || k == 'd') {
                if (next < args.size()) out += args[next];
                ++next;
                ++i;
                continue;
            }
        }
        out.push_back(format[i]);
    }
    return out;
}

int CheckSpecialValues(const std::string& special, const std::string& replacement) {
    const std::u32string s = Utf8ToU32(qrtext::TrimSpaces(special));
    const std::u32string r = Utf8ToU32(qrtext::TrimSpaces(replacement));
    if (s == r && !s.empty()) return 64047;
    if (s.size() < r.size()) return 64046;
    return 0;
}

std::string PadReplacement(const std::string& special, const std::string& replacement) {
    std::u32string r = Utf8ToU32(replacement);
    const size_t n = Utf8ToU32(special).size();
    if (r.size() < n) r.append(n - r.size(), U' ');
    return U32ToUtf8(r);
}

CTextRegional CTextRegional::ForDefinition(const C_ASCII_File_Settings& settings) {
    CTextRegional r = FromProgramSettings();
    if (!settings.m_strFileDecimal.empty()) {
        r.decimal = FirstChar(settings.m_strFileDecimal);
        r.thousands = FirstChar(settings.m_strFileThousands);
    }
    return r;
}

CTextRecordEngine::CTextRecordEngine(C_ASCII_File_Settings& settings, CTextReaderUi* ui)
    : m_settings(settings), m_ui(ui), m_regional(CTextRegional::ForDefinition(settings)) {
    m_file.SetUi(ui);
}

CTextRecordEngine::CTextRecordEngine(C_ASCII_File_Settings& settings, const CTextRecordEngine& fileOf)
    : m_settings(settings),
      m_ui(nullptr),
      m_source(fileOf.m_source),
      m_keepWarnings(true),
      m_regional(fileOf.m_regional),
      m_recordLimit(fileOf.m_recordLimit) {}

CTextRecordEngine::~CTextRecordEngine() {
    if (m_log.is_open()) m_log.close();
}

void CTextRecordEngine::OpenFile(const std::string& path, const CTextRecordEngine* like) {
    m_file.Open(path, m_settings.m_nEncoding, m_settings.m_cQualifier, like ? &like->m_file : nullptr);
}

uint32_t CTextRecordEngine::GetDataRecordCount() const {
    const uint64_t physical = m_source->GetRecordCount64();
    const auto& skipped = m_settings.SkippedRecords();
    uint64_t inside = 0;
    uint64_t previous = UINT64_MAX;
    for (uint32_t n : skipped) {
        if (n < physical && n != previous) ++inside;
        previous = n;
    }
    return static_cast<uint32_t>(physical - inside);
}

uint64_t CTextRecordEngine::DataToPhysical(uint32_t dataNumber) const {
    const auto& skipped = m_settings.SkippedRecords();
    int64_t i = m_settings.FindSkipped(dataNumber);
    uint64_t physical = static_cast<uint64_t>(dataNumber) + static_cast<uint64_t>(i + 1);
    // Entries repeated in a hand-made list count once.
    for (int64_t k = 1; k <= i; ++k)
        if (skipped[static_cast<size_t>(k)] == skipped[static_cast<size_t>(k - 1)]) --physical;
    size_t next = static_cast<size_t>(i + 1);
    while (next < skipped.size() && skipped[next] <= physical) {
        if (next == 0 || skipped[next] != skipped[next - 1]) ++physical;
        ++next;
    }
    return physical;
}

bool CTextRecordEngine::ReadRecordBytes(uint64_t physical) const {
    std::string& bytes = m_rawBuffer;
    if (m_offsets) {
        // A worker's engine never reads the index: a record outside the offsets it was handed is not read.
        if (physical < m_offsetsFirst || physical - m_offsetsFirst + 1 >= m_offsets->size()) return false;
        const size_t i = static_cast<size_t>(physical - m_offsetsFirst);
        m_source->ReadRecordBetween((*m_offsets)[i], (*m_offsets)[i + 1], bytes, m_readAhead);
        return true;
    }
    return m_source->ReadRecord(static_cast<int64_t>(physical), bytes);
}

bool CTextRecordEngine::DecodeRecord(uint64_t physical, std::u32string& out) const {
    out.clear();
    if (!ReadRecordBytes(physical)) return false;
    DecodeRawBuffer(physical, out);
    return true;
}

bool CTextRecordEngine::AsciiBytesAreText() const {
    if (!m_settings.m_strSpecial.empty()) return false;
    const int encoding = static_cast<int>(m_settings.m_nEncoding);
    if (encoding == kEncodingUtf8) return true;
    if (encoding == kEncodingUtf16) return false;
    // A single-byte code page whose first half is ASCII (asked once per encoding).
    if (m_asciiCodePage.first != encoding) {
        const qrtext::CSingleByteCodePage& cp =
            encoding == kEncodingOem ? qrtext::OemCodePage() : qrtext::Windows1252();
        bool same = true;
        for (unsigned b = 0; b < 0x80 && same; ++b) same = cp.Decode(static_cast<unsigned char>(b)) == b;
        m_asciiCodePage = {encoding, same};
    }
    return m_asciiCodePage.second;
}

std::string_view CTextRecordEngine::AsciiRecordBytes(uint64_t physical) const {
    if (!AsciiBytesAreText()) return {};
    std::string_view v(m_rawBuffer);
    if (m_settings.m_nEncoding == kEncodingUtf8) v = WithoutUtf8Mark(v, physical);
    // A byte with its high bit set makes the record one to decode.
    return QrIsAscii(v) ? v : std::string_view();
}

bool CTextRecordEngine::GetRawRecord(uint64_t physical, std::u32string& text, std::string_view& bytes,
                                     bool takesBytes) {
    bytes = {};
    text.clear();
    if (m_recordLimit >= 0 && physical >= static_cast<uint64_t>(m_recordLimit)) return false;
    if (!ReadRecordBytes(physical)) return false;
    if (takesBytes) {
        // The record's bytes without their line feed, when they are its characters.
        if (const std::string_view ascii = AsciiRecordBytes(physical); !ascii.empty()) {
            bytes = ascii.substr(0, ascii.size() - 1);
            return true;
        }
    }
    DecodeRawBuffer(physical, text);
    if (!text.empty()) text.pop_back();
    ApplyReplacement(text, true);
    return true;
}

void CTextRecordEngine::DecodeRawBuffer(uint64_t physical, std::u32string& out) const {
    const std::string& bytes = m_rawBuffer;
    out.clear();
    out.reserve(bytes.size() + 1);
    switch (m_settings.m_nEncoding) {
        case kEncodingUtf16: {
            size_t p = 0;
            if (physical == 0 && bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                static_cast<unsigned char>(bytes[1]) == 0xFE)
                p = 2;
            const size_t n = bytes.size() - 2;  // without the final line feed unit
            for (; p + 2 <= n; p += 2) {
                char32_t u =
                    static_cast<unsigned char>(bytes[p]) | (static_cast<unsigned char>(bytes[p + 1]) << 8);
                if (u >= 0xD800 && u <= 0xDBFF && p + 4 <= n) {
                    char32_t lo = static_cast<unsigned char>(bytes[p + 2]) |
                                  (static_cast<unsigned char>(bytes[p + 3]) << 8);
                    if (lo >= 0xDC00 && lo <= 0xDFFF) {
                        out.push_back(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                        p += 2;
                        continue;
                    }
                }
                if (u >= 0xD800 && u <= 0xDFFF) u = kReplacementChar;
                out.push_back(u);
            }
            out.push_back(U'\n');
            break;
        }
        case kEncodingUtf8: {
            AppendUtf8AsU32(out, WithoutUtf8Mark(bytes, physical));
            break;
        }
        default: {
            const qrtext::CSingleByteCodePage& cp =
                m_settings.m_nEncoding == kEncodingOem ? qrtext::OemCodePage() : qrtext::Windows1252();
            out.resize(bytes.size());
            for (size_t k = 0; k < bytes.size(); ++k)
                out[k] = cp.Decode(static_cast<unsigned char>(bytes[k]));
            break;
        }
    }
}

const CTextRecordEngine::CReplacement& CTextRecordEngine::Replacement() const {
    CReplacement& r = m_replacement;
    if (r.special != m_settings.m_strSpecial) {
        r.special = m_settings.m_strSpecial;
        r.specialChars = Utf8ToU32(r.special);
    }
    if (r.replacement != m_settings.m_strReplacement) {
        r.replacement = m_settings.m_strReplacement;
        r.replacementChars = Utf8ToU32(r.replacement);
    }
    return r;
}

void CTextRecordEngine::ApplyReplacement(std::u32string& text, bool repeat) const {
    if (m_settings.m_strSpecial.empty()) return;
    const CReplacement& cached = Replacement();
    const std::u32string& special = cached.specialChars;
    const std::u32string& replacement = cached.replacementChars;
    if (special.empty()) return;
    // A replacement that holds the special string would be found again for ever: one pass then.
    if (replacement.find(special) != std::u32string::npos) repeat = false;
    do {
        size_t pos = text.find(special);
        if (pos == std::u32string::npos) return;
        while (pos != std::u32string::npos) {
            text.replace(pos, special.size(), replacement);
            pos = text.find(special, pos + replacement.size());
        }
    } while (repeat);
}

bool CTextRecordEngine::GetRecord(uint64_t physical, std::u32string& out, RecordMode mode) {
    if (m_recordLimit >= 0 && physical >= static_cast<uint64_t>(m_recordLimit)) return false;
    if (!DecodeRecord(physical, out)) return false;
    if (mode == kSplit) {
        ApplyReplacement(out, false);
        SplitDelimited(out);
        return true;
    }
    if (mode == kDisplay) {
        if (m_settings.IsDelimited()) {
            LayOutDelimited(out, m_layoutBuffer);
            out.swap(m_layoutBuffer);
        } else {
            for (size_t i = 0; i + 1 < out.size(); ++i) {
                char32_t c = out[i];
                if ((c != U' ' && m_settings.IsDelimiter(c)) ||
                    (m_settings.m_cQualifier != 0 && c == m_settings.m_cQualifier))
                    out[i] = U' ';
            }
        }
    }
    if (!out.empty()) out.pop_back();
    ApplyReplacement(out, true);
    return true;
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

void CTextRecordEngine::ReleasePagesBefore(uint64_t physical) {
    // A pass reads each record once: pages far behind it need not stay resident.
    if (physical >= m_file.GetRecordCount64()) return;
    const uint64_t offset = m_file.Offset(physical);
    if (offset < m_releasedUpTo) m_releasedUpTo = 0;  // a new pass from the start
    if (offset >= m_releasedUpTo + 4 * C_ASCII_MappedFile::kViewBytes)
        m_releasedUpTo = m_file.ReleaseBefore(physical);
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

bool CTextRecordEngine::HasLaidOutColumns() const {
    const C_ASCII_File_Settings& s = m_settings;
    if (s.GetFieldCount() != s.m_widths.size() + 1 || s.m_nResumeColumn != 0) return false;
    uint32_t start = 0;
    for (size_t k = 0; k < s.m_widths.size(); ++k) {
        const uint32_t w = s.m_widths[k];
        const uint32_t end = w == 0 ? start : start + w - 1;
        const C_ASCII_Field& f = s.GetField(k);
        if ((k > 0 && f.m_nStart != start) || f.m_nEnd != end) return false;
        start = end;
    }
    return s.GetField(s.m_widths.size()).m_nStart == start;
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
    const View text(value);
    size_t i = 0;
    while (i < text.size() && !IsDigit(text[i])) ++i;
    size_t firstRun = 0;
    while (i + firstRun < text.size() && IsDigit(text[i + firstRun])) ++firstRun;
    const bool yearFirst = firstRun == 4;
    for (int g = 0; g < 3; ++g) {
        while (i < text.size() && !IsDigit(text[i])) ++i;
        if (i >= text.size()) break;
        const size_t limit = yearFirst ? (g == 0 ? 4 : 2) : (g < 2 ? 2 : SIZE_MAX);
        const size_t start = i;
        while (i < text.size() && IsDigit(text[i]) && i - start < limit) ++i;
        group[g] = text.substr(start, i - start);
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

void CTextRecordEngine::StoreValue(C_ASCII_Field& field, int32_t imported, std::u32string& value, size_t) {
    StoreValueText(field, imported, value);
}

template <typename Char>
void CTextRecordEngine::StoreValueText(C_ASCII_Field& field, int32_t imported,
                                       std::basic_string<Char>& value) {
    if (field.m_nKind == kAsciiDateDMY || field.m_nKind == kAsciiDateMDY) {
        // A value that is no date is read as empty: counted for the warnings shown after the pass.
        if (!NormalizeDateText(value, field.m_nKind)) ++field.m_nUnrecognized;
    } else if (field.m_nKind == kAsciiNumeric &&
               !IsPlainDecimal(value, m_regional.thousands, m_regional.decimal)) {
        // A value whose thousands separators do not part groups of three digits ("1,5" where ',' groups
        // thousands) is no number: it is read as empty rather than as the number its digits run into.
        const bool grouped = ThousandsPartGroups(value);
        if (grouped) NormalizeNumberText(value);
        if (!grouped || !IsPlainNumber(value)) {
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
    if (imported >= 0 && static_cast<size_t>(imported) < m_split.size())
        AssignTrimmed(m_split[static_cast<size_t>(imported)], value);
}

uint64_t CTextRecordEngine::LaidOutWidth() const {
    const int64_t extra = std::max<int64_t>(0, m_settings.m_nExtraWidth);
    return std::max<uint64_t>(m_settings.GetWidthSum() + static_cast<uint64_t>(extra),
                              m_source->GetLongestRecord());
}

std::u32string CTextRecordEngine::LayOutDelimited(const std::u32string& text) {
    std::u32string out;
    LayOutDelimited(text, out);
    return out;
}

void CTextRecordEngine::LayOutDelimited(const std::u32string& text, std::u32string& out) {
    LayOutDelimited(text, out, nullptr);
}

void CTextRecordEngine::LayOutDelimited(const std::u32string& text, std::u32string& out,
                                        std::vector<CSkippedBlanks>* skipped) {
    const CDelimiterSet& delimiters = Delimiters();
    const char32_t qualifier = m_settings.m_cQualifier;
    const char32_t* chars = text.data();
    const size_t end = text.empty() ? 0 : text.size() - 1;
    LayOutChars(
        chars, end, text.size(), out, skipped,
        [&](size_t j) {
            while (j < end && (qualifier == 0 || chars[j] != qualifier) && !delimiters.Is(chars[j])) ++j;
            return j;
        },
        [&](size_t j) {
            while (j < end && chars[j] != qualifier) ++j;
            return j;
        });
}

void CTextRecordEngine::LayOutDelimited(std::string_view asciiBytes, std::u32string& out,
                                        std::vector<CSkippedBlanks>* skipped) {
    const char32_t qualifier = m_settings.m_cQualifier;
    const auto* bytes = reinterpret_cast<const unsigned char*>(asciiBytes.data());
    const size_t end = asciiBytes.size();
    const qrtext::CMarkedByteFinder& stops = ByteStops();
    LayOutChars(
        bytes, end, end + 1, out, skipped, [&](size_t j) { return stops.Find(bytes, j, end); },
        [&](size_t j) {
            // A qualifier beyond ASCII is no byte of the record (and so never opens a quote in it).
            const void* at =
                qualifier < 128 ? std::memchr(bytes + j, static_cast<int>(qualifier), end - j) : nullptr;
            return at ? static_cast<size_t>(static_cast<const unsigned char*>(at) - bytes) : end;
        });
}

const qrtext::CMarkedByteFinder& CTextRecordEngine::ByteStops() {
    if (m_heldStops) return *m_byteStops;
    const CDelimiterSet& delimiters = Delimiters();
    const char32_t qualifier = m_settings.m_cQualifier;
    if (!m_byteStops || m_byteStopsSlots != delimiters.slots || m_byteStopsQualifier != qualifier) {
        bool marked[128];
        for (char32_t c = 0; c < 128; ++c)
            marked[c] = (qualifier != 0 && c == qualifier) || delimiters.ascii[c];
        m_byteStops = std::make_unique<qrtext::CMarkedByteFinder>(marked);
        m_byteStopsSlots = delimiters.slots;
        m_byteStopsQualifier = qualifier;
    }
    return *m_byteStops;
}

// The layout of a record's characters text[0, end) (code points, or ASCII bytes, each its own code point):
// findStop(j) answers where the run of characters from j on ends outside quotes (the next delimiter or
// qualifier, else end), findQualifier(j) the same inside quotes (the next qualifier, else end). `sizeHint` is
// the record's length with its line feed.
template <class Char, class FindStop, class FindQualifier>
void CTextRecordEngine::LayOutChars(const Char* text, size_t end, size_t sizeHint, std::u32string& out,
                                    std::vector<CSkippedBlanks>* skipped, FindStop findStop,
                                    FindQualifier findQualifier) {
    const C_ASCII_File_Settings& s = m_settings;
    // Every column but the last is padded to its width; the last holds the rest of the record.
    const uint64_t limit = LaidOutWidth() + s.GetWidthSum() + 3 * s.GetFieldCount() + 82;
    const size_t widths = s.m_widths.size();
    const char32_t qualifier = s.m_cQualifier;
    const bool asOne = s.ConsecutiveAsOne();
    const bool limited = s.m_nLastColumn >= 0;
    const CDelimiterSet& delimiters = Delimiters();
    out.clear();
    if (skipped) skipped->clear();
    uint64_t left = 0;  // blanks of the padding left out so far (with `skipped` only)
    out.reserve(std::min<uint64_t>(limit, sizeHint * 2 + 16));
    size_t column = 0;
    uint64_t columnStart = 0;  // where the current column began in the laid-out record
    bool quoted = false;
    bool warned = false;
    auto warn = [&](size_t from) {
        if (warned) return;
        warned = true;
        const size_t count = std::min<size_t>(256, end > from ? end - from : 0);
        std::u32string rest(text + from, text + from + count);
        Warn(FormatMessageText(QrLoadString(64084), {RecordNumberText(), U32ToUtf8(rest)}));
    };
    for (size_t i = 0; i < end; ++i) {
        const char32_t c = CodeOf(text[i]);
        if (TakeQualifier(text, i, end, qualifier, quoted, out)) continue;
        if (quoted || !delimiters.Is(c)) {
            // The run of characters up to the next qualifier (or, outside quotes, delimiter) is copied at
            // once, up to the first character past the limit, which the check below then finds as it would
            // have found it one character at a time.
            size_t j = quoted ? findQualifier(i + 1) : findStop(i + 1);
            const uint64_t used = out.size() + left;
            const uint64_t room = limit > used ? limit - used : 0;
            if (j - i > room + 1) j = i + static_cast<size_t>(room) + 1;
            if constexpr (sizeof(Char) == sizeof(char32_t)) {
                out.append(text + i, j - i);
            } else {
                const size_t at = out.size();
                out.resize(at + (j - i));
                std::copy(text + i, text + j, out.data() + at);
            }
            i = j - 1;
        } else if (column < widths) {
            if (asOne)
                while (i + 1 < end && delimiters.Is(text[i + 1])) ++i;
            // Pad the column to its laid-out width: w0 for the first, wk − 1 for the later ones.
            const uint64_t width =
                column == 0 ? s.m_widths[0] : (s.m_widths[column] > 0 ? s.m_widths[column] - 1 : 0);
            const uint64_t filled = out.size() + left - columnStart;
            if (filled < width) {
                uint64_t pad = width - filled;
                if (skipped && pad > kKeptPadding) {
                    // Four blanks show every neighbour a character's class depends on; the rest is counted.
                    out.append(kKeptPadding, U' ');
                    skipped->push_back({out.size(), pad - kKeptPadding});
                    left += pad - kKeptPadding;
                    pad = 0;
                }
                out.append(static_cast<size_t>(pad), U' ');
            }
            if (limited && column >= static_cast<size_t>(s.m_nLastColumn)) break;
            ++column;
            columnStart = out.size() + left;
        } else {
            warn(i);  // more fields than widths: the text goes on in the last column
        }
        if (out.size() + left > limit) {
            warn(i);
            out.resize(static_cast<size_t>(limit > left ? limit - left : 0));
            break;
        }
    }
    out.push_back(U'\n');
}

void CTextRecordEngine::EnableLogging(bool on) {
    m_logging = on;
    m_logFailed = false;
    m_warningCount = 0;
    m_recent.clear();
}

void CTextRecordEngine::Warn(const std::string& text) {
    if (m_keepWarnings) {
        m_kept.push_back(text);
        return;
    }
    ++m_warningCount;
    if (m_recent.size() < kMaxRecentWarnings) m_recent.push_back(text);
    if (!m_logging || m_logFailed || m_settings.m_strLogFile.empty()) return;
    if (!m_log.is_open()) {
        // A path that came with a loaded document may name any file of the user: ask before emptying it.
        if (m_settings.m_bLogPathFromDocument && !(m_ui && m_ui->ConfirmLogPath(m_settings.m_strLogFile))) {
            m_logFailed = true;
            return;
        }
        m_log.open(m_settings.m_strLogFile, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!m_log.is_open()) {
            m_logFailed = true;
            if (m_ui) m_ui->ReportFileError(CFileException::accessDenied, m_settings.m_strLogFile);
            return;
        }
        m_settings.m_bLogPathFromDocument = false;  // the user agreed to this file
        m_logPath = m_settings.m_strLogFile;
        m_logWritten = true;
    }
    m_log << text << '\n';
}

void CTextRecordEngine::FinishLog() {
    m_logging = false;
    if (m_log.is_open()) m_log.close();
    if (m_logWritten && m_ui) m_ui->OpenInViewer(m_logPath);
    m_logWritten = false;
}
