/*
 * Base behaviour of the print targets: text, numbers and codes gather in one buffer, which Flush
 * hands to the target's WriteText and then empties. Numbers pass through one shared format object
 * that carries width and alignment. While rules are printed, AddRuleToIndex collects rule numbers
 * by field position, and CQrIndex::Print later sorts the fields by name and writes them with the
 * target's own style codes. Short memory while appending does not reach the writer as an
 * exception; it sets a failure flag.
 */
#include "output/printinfo.h"

#include "common/exceptions.h"
#include "common/intl.h"
#include "common/stringtable.h"
#include "output/printprogress.h"
#include "output/printui.h"

#include <algorithm>
#include <new>

namespace {

// Unicode code points of the Windows-1252 codes 0x80..0x9F; the five unassigned codes keep their own
// value (C1 control code points).
constexpr uint32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Splits the code point into groups of six bits behind a lead byte: 0x20AC becomes E2 82 AC. The
// value itself is not checked.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The character of a Windows-1252 code, as UTF-8.
std::string Cp1252Char(uint8_t code) {
    std::string out;
    // Outside 0x80..0x9F a Windows-1252 code equals its Unicode code point, so only this range
    // needs the table.
    if (code >= 0x80 && code < 0xA0)
        AppendUtf8(out, kCp1252High[code - 0x80]);
    else
        AppendUtf8(out, code);
    return out;
}

// Decodes the code point at pos (a malformed byte counts as one character of its own value).
uint32_t NextCodePoint(const std::string& s, size_t& pos) {
    const auto b0 = static_cast<uint8_t>(s[pos]);
    const int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : 0;
    // Covers ASCII, a stray continuation byte and a sequence cut off by the end of the string;
    // each gives one byte's value.
    if (extra == 0 || pos + extra >= s.size()) {
        ++pos;
        return b0;
    }
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
    // three following bytes.
    uint32_t cp = b0 & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        const auto b = static_cast<uint8_t>(s[pos + i]);
        if ((b & 0xC0) != 0x80) {
            // Only the lead byte is consumed, and the bytes after it are decoded on their own. pos
            // moves forward on every path, which the loop in QrIndexNameLess needs to end.
            ++pos;
            return b0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    pos += extra + 1;
    return cp;
}

// The sort key of a code point: its Windows-1252 code where it has one, else above all of them.
uint32_t SortKey(uint32_t cp) {
    // The euro sign 0x20AC gets key 0x80 and so sorts before 0xE9, which keeps its value; 0x0100
    // has no code and gets 0x200, above every one-byte key.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return cp;
    for (uint32_t i = 0; i < 32; ++i)
        if (kCp1252High[i] == cp) return 0x80 + i;
    return 0x100 + cp;
}

}  // namespace

// Compares by code, not by language rules, so "Z" comes before "a".
bool QrIndexNameLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const uint32_t ka = SortKey(NextCodePoint(a, i));
        const uint32_t kb = SortKey(NextCodePoint(b, j));
        if (ka != kb) return ka < kb;
    }
    // A name that is the beginning of a longer one comes first. Equal names give false, as the
    // sort requires of its comparison.
    return i >= a.size() && j < b.size();
}

// ---- CQrLawsArray, CQrIndex ----

void CQrLawsArray::AddNumber(int32_t number) {
    // A rule that names a field several times is listed once, at the place of its first mention.
    if (!m_seen.insert(number).second) return;
    try {
        m_numbers.push_back(number);
    } catch (...) {
        // Keeps set and list in step; otherwise the number would count as present while missing
        // from the list.
        m_seen.erase(number);
        throw;
    }
}

void CQrIndex::Add(const CQrField* field, int position, const std::string& name, int32_t number) {
    try {
        auto found = m_byPosition.find(position);
        if (found == m_byPosition.end()) {
            // The position decides which entry is used; the field and name of the first call for
            // it are kept.
            m_entries.push_back(std::make_unique<CQrLawsArray>(field, position, name));
            try {
                found = m_byPosition.emplace(position, m_entries.size() - 1).first;
            } catch (...) {
                // An entry without its map record could not be found again, and the next Add would
                // create a second one for the field.
                m_entries.pop_back();
                throw;
            }
        }
        m_entries[found->second]->AddNumber(number);
    } catch (const std::bad_alloc&) {
        // One lost number makes the index incomplete, so Print shows a message instead of the
        // list.
        m_failed = true;
    } catch (const CMemoryException&) {
        m_failed = true;
    }
}

void CQrIndex::Clear() {
    m_entries.clear();
    m_byPosition.clear();
}

