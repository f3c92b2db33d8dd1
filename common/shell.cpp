// The application shell's rules that need no window.
#include "common/shell.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/profile.h"
#include "common/stringtable.h"
#include "common/utf8.h"
#include "common/zoom.h"

namespace {

// Serves two tests in QrClampPlacement: how far inside the bound's right or bottom a left or top
// must lie, and how far a right or bottom may fall short of its opposite edge.
constexpr int kPlacementMargin = 40;
constexpr int kFloatingMargin = 15;

constexpr uint32_t IDS_QR_PROGRAM_NAME = 128;       // "Quarnel"
constexpr uint32_t IDS_QR_NO_OF_RECORDS = 61235;    // "No. of Records"
constexpr uint32_t IDS_QR_FIELDS_IN_FILE = 61403;   // "Fields in the Data File:"
constexpr uint32_t IDS_QR_FIELD_TYPE_HEAD = 61404;  // "Field\tType:"

}  // namespace

// ---- window placement --------------------------------------------------------------------------------

QrPlacementRect QrClampPlacement(QrPlacementRect r, const QrPlacementRect& b) {
    // Left is settled before right, and top before bottom, because the later tests measure from
    // the settled edge. With bounds 0 to 1000, a stored 980 to 1300 has its left past 960, so it
    // becomes 0 and the right becomes 1000.
    if (r.left < b.left) r.left = b.left;
    if (r.left > b.right - kPlacementMargin) r.left = b.left;
    if (r.right > b.right) r.right = b.right;
    if (r.right < r.left - kPlacementMargin) r.right = b.right;
    if (r.top < b.top) r.top = b.top;
    if (r.top > b.bottom - kPlacementMargin) r.top = b.top;
    // The two bottom tests run in the reverse order of the right ones with the same result, as
    // both assign the bound's bottom.
    if (r.bottom < r.top - kPlacementMargin) r.bottom = b.bottom;
    if (r.bottom > b.bottom) r.bottom = b.bottom;
    return r;
}

QrPlacementRect QrFirstStartPlacement(const QrPlacementRect& workArea) {
    // Multiplying before dividing matters in integer arithmetic, where 9 / 10 alone is 0. A work
    // area of 1920 by 1040 at the origin gives 1728 by 936, placed at 96, 52.
    const int width = workArea.Width() * 9 / 10;
    const int height = workArea.Height() * 9 / 10;
    const int left = workArea.left + (workArea.Width() - width) / 2;
    const int top = workArea.top + (workArea.Height() - height) / 2;
    return {left, top, left + width, top + height};
}

bool QrHasStoredPlacement(const Profile& profile, const std::string& className) {
    const std::string section = QrPlacementSection(className);
    // One missing edge is enough to answer false; QrLoadPlacement would fill such a gap from the
    // current rectangle. "Maximized" is not asked for, since it has a default of its own.
    for (const char* key : {"lft", "rgt", "top", "btm"})
        if (!profile.HasEntry(section, key)) return false;
    return true;
}

std::string QrPlacementSection(const std::string& className) {
    return "window" + className;
}

QrWindowPlacement QrLoadPlacement(const Profile& profile, const std::string& className,
                                  const QrPlacementRect& current, const QrPlacementRect& bounds, int offsetX,
                                  int offsetY) {
    const std::string section = QrPlacementSection(className);
    QrPlacementRect r;
    // The offset is added to the current value too when the key is missing, and before the clamp,
    // so a shifted window still ends up within the bounds.
    r.left = profile.GetProfileInt(section, "lft", current.left) + offsetX;
    r.right = profile.GetProfileInt(section, "rgt", current.right) + offsetX;
    r.top = profile.GetProfileInt(section, "top", current.top) + offsetY;
    r.bottom = profile.GetProfileInt(section, "btm", current.bottom) + offsetY;
    QrWindowPlacement placement;
    placement.normal = QrClampPlacement(r, bounds);
    placement.maximized = profile.GetProfileInt(section, "Maximized", 0) != 0;
    return placement;
}

// Section and key names must stay the same as those QrLoadPlacement and QrHasStoredPlacement read,
// or a saved position is no longer found.
void QrSavePlacement(Profile& profile, const std::string& className, const QrWindowPlacement& placement) {
    const std::string section = QrPlacementSection(className);
    profile.WriteProfileInt(section, "lft", placement.normal.left);
    profile.WriteProfileInt(section, "rgt", placement.normal.right);
    profile.WriteProfileInt(section, "top", placement.normal.top);
    profile.WriteProfileInt(section, "btm", placement.normal.bottom);
    profile.WriteProfileInt(section, "Maximized", placement.maximized ? 1 : 0);
}

