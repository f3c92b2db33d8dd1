/*
 * Keeps the state behind a two-column record list and answers operations with the change the list
 * must make. Stepping, typing and rule display reach a record through Clamp and, when needed,
 * ReadRecord, which copies the source's texts into m_values. Rebuild or RefreshLines then brings
 * m_lines and the parallel m_lineValues in step with m_values and m_marks. Attach must come first,
 * since it makes the value elements; without a source the operations answer an empty update.
 */
#include "input/record_browser_model.h"

#include <algorithm>
#include <limits>

#include "common/stringtable.h"

namespace {
constexpr uint32_t IDS_QR_NO_RECORD = 64025;  // "<No Record>"

// A mark that asks for the list to scroll to its line: 1 or more, but not "no mark".
bool IsStrongMark(uint8_t mark) {
    // kNoMark is 255 and would pass the lower bound, so it is ruled out separately.
    return mark >= 1 && mark != CQrRecordBrowserModel::kNoMark;
}
}  // namespace

bool QrParseRecordNumber(const std::string& text, uint64_t& number) {
    if (text.empty()) return false;
    uint64_t value = 0;
    bool overflow = false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so value cannot wrap: 1844674407370955161 still takes a final
        // 5 but not a 6. The loop runs on after an overflow because a later non-digit must still
        // reject the text.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) overflow = true;
        if (!overflow) value = value * 10 + digit;
    }
    number = overflow ? std::numeric_limits<uint64_t>::max() : value;
    return true;
}

CQrBrowserColumnSizing QrBrowserColumnSizing(int longestValueWidth, int headerWidth, bool hasValues,
                                             bool hasLines) {
    CQrBrowserColumnSizing sizing;
    // Only a strictly narrower value counts: width 40 under a header of 50 sizes to the header,
    // width 50 does not.
    if (!hasValues || longestValueWidth < headerWidth) {
        sizing.fitFieldColumn = hasLines;
        sizing.valueToHeader = true;
    }
    return sizing;
}

CQrBrowserListUpdate CQrRecordBrowserModel::Attach(IRecordSource* source) {
    m_pSource = source;
    m_values.RemoveAll();
    m_marks.clear();
    m_lines.clear();
    m_lineValues.clear();
    m_nShown = -1;
    if (!source) return {};
    // 0 is no record number, so the first ShowRecord sees a different record and reads it.
    m_nShown = 0;
    m_nCount = source->GetRecordCount();
    const int fields = source->GetFieldCount();
    // At least 1, because a grow-by of 0 means "not set" to the array.
    m_values.SetGrowBy(static_cast<size_t>(std::max(fields, 1)));
    for (int i = 0; i < fields; ++i)
        m_values.Add(source->GetFieldName(i), std::string(), QrFieldKindIconIndex(source->GetFieldKind(i)));
    return Rebuild(nullptr, false);
}

// The upper bound is applied last: with 50 records, -3 gives 1 and 60 gives 50, but with no
// records the result is 0. Callers therefore test for an empty source first.
int64_t CQrRecordBrowserModel::Clamp(int64_t n) const {
    if (n < 1) n = 1;
    if (n > static_cast<int64_t>(m_nCount)) n = m_nCount;
    return n;
}

// Needs a source and a clamped number. Fields beyond the texts delivered are emptied, so no value
// of the previous record stays behind.
void CQrRecordBrowserModel::ReadRecord(int64_t n) {
    m_pSource->ReadRecord(static_cast<uint32_t>(n), m_texts);
    for (int i = 0; i < m_values.GetSize(); ++i)
        m_values[i].value =
            static_cast<size_t>(i) < m_texts.size() ? m_texts[static_cast<size_t>(i)] : std::string();
}

CQrBrowserListUpdate CQrRecordBrowserModel::ShowRecord(int64_t n, const IBrowserRule* rule) {
    if (!m_pSource) return {};
    m_marks.clear();
    if (m_nCount == 0) return {};
    n = Clamp(n);
    if (n == m_nShown && !rule) return {};
    if (n != m_nShown) ReadRecord(n);
    m_nShown = n;

    CQrBrowserListUpdate update;
    if (rule) {
        CQrRecordWrongFieldArray wrong;
        if (rule->ListFields(wrong) && !wrong.empty())
            update = Rebuild(&wrong, m_bHide);
        else
            update = Rebuild(nullptr, false);
    } else {
        // A record without a rule has nothing marked: the hide switch goes off and every field shows.
        m_bHide = false;
        update = Rebuild(nullptr, false);
    }
    m_nTyped = m_nShown;
    return update;
}

// `marks` must not point at the model's own m_marks, which is emptied before the copy is taken.
CQrBrowserListUpdate CQrRecordBrowserModel::ShowRecordWithMarks(int64_t n,
                                                                const std::vector<uint8_t>* marks) {
    if (!m_pSource || m_nCount == 0) return {};
    n = Clamp(n);
    ReadRecord(n);
    m_marks.clear();
    m_nShown = n;
    CQrBrowserListUpdate update;
    if (marks) {
        m_marks = *marks;
        // While hiding, the marks decide which lines exist, so new marks need a rebuild; otherwise
        // the lines can be updated in place.
        update = m_bHide ? Rebuild(nullptr, true) : RefreshLines();
    } else {
        update = Rebuild(nullptr, false);
    }
    m_nTyped = m_nShown;
    return update;
}

