// The deviation report window without a window: the sizes of its panes (the record browser at the top left,
// the report text at the top right, the deviation index across the bottom) and the Ctrl+R jump (40004)
// from a record number in the report text to that record.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "common/richtext_model.h"

class CQrDeviationIndexModel;
class RulesPaneModel;

namespace qrdeviation {
inline constexpr int kTemplateId = 206;
inline constexpr uint32_t IDS_DEVIATION_REPORT = 1203;  // "Deviation Report"
inline constexpr uint32_t IDS_NOT_A_CASE = 2000;        // "This deviation is not a case to be audited ..."
inline constexpr int kIndexFormHelp = 3023;
inline constexpr int kReportPaneHelp = 201;
}  // namespace qrdeviation

// Which report a deviation-style window shows (the print dialog of the windows asks).
enum class QrDeviationFrameKind { Deviation, Filtered, Spelling };

// The height left above an index pane in a column of `height` pixels when the pane (with the sash above
// it) needs `indexHeight`: the pane gets what it needs, but at most half the column (it scrolls then).
int QrRowAboveIndexPane(int height, int indexHeight);

// The height of the row above an index pane in a column of `height` pixels whose splitter has it at `row`:
// lowered where the pane would be taller than its contents need (`indexHeight`), raised to `leastRow` (the
// record's marked fields and two lines of its explanation) where it is lower, the index pane giving up its
// height down to `leastIndex` (it scrolls then).
int QrRowKeepingTheRecord(int height, int row, int indexHeight, int leastRow, int leastIndex);

// For a client area of cx x cy whose index pane needs indexHeight pixels (its sash included): the browser's
// first size (cx/4 x 0.95·cy), the ideal widths of the two top columns (0.44·cx, 0.56·cx) and the height of
// the top row (what the index pane leaves, QrRowAboveIndexPane); every size truncated.
struct QrDeviationFramePaneSizes {
    int browserWidth = 0;
    int browserHeight = 0;
    int leftColumn = 0;
    int rightColumn = 0;
    int topRow = 0;
};
QrDeviationFramePaneSizes QrDeviationFramePaneSizesFor(int cx, int cy, int indexHeight);
// The left column's share of the width (0.44): also how a change of the window's width is shared between
// the columns, so that they keep their proportions whatever size the window had when they were first sized.
constexpr double kQrDeviationLeftShare = 0.44;

// What the Ctrl+R jump needs of the frame.
class CQrDeviationFrameHost {
public:
    virtual ~CQrDeviationFrameHost() = default;
    // The record the browser shows; -1 for none.
    virtual long GetShownRecord() const = 0;
    // The browser shows the record with the marks (null: the report pane's first rule's fields).
    virtual void ShowRecord(long record, const std::vector<uint8_t>* marks) = 0;
    // The colour of a record that is not a case to audit: the grey-text colour, or, where that equals the
    // window colour, the average of window text and window.
    virtual QrRgbColour GreyColour() const = 0;
};

// The grey of refused record numbers from the three system colours (0xRRGGBB text colours).
QrRgbColour QrRefusedRecordColour(QrRgbColour greyText, QrRgbColour window, QrRgbColour windowText);

// Ctrl+R: the record number at the report pane's caret is selected in the index pane's record list (a refused
// number is greyed in every listing), the record shown with the current deviation's marks, the report's
// numbers marked and, for a deviation of exactly one rule, its expected value shown; last the index pane's
// value list moves to the value under which the rule at the caret lists the record. On the record already
// shown it first moves to the next number of the same list. `index` may be null (the spelling frame).
// Answers the record shown, or -1.
long QrDeviationViewRecord(RulesPaneModel& pane, CQrDeviationIndexModel* index, CQrDeviationFrameHost& host);