// ---- command line ------------------------------------------------------------------------------------

bool QrIsDocumentPath(const std::string& path) {
    // The match may stand anywhere in the text, so characters after the extension do not matter.
    // Only the all-lower and all-upper spellings count.
    return path.find(".qnl") != std::string::npos || path.find(".QNL") != std::string::npos;
}

QrStartAction QrStartActionOf(const std::string& commandLine) {
    // Must come before the path test: an empty text contains no extension and would otherwise
    // answer Nothing.
    if (commandLine.empty()) return QrStartAction::NewDocument;
    // "/r" once re-registered the program's document server; it is still a non-empty command line, so it
    // is taken as a path and opens nothing.
    return QrIsDocumentPath(commandLine) ? QrStartAction::OpenDocument : QrStartAction::Nothing;
}

// ---- child frames, combo lists, input sheet ----------------------------------------------------------

std::string QrChildFrameTitle(const std::string& documentTitle, int windowNumber, const std::string& ownTitle) {
    // Document "Sales" with window 2 and own title "Rules" gives "Sales:2 - Rules"; if either part
    // is lacking, the document title stands alone.
    if (windowNumber <= 0 || ownTitle.empty()) return documentTitle;
    return documentTitle + ":" + std::to_string(windowNumber) + " - " + ownTitle;
}

int QrComboDropWidth(int requestedWidth, int scrollBarWidth, int widestItem) {
    // A request of 100 with a scroll bar of 17 leaves 83; a widest item of 90 does not fit, so the
    // answer is 17 + 90 + 4 = 111. An exact fit keeps the requested width.
    if (requestedWidth - scrollBarWidth < widestItem) return scrollBarWidth + widestItem + 4;
    return requestedWidth;
}

bool CQrDisableCounter::Change(bool disable) {
    // Two disables followed by two enables answer true, false, false, true, so nested disables
    // change the pages once each way.
    if (disable) return ++m_count == 1;
    // Without this guard a surplus enable would take the count to -1, and the next disable would
    // only reach 0 and leave the pages enabled.
    if (m_count == 0) return false;
    return --m_count == 0;
}

int FindStringIndex(const std::vector<std::string>& array, const std::string& text) {
    for (size_t i = 0; i < array.size(); ++i) {
        if (array[i] == text) return static_cast<int>(i);
    }
    return -1;
}

// ---- main frame --------------------------------------------------------------------------------------

std::string QrClockText(int hour, int minute, int second) {
    char text[32];
    // 15, 5, 9 gives "3:05:09"; hour 12 stays 12.
    std::snprintf(text, sizeof text, "%i:%02i:%02i", hour < 13 ? hour : hour - 12, minute, second);
    return text;
}

QrPoint QrFloatingBarIntoView(const QrPlacementRect& frame, int screenWidth, int screenHeight) {
    QrPoint p{frame.left, frame.top};
    // Each axis is tested on its own, and a bar lost on either side goes to the right edge. On a
    // screen 1920 wide, a bar from 1910 to 2110 is past 1905 and moves to x = 1720.
    if (frame.left >= screenWidth - kFloatingMargin || frame.right <= kFloatingMargin)
        p.x = screenWidth - frame.Width();
    if (frame.top >= screenHeight - kFloatingMargin || frame.bottom <= kFloatingMargin)
        p.y = screenHeight - frame.Height();
    return p;
}

QrDockedBarMove QrDockedBarIntoView(const QrPlacementRect& bar, const QrPlacementRect& window) {
    QrDockedBarMove move;
    move.point = {bar.left, bar.top};
    bool movedX = false;
    // A bar showing one unit or less within the window's width counts as out of view. Only the
    // move is noted here, because the alignment depends on the vertical test below.
    if (bar.left >= window.right - 1 || bar.right <= window.left + 1) {
        move.point.x = window.right - bar.Width();
        movedX = true;
    }
    // A vertical miss decides the left alignment even when x was moved as well; a horizontal miss
    // alone floats the bar with the top alignment.
    if (bar.top >= window.bottom - 1 || bar.bottom <= window.top + 1) {
        move.point.y = window.bottom - bar.Height();
        move.floatBar = true;
        move.leftAlignment = true;
    } else if (movedX) {
        move.floatBar = true;
    }
    return move;
}

