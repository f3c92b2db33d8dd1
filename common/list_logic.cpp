/*
 * Decides how list rows and cells are shown, with all text widths coming from the caller's
 * measuring function. FitCell builds on FitTextWithEllipsis, while CellTipText measures the full
 * text itself. Cuts go through the UTF-8 helpers, so they fall between characters. Apart from the
 * row chain and the drag tracker's pending press, nothing here keeps state between calls.
 */
#include "common/list_logic.h"

#include <algorithm>
#include <cstdlib>

#include "common/exceptions.h"
#include "common/utf8.h"

COrvListCtrlLine::~COrvListCtrlLine() {
    // Unlink and delete the following lines one after the other, never recursively.
    std::unique_ptr<COrvListCtrlLine> next = std::move(m_pNext);
    while (next) next = std::move(next->m_pNext);
}

void COrvListCtrlLine::AppendLine(std::unique_ptr<COrvListCtrlLine> line) {
    if (!line) throw CMemoryException();
    // The walk starts at this row, so appending costs time in proportion to the rows after it; a
    // line that already has followers brings them along.
    COrvListCtrlLine* last = this;
    while (last->m_pNext) last = last->m_pNext.get();
    last->m_pNext = std::move(line);
}

void MakeListItemImageState(int index, int kind, unsigned& state, unsigned& mask) {
    switch (kind) {
        case COrvListCtrlLine::kOverlayImage:
            // Each mask is four bits wide, so an index must stay within 0 to 15: overlay 2 gives
            // 0x0200.
            state = static_cast<unsigned>(index) << 8;
            mask = 0x0F00;
            break;
        case COrvListCtrlLine::kStateImage:
            state = static_cast<unsigned>(index) << 12;
            mask = 0xF000;
            break;
        default:
            state = 0;
            mask = 0;
    }
}

std::string CellShownText(std::string_view text) {
    if (text.size() <= kCellShownBytes) return std::string(text);
    return std::string(text.substr(0, QrUtf8FitBytes(text, kCellShownBytes))) + "...";
}

std::string FitTextWithEllipsis(const TextMeasurer& measure, std::string_view text, int width, int margin) {
    if (text.empty() || measure(text) + margin <= width) return std::string(text);
    std::string fitted(text.substr(0, QrUtf8FitBytes(text, 260)));
    const int dots = measure("...");
    while (!fitted.empty() && measure(fitted) + dots + margin > width)
        fitted.resize(QrUtf8PreviousChar(fitted, fitted.size()));
    fitted += "...";
    // Does its work mostly when the dots alone are too wide: at 10 per character, width 25 and no
    // margin, "..." becomes "..".
    while (!fitted.empty() && measure(fitted) + margin > width)
        fitted.resize(QrUtf8PreviousChar(fitted, fitted.size()));
    return fitted;
}

int GetColumnAtX(const std::vector<int>& widths, int x, int* left, int* right) {
    int l = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        const int r = l + widths[i];
        if (left) *left = l;
        if (right) *right = r;
        // The right edge is exclusive, so a column of width 0 is never hit: with widths 50, 0, 30,
        // x = 50 gives column 2.
        if (x >= l && x < r) return static_cast<int>(i);
        l = r;
    }
    return -1;
}

int FittedColumnWidth(int titleWidth, double fontScale) {
    // A scale below 1 counts as 1; title 120 at scale 1.25 gives min(135, 125) = 125.
    return std::min(titleWidth + 15, static_cast<int>(100 * std::max(fontScale, 1.0) + 0.5));
}

bool CListDragTracker::Move(int x, int y) {
    if (!m_pending) return false;
    if (std::abs(x - m_x) <= kDragDistance && std::abs(y - m_y) <= kDragDistance) return false;
    m_pending = false;
    return true;
}

std::string CellTipText(const TextMeasurer& measure, const CellTipQuery& q) {
    std::string text = q.cellText;
    int t = measure(text);
    const int reserve = measure("WW") + 12;
    if (q.column == 0 && q.headerColumns == 2 && !q.secondCellText.empty()) {
        text += " is " + q.secondCellText;
        const int extent = measure(text);
        const int windowWidth = q.windowRight - q.windowLeft;
        // Setting t to the full column width makes the fit test below fail, which forces the tip.
        if (q.column1Width < extent + 12 || windowWidth < extent + 12 + q.columnWidth) t = q.columnWidth;
    }
    if (t < q.columnWidth - reserve && q.tipLeft >= q.windowLeft && q.tipLeft + t < q.windowRight) return {};
    return text;
}

FittedCell FitCell(const TextMeasurer& measure, std::string_view text, int width, int margin, int align) {
    FittedCell cell{FitTextWithEllipsis(measure, text, width, margin), align};
    if (cell.text != text) cell.align = 0;
    return cell;
}
