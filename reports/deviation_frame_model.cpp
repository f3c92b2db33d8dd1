/*
 * Works out the pane sizes of the deviation window and carries out the jump from a record number
 * in the report text to the record. The jump goes from the caret to the index, which may refuse
 * the number, then to the browser, and last back to the marks in the text. A refusal ends it
 * before the browser changes.
 */
#include "reports/deviation_frame_model.h"

#include <algorithm>

#include "common/richtext_model.h"
#include "reports/deviation_index_model.h"
#include "reports/rules_pane_model.h"

int QrRowAboveIndexPane(int height, int indexHeight) {
    if (height <= 0) return 0;
    // In a column of 600, an index needing 200 leaves 400 above it; one needing 500 is held to
    // half, leaving 300.
    return std::max(height - std::max(indexHeight, 0), height / 2);
}

int QrRowKeepingTheRecord(int height, int row, int indexHeight, int leastRow, int leastIndex) {
    if (height <= 0) return 0;
    row = std::max(row, height - std::max(indexHeight, 0));
    // With height 600, row 400 and leastIndex 100, a leastRow of 450 gives 450, while 550 gives
    // 500. The outer max keeps the row from shrinking when leastIndex leaves less than it already
    // has.
    if (row < leastRow) row = std::max(row, std::min(leastRow, height - leastIndex));
    // The row passed in may exceed the height, for instance after the column has shrunk.
    return std::clamp(row, 0, height);
}

QrDeviationFramePaneSizes QrDeviationFramePaneSizesFor(int cx, int cy, int indexHeight) {
    QrDeviationFramePaneSizes sizes;
    sizes.browserWidth = cx / 4;
    sizes.browserHeight = static_cast<int>(0.95 * cy);
    sizes.leftColumn = static_cast<int>(kQrDeviationLeftShare * cx);
    sizes.rightColumn = static_cast<int>(0.56 * cx);
    sizes.topRow = QrRowAboveIndexPane(cy, indexHeight);
    return sizes;
}

QrRgbColour QrRefusedRecordColour(QrRgbColour greyText, QrRgbColour window, QrRgbColour windowText) {
    // Grey equal to the window colour would make the number invisible, so a mix is used: black
    // text on white gives 127 in each channel.
    if (greyText != window) return greyText;
    const auto channel = [](QrRgbColour colour, int shift) { return (colour >> shift) & 0xFFu; };
    return QrRgb((channel(windowText, 16) + channel(window, 16)) / 2,
                 (channel(windowText, 8) + channel(window, 8)) / 2,
                 (channel(windowText, 0) + channel(window, 0)) / 2);
}

long QrDeviationViewRecord(RulesPaneModel& pane, CQrDeviationIndexModel* index, CQrDeviationFrameHost& host) {
    if (pane.Text().GetLength() == 0) return -1;
    long record = pane.GetRecordNumberAtCaret();
    if (record <= 0) return -1;
    auto refuse = [&](long number) {
        pane.MarkRecordNumber(static_cast<uint32_t>(number), host.GreyColour(), false);
        return -1L;
    };
    if (index && !index->SelectRecordNumber(record)) return refuse(record);
    // If there is no next number, the same record is simply shown again.
    if (record == host.GetShownRecord() && pane.SelectNextRecordNumber()) {
        record = pane.GetRecordNumberAtCaret();
        if (record <= 0) return -1;
        if (index && !index->SelectRecordNumber(record)) return refuse(record);
    }
    if (index) {
        std::vector<uint8_t> marks;
        index->GetDeviationFieldMarks(marks);
        host.ShowRecord(record, &marks);
        pane.SetColourFlags(index->IsSignificantOnly() ? 1 : 0, index->IsCaseLimitOnly() ? 1 : 0);
        if (const CQrRecordSummary* current = index->CurrentEntry(); current && current->rules.size() == 1) {
            // The copy carries the caret's record number with the current entry's values and its
            // one rule. It is local, so ShowDeviationValue must be done with it on return.
            CQrRecordSummary temporary;
            temporary.recordNumber = static_cast<uint32_t>(record);
            temporary.level = current->level;
            temporary.shownLevel = current->shownLevel;
            temporary.field = current->field;
            temporary.value = current->value;
            if (const CQrRuleRef* first = current->GetFirstRule()) temporary.rules.push_back(*first);
            index->ShowDeviationValue(temporary, true);
        }
    } else {
        host.ShowRecord(record, nullptr);
    }
    pane.HighlightDeviationGroup(static_cast<uint32_t>(record));
    // The index pane's value list moves to the value under which the rule lists the record.
    if (index) index->ShowValueCode(pane.GetDeviatingValueOfRecord(static_cast<uint32_t>(record)));
    return record;
}
