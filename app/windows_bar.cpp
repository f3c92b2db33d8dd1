// The Windows bar's sizes, its tree model, and the About box's ticker motion.
#include "app/windows_bar.h"

#include <algorithm>

namespace {
// Both tables are indexed by the enum's value, so their order must follow QrWindowKind:
// SpellingReport (3) gives label 1202 and command 109.
constexpr uint32_t kKindLabels[kQrWindowKindCount] = {1200, 1504, 1201, 1202, 1203, 1204, 1205};
constexpr int kKindCommands[kQrWindowKindCount] = {104, 302, 106, 109, 107, 32858, 111};
constexpr int kDockedWidthExtra = 20;
constexpr int kTreeInset = 10;
}  // namespace

uint32_t QrWindowKindLabelId(QrWindowKind kind) {
    return kKindLabels[static_cast<int>(kind)];
}

int QrWindowKindCommand(QrWindowKind kind) {
    return kKindCommands[static_cast<int>(kind)];
}

// ---- sizes -------------------------------------------------------------------------------------------

QrWindowsBarWidths QrWindowsBarWidthsOf(int designWidth) {
    // Integer division drops halves: 200 gives 100, 150 and 200, while 201 gives 100, 150 and 201.
    return {designWidth / 2, (designWidth + designWidth / 2) / 2, designWidth};
}

int QrInitialVerticalWidth(int storedVertical, int designWidth) {
    // With a design width of 200, a stored 0, -5 or 201 becomes 150, while 1 and 200 are kept.
    if (storedVertical <= 0 || storedVertical > designWidth) return QrWindowsBarWidthsOf(designWidth).medium;
    return storedVertical;
}

int QrInitialHorizontalWidth(int storedHorizontal, int designWidth) {
    if (storedHorizontal <= 0 || storedHorizontal > designWidth) return designWidth;
    return storedHorizontal;
}

int QrWindowsBarSizeIndexWidth(const QrWindowsBarWidths& widths, int sizeIndex, bool dockedTopOrBottom) {
    const int width = widths.Of(sizeIndex);
    return dockedTopOrBottom ? width + kDockedWidthExtra : width;
}

int QrWindowsBarTreeExtent(int barExtent) {
    return std::max(0, barExtent - kTreeInset);
}

// ---- tree model --------------------------------------------------------------------------------------

void CQrWindowsTreeModel::Refill(const std::vector<QrOpenDocument>& documents) {
    ++m_refills;
    m_items.clear();
    // Selections are positions in m_items, so an old one could point at another document after the
    // rebuild.
    m_selection = {};
    for (const QrOpenDocument& doc : documents) {
        DocumentItem item;
        item.document = doc.id;
        item.text = doc.title;
        // Refill leaves m_current alone, which is how the current document's expansion survives
        // the rebuild.
        item.expanded = doc.id == m_current;
        // Items go in by ascending kind without gaps, so a window's position is not its kind:
        // kinds 0 and 3 land at positions 0 and 1.
        for (int kind = 0; kind < kQrWindowKindCount; ++kind) {
            if (doc.windows.test(static_cast<size_t>(kind)))
                item.windows.push_back({static_cast<QrWindowKind>(kind)});
        }
        m_items.push_back(std::move(item));
    }
}

void CQrWindowsTreeModel::SetExpanded(int document, bool expanded) {
    if (document >= 0 && document < static_cast<int>(m_items.size()))
        m_items[static_cast<size_t>(document)].expanded = expanded;
}

