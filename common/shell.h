// The application shell's rules that need no window: the main window's stored placement and its clamp to
// the screen, what the command line asks for, child-frame titles, the widening combo's list width, the input
// sheet's disable count, the clock text, bringing a bar back into view, the zoom menu's checks and the
// display-font range, the edit commands' target pane and the document summary the input frame shows.
//
// The windows (app/ui/) call these and only apply their answers. Free functions and small value classes,
// safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/canvas.h"

class Profile;

// ---- window placement --------------------------------------------------------------------------------

// A rectangle as the placement stores it: left, top, right, bottom.
struct QrPlacementRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const QrPlacementRect&) const = default;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// A stored normal position clamped against the bounding rectangle, in this order: a left before the
// bound's left, or past its right less 40, becomes the bound's left; a right past the bound's right, or
// before left less 40, becomes the bound's right; the same for top and bottom with the bound's top and
// bottom.
QrPlacementRect QrClampPlacement(QrPlacementRect rect, const QrPlacementRect& bound);

// The main window's place on a first start, when the profile holds none: nine tenths of the work area's
// width and height (the screen less its panels), centred in it.
QrPlacementRect QrFirstStartPlacement(const QrPlacementRect& workArea);

// A window's placement as the profile keeps it under "window" + its class name.
struct QrWindowPlacement {
    QrPlacementRect normal;
    bool maximized = false;
};

// The profile section of a window class: "window" followed by the class name.
std::string QrPlacementSection(const std::string& className);

// Reads "lft", "rgt", "top", "btm" (each defaulting to the current value) and "Maximized", adds the offset
// and clamps against the bounds.
QrWindowPlacement QrLoadPlacement(const Profile& profile, const std::string& className,
                                  const QrPlacementRect& current, const QrPlacementRect& bounds, int offsetX = 0,
                                  int offsetY = 0);
// Whether the profile holds a stored placement of the class (its four edges).
bool QrHasStoredPlacement(const Profile& profile, const std::string& className);
// Writes the normal position and "Maximized" (1 when the window is maximized, or minimized from the
// maximized state).
void QrSavePlacement(Profile& profile, const std::string& className, const QrWindowPlacement& placement);

// ---- command line and document paths -----------------------------------------------------------------

enum class QrStartAction {
    Nothing,       // a non-empty command line that names no document ("/r" among them)
    OpenDocument,  // the whole command line is a document path
    NewDocument,   // empty: the About box, then a new document
};

// What the start-up does with its command line (the arguments joined by blanks).
QrStartAction QrStartActionOf(const std::string& commandLine);

// Whether a path is opened as a document: it contains ".qnl" or ".QNL".
bool QrIsDocumentPath(const std::string& path);

// ---- child frames, combo lists, input sheet ----------------------------------------------------------

// A child frame's title: the document title, followed by ":n - own title" when the frame's window number n
// is above 0 and the frame has an own title.
std::string QrChildFrameTitle(const std::string& documentTitle, int windowNumber, const std::string& ownTitle);

// The drop-down width of the widening combo for a requested width: when the requested width less the
// scroll bar's is below the widest item, the scroll bar's width plus the widest item plus 4.
int QrComboDropWidth(int requestedWidth, int scrollBarWidth, int widestItem);

// The input sheet's disable count: pages change state only when the count leaves 0 or comes back to 0;
// an enable at 0 does nothing (the count never goes below 0).
class CQrDisableCounter {
public:
    // Counts one disable or enable; true when the pages must change state now.
    bool Change(bool disable);
    int Count() const { return m_count; }
    bool Disabled() const { return m_count > 0; }

private:
    int m_count = 0;
};

// Index of the first element equal to the text (exact, case-sensitive), or -1.
int FindStringIndex(const std::vector<std::string>& array, const std::string& text);

// ---- main frame --------------------------------------------------------------------------------------

// The clock pane's text: "%i:%02i:%02i" with the hour on a 12-hour dial (an hour below 13 as it is, else
// less 12; midnight shows 0).
std::string QrClockText(int hour, int minute, int second);

// A floating bar's frame (screen rectangle) on a screen of the given size: moved so that its right (bottom)
// edge meets the screen's when its left (top) edge lies at or past the screen's width (height) less 15 or
// its right (bottom) edge at or before 15. Answers the frame's new top-left corner.
QrPoint QrFloatingBarIntoView(const QrPlacementRect& frame, int screenWidth, int screenHeight);

// What bringing a docked bar into view does.
struct QrDockedBarMove {
    bool floatBar = false;  // false: the bar stays where it is
    QrPoint point;          // where the floated bar goes
    bool leftAlignment = false;  // true: floated with the left alignment, else with the top alignment
};
// A docked bar's rectangle against the main window's rectangle (both on the screen).
QrDockedBarMove QrDockedBarIntoView(const QrPlacementRect& bar, const QrPlacementRect& window);

// ---- zoom and fonts ----------------------------------------------------------------------------------

// Zoom commands and the zoom type each stands for.
inline constexpr int ID_ZOOM_SMALL = 32861;
inline constexpr int ID_ZOOM_MEDIUM = 32862;
inline constexpr int ID_ZOOM_LARGE = 32864;
inline constexpr int ID_ZOOM_DISPLAY_FONT = 32863;
inline constexpr int ID_ZOOM_RESTORE = 32865;

// The zoom type of a size command (0, -1, -2); 1 for any other id.
int QrZoomTypeOfCommand(int commandId);
// The check mark of a size command for the current zoom type: exactly one of the three is checked.
bool QrZoomCommandChecked(int commandId, int zoomType);

// The point range of the display-font dialog: 7 to 24, or with a default display font up to the zoom scale
// of the zoom type for the screen height against 600 times the default font's absolute height times 0.75.
struct QrFontRange {
    int minPoints = 0;
    int maxPoints = 0;
};
QrFontRange QrDisplayFontRange(bool hasDefaultFont, int zoomType, int screenHeight, int dpi, int defaultHeight);

// The report font's size limits of Settings > Font...
inline constexpr int kReportFontMinPoints = 3;
inline constexpr int kReportFontMaxPoints = 1000;
int QrClampReportFontPoints(int points);

// ---- edit commands over the report panes -------------------------------------------------------------

// Which report pane the document's edit commands act on: a rule or index pane counts when it has the focus
// and its text has more than one line; the rule pane is asked first.
enum class QrEditPane { None, Rules, Index };
QrEditPane QrEditTargetPane(bool rulesFocused, int rulesLines, bool indexFocused, int indexLines);

// The text id of Edit > Find.. for the target pane: 32815 "Find in Rules Window", 32816 "Find in Index
// Window", 64028 "Find the specified text" (then disabled).
uint32_t QrFindCommandTextId(QrEditPane pane);

// ---- document summary --------------------------------------------------------------------------------

struct QrSummaryField {
    std::string name;
    std::string kindText;  // the first text of the field's kind list (empty: none)
};

// The lines of a document's summary: "Quarnel:\t" with the source name (alone without records), the record
// count with an empty line after it, and with fields the field table ("Fields in the Data File:",
// "Field\tType:", "name:\tkind" per field).
std::vector<std::string> QrDocumentSummaryLines(const std::string& sourceName, int64_t recordCount,
                                                const std::vector<QrSummaryField>& fields);
// The summary's lines as the window shows them in a fixed-pitch font: the text after each line's tab starts
// in one column, two characters past the longest text before a tab; one line per "\n".
std::string QrSummaryColumns(const std::vector<std::string>& lines);