void CQrIndex::Print(CQrPrintInfo& target) {
    target.BeginDocument();
    if (m_failed) {
        QrPrintUi().ShowMessageText(QrLoadString(IDS_QR_NO_INDEX_MEMORY));
        return;
    }
    target.StepPageProgress(nullptr, 0);
    // Sorting moves the entries, so the indexes in m_byPosition no longer fit; nothing may be
    // added until Clear at the end has emptied both. Fields of equal name stay in the order they
    // were added.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const auto& a, const auto& b) { return QrIndexNameLess(a->GetName(), b->GetName()); });

    target.BeginHeading();
    target.AppendBreak(1);
    target.AppendText("FIELD INDEX");
    target.AppendBreak(1).AppendBreak(1);
    target.AppendText(target.HighlightCode("1"));
    target.AppendText(target.UnderlineOn());
    target.AppendText("Field");
    target.AppendBreak(0).AppendBreak(0).AppendBreak(0);
    target.AppendText("Rule #");
    target.AppendBreak(0).AppendBreak(0).AppendBreak(0).AppendBreak(0);
    target.AppendText(target.UnderlineOff());
    target.AppendText(target.HighlightOffCode());
    target.AppendBreak(1).AppendBreak(1);
    target.EndHeading();

    if (m_entries.empty()) {
        target.EndDocument();
        target.Flush();
        return;
    }

    target.EndPageProgress();
    int32_t k = 0;
    for (const auto& entry : m_entries) {
        ++k;
        target.BeginRawRtf();
        target.StepPageProgress(entry->GetField(), k);
        target.AppendText(target.BoldOn());
        target.AppendText(target.RightToLeftCode());
        target.AppendCString(entry->GetName());
        target.AppendText(target.LeftToRightCode());
        target.AppendText(target.BoldOff());
        target.AppendText("   ");
        target.AppendBreak(1).AppendBreak(0);

        // The name goes in front so that WrapText counts its width on the first line; it is cut
        // off again below. For "Age" with rules 3 and 7 the prefix is 6 long, the column "Age   3,
        // 7" and the printed part "3, 7".
        std::string column = entry->GetName() + "   ";
        const size_t prefixLength = column.size();
        for (int32_t number : entry->GetNumbers()) {
            column += std::to_string(number);
            column += ", ";
        }
        // Drops the last comma and blank. Each entry has a number here: Add creates it and adds
        // one in the same call, and short memory there ends Print earlier.
        column.resize(column.size() - 2);

        target.AppendText(target.ItalicOn());
        target.AppendText(target.LeftToRightCode());
        const std::string wrapped = target.WrapText(column);
        target.EndRawRtf();
        target.AppendText(target.LeftToRightCode());
        // The cut counts bytes, so WrapText must leave the prefix unchanged at the front.
        target.AppendCString(wrapped.size() > prefixLength ? wrapped.substr(prefixLength) : std::string());
        target.AppendText(target.ItalicOff());
        target.EndPageProgress();
        target.AppendBreak(1).AppendBreak(1);
    }
    target.EndDocument();
    target.Flush();
    Clear();
}

// ---- CQrPrintInfo ----

CQrPrintInfo::CQrPrintInfo(CQrPrintContext* context) : m_pContext(context) {
    const int fields = context ? context->GetFieldCount() : 0;
    // One slot for each field position, empty until a code is given. A negative count would turn
    // into a huge size, hence the lower limit of 0.
    m_glossary.assign(static_cast<size_t>(std::max(fields, 0)), std::string());
}

CQrPrintInfo::~CQrPrintInfo() = default;

void CQrPrintInfo::Flush() {
    // Called for an empty buffer too, so an override must accept empty text.
    WriteText(m_buffer);
    m_buffer.clear();
}

void CQrPrintInfo::BeginItem(const CQrLaw*) {
    // Context and progress are both optional; without either the step is left out.
    if (CQrPrintProgress* progress = m_pContext ? m_pContext->GetPrintProgress() : nullptr)
        progress->StepItem(m_nItem);
}

void CQrPrintInfo::StepPageProgress(const void*, int32_t step) {
    if (CQrPrintProgress* progress = m_pContext ? m_pContext->GetPrintProgress() : nullptr)
        progress->StepPage(step);
}

int CQrPrintInfo::FitColumnWidth(const std::vector<std::string>&, int) { return 0; }

void CQrPrintInfo::SetRunningTitle(const std::string&, bool) {}

