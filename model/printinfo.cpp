/*
 * Gathers a report's text in a buffer and writes it out on Flush, while noting which rule numbers
 * belong to which field. The Append calls end in AppendRaw, where a lack of memory sets a flag
 * instead of stopping the report. AddRuleToIndex files the current item number under a field;
 * CQrIndex::Print then sorts the fields by name and writes the index through the same target.
 * Short field codes are given out in the order they are first asked for.
 */
#include "model/printinfo.h"

#include <algorithm>
#include <charconv>
#include <new>

#include "common/exceptions.h"
#include "common/intl.h"
#include "common/message_sink.h"
#include "common/sort.h"
#include "common/stringtable.h"
#include "common/utf8.h"
#include "common/visible_text.h"
#include "common/windows1252.h"

namespace {

constexpr uint32_t IDS_QR_NO_INDEX_MEMORY = 47909;  // "Cannot print field index. Not enough memory. "

// The sort key of a code point: its Windows-1252 code where it has one, else above all of them.
uint32_t SortKey(char32_t cp) {
    const int code = CodePointToWindows1252(cp);
    // Windows-1252 codes end at 0xFF, so other characters start above them: U+0416 gives 0x100 +
    // 0x416 = 0x516, while the euro sign sorts at its code 0x80 and not at U+20AC.
    return code >= 0 ? static_cast<uint32_t>(code) : 0x100 + static_cast<uint32_t>(cp);
}

// Sorts the entries of a field index by name.
class CQrIndexSort : public COrvSort {
public:
    // The entry count is taken here and the vector held by reference, so no entry may be added or
    // removed until the sort is done.
    explicit CQrIndexSort(std::vector<std::unique_ptr<CQrLawsArray>>& entries)
        : COrvSort(static_cast<int>(entries.size())), m_entries(entries) {}

    int Compare(int i, int j) override {
        const std::string& a = m_entries[static_cast<size_t>(i)]->GetName();
        const std::string& b = m_entries[static_cast<size_t>(j)]->GetName();
        if (QrIndexNameLess(a, b)) return -1;
        // Two different fields may bear the same name; neither is less then, and they compare as
        // equal.
        return QrIndexNameLess(b, a) ? 1 : 0;
    }
    void Swap(int i, int j) override {
        // Only the pointers change places. The position map of the index knows nothing of this, so
        // Print rebuilds it after sorting.
        std::swap(m_entries[static_cast<size_t>(i)], m_entries[static_cast<size_t>(j)]);
    }

private:
    std::vector<std::unique_ptr<CQrLawsArray>>& m_entries;
};

}  // namespace

bool QrIndexNameLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const uint32_t ka = SortKey(DecodeUtf8(a, i));
        const uint32_t kb = SortKey(DecodeUtf8(b, j));
        if (ka != kb) return ka < kb;
    }
    // Reached when one name has run out with all keys equal so far: the shorter one comes first
    // ("Age" before "Age2"), and equal names are not less either way.
    return i >= a.size() && j < b.size();
}

// ---- CQrLawsArray, CQrIndex ----

QR_IMPLEMENT_DYNAMIC(CQrLawsArray, CQrObject)
QR_IMPLEMENT_DYNAMIC(CQrIndex, CQrObject)
QR_IMPLEMENT_DYNAMIC(CQrPrintInfo, CQrObject)

void CQrLawsArray::AddNumber(int32_t number) {
    // A field used twice in one rule gets that rule's number once; the list keeps the order in
    // which numbers first came.
    if (!m_seen.insert(number).second) return;
    try {
        m_numbers.push_back(number);
    } catch (...) {
        // The set and the list must agree: a number left in the set alone would be taken for
        // listed and never get in.
        m_seen.erase(number);
        throw;
    }
}

// Entries are found by position alone, so the field and name given with the first number are the
// ones kept.
void CQrIndex::Add(const CQrField* field, int position, const std::string& name, int32_t number) {
    try {
        auto found = m_byPosition.find(position);
        if (found == m_byPosition.end()) {
            m_entries.push_back(std::make_unique<CQrLawsArray>(field, position, name));
            try {
                found = m_byPosition.emplace(position, m_entries.size() - 1).first;
            } catch (...) {
                // An entry the map does not know would get a twin at the next Add for this
                // position, so it is taken out again.
                m_entries.pop_back();
                throw;
            }
        }
        m_entries[found->second]->AddNumber(number);
    } catch (const std::bad_alloc&) {
        // The caller goes on with the report; Print later shows a message instead of an index that
        // lacks numbers.
        m_failed = true;
    } catch (const CMemoryException&) {
        m_failed = true;
    }
}

