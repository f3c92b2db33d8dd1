// The deviation index pane (form 3023) across the bottom of the deviation report window, and its level strip.
//
// CQrNewIndexPane shows what its model (reports/deviation_index_model.h) holds: the radio buttons
// "&Level of Unlikelihood:", "&Field:", "&Record:" in " Index by ...", the level edit, the field, record and
// value lists (owner-drawn, filled from the model), "<<" and ">>", the value count, the two filter boxes and
// the strip with its labels. Whenever the current deviation changes, the document writes the report for it
// and calls SelectDeviation back.
//
// CQrStraightLevelGraphWnd draws the levels of the shown deviations through the canvas interface and turns
// mouse moves and left clicks into positions for the pane.
//
// Interface thread only.
#pragma once

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/odcombo.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/recguard.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <optional>

#include "reports/deviation_index_model.h"

class CQrDocumentBase;
class CQrNewIndexPane;

// What the index pane asks of the window it stands in (CQrNewResultsSplitFrame).
class CQrDeviationPaneFrame {
public:
    virtual ~CQrDeviationPaneFrame() = default;
    // The zoom of the browser and the splitters follows the pane's.
    virtual void ApplyZoom(int zoom, int first, int second) = 0;
    // The browser shows the record with the marks of the pane's current deviation.
    virtual void ShowDeviationRecord(long record) = 0;
    // The least height the splitter above the pane keeps for the panes above it (the record and its
    // explanation); 0 where the frame keeps none.
    virtual int LeastRowAboveIndexPane(const wxSplitterWindow* /*splitter*/) const { return 0; }
};

// The height a splitter's index pane needs for its contents, with its border and the splitter's sash.
int QrIndexPaneHeight(wxWindow* pane, const wxSplitterWindow* splitter);

// Control ids of form 3023.
namespace qrdevindex {
inline constexpr int kLevelRadio = 1124;
inline constexpr int kFieldRadio = 1122;
inline constexpr int kRecordRadio = 1123;
inline constexpr int kLevelEdit = 1125;
inline constexpr int kFieldList = 1126;
inline constexpr int kRecordList = 1129;
inline constexpr int kPrevious = 1127;
inline constexpr int kNext = 1128;
inline constexpr int kValueLabel = 1197;
inline constexpr int kValueList = 1130;
inline constexpr int kValueCount = 1198;
inline constexpr int kStrip = 1131;
inline constexpr int kStripCount = 1134;
inline constexpr int kHoverNumber = 1135;
inline constexpr int kHoverText = 1138;
inline constexpr int kSignificanceBox = 1205;
inline constexpr int kCaseLimitBox = 1216;
}  // namespace qrdevindex

class CQrStraightLevelGraphWnd : public wxWindow {
public:
    CQrStraightLevelGraphWnd(wxWindow* parent, CQrNewIndexPane* pane, wxWindowID id = qrdevindex::kStrip);

    // The summary drawn (not owned; null draws the background only).
    void SetData(const CQrDeviationsSummary* summary);
    // Draws the strip onto any device context of the strip's size.
    void Draw(wxDC& dc);
    // The position the mouse x names (none outside the deviations), and the marker's x at a position.
    std::optional<int> PositionAt(int x) const;
    int MarkerX(int position) const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);

    CQrNewIndexPane* m_pane;
    const CQrDeviationsSummary* m_summary = nullptr;
    int m_penWidth = 2;
};

class CQrNewIndexPane : public wxScrolled<wxPanel>, private CQrDeviationIndexHost {
public:
    // Over the document's run results (their deviation summary; with `selectedSet` the filtered one); the
    // frame shows the records.
    CQrNewIndexPane(wxWindow* parent, CQrDeviationPaneFrame* frame, CQrDocumentBase& doc,
                    bool selectedSet = false);
    ~CQrNewIndexPane() override;

    // ---- operations of the document and the frame ----
    bool SelectDeviation(const CQrRecordSummary* entry);
    bool SelectRecordNumber(long record);
    void ShowDeviationValue(const CQrRecordSummary& entry, bool keepWhenEmpty);
    bool ShowValueCode(int code);
    void GetDeviationFieldMarks(std::vector<uint8_t>& marks) const;
    // The display zoom applied to the pane, then to the frame's browser and splitters.
    void ApplyZoom(int zoom, int first, int second);

    // ---- the strip ----
    void ShowHoverPosition(int position);
    void OnStripClicked(int position);
    bool IsSignificantOnly() const { return m_model && m_model->IsSignificantOnly(); }
    bool IsCaseLimitOnly() const { return m_model && m_model->IsCaseLimitOnly(); }

    CQrDeviationIndexModel* Model() { return m_model.get(); }
    CQrStraightLevelGraphWnd* Strip() const { return m_strip; }
    wxBitmapButton* PreviousButton() const { return m_previous; }
    wxBitmapButton* NextButton() const { return m_next; }
    wxOwnerDrawnComboBox* FieldList() const { return m_fieldList; }
    wxOwnerDrawnComboBox* RecordList() const { return m_recordList; }
    wxOwnerDrawnComboBox* ValueList() const { return m_valueList; }
    wxCheckBox* SignificanceBox() const { return m_significance; }
    wxCheckBox* CaseLimitBox() const { return m_caseLimit; }
    wxStaticText* SignificanceText() const { return m_significanceText; }
    wxStaticText* CaseLimitText() const { return m_caseLimitText; }
    wxStaticText* HoverText() const { return m_hoverText; }
    wxStaticText* HoverNumber() const { return m_hoverNumber; }
    wxTextCtrl* LevelEdit() const { return m_levelEdit; }
    wxTextCtrl* ValueCount() const { return m_valueCount; }

