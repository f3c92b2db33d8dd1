// What the program's report lists decide without a display: the line chain a list control owns, texts
// shortened with "..." to their column, the column under an x position, the fitted width of a new column,
// the encoding of overlay and state images, when a press turns into a drag, and when a cell needs a tip.
// The list windows (common/ui/list_ctrl.h, common/ui/list_view.h) only wire these up.
//
// Plain functions and classes; interface thread only where they belong to a window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One row of a list control: image, column-0 text and an optional overlay or state image. Rows form a
// chain that the first row owns; destroying a row destroys every row after it (iteratively, so a long
// chain never exhausts the stack). Subclasses add their own data.
class COrvListCtrlLine {
public:
    enum ExtraKind { kNoExtra = 0, kOverlayImage = 1, kStateImage = 2 };

    COrvListCtrlLine(std::string text = {}, int image = 0, int extraImage = 0, int extraKind = kNoExtra)
        : m_nImage(image), m_strText(std::move(text)), m_nExtraImage(extraImage), m_nExtraKind(extraKind) {}
    virtual ~COrvListCtrlLine();
    COrvListCtrlLine(const COrvListCtrlLine&) = delete;
    COrvListCtrlLine& operator=(const COrvListCtrlLine&) = delete;

    // Appends a line at the end of the chain that starts here; a null line throws the memory exception.
    void AppendLine(std::unique_ptr<COrvListCtrlLine> line);

    COrvListCtrlLine* Next() const { return m_pNext.get(); }
    std::unique_ptr<COrvListCtrlLine> DetachNext() { return std::move(m_pNext); }

    int m_nImage;
    std::string m_strText;
    int m_nExtraImage;
    int m_nExtraKind;

private:
    std::unique_ptr<COrvListCtrlLine> m_pNext;
};

// The list item state of a line's extra image: an overlay (kind 1) gives index << 8 under the mask
// 0x0F00, a state image (kind 2) index << 12 under 0xF000, other kinds 0 and 0.
void MakeListItemImageState(int index, int kind, unsigned& state, unsigned& mask);

// Measures the width of a text in the font of the control that draws it.
using TextMeasurer = std::function<int(std::string_view)>;

// A cell draws and measures at most this many bytes of its text.
constexpr size_t kCellShownBytes = 1024;
// The part of a cell's text that a list draws and measures: the text itself, or for a longer one than
// kCellShownBytes its first bytes (never cut inside a character) and "...", so that a value of any length is
// measured and drawn in a moment and never wider than a window can show.
std::string CellShownText(std::string_view text);

// The text shortened to fit `width` with `margin`: unchanged when empty or when it fits; else at most its
// first 260 bytes (never cut inside a character), characters removed from the end until the rest plus
// "..." plus the margin fits, "..." appended, and while the whole still does not fit the last character
// removed (the dots themselves may go).
std::string FitTextWithEllipsis(const TextMeasurer& measure, std::string_view text, int width, int margin);

// A cell's text as a row draws it: fitted to its column and aligned by the column's alignment (0 left,
// 1 right, 2 centred), except that a shortened text is always left aligned so its start stays readable.
struct FittedCell {
    std::string text;
    int align = 0;
};
FittedCell FitCell(const TextMeasurer& measure, std::string_view text, int width, int margin, int align);

// The column whose extent [left, right) holds x, adding up the widths from the left; `left` and `right`
// receive the extent of the last column examined; -1 when x lies right of all columns.
int GetColumnAtX(const std::vector<int>& widths, int x, int* left = nullptr, int* right = nullptr);

// Width of a column fitted to its title: the title's width plus 15, at most 100 in the standard font.
// fontScale is how much larger the list's font is than the standard font: the limit grows with it, so a
// zoomed title is cut no more than in the standard font.
int FittedColumnWidth(int titleWidth, double fontScale = 1.0);

// A press on an item that may become a drag: a drag starts once the pointer has moved more than 3 pixels
// horizontally or vertically from the press point.
class CListDragTracker {
public:
    static constexpr int kDragDistance = 3;

    void Press(int x, int y) {
        m_pending = true;
        m_x = x;
        m_y = y;
    }
    // True once, when this move starts the drag (the press is then no longer pending).
    bool Move(int x, int y);
    bool Pending() const { return m_pending; }
    int PressX() const { return m_x; }
    int PressY() const { return m_y; }

private:
    bool m_pending = false;
    int m_x = 0;
    int m_y = 0;
};

// The decision whether the cell under the cursor gets a tip, and with what text.
struct CellTipQuery {
    int column = -1;
    int headerColumns = 0;
    std::string cellText;
    std::string secondCellText;  // the row's column-1 text (for column 0 of a two-column list)
    int columnWidth = 0;         // the hovered column's width
    int column1Width = 0;
    int windowLeft = 0;  // the window rectangle without the vertical scroll bar, and the tip's left
    int windowRight = 0;
    int tipLeft = 0;
};

// The tip text: the cell text, or in a two-column list for column 0 the two texts joined by " is ";
// empty when the text fits its column and the tip would lie inside the window.
std::string CellTipText(const TextMeasurer& measure, const CellTipQuery& q);