std::string CQrPrintInfo::BeginHighlight(const std::string& colour) {
    // Both codes go into the buffer here, and the empty result lets a caller append it without
    // doubling them. EndHighlight takes them back in reverse order.
    AppendRaw(HighlightCode(colour));
    AppendRaw(UnderlineOn());
    return {};
}

std::string CQrPrintInfo::EndHighlight() {
    AppendRaw(UnderlineOff());
    AppendRaw(HighlightOffCode());
    return {};
}

std::string CQrPrintInfo::HighlightCode(const std::string&) { return {}; }

std::string CQrPrintInfo::RuleStartCode(uint32_t, int, int) { return {}; }

int CQrPrintInfo::PrintRuleGraph(CZhRulePillarsInfo&, const CQrLaw*) { return 0; }

std::string& CQrPrintInfo::ReserveChars(size_t count) {
    try {
        // count is the total capacity wanted, not extra room. If it cannot be had, the flag is set
        // and the buffer returned keeps its text.
        if (m_buffer.capacity() < count) m_buffer.reserve(count);
    } catch (const std::bad_alloc&) {
        m_bFailed = true;
    } catch (const std::length_error&) {
        m_bFailed = true;
    }
    return m_buffer;
}

int CQrPrintInfo::ReserveLines(int lines) {
    // Limiting first keeps the product below small. At 100 characters a line, 50 lines reserve
    // 6000. The caller gets back the limited number, and zero or less reserves nothing.
    lines = std::min(lines, kMaxLines);
    if (lines > 0) ReserveChars(static_cast<size_t>(lines) * LineSize() + 1000);
    return lines;
}

int CQrPrintInfo::GrowLines(int lines) {
    const size_t lineSize = static_cast<size_t>(LineSize());
    const size_t length = m_buffer.size();
    // Unlike ReserveLines, this counts the room from the end of the text already in the buffer.
    size_t want = length + static_cast<size_t>(std::max(lines, 0)) * lineSize;
    // Room that is already there is granted in full, even beyond the cap.
    if (m_buffer.capacity() >= want) return lines;
    const size_t cap = lineSize * kMaxLines + 1000;
    if (want >= cap) {
        want = cap;
        // Grants only the whole lines that still fit: with a cap of 101000, 100500 used and 100 a
        // line, a request for 20 gets 5. The test for length at or above the cap keeps the
        // unsigned subtraction from wrapping.
        lines = length >= cap ? 0 : static_cast<int>((cap - length) / lineSize);
    }
    ReserveChars(want);
    return lines;
}

void CQrPrintInfo::ResetNumberFormat() {
    m_numberFormat.m_nWidth = -1;
    m_numberFormat.m_bRightAlign = true;
    m_numberFormat.Empty();
    // A negative precision makes AppendDouble use g_Digits.
    m_precision = -1;
}

CQrPrintInfo& CQrPrintInfo::AppendSpace(int) {
    // The base adds one blank whatever the argument.
    AppendRaw(" ");
    return *this;
}

CQrPrintInfo& CQrPrintInfo::SetAlignment(int32_t alignment) {
    m_numberFormat.m_bRightAlign = alignment != 0;
    return *this;
}

CQrPrintInfo& CQrPrintInfo::SetPrecision(int32_t precision) {
    m_precision = precision;
    return *this;
}

CQrPrintInfo& CQrPrintInfo::SetFieldWidth(int32_t width) {
    m_numberFormat.m_nWidth = width;
    return *this;
}

CQrPrintInfo& CQrPrintInfo::AppendResourceString(uint32_t id) {
    m_numberFormat.Empty();
    try {
        m_numberFormat.Append(QrLoadStringOrAsk(id));
    } catch (const CMemoryException&) {
        m_bFailed = true;
    }
    AppendRaw(m_numberFormat.GetText());
    return *this;
}

void CQrPrintInfo::AppendFitted(const std::string& digits) {
    // The format object still holds the previous number, which would be printed again if it were
    // not emptied.
    m_numberFormat.Empty();
    try {
        m_numberFormat.AppendText(digits);
    } catch (const CMemoryException&) {
        m_bFailed = true;
    }
    AppendRaw(m_numberFormat.GetText());
}

void CQrPrintInfo::AppendGrouped(double value, int decimals) {
    m_numberFormat.Empty();
    try {
        m_numberFormat.AppendGroupedNumber(value, g_ThousandSeparator, g_DecimalSeparator, decimals);
    } catch (const CMemoryException&) {
        m_bFailed = true;
    }
    AppendRaw(m_numberFormat.GetText());
}

CQrPrintInfo& CQrPrintInfo::AppendUInt64(uint64_t value) {
    AppendFitted(std::to_string(value));
    return *this;
}

