// The Windows bar's rules without windows: the bar's three widths and its stored sizes, and the tree of open
// documents and their windows as a plain model that the bar's tree control mirrors.
//
// The model holds one document item per open document (in template and document order) and under it one
// window item per kind of window the document has open. `Synchronize` compares it with the open documents:
// a renamed document only changes its item's text; a document or window that came or went makes it answer
// false, and the bar then calls `Refill`. The window kinds are the seven of the Report bar, in its order.
//
// Plain values: safe on any thread, no locking (the bar uses it on the interface thread).
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "common/shell.h"

// The kinds of a document's windows, also the images of their tree items and Report-bar buttons.
enum class QrWindowKind : int {
    MainWindow = 0,
    Overview = 1,
    RuleReport = 2,
    SpellingReport = 3,
    DeviationReport = 4,
    FilteredDeviationReport = 5,
    OutstandingRulesReport = 6,
};
inline constexpr int kQrWindowKindCount = 7;
// The image of a document item.
inline constexpr int kQrDocumentImage = 7;

// The label string id of a window kind: 1200 "Main Window", 1504 "Overview", 1201 "Rule Report", 1202
// "Spelling Report", 1203 "Deviation Report", 1204 "Filtered Deviation Report", 1205 "Outstanding Rules
// Report".
uint32_t QrWindowKindLabelId(QrWindowKind kind);
// The document's view command that shows a window of the kind: 104, 302, 106, 109, 107, 32858, 111.
int QrWindowKindCommand(QrWindowKind kind);

using QrWindowKinds = std::bitset<kQrWindowKindCount>;

// ---- sizes -------------------------------------------------------------------------------------------

// The bar's widths from the width of its design size: small cx / 2, medium (cx + cx / 2) / 2, large cx.
struct QrWindowsBarWidths {
    int small = 0;
    int medium = 0;
    int large = 0;
    int Of(int sizeIndex) const { return sizeIndex <= 0 ? small : sizeIndex == 1 ? medium : large; }
};
QrWindowsBarWidths QrWindowsBarWidthsOf(int designWidth);

// The stored widths ("VertSize", "HorzSize" under "Windows Bar") as the bar starts with them: a vertical
// width of 0 or wider than the design width becomes the medium width, a horizontal one the design width.
int QrInitialVerticalWidth(int storedVertical, int designWidth);
int QrInitialHorizontalWidth(int storedHorizontal, int designWidth);

// The width `SetSizeIndex` gives: the chosen width, plus 20 while the bar is docked at the top or bottom.
int QrWindowsBarSizeIndexWidth(const QrWindowsBarWidths& widths, int sizeIndex, bool dockedTopOrBottom);

// The tree control's size inside the bar: 10 smaller in each direction (never negative).
int QrWindowsBarTreeExtent(int barExtent);

// ---- tree model --------------------------------------------------------------------------------------

// An open document as the bar sees it: an identity (the document object), its title and its windows.
struct QrOpenDocument {
    const void* id = nullptr;
    std::string title;
    QrWindowKinds windows;
};

// The active window: its document and kind (document null: none).
struct QrActiveWindow {
    const void* document = nullptr;
    int kind = -1;
};

class CQrWindowsTreeModel {
public:
    struct WindowItem {
        QrWindowKind kind;
    };
    struct DocumentItem {
        const void* document = nullptr;
        std::string text;
        bool expanded = false;
        std::vector<WindowItem> windows;
    };
    // The selected item: a document (window -1) or one of its windows; document -1 when nothing is selected.
    struct Selection {
        int document = -1;
        int window = -1;
        bool operator==(const Selection&) const = default;
    };

    // Deletes every item and inserts the documents and their windows; the current document's item is
    // expanded. Counts the refills (tests look at it).
    void Refill(const std::vector<QrOpenDocument>& documents);

    // Compares the tree with the open documents: renames items whose text differs from the title (their
    // indexes are kept in `Renamed`), takes the last expanded document as the current one, selects the
    // active window's item (or the active document's item when it is collapsed) when neither it nor its
    // document item is selected, and answers whether every document found its item at its place with the
    // same kinds of windows (collapsed items are not looked into) and no item is left over.
    bool Synchronize(const std::vector<QrOpenDocument>& documents, const QrActiveWindow& active);

    const std::vector<DocumentItem>& Items() const { return m_items; }
    std::vector<DocumentItem>& Items() { return m_items; }
    const Selection& GetSelection() const { return m_selection; }
    void Select(Selection selection) { m_selection = selection; }
    void SetExpanded(int document, bool expanded);
    const void* CurrentDocument() const { return m_current; }
    void SetCurrentDocument(const void* document) { m_current = document; }
    // Items whose text the last Synchronize changed.
    const std::vector<int>& Renamed() const { return m_renamed; }
    int RefillCount() const { return m_refills; }

    // The window item a selection stands for: a document item takes its first window; -1 when none.
    int SelectedWindowOf(const Selection& selection) const;

private:
    std::vector<DocumentItem> m_items;
    Selection m_selection;
    const void* m_current = nullptr;
    std::vector<int> m_renamed;
    int m_refills = 0;
};

// ---- the About box's credits ticker -------------------------------------------------------------------

// The film-strip picture the ticker scrolls and its motion. The picture is the text's width plus twice the
// window's, rounded up to a multiple of m = (window height - text height) / 2 (at least 1, so a text as
// tall as the window still gives a picture); the text stands at (window width, m); perforations every m
// pixels with t = m / 5. Each timer step draws at the offset and moves on by one; when the offset plus one
// reaches the picture width less the window width the text has passed once and starts over; after the 21st
// pass the ticker stops.
class CQrTickerMotion {
public:
    static constexpr int kPasses = 21;

    // A perforation: left, top, right, bottom.
    using Rect = QrPlacementRect;

    // Prepares a run: false (nothing changes) while running or when the text is empty after its leading
    // blanks are dropped. The text's size is measured by the caller in the ticker's font.
    bool Start(const std::string& text, int windowWidth, int windowHeight, int textWidth, int textHeight);
    void Stop();
    // One timer step: the offset to draw at (answered), then the move; stops after the last pass.
    int Step();

    bool IsRunning() const { return m_running; }
    const std::string& Text() const { return m_text; }
    int Margin() const { return m_margin; }
    int PictureWidth() const { return m_pictureWidth; }
    int PerforationSize() const { return m_perforation; }
    int Offset() const { return m_offset; }
    int Passes() const { return m_passes; }
    int TextX() const { return m_windowWidth; }
    int TextY() const { return m_margin; }
    // The perforation rectangles, top and bottom ones in pairs, left to right.
    std::vector<std::pair<Rect, Rect>> Perforations() const;

private:
    std::string m_text;
    bool m_running = false;
    int m_windowWidth = 0;
    int m_windowHeight = 0;
    int m_margin = 1;
    int m_pictureWidth = 0;
    int m_perforation = 0;
    int m_offset = 0;
    int m_passes = 0;
};