CQrBrowserListUpdate CQrRecordBrowserModel::ShowRecordOfRule(int64_t n, const IBrowserRule* rule) {
    // Starts with no field marked. If MarkFields answers 0, whatever it wrote here is dropped and
    // ListFields decides through ShowRecord.
    std::vector<uint8_t> marks(static_cast<size_t>(m_values.GetSize()), kNoMark);
    if (rule && rule->MarkFields(marks)) return ShowRecordWithMarks(n, &marks);
    return ShowRecord(n, rule);
}

// Steps may leave the valid range, as ShowRecord clamps them: from record 45 of 50, kForward10
// asks for 55 and shows 50.
CQrBrowserListUpdate CQrRecordBrowserModel::GoToRecord(Step step) {
    int64_t n = m_nShown;
    switch (step) {
        case kFirst:
            n = 1;
            break;
        case kLast:
            n = m_nCount;
            break;
        case kNext:
            n = m_nShown + 1;
            break;
        case kPrevious:
            n = m_nShown - 1;
            break;
        case kForward10:
            n = m_nShown + 10;
            break;
        case kBack10:
            n = m_nShown - 10;
            break;
    }
    return ShowRecord(n, nullptr);
}

CQrBrowserListUpdate CQrRecordBrowserModel::OnRecordEntered(const std::string& text, bool& beep) {
    beep = false;
    uint64_t number = 0;
    if (QrParseRecordNumber(text, number)) {
        // Capped before the cast: UINT64_MAX would otherwise become -1 and lead to the first
        // record instead of the last.
        m_nTyped = static_cast<int64_t>(std::min<uint64_t>(number, std::numeric_limits<int64_t>::max()));
    } else {
        beep = true;
        m_nTyped = std::max<int64_t>(m_nTyped, 1);
    }
    CQrBrowserListUpdate update = ShowRecord(m_nTyped, nullptr);
    // ShowRecord returns early for the record already shown and leaves m_nTyped alone. Typing 999
    // while record 50 of 50 is shown must still bring the number back to 50.
    if (m_nShown > 0) m_nTyped = m_nShown;
    return update;
}

CQrBrowserListUpdate CQrRecordBrowserModel::OnHideUnmarked() {
    if (!m_pSource) return {};
    m_bHide = !m_bHide;
    // A null list makes FillLines reuse the stored marks, so flipping the switch loses none of
    // them.
    return Rebuild(nullptr, m_bHide);
}

std::string CQrRecordBrowserModel::RecordEditText() const {
    return m_nTyped <= 0 ? QrLoadString(IDS_QR_NO_RECORD) : std::to_string(m_nTyped);
}

std::vector<CQrBrowserLine> CQrRecordBrowserModel::FillLines(const CQrRecordWrongFieldArray* wrong, bool hide,
                                                             int& firstMarked) {
    std::vector<CQrBrowserLine> lines;
    firstMarked = -1;
    const int fields = m_values.GetSize();
    // A wrong-field list replaces the stored marks, one per field in field order; without it they
    // are only read, and fields past their end count as unmarked.
    if (wrong) m_marks.clear();
    for (int i = 0; i < fields; ++i) {
        uint8_t mark = kNoMark;
        if (wrong) {
            mark = std::any_of(wrong->begin(), wrong->end(),
                               [i](const CQrRecordWrongField& f) { return f.fieldNumber == i; })
                       ? 1
                       : 0;
            m_marks.push_back(mark);
        } else if (static_cast<size_t>(i) < m_marks.size()) {
            mark = m_marks[static_cast<size_t>(i)];
        }
        // Only 255 is hidden; a field marked 0 keeps its line.
        if (hide && mark == kNoMark) continue;
        // Records the line index, not the field number, hence before the push. Marks 255, 0, 1
        // give 1 when hiding and 2 when not.
        if (firstMarked < 0 && IsStrongMark(mark)) firstMarked = static_cast<int>(lines.size());
        lines.push_back({i, mark});
    }
    return lines;
}

CQrBrowserListUpdate CQrRecordBrowserModel::Rebuild(const CQrRecordWrongFieldArray* wrong, bool hide) {
    CQrBrowserListUpdate update;
    update.kind = CQrBrowserListUpdate::kRebuild;
    m_lines = FillLines(wrong, hide, update.scrollTo);
    // m_lineValues must stay parallel to m_lines, because RefreshLines compares against it to find
    // changed cells.
    m_lineValues.clear();
    m_lineValues.reserve(m_lines.size());
    for (const CQrBrowserLine& line : m_lines) m_lineValues.push_back(m_values[line.field].value);
    return update;
}

// Lines inside the span may be weaker: marks 1, 0, 1, 255 give 0 and 2.
std::pair<int, int> CQrRecordBrowserModel::MarkedLineSpan() const {
    std::pair<int, int> span{-1, -1};
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (!IsStrongMark(m_lines[i].mark)) continue;
        if (span.first < 0) span.first = static_cast<int>(i);
        span.second = static_cast<int>(i);
    }
    return span;
}

CQrBrowserListUpdate CQrRecordBrowserModel::RefreshLines() {
    // FillLines adds a field at most once and in order, so equal sizes mean that line i is field
    // i. The loop below relies on this when it takes mark i for line i.
    if (m_lines.size() != static_cast<size_t>(m_values.GetSize())) return Rebuild(nullptr, false);
    CQrBrowserListUpdate update;
    update.kind = CQrBrowserListUpdate::kRefresh;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        CQrBrowserLine& line = m_lines[i];
        line.mark = i < m_marks.size() ? m_marks[i] : kNoMark;
        const std::string& value = m_values[line.field].value;
        if (m_lineValues[i] != value) {
            m_lineValues[i] = value;
            update.changedValues.push_back(static_cast<int>(i));
        }
    }
    return update;
}