CQrPrintInfo& CQrPrintInfo::AppendInt64(int64_t value) {
    AppendFitted(std::to_string(value));
    return *this;
}

CQrPrintInfo& CQrPrintInfo::AppendChar(char c) {
    AppendRaw(std::string(1, c));
    return *this;
}

// Prints the value as a number: 65 gives "65", not "A".
CQrPrintInfo& CQrPrintInfo::AppendByte(uint8_t value) { return AppendUShort(value); }

CQrPrintInfo& CQrPrintInfo::AppendDoubleDefault(double value) {
    // Ignores SetPrecision, unlike AppendDouble.
    AppendGrouped(value, g_CurrencyDigits);
    return *this;
}

CQrPrintInfo& CQrPrintInfo::AppendDouble(double value) {
    // Zero is a precision of its own and gives no decimals; only a negative value falls back.
    AppendGrouped(value, m_precision >= 0 ? m_precision : g_Digits);
    return *this;
}

CQrPrintInfo& CQrPrintInfo::AppendBreak(int kind) {
    switch (kind) {
        case 0: AppendRaw("\t"); break;
        case 1: AppendRaw("\r\n"); break;
        case 2: AppendRaw(" "); break;
        default: break;
    }
    return *this;
}

CQrPrintInfo& CQrPrintInfo::AppendCString(const std::string& text) {
    AppendRaw(text);
    return *this;
}

CQrPrintInfo& CQrPrintInfo::AppendULong(uint32_t value) { return AppendUInt64(value); }
CQrPrintInfo& CQrPrintInfo::AppendLong(int32_t value) { return AppendInt64(value); }
CQrPrintInfo& CQrPrintInfo::AppendUShort(uint16_t value) { return AppendUInt64(value); }
CQrPrintInfo& CQrPrintInfo::AppendInt(int value) { return AppendInt64(value); }

CQrPrintInfo& CQrPrintInfo::AppendText(const char* text) {
    if (text) AppendRaw(text);
    return *this;
}

void CQrPrintInfo::AppendRaw(const std::string& text) {
    try {
        m_buffer += text;
    } catch (const std::bad_alloc&) {
        // A failed append leaves the string as it was, so only this piece is missing, and the flag
        // records that.
        m_bFailed = true;
    } catch (const std::length_error&) {
        m_bFailed = true;
    }
}

// ---- Glossary and field index ----

std::string CQrPrintInfo::MakeGlossaryCode(int32_t n) {
    // Uses the 25 letters A to Y: 0 is A, 24 is Y, 25 is A1, 49 is Y1 and 50 is A2.
    if (n < 25) return std::string(1, static_cast<char>('A' + n));
    std::string code(1, static_cast<char>('A' + n % 25));
    // The second character is '0' + (n div 25) as an 8-bit code: a digit for the first 250 codes, then
    // the characters that follow '9', taken at their Windows-1252 meaning.
    code += Cp1252Char(static_cast<uint8_t>('0' + n / 25));
    return code;
}

std::string CQrPrintInfo::GetGlossaryCode(const CQrField& field) {
    const int position = m_pContext ? m_pContext->GetFieldPosition(field) : -1;
    // No context, or a position outside the slots made in the constructor, gives an empty code and
    // uses none up.
    if (position < 0 || static_cast<size_t>(position) >= m_glossary.size()) return {};
    std::string& slot = m_glossary[static_cast<size_t>(position)];
    // Codes follow the order in which fields are first asked for, not their positions: if position
    // 7 is asked first, it gets A and keeps it.
    if (slot.empty()) slot = MakeGlossaryCode(m_nCodesGiven++);
    return slot;
}

// Answers the position plus one, so that 0 can mean not found. The code must not be empty, as it
// would match the first slot without a code.
int CQrPrintInfo::FindGlossaryCode(const std::string& code) const {
    for (size_t i = 0; i < m_glossary.size(); ++i)
        if (m_glossary[i] == code) return static_cast<int>(i) + 1;
    return 0;
}

void CQrPrintInfo::AddRuleToIndex(const CQrField& field) {
    if (!m_pContext) return;
    // Records the current item number, so m_nItem must already stand at the rule being printed.
    m_index.Add(&field, m_pContext->GetFieldPosition(field), m_pContext->GetFieldName(field), m_nItem);
}

void CQrPrintInfo::SetProgressText(const std::string& text) {
    if (CQrPrintProgress* progress = m_pContext ? m_pContext->GetPrintProgress() : nullptr)
        progress->SetStepText(text, true);
}
