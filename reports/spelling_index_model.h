// The spelling index pane without a window (form 3024): the findings of a run's spelling summary chosen by
// field and value ("&Field :", "&Value :", each list sorted by its texts) or stepped through with
// "&Previous" / "&Next", the current finding's number "of" the number of findings. The pane
// (reports/ui/spelling_report_frame.h) shows what this model holds after each operation.
//
// Whenever the current finding changes the model copies it and asks its host to have the report written
// for it; the document answers by calling ShowCurrentEntry, which updates the texts and names the record
// the browser shows.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/spelling_findings.h"
#include "reports/deviation_frame_model.h"
#include "reports/deviation_index_model.h"

// What the pane reads of the analysis: the field list and the texts of a categorical field's values.
class CQrSpellingFieldSource {
public:
    virtual ~CQrSpellingFieldSource() = default;
    virtual int GetFieldCount() const = 0;
    virtual std::string GetDisplayName(int field) const = 0;
    virtual std::string GetValueText(int field, int code) const = 0;
};

// What the model asks of the document and the frame.
class CQrSpellingIndexHost {
public:
    virtual ~CQrSpellingIndexHost() = default;
    // Have the report written for the model's current finding; the document then calls ShowCurrentEntry.
    virtual void WriteSpellingReport() = 0;
    // The browser shows the record with the finding's field marked.
    virtual void ShowFindingRecord(long /*record*/) {}
};

namespace qrspelling {
inline constexpr int kTemplateId = 215;
inline constexpr uint32_t IDS_SPELLING_REPORT = 1202;  // "Spelling Report"
inline constexpr int kIndexFormHelp = 3024;
inline constexpr int kReportPaneHelp = 202;
}  // namespace qrspelling

class CQrSpellingIndexModel {
public:
    CQrSpellingIndexModel(const CSimilarQualValuesSummary& summary, const CQrSpellingFieldSource& fields,
                          CQrSpellingIndexHost& host);

    // Finding 0 current and copied, the count text, the field list (one item per display name, item data the
    // field index). Nothing is written yet.
    void InitialUpdate();

    // ---- the pane's controls ----
    // Previous / Next: the neighbouring finding; false at either end (nothing happens).
    bool Previous();
    bool Next();
    // The value list's item at `item` chosen: its finding, without refilling the value list; false when it
    // is the current one or out of range.
    bool ChooseValue(int item);
    // The field list's item chosen: the value list is filled for that field and its first (alphabetically
    // first) value's finding becomes current; false when it is the current field or out of range.
    bool ChooseField(int item);

    // After the report for the current finding was written: field, value list, texts and number follow the
    // finding, and the host shows its first record. False (nothing changes) for a finding without records
    // or with a field past the field list.
    bool ShowCurrentEntry();

    // ---- what the pane shows ----
    int GetCount() const { return m_summary.GetSize(); }
    int GetCurrent() const { return m_current; }
    bool CanPrevious() const { return m_current != 0; }
    bool CanNext() const { return m_current + 1 != GetCount(); }
    // "3" of "7": the current finding's number (1-based) and the number of findings.
    const std::string& NumberText() const { return m_numberText; }
    const std::string& CountText() const { return m_countText; }
    const std::string& FieldText() const { return m_fieldText; }
    const std::string& ValueText() const { return m_valueText; }
    int GetCurrentField() const { return m_currentField; }
    int GetCurrentValue() const { return m_currentValue; }
    // Sorted by their texts (case ignored), as the pane's sorted lists hold them.
    const std::vector<QrListItem>& FieldItems() const { return m_fieldItems; }
    const std::vector<QrListItem>& ValueItems() const { return m_valueItems; }
    int FieldSelection() const;
    int ValueSelection() const;
    // The copy of the current finding the report is written from.
    const CSimilarQualValue& Finding() const { return m_finding; }

    // Moves to finding `index` and has the report written; false out of range.
    bool GoToFinding(int index);

private:
    void FillValueList();

    const CSimilarQualValuesSummary& m_summary;
    const CQrSpellingFieldSource& m_fields;
    CQrSpellingIndexHost& m_host;
    int m_current = 0;
    int m_currentField = -1;
    int m_currentValue = -1;
    // 1: the next FillValueList refills; 0: it only sets the switch back (the list is the current field's).
    int m_refill = 1;
    CSimilarQualValue m_finding;
    std::string m_numberText, m_countText, m_fieldText, m_valueText;
    std::vector<QrListItem> m_fieldItems, m_valueItems;
};

// The spelling window's pane sizes for a client area of cx x cy whose index pane (below the report, right
// of the browser) needs indexHeight pixels with its sash: as in the deviation report.
QrDeviationFramePaneSizes QrSpellingFramePaneSizesFor(int cx, int cy, int indexHeight);
