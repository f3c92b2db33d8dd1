/*
 * Slides a window over the records of a source and works out which record is current, which line
 * to select and where the scroll bar stands. Open has to run first, because it takes the record
 * count and the window size that the other steps calculate with. Timer ticks then fill the window
 * through ReadBatch, while buttons, typed numbers and scrolling go through GoToRecord, which finds
 * the record among those read or moves the window. The records read are those from m_nStart + 1 up
 * to m_nNext - 1.
 */
#include "input/view_data_model.h"

#include <algorithm>

#include "common/list_logic.h"
#include "input/record_browser_model.h"

CQrViewDataModel::CQrViewDataModel(IRecordSource& source) : m_source(source) {}

std::string CQrViewDataModel::BuildHeader(const IRecordSource& source) {
    std::string header;
    for (int i = 0; i < source.GetFieldCount(); ++i) {
        std::string name = source.GetFieldName(i);
        // A leading blank is the mark for left alignment in QrSplitViewDataHeader, so the name's
        // own blanks must go first. A name of blanks only becomes empty, because erase then gets
        // npos as its length.
        name.erase(0, name.find_first_not_of(' '));
        if (QrFieldKindIconIndex(source.GetFieldKind(i)) == 0) header += ' ';
        header += name;
        header += kViewDataHeaderSeparator;
    }
    return header;
}

void CQrViewDataModel::Open() {
    m_nCount = m_source.GetRecordCount();
    m_nWindow = m_source.GetFieldCount() > kWideFieldCount ? 51 : 101;
    m_header = BuildHeader(m_source);
    m_nStart = 0;
    m_nNext = 1;
    m_nCurrent = -1;
    m_nScrollPosition = 0;
    m_lines.clear();
    ReadBatch(kFirstBatch);
    // Record 1 was read by the batch above, so this only selects its line. With an empty source it
    // leaves no current record.
    GoToRecord(1, true);
}

// The number of the last page, counted from 0. With W = 101, 100 records give 99 / 100 = 0 and 101
// records give 100 / 100 = 1.
int CQrViewDataModel::GetScrollMax() const {
    if (m_nCount == 0) return 0;
    return static_cast<int>((static_cast<int64_t>(m_nCount) - 1) / (m_nWindow - 1));
}

int64_t CQrViewDataModel::LastOfWindow() const {
    return std::min<int64_t>(m_nCount, m_nStart + m_nWindow - 1);
}

std::vector<int> CQrViewDataModel::ReadBatch(int64_t n) {
    std::vector<int> written;
    // Both ends are read, so a batch is n + 1 records: next = 22 and n = 20 reads 22 to 42.
    const int64_t last = std::min(m_nNext + n, LastOfWindow());
    std::vector<std::string> texts;
    for (int64_t r = m_nNext; r <= last; ++r) {
        m_source.ReadRecord(static_cast<uint32_t>(r), texts);
        const auto line = static_cast<size_t>(r - m_nStart - 1);
        if (m_lines.size() <= line) m_lines.resize(line + 1);
        m_lines[line] = texts;
        written.push_back(static_cast<int>(line));
        // A failure on a later record leaves the records read so far counted.
        m_nNext = r + 1;
    }
    return written;
}

std::vector<int> CQrViewDataModel::OnTimer() {
    if (m_bStopped) return {};
    const int64_t last = LastOfWindow();
    if (m_nNext > last) {
        m_bStopShown = false;
        return {};
    }
    m_bStopShown = true;
    // A window spans at most 100 records, so the division gives 0 and kFirstBatch decides. After
    // Open, a full window of 100 takes four ticks: 22 to 42, 43 to 63, 64 to 84 and 85 to 100.
    const int64_t n = std::max<int64_t>((last - m_nNext) / 100, kFirstBatch);
    std::vector<int> written = ReadBatch(n);
    // After a move the current record can lie beyond the first batch; its line is selected on the
    // tick that reads it and again on later ticks.
    if (m_nStart < m_nCurrent && m_nCurrent < m_nNext)
        m_nSelect = static_cast<int>(m_nCurrent - m_nStart - 1);
    return written;
}