void CQrIndex::Clear() {
    // The map holds indexes into the entries, so the two are emptied together.
    m_entries.clear();
    m_byPosition.clear();
}

void CQrIndex::Print(CQrPrintInfo& target) {
    target.BeginDocument();
    if (m_failed) {
        ShowMessageText(QrLoadString(IDS_QR_NO_INDEX_MEMORY), MB_OK, 0);
        return;
    }
    target.StepPageProgress(nullptr, 0);
    CQrIndexSort(m_entries).Sort();
    // Sorting moved the entries, so the map is built anew. A progress step below may throw to
    // cancel before Clear is reached, and a later Add must still find the right entry.
    m_byPosition.clear();
    for (size_t i = 0; i < m_entries.size(); ++i) m_byPosition[m_entries[i]->GetPosition()] = i;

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

    // Without entries the heading stands alone, and the document is still ended and flushed.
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

        // The name goes in front of the numbers so that the wrapping allows for the room it takes
        // on the first line. For "Age" with rules 3, 7 and 12 the column becomes "Age   3, 7, 12"
        // and the prefix length 6; the text from byte 6 on is what gets printed, as the name is
        // already out.
        std::string column = entry->GetName() + "   ";
        const size_t prefixLength = column.size();
        for (int32_t number : entry->GetNumbers()) {
            column += std::to_string(number);
            column += ", ";
        }
        // Drops the last ", ". There is one to drop because Add gives each new entry a number at
        // once, and a failure to do so keeps Print from getting here.
        column.resize(column.size() - 2);

        target.AppendText(target.ItalicOn());
        target.AppendText(target.LeftToRightCode());
        const std::string wrapped = target.WrapText(column);
        target.EndRawRtf();
        target.AppendText(target.LeftToRightCode());
        // substr throws when it starts past the end, so a wrapped text shorter than the prefix
        // gives an empty string.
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
    // The number of slots is fixed here; a negative count must not reach the cast, which would
    // turn it into a huge size.
    m_glossary.assign(static_cast<size_t>(std::max(fields, 0)), std::string());
}

CQrPrintInfo::~CQrPrintInfo() = default;

void CQrPrintInfo::Flush() {
    WriteText(m_buffer);
    m_buffer.clear();
}

void CQrPrintInfo::BeginItem(const CQrObject*) {
    // Without a context or a lent box nothing is stepped. The box may throw its cancel exception
    // from here, so callers must be ready to be left at this point.
    if (CQrPrintProgress* progress = m_pContext ? m_pContext->GetPrintProgress() : nullptr)
        progress->StepItem(m_nItem);
}

// True means the caller prints the list here. With lists printed once, the first call for a list
// notes the current place; later calls answer false and hand back that place. Lists are told apart
// by address, not by content.
bool CQrPrintInfo::TakeDeviationList(const void* list, std::string& place) {
    if (!m_bListsOnce) return true;
    const auto [at, added] = m_listedAt.try_emplace(list, m_listPlace);
    if (added) return true;
    place = at->second;
    return false;
}

void CQrPrintInfo::StepPageProgress(const void*, int32_t step) {
    if (CQrPrintProgress* progress = m_pContext ? m_pContext->GetPrintProgress() : nullptr)
        progress->StepPage(step);
}

int CQrPrintInfo::FitColumnWidth(const std::vector<std::string>&, int) {
    return 0;
}

void CQrPrintInfo::SetRunningTitle(const std::string&, bool) {}

// The codes go straight into the buffer, so the returned string is empty. EndHighlight closes them
// in reverse order, underline first.
std::string CQrPrintInfo::BeginHighlight(const std::string& colour) {
    AppendRaw(HighlightCode(colour));
    AppendRaw(UnderlineOn());
    return {};
}

std::string CQrPrintInfo::EndHighlight() {
    AppendRaw(UnderlineOff());
    AppendRaw(HighlightOffCode());
    return {};
}

std::string CQrPrintInfo::HighlightCode(const std::string&) {
    return {};
}

std::string CQrPrintInfo::RuleStartCode(uint32_t, int, int) {
    return {};
}