// ---- zoom and fonts ----------------------------------------------------------------------------------

int QrZoomTypeOfCommand(int commandId) {
    switch (commandId) {
        case ID_ZOOM_SMALL: return kZoomSmall;
        case ID_ZOOM_MEDIUM: return kZoomMedium;
        case ID_ZOOM_LARGE: return kZoomLarge;
        // 1 lies outside the size commands' types, so QrZoomCommandChecked can use it as "not a
        // size command".
        default: return 1;
    }
}

bool QrZoomCommandChecked(int commandId, int zoomType) {
    const int type = QrZoomTypeOfCommand(commandId);
    // Without the first test, any other command would appear checked whenever the current zoom
    // type is 1.
    return type != 1 && type == zoomType;
}

QrFontRange QrDisplayFontRange(bool hasDefaultFont, int zoomType, int screenHeight, int dpi, int defaultHeight) {
    QrFontRange range{7, 24};
    if (hasDefaultFont) {
        const double scale = ComputeZoomScale(zoomType, screenHeight, 600.0, dpi);
        // The absolute value is taken because a font height may be negative. The product is cut to
        // a whole number: a scale of 1.5 and a height of -16 give 18.
        range.maxPoints = static_cast<int>(scale * std::abs(defaultHeight) * 0.75);
    }
    return range;
}

int QrClampReportFontPoints(int points) {
    if (points < kReportFontMinPoints) return kReportFontMinPoints;
    if (points > kReportFontMaxPoints) return kReportFontMaxPoints;
    return points;
}

// ---- edit commands -----------------------------------------------------------------------------------

QrEditPane QrEditTargetPane(bool rulesFocused, int rulesLines, bool indexFocused, int indexLines) {
    // The test is for exactly one line, so a count of 0 passes too. A focused rule pane with one
    // line falls through to the index test.
    if (rulesFocused && rulesLines != 1) return QrEditPane::Rules;
    if (indexFocused && indexLines != 1) return QrEditPane::Index;
    return QrEditPane::None;
}

uint32_t QrFindCommandTextId(QrEditPane pane) {
    switch (pane) {
        case QrEditPane::Rules: return 32815;
        case QrEditPane::Index: return 32816;
        default: return 64028;
    }
}

// ---- document summary --------------------------------------------------------------------------------

std::vector<std::string> QrDocumentSummaryLines(const std::string& sourceName, int64_t recordCount,
                                                const std::vector<QrSummaryField>& fields) {
    std::vector<std::string> lines;
    const std::string head = QrLoadString(IDS_QR_PROGRAM_NAME) + ":\t";
    // A count of 0 or below drops the source name and the count line; the field table below does
    // not depend on it.
    if (recordCount > 0) {
        lines.push_back(head + sourceName);
        lines.push_back(QrLoadString(IDS_QR_NO_OF_RECORDS) + ":\t" + std::to_string(recordCount));
        // This line holds no tab, so QrSummaryColumns passes it on as a blank line.
        lines.emplace_back();
    } else {
        lines.push_back(head);
    }
    if (!fields.empty()) {
        lines.push_back(QrLoadString(IDS_QR_FIELDS_IN_FILE));
        lines.push_back(QrLoadString(IDS_QR_FIELD_TYPE_HEAD));
        for (const QrSummaryField& field : fields) lines.push_back(field.name + ":\t" + field.kindText);
    }
    return lines;
}

std::string QrSummaryColumns(const std::vector<std::string>& lines) {
    // Widths in characters (code points), not bytes: field names may hold any letter.
    auto width = [](const std::string& text) { return QrUtf8Length(text); };
    // The first pass finds the widest text before a tab; lines without a tab have no say. "Name:"
    // and "Id:" give 5, then 7 with the gap, so they are padded by 2 and 4 blanks.
    size_t column = 0;
    for (const std::string& line : lines) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) column = std::max(column, width(line.substr(0, tab)));
    }
    column += 2;
    std::string text;
    for (const std::string& line : lines) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            text += line;
        } else {
            const std::string first = line.substr(0, tab);
            text += first;
            // The unsigned subtraction cannot wrap, because the column is at least two past every
            // width measured in the first pass. Both passes must therefore split at the same tab
            // and use the same width function.
            text.append(column - width(first), ' ');
            // Only the first tab is replaced by padding; a further one stays in the text.
            text += line.substr(tab + 1);
        }
        text += '\n';
    }
    return text;
}