bool CQrWindowsTreeModel::Synchronize(const std::vector<QrOpenDocument>& documents,
                                      const QrActiveWindow& active) {
    m_renamed.clear();
    bool matches = true;
    size_t index = 0;
    for (const QrOpenDocument& doc : documents) {
        // The walk stops at the first mismatch, so later items keep their old text and a Refill
        // must follow. With items A, B, C and documents A, C it stops at position 1.
        if (index >= m_items.size() || m_items[index].document != doc.id) {
            matches = false;
            break;
        }
        DocumentItem& item = m_items[index];
        const int docIndex = static_cast<int>(index);
        ++index;
        if (item.text != doc.title) {
            item.text = doc.title;
            m_renamed.push_back(docIndex);
        }
        const bool isActive = active.document != nullptr && active.document == doc.id;
        if (item.expanded) {
            m_current = doc.id;
            QrWindowKinds seen;
            for (size_t w = 0; w < item.windows.size(); ++w) {
                const int kind = static_cast<int>(item.windows[w].kind);
                seen.set(static_cast<size_t>(kind));
                const Selection here{docIndex, static_cast<int>(w)};
                const Selection docItem{docIndex, -1};
                // A selected document item is left alone, so choosing it does not jump the
                // selection to its active window.
                if (isActive && kind == active.kind && m_selection != here && m_selection != docItem)
                    m_selection = here;
            }
            // Comparing whole sets catches both a window that opened and one that closed.
            if (seen != doc.windows) matches = false;
        } else if (isActive && m_selection.document != docIndex) {
            m_selection = {docIndex, -1};
        }
    }
    // Catches documents closed at the end of the list: three items against two documents leave
    // index at 2.
    if (index != m_items.size()) matches = false;
    return matches;
}

int CQrWindowsTreeModel::SelectedWindowOf(const Selection& selection) const {
    if (selection.document < 0 || selection.document >= static_cast<int>(m_items.size())) return -1;
    const DocumentItem& item = m_items[static_cast<size_t>(selection.document)];
    if (item.windows.empty()) return -1;
    if (selection.window < 0) return 0;
    return selection.window < static_cast<int>(item.windows.size()) ? selection.window : -1;
}

// ---- ticker ------------------------------------------------------------------------------------------

bool CQrTickerMotion::Start(const std::string& text, int windowWidth, int windowHeight, int textWidth,
                            int textHeight) {
    if (m_running) return false;
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    m_text = text.substr(first);
    m_windowWidth = windowWidth;
    m_windowHeight = windowHeight;
    // A text as tall as the window (or taller) would give m <= 0 and divide by it below.
    m_margin = std::max(1, (windowHeight - textHeight) / 2);
    const int width = textWidth + 2 * windowWidth;
    // Rounds up to whole margins: a 300 by 60 window with text 505 by 20 has margin 20, and width
    // 1105 becomes 1120.
    m_pictureWidth = (width + m_margin - 1) / m_margin * m_margin;
    m_perforation = m_margin / 5;
    m_offset = 1;
    m_passes = 0;
    m_running = true;
    return true;
}

void CQrTickerMotion::Stop() {
    m_running = false;
    m_offset = 0;
    m_passes = 0;
}

int CQrTickerMotion::Step() {
    const int drawn = m_offset;
    if (!m_running) return drawn;
    ++m_offset;
    // With picture width 1120 and window width 300, the last offset drawn is 818; the move to 819
    // meets the limit of 820 and wraps to 0.
    if (m_offset + 1 >= m_pictureWidth - m_windowWidth) {
        m_offset = 0;
        ++m_passes;
        // Stop also clears m_passes, so the end of the run shows in IsRunning, while this step
        // still answers its offset.
        if (m_passes >= kPasses) Stop();
    }
    return drawn;
}

std::vector<std::pair<CQrTickerMotion::Rect, CQrTickerMotion::Rect>> CQrTickerMotion::Perforations() const {
    std::vector<std::pair<Rect, Rect>> holes;
    const int t = m_perforation;
    // The picture width is a multiple of the margin, so the division is exact: 1120 / 20 gives 56
    // pairs. Before the first Start the width is 0 and the list is empty.
    const int count = m_margin > 0 ? m_pictureWidth / m_margin : 0;
    for (int k = 0; k < count; ++k) {
        const int x = k * m_margin;
        // With margin 20, t is 4: in a window 60 high the holes span 4 to 16 and 44 to 56, each 16
        // wide with a gap of 4.
        holes.push_back(
            {{x, t, x + 4 * t, 4 * t}, {x, m_windowHeight - 4 * t, x + 4 * t, m_windowHeight - t}});
    }
    return holes;
}