std::string& CQrPrintInfo::ReserveChars(size_t count) {
    try {
        // The count is the total capacity wanted, not an addition to the text present. If it
        // cannot be had, the buffer keeps its content and stays usable.
        if (m_buffer.capacity() < count) m_buffer.reserve(count);
    } catch (const std::bad_alloc&) {
        m_bFailed = true;
    } catch (const std::length_error&) {
        m_bFailed = true;
    }
    return m_buffer;
}

int CQrPrintInfo::ReserveLines(int lines) {
    lines = std::min(lines, kMaxLines);
    // With lines of 100 characters, 50 lines reserve 50 * 100 + 1000 = 6000.
    if (lines > 0) ReserveChars(static_cast<size_t>(lines) * LineSize() + 1000);
    return lines;
}

// Makes room for lines after the text already there and answers how many may be written. With 100
// characters a line and a cap of 2000, a text of 1500 asking for 8 more wants 2300: it gets 2000
// and the answer (2000 - 1500) / 100 = 5.
int CQrPrintInfo::GrowLines(int lines) {
    const size_t lineSize = static_cast<size_t>(LineSize());
    const size_t length = m_buffer.size();
    size_t want = length + static_cast<size_t>(std::max(lines, 0)) * lineSize;
    if (m_buffer.capacity() >= want) return lines;
    const size_t cap = lineSize * kMaxLines + 1000;
    if (want >= cap) {
        want = cap;
        // The sizes are unsigned, so a text at or past the cap must be caught before the
        // subtraction.
        lines = length >= cap ? 0 : static_cast<int>((cap - length) / lineSize);
    }
    ReserveChars(want);
    return lines;
}

// Width, alignment and precision stay in force for all numbers that follow until set again or
// reset here; -1 stands for no width and for the regional number of decimals.
void CQrPrintInfo::ResetNumberFormat() {
    m_numberFormat.m_nWidth = -1;
    m_numberFormat.m_bRightAlign = true;
    m_numberFormat.Empty();
    m_precision = -1;
}

CQrPrintInfo& CQrPrintInfo::AppendSpace(int) {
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
    // The scratch text may still hold the last number written, so it is emptied before each use.
    m_numberFormat.Empty();
    try {
        m_numberFormat.Append(QrLoadStringOrAsk(id));
    } catch (const CMemoryException&) {
        m_bFailed = true;
    }
    AppendRaw(m_numberFormat.GetText());
    return *this;
}

void CQrPrintInfo::AppendFitted(std::string_view digits) {
    // Without a width the digits are the text: no pass through the number format's scratch.
    if (m_numberFormat.m_nWidth <= 0) {
        AppendRaw(digits);
        return;
    }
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
        m_numberFormat.AppendGroupedNumber(value, QrRegional().thousand, QrRegional().decimal, decimals);
    } catch (const CMemoryException&) {
        m_bFailed = true;
    }
    AppendRaw(m_numberFormat.GetText());
}

CQrPrintInfo& CQrPrintInfo::AppendUInt64(uint64_t value) {
    // The longest values take 20 characters, sign included, so to_chars cannot run out of room. It
    // writes no terminating zero; the length comes from its end pointer.
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    AppendFitted(std::string_view(digits, static_cast<size_t>(end - digits)));
    return *this;
}

CQrPrintInfo& CQrPrintInfo::AppendInt64(int64_t value) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    AppendFitted(std::string_view(digits, static_cast<size_t>(end - digits)));
    return *this;
}

CQrPrintInfo& CQrPrintInfo::AppendChar(char c) {
    AppendRaw(std::string_view(&c, 1));
    return *this;
}

CQrPrintInfo& CQrPrintInfo::AppendByte(uint8_t value) {
    // Written as a number, not as a character: 65 gives "65", not "A".
    return AppendUShort(value);
}

CQrPrintInfo& CQrPrintInfo::AppendDoubleDefault(double value) {
    // Goes by the regional currency digits whatever SetPrecision has set.
    AppendGrouped(value, QrRegional().currencyDigits);
    return *this;
}

CQrPrintInfo& CQrPrintInfo::AppendDouble(double value) {
    // A precision of 0 is a real setting, no decimals; only a negative one falls back to the
    // regional digits.
    AppendGrouped(value, m_precision >= 0 ? m_precision : QrRegional().digits);
    return *this;
}