void CQrViewDataModel::GoToRecord(int64_t r, bool update) {
    if (r <= 0 || r > static_cast<int64_t>(m_nCount)) {
        m_nCurrent = -1;
        return;
    }
    if (m_nStart < r && r < m_nNext) {
        m_nSelect = static_cast<int>(r - m_nStart - 1);
    } else {
        int64_t s = r - m_nWindow / 2 + 1;
        // Keeps the window full at the end: with 1000 records and r = 990, s drops from 941 to 900
        // and the window is 901 to 1000. A source smaller than the window makes this negative,
        // which the next line raises to 0.
        s = std::min<int64_t>(s, static_cast<int64_t>(m_nCount) + 1 - m_nWindow);
        s = std::max<int64_t>(s, 0);
        m_nStart = s;
        m_nNext = s + 1;
        ReadBatch(kFirstBatch);
    }
    if (update) {
        m_nCurrent = r;
        FollowScroll();
    }
}

void CQrViewDataModel::FollowScroll() {
    // With W = 101, records 1 to 100 are page 0 and record 101 starts page 1.
    m_nScrollPosition = m_nCurrent < 1 ? 0 : static_cast<int>((m_nCurrent - 1) / (m_nWindow - 1));
}

void CQrViewDataModel::Move(Step step) {
    const int64_t n = m_nCount;
    const int64_t c = m_nCurrent;
    int64_t r = 1;
    switch (step) {
        case kFirst:
            r = 1;
            break;
        case kPrevious:
            r = std::max<int64_t>(c - 1, 1);
            break;
        case kNext:
            r = std::min<int64_t>(c + 1, n);
            break;
        case kBack10:
            r = std::max<int64_t>(c - 10, 1);
            break;
        case kForward10:
            r = std::min<int64_t>(c + 10, n);
            break;
        case kLast:
            r = n;
            break;
    }
    GoToRecord(r, true);
}

void CQrViewDataModel::OnRecordTyped(const std::string& text, bool& beep) {
    beep = false;
    uint64_t number = 0;
    if (QrParseRecordNumber(text, number) && number >= 1) {
        // Every number above N (one too large for any type included) clears the current record.
        m_nCurrent = number > m_nCount ? static_cast<int64_t>(m_nCount) + 1 : static_cast<int64_t>(number);
    } else {
        beep = true;
        if (m_nCurrent < 1) m_nCurrent = 1;
    }
    // The current record is set already, so no update is asked for. The N + 1 stored for a number
    // that is too large is out of range here and becomes -1, which then sends the scroll bar to 0.
    GoToRecord(m_nCurrent, false);
    FollowScroll();
}

void CQrViewDataModel::OnScroll(int position) {
    position = std::clamp(position, 0, GetScrollMax());
    m_nScrollPosition = position;
    const int64_t page = m_nWindow - 1;
    const int64_t c = std::max<int64_t>(m_nCurrent, 1);
    // The place within the page, from 1 to W - 1. With W = 101, record 250 is place 50, so
    // position 4 leads to 450. Record 300 gives 0 and counts as place 100, the end of its own page
    // and not the start of the next.
    int64_t k = c % page;
    if (k == 0) k = page;
    GoToRecord(std::min<int64_t>(k + position * page, m_nCount), true);
}

void CQrViewDataModel::OnLineSelected(int line) {
    if (line < 0) return;
    m_nCurrent = m_nStart + line + 1;
    FollowScroll();
}

std::vector<CQrViewDataColumn> QrSplitViewDataHeader(const std::string& header, char separator,
                                                     const std::function<int(const std::string&)>& measure,
                                                     double fontScale) {
    std::vector<CQrViewDataColumn> columns;
    size_t start = 0;
    for (size_t end = header.find(separator); end != std::string::npos; end = header.find(separator, start)) {
        CQrViewDataColumn column;
        column.title = header.substr(start, end - start);
        column.leftAligned = !column.title.empty() && column.title[0] == ' ';
        // Rounded to the nearest pixel: a scale of 1.25 gives 187.5 and so 188. A scale below 1
        // does not shrink the 150.
        column.width = column.title == " " ? static_cast<int>(150 * std::max(fontScale, 1.0) + 0.5)
                                           : FittedColumnWidth(measure(column.title), fontScale);
        columns.push_back(std::move(column));
        start = end + 1;
    }
    return columns;
}