    // Runs a command of the pane as its control would (tests and the keyboard): the ids of qrdevindex.
    void Command(int id);
    // A filter box ticked or cleared by the user.
    void SetFilterBox(int id, bool checked);
    // Everything the model holds, shown.
    void RefreshControls();
    // Lays the pane out for its width: the strip at the right of the index group, or under it beside the
    // filter boxes where the pane is too narrow for that; then the splitter above gives the pane the
    // height it needs.
    void FitToWidth();
    // The splitter above gives the pane the height its contents need, no more, as far as it leaves the
    // panes above half of the height (a sixth where the strip stands under the index group) and the least
    // the frame keeps for them, down to the height that shows the strip (the pane scrolls then). Also after
    // the window was made lower, where the splitter took the change from the panes above.
    void FitSplitterToContents();
    // The strip stands under the index group (the pane is too narrow for it at the right).
    bool StripUnderIndexGroup() const { return m_stripBelow; }

private:
    // CQrDeviationIndexHost
    void OnDeviationChanged(const CQrRecordSummary& entry) override;
    void ShowDeviationRecord(long record) override;
    void RefuseRecord() override;
    void StripChanged() override;

    void CreateControls();
    void InitialUpdate();
    void FitNumberLabels();
    // The filter boxes' texts broken into lines that fit the pane's width (whole again where it is room).
    void WrapFilterTexts();
    // Where the strip stands under the index group, its group two fifths of the pane's width and the text
    // shown under the strip while the pointer is on it broken into lines no wider than the group's other
    // rows (whole at the right of the index group); the text's room is kept while it is hidden, so that
    // pointing at the strip moves nothing.
    void WrapHoverText();
    // The Value box grown to its value, but never so far that the row of the index and the level strip
    // passes the pane's width (a long "Expected: ..." text is cut there; its tooltip holds it whole).
    void FitValueBoxToThePane();
    // The index group's controls in five columns, or in three for a narrow pane.
    void ArrangeIndexControls(bool narrow);
    void FillList(wxOwnerDrawnComboBox* list, const std::vector<std::string>& texts,
                  std::vector<std::string>& shown);
    void OnMouseMove(wxMouseEvent& event);

    CQrDeviationPaneFrame* m_frame;
    wxRecursionGuardFlag m_fittingSplitter = 0;
    CQrDocumentBase& m_doc;
    // The filtered report's pane: its deviations are the filtered summary's, a changed deviation is
    // written into the filtered window and a record not listed only beeps.
    bool m_selectedSet = false;
    std::unique_ptr<CQrDeviationFieldSource> m_fields;
    std::unique_ptr<CQrDeviationsSummary> m_emptySummary;
    std::unique_ptr<CQrDeviationIndexModel> m_model;
    bool m_refreshing = false;

    wxRadioButton* m_levelRadio = nullptr;
    wxRadioButton* m_fieldRadio = nullptr;
    wxRadioButton* m_recordRadio = nullptr;
    wxTextCtrl* m_levelEdit = nullptr;
    wxOwnerDrawnComboBox* m_fieldList = nullptr;
    wxOwnerDrawnComboBox* m_recordList = nullptr;
    wxOwnerDrawnComboBox* m_valueList = nullptr;
    wxStaticText* m_valueLabel = nullptr;
    wxTextCtrl* m_valueCount = nullptr;
    wxBitmapButton* m_previous = nullptr;
    wxBitmapButton* m_next = nullptr;
    CQrStraightLevelGraphWnd* m_strip = nullptr;
    wxFlexGridSizer* m_grid = nullptr;
    wxBoxSizer* m_top = nullptr;
    wxBoxSizer* m_lower = nullptr;
    wxBoxSizer* m_filters = nullptr;
    // Holds the filter boxes and their texts.
    wxPanel* m_filterPanel = nullptr;
    wxStaticBoxSizer* m_indexBox = nullptr;
    wxStaticBoxSizer* m_stripBox = nullptr;
    bool m_narrow = false;
    bool m_stripBelow = false;
    wxStaticText* m_stripCount = nullptr;
    wxStaticText* m_hoverText = nullptr;
    wxStaticText* m_hoverNumber = nullptr;
    // Keeps the hover text's height under the strip while the text is hidden.
    wxSizerItem* m_hoverRoom = nullptr;
    wxCheckBox* m_significance = nullptr;
    wxCheckBox* m_caseLimit = nullptr;
    wxStaticText* m_significanceText = nullptr;
    wxStaticText* m_caseLimitText = nullptr;
    // The filter boxes' texts as one line each, and the width they were last broken for.
    wxString m_significanceLine, m_caseLimitLine;
    int m_wrappedFor = -1;
    // The Value box's width as made: it never shrinks below it.
    int m_valueBoxWidth = 0;
    std::vector<std::string> m_shownFields, m_shownValues;
    std::vector<uint32_t> m_shownRecordNumbers;
    int m_shownRecordWidth = 0;
};
