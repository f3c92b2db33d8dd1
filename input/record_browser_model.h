// The record browser of the report frames without its window: which record it shows, the field marks, the
// hide switch, the record number typed by the user, and the lines its two-column list (field, value)
// holds. The window (reports/ui/record_browser_view.h) applies the list updates the operations answer.
//
// Marks: one byte per field; 255 no mark, 0 a field of a rule's If part (or a field the rule does not
// name), 1 a field of a rule's Then part, of a formula rule or of a spelling finding. A line shows mark m
// as state image m + 1.
//
// Threading: interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "input/record_exchange.h"
#include "input/record_source.h"
#include "model/condition.h"

// What the browser asks of a rule (a law of the reports): the fields it names, and its marks.
class IBrowserRule {
public:
    virtual ~IBrowserRule() = default;
    // Appends one entry per field the rule uses; non-zero when it appended any.
    virtual int ListFields(CQrRecordWrongFieldArray& list) const = 0;
    // Marks the rule's fields in a byte per field; non-zero on success.
    virtual int MarkFields(std::vector<uint8_t>& marks) const = 0;
};

// A typed record number, read strictly: decimal digits only (no sign, no blanks). A number too large for
// 64 bits reads as UINT64_MAX, larger than every record number. False for any other text.
bool QrParseRecordNumber(const std::string& text, uint64_t& number);

// One line of the browser's list.
struct CQrBrowserLine {
    int field = 0;
    uint8_t mark = 255;
};

// What the list must do after an operation.
struct CQrBrowserListUpdate {
    enum Kind { kNone, kRebuild, kRefresh };
    Kind kind = kNone;
    // kRebuild: scroll to this line (the first with a mark of 1 or more), or -1 to keep the old top line.
    int scrollTo = -1;
    // kRefresh: the lines whose value cell changed text (marks are set on every line).
    std::vector<int> changedValues;
};

class CQrRecordBrowserModel {
public:
    static constexpr uint8_t kNoMark = 255;
    enum Step { kFirst, kLast, kNext, kPrevious, kForward10, kBack10 };

    // The initial update: shown record 0, the source's record count, one value element per field (name,
    // empty value, kind icon), and the lines of every field without marks. Null: nothing can be shown.
    CQrBrowserListUpdate Attach(IRecordSource* source);

    // The central refill (below): clamps to 1..count, reads the record unless it is the shown one, and
    // with a rule marks the fields it names (1) against the others (0).
    CQrBrowserListUpdate ShowRecord(int64_t n, const IBrowserRule* rule);
    // Reads the record (even the shown one) and shows it with these marks (one per field), or plainly.
    CQrBrowserListUpdate ShowRecordWithMarks(int64_t n, const std::vector<uint8_t>* marks);
    // The rule's own marks when it gives them, else ShowRecord with the rule.
    CQrBrowserListUpdate ShowRecordOfRule(int64_t n, const IBrowserRule* rule);
    // The six stepping operations: first, last, next, previous, 10 forward, 10 back.
    CQrBrowserListUpdate GoToRecord(Step step);
    // The record edit's text taken: a number shows that record (0 the first, one past the count the
    // last); other text sets `beep` and keeps the previous number (at least 1).
    CQrBrowserListUpdate OnRecordEntered(const std::string& text, bool& beep);
    // The hide button: flips the switch and rebuilds the lines with the current marks.
    CQrBrowserListUpdate OnHideUnmarked();

    // The lines for these marks or this wrong-field list (which then refills the marks), hiding unmarked
    // fields when `hide` is set; `firstMarked` receives the first line with a mark of 1 or more, or -1.
    std::vector<CQrBrowserLine> FillLines(const CQrRecordWrongFieldArray* wrong, bool hide, int& firstMarked);

    // ---- state the window shows ----
    bool IsAttached() const { return m_pSource != nullptr; }
    int64_t GetShownRecord() const { return m_nShown; }
    int64_t GetTypedRecord() const { return m_nTyped; }
    uint32_t GetRecordCount() const { return m_nCount; }
    bool IsHiding() const { return m_bHide; }
    // "HIDED" while unmarked fields are hidden, else "HIDEU".
    const char* HideBitmapName() const { return m_bHide ? "HIDED" : "HIDEU"; }
    // The edit's text: the typed record, or "<No Record>" when it is 0 or less.
    std::string RecordEditText() const;
    const std::vector<uint8_t>& GetMarks() const { return m_marks; }
    const CQrODBCRecordExchangeArray& GetValues() const { return m_values; }
    // The list's lines and the value text each line shows.
    const std::vector<CQrBrowserLine>& GetLines() const { return m_lines; }
    const std::string& GetLineValue(int line) const { return m_lineValues[static_cast<size_t>(line)]; }
    // The first and the last line with a mark of 1 or more (the fields the record deviates in); -1 and -1
    // when no line has one.
    std::pair<int, int> MarkedLineSpan() const;

private:
    int64_t Clamp(int64_t n) const;
    void ReadRecord(int64_t n);
    CQrBrowserListUpdate Rebuild(const CQrRecordWrongFieldArray* wrong, bool hide);
    // In place when the list holds one line per field, else a rebuild without hiding.
    CQrBrowserListUpdate RefreshLines();

    IRecordSource* m_pSource = nullptr;
    CQrODBCRecordExchangeArray m_values;
    std::vector<std::string> m_texts;
    std::vector<uint8_t> m_marks;
    std::vector<CQrBrowserLine> m_lines;
    std::vector<std::string> m_lineValues;
    int64_t m_nTyped = -1;
    int64_t m_nShown = -1;
    uint32_t m_nCount = 0;
    bool m_bHide = false;
};

// The column rule of the browser's list after a fill: when no value is at least as wide as the header
// "Value" (or there are none), the field column is fitted to its contents (with lines) and the value column
// to its header; otherwise the value column is fitted to its contents and the field column keeps its width.
struct CQrBrowserColumnSizing {
    bool fitFieldColumn = false;
    bool valueToHeader = false;
};
CQrBrowserColumnSizing QrBrowserColumnSizing(int longestValueWidth, int headerWidth, bool hasValues,
                                             bool hasLines);