CQrPrintInfo& CQrPrintInfo::AppendBreak(int kind) {
    switch (kind) {
        case 0:
            AppendRaw("\t");
            break;
        case 1:
            AppendRaw("\r\n");
            break;
        case 2:
            AppendRaw(" ");
            break;
        default:
            break;
    }
    return *this;
}

CQrPrintInfo& CQrPrintInfo::AppendCString(const std::string& text) {
    AppendRaw(text);
    return *this;
}

// For text that comes from the data: it is set between the isolate codes, which must stay paired,
// and made visible where needed. AppendCString alone does neither.
CQrPrintInfo& CQrPrintInfo::AppendSourceText(const std::string& text) {
    AppendText(IsolateOn());
    // Most texts have nothing to escape: they go as they are, without a copy.
    if (QrIsVisibleAsIs(text))
        AppendCString(text);
    else
        AppendCString(QrVisibleText(text));
    return AppendText(IsolateOff());
}

CQrPrintInfo& CQrPrintInfo::AppendULong(uint32_t value) {
    return AppendUInt64(value);
}
CQrPrintInfo& CQrPrintInfo::AppendLong(int32_t value) {
    return AppendInt64(value);
}
CQrPrintInfo& CQrPrintInfo::AppendUShort(uint16_t value) {
    return AppendUInt64(value);
}
CQrPrintInfo& CQrPrintInfo::AppendInt(int value) {
    return AppendInt64(value);
}

CQrPrintInfo& CQrPrintInfo::AppendText(const char* text) {
    // A string_view must not be built from a null pointer; null adds nothing.
    if (text) AppendRaw(std::string_view(text));
    return *this;
}

void CQrPrintInfo::AppendRaw(std::string_view text) {
    try {
        // An append that throws leaves the buffer as it was, so only this piece is lost and the
        // flag tells of it.
        m_buffer.append(text);
    } catch (const std::bad_alloc&) {
        m_bFailed = true;
    } catch (const std::length_error&) {
        m_bFailed = true;
    }
}

// ---- Glossary and field index ----

std::string CQrPrintInfo::MakeGlossaryCode(int32_t n) {
    // Codes 0 to 24 are "A" to "Y"; "Z" is not used. From 25 on a second character counts the
    // rounds: 25 gives "A1", 49 "Y1", 50 "A2".
    if (n < 25) return std::string(1, static_cast<char>('A' + n));
    std::string code(1, static_cast<char>('A' + n % 25));
    // The second character is '0' + (n div 25) as an 8-bit code: a digit for the first 250 codes, then
    // the characters that follow '9', taken at their Windows-1252 meaning.
    AppendUtf8(code, Windows1252ToCodePoint(static_cast<uint8_t>('0' + n / 25)));
    return code;
}

std::string CQrPrintInfo::GetGlossaryCode(const CQrField& field) {
    // Without a context the glossary has no slots.
    if (!m_pContext) return {};
    const int position = m_pContext->GetFieldPosition(field);
    if (position < 0 || static_cast<size_t>(position) >= m_glossary.size()) return {};
    std::string& slot = m_glossary[static_cast<size_t>(position)];
    // An empty slot means no code yet. The counter moves only here, so a field keeps its code
    // through the report and codes follow the order of first use.
    if (slot.empty()) slot = MakeGlossaryCode(m_nCodesGiven++);
    return slot;
}

// Answers the position plus 1, leaving 0 for not found. Ask with a non-empty code only, since
// slots without a code hold an empty text.
int CQrPrintInfo::FindGlossaryCode(const std::string& code) const {
    for (size_t i = 0; i < m_glossary.size(); ++i)
        if (m_glossary[i] == code) return static_cast<int>(i) + 1;
    return 0;
}

// Files the number of the current item, so m_nItem must already stand at the rule being written.
void CQrPrintInfo::AddRuleToIndex(const CQrField& field) {
    if (m_pContext)
        m_index.Add(&field, m_pContext->GetFieldPosition(field), m_pContext->GetFieldName(field), m_nItem);
    else
        m_index.Add(&field, CQrPrintContext::FieldNumber(field), CQrPrintContext::FieldName(field), m_nItem);
}

void CQrPrintInfo::SetProgressText(const std::string& text) {
    if (CQrPrintProgress* progress = m_pContext ? m_pContext->GetPrintProgress() : nullptr)
        progress->SetStepText(text, true);
}
