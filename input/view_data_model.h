// The View Data list without its window: a window of W - 1 consecutive records of the source (W = 101, or
// 51 for a source of more than 512 fields) read in batches, the current record, the scroll position in
// pages of W - 1 records, the typed record number and the header of the list. The dialog
// (reports/ui/view_data_dlg.h) reads a first batch at once, then one batch per tick of its 100 ms timer,
// and shows what the model holds.
//
// Record numbers are 1-based; the list's line k shows record s + k + 1 (s the window start). Reading
// failures throw the source's exception out of the operation that read.
//
// Threading: interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "input/record_source.h"

// The separator of the titles in a View Data header.
constexpr char kViewDataHeaderSeparator = '\x01';

class CQrViewDataModel {
public:
    static constexpr int64_t kFirstBatch = 20;
    static constexpr int kWideFieldCount = 512;

    explicit CQrViewDataModel(IRecordSource& source);

    // The opening: N, W, the header, the first batch (records 1 to 21) and record 1 made current.
    void Open();

    // ---- operations ----
    // Reads the records from next up to and including next + n, not beyond N nor the window's last record;
    // each record's texts go to its line. Answers the lines written.
    std::vector<int> ReadBatch(int64_t n);
    // One timer tick: nothing when the window is complete (the stop button hides); else the next batch
    // (at least 20 more records) and the current record's line selected once it is read. Answers the lines
    // written.
    std::vector<int> OnTimer();
    // Goes to record r: none (current -1) outside 1..N; its line when it is read; else the window moves
    // around it and a first batch is read. With `update` the record becomes current and the scroll position
    // follows.
    void GoToRecord(int64_t r, bool update);
    // The buttons: first, previous, next, 10 back, 10 forward, last.
    enum Step { kFirst, kPrevious, kNext, kBack10, kForward10, kLast };
    void Move(Step step);
    // The record edit's text taken (Go, or Enter in the edit): a decimal number of at least 1 becomes
    // current (one above N clears it); anything else sets `beep` and shows the current record again (1
    // when there was none).
    void OnRecordTyped(const std::string& text, bool& beep);
    // The scroll bar moved to this position: the same place in that page of W - 1 records.
    void OnScroll(int position);
    // The user selected a list line.
    void OnLineSelected(int line);
    // The stop button: no more timer batches.
    void StopReading() { m_bStopped = true; }

    // ---- state the dialog shows ----
    uint32_t GetRecordCount() const { return m_nCount; }
    int GetWindowSize() const { return m_nWindow; }
    int64_t GetWindowStart() const { return m_nStart; }
    int64_t GetNext() const { return m_nNext; }
    int64_t GetCurrent() const { return m_nCurrent; }
    bool IsStopped() const { return m_bStopped; }
    // The edit's text: the current record, or empty without one.
    std::string RecordEditText() const { return m_nCurrent < 0 ? std::string() : std::to_string(m_nCurrent); }
    bool IsScrollBarShown() const { return static_cast<int64_t>(m_nCount) >= m_nWindow; }
    int GetScrollMax() const;
    int GetScrollPosition() const { return m_nScrollPosition; }
    // Whether the stop button shows (after the last tick: the window was still being read).
    bool IsStopButtonShown() const { return m_bStopShown; }
    // The line to select (the current record's, once it is read), -1 for none; the dialog takes it.
    int GetLineToSelect() const { return m_nSelect; }
    void ClearLineToSelect() { m_nSelect = -1; }
    // The lines read so far and their texts (one per field).
    int GetLineCount() const { return static_cast<int>(m_lines.size()); }
    const std::vector<std::string>& GetLine(int line) const { return m_lines[static_cast<size_t>(line)]; }

    // The header: each field's name without leading blanks, after one blank when the field is categorical,
    // each followed by the separator.
    const std::string& GetHeader() const { return m_header; }
    static std::string BuildHeader(const IRecordSource& source);

private:
    int64_t LastOfWindow() const;
    void FollowScroll();

    IRecordSource& m_source;
    uint32_t m_nCount = 0;
    int m_nWindow = 101;
    int64_t m_nStart = 0;
    int64_t m_nNext = 1;
    int64_t m_nCurrent = -1;
    int m_nScrollPosition = 0;
    int m_nSelect = -1;
    bool m_bStopped = false;
    bool m_bStopShown = false;
    std::string m_header;
    std::vector<std::vector<std::string>> m_lines;
};

// A View Data header split into its columns: the title (as shown), whether it is left aligned (a title
// that begins with a blank), and the width: the measured title width plus 15, at most 100, or 150 for a
// title of one blank (both limits grown by fontScale, the list's font against the standard font). Text
// after the last separator is ignored.
struct CQrViewDataColumn {
    std::string title;
    bool leftAligned = false;
    int width = 0;
};
std::vector<CQrViewDataColumn> QrSplitViewDataHeader(const std::string& header, char separator,
                                                     const std::function<int(const std::string&)>& measure,
                                                     double fontScale = 1.0);
