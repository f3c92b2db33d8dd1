// The "Outstanding Rules" window (template 211): CQrDRRulesSplitFrame shows the current outstanding rule in
// the rule pane (left, 0.6 of the width) and the rules representing the norm in the norm pane (right, 0.4),
// with the index pane across the bottom, in which the user steps through the outstanding-rule groups,
// filters them by kind or by a field of their If side and orders them by a measure (the model is
// CQrOutstandingIndexModel, reports/outstanding_model.h). The document writes both text panes
// (app/outstanding_report.h) through the targets of output/print_outstanding.h.
//
// Two views of the document live in the frame: CQrDRNormView, made by the template (closing it closes the
// window), and CQrDRRulesIndexView, through which View > Outstanding Report (111) finds the window.
//
// Interface thread only.
#pragma once

#include <wx/scrolwin.h>

#include <memory>
#include <vector>

#include "reports/outstanding_report.h"
#include "output/print_outstanding.h"
#include "reports/outstanding_model.h"
#include "reports/ui/rule_report_frame.h"

class CQrDRRulesSplitFrame;
class wxButton;
class wxChoice;
class wxFlexGridSizer;
class wxOwnerDrawnComboBox;
class wxRadioButton;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;

namespace qroutindex {
inline constexpr int kFirst = 1713;
inline constexpr int kPrevious = 1127;
inline constexpr int kNext = 1128;
inline constexpr int kLast = 1714;
inline constexpr int kPosition = 1134;
inline constexpr int kTotal = 1213;
inline constexpr int kValue = 1125;
inline constexpr int kByMeasure = 1124;
inline constexpr int kByField = 1122;
inline constexpr int kFieldList = 1126;
inline constexpr int kMeasureList = 1710;
inline constexpr int kKindList = 1700;
inline constexpr int kSortFrame = 1214;
}  // namespace qroutindex

// The rule pane: a rules pane whose heading number can be set.
class CQrDRRulesPane : public CQrRulesPane {
public:
    using CQrRulesPane::CQrRulesPane;
    // The number in "Outstanding Rule # n  (out of  N)"; nothing without the marks.
    void SetRuleNumber(int number);
};

// The index pane (form 3042).
class CQrDRRulesIndexPane : public wxScrolled<wxPanel>, public CQrOutstandingIndexState {
public:
    CQrDRRulesIndexPane(wxWindow* parent, CQrDRRulesSplitFrame* frame, CQrDocumentBase& doc);
    ~CQrDRRulesIndexPane() override;

    CQrOutstandingIndexModel& Model() { return *m_model; }

    // CQrOutstandingIndexState
    void RefreshPane() override;
    int GetPosition() const override { return m_model->GetPosition(); }
    const std::vector<int>& GetList() const override { return m_model->Sorter().List(); }

    // The controls from the model (texts, choices, the four buttons' enabling).
    void RefreshControls();
    // The buttons, radios and lists as the user works them (public for the window tests).
    void OnStep(CQrOutstandingIndexModel::Step step);
    void OnSortMode(int mode);
    void OnField(int item);
    void OnMeasure(int item);
    void OnKind(int item);
    // A display zoom change: the controls rescaled, the scroll size from the sort frame plus 16.
    void ApplyZoom(int zoom, int first, int second);
    // The size the form needs.
    wxSize FormSize() const;
    // The form's shape for a pane `width` wide: the sort frame beside the steps with the group's value
    // beside the measure, or (narrower) below the field, or (narrower still) the sort frame below the steps.
    // True when the shape changed (and so the form's height).
    bool FitFormTo(int width);

private:
    // The document writes the current group into the panes.
    void ShowCurrentGroup();

    CQrDRRulesSplitFrame* m_frame;
    CQrDocumentBase& m_doc;
    std::unique_ptr<CQrOutstandingRuleSource> m_rules;
    std::unique_ptr<CQrOutstandingIndexModel> m_model;
    // The sort frame's grid in the form's shape (see FitFormTo).
    void ArrangeSortGrid(bool narrow);

    wxStaticBox* m_sortFrame = nullptr;
    wxFlexGridSizer* m_sortGrid = nullptr;
    bool m_narrowSort = false;
    wxRadioButton* m_byMeasure = nullptr;
    wxRadioButton* m_byField = nullptr;
    wxChoice* m_measures = nullptr;
    wxOwnerDrawnComboBox* m_fields = nullptr;
    wxChoice* m_kinds = nullptr;
    wxTextCtrl* m_value = nullptr;
    wxStaticText* m_position = nullptr;
    wxStaticText* m_total = nullptr;
    wxButton* m_first = nullptr;
    wxButton* m_previous = nullptr;
    wxButton* m_next = nullptr;
    wxButton* m_last = nullptr;
};

class CQrDRRulesSplitFrame : public CQrResultsSplitFrame {
public:
    CQrDRRulesSplitFrame(CQrDocumentBase* doc, wxView* view, wxMDIParentFrame* parent);

    // The rule pane (0.6 of the width) and the norm pane side by side, the index pane below.
    bool OnCreateClient(int cx, int cy) override;
    void ApplyPaneSizes() override;
    void ApplyZoom(int zoom, int first, int second) override;

    // Both text panes emptied before new text is written.
    void RecreateRulesViews();
    void SetRuleNumber(int number);

    CQrDRRulesPane* GetRulePane() const { return m_rulePane; }
    CQrRulesPane* GetNormRulesPane() const { return m_rulesPane; }
    CQrDRRulesIndexPane* GetOutstandingIndexPane() const { return m_outIndex; }

    // 40004 is always disabled here, with the text "Rule / Record /Index\tCtrl+R".
    void ViewRuleRecordIndex() override {}
    QrViewItemState UpdateViewRuleRecordIndex() override;
    bool CanPageDown() const override { return false; }
    bool CanPageUp() const override { return false; }
    // F1: the index pane's topic (3042) where the focus is there, else the window's (211).
    int GetHelpId() const override;

    // File > Print: dialog 3041, then the chosen range to the chosen target.
    void PrintOutstandingRules();
    bool CanPrint() const;

protected:
    // File > Print reaches this window before the document's own handler.
    bool TryBefore(wxEvent& event) override;

private:
    CQrDRRulesPane* m_rulePane = nullptr;
    CQrDRRulesIndexPane* m_outIndex = nullptr;
};

// The view the template makes: it makes the frame (the norm pane is its pane).
class CQrDRNormView : public CQrRulesView {
public:
    CQrDRRulesSplitFrame* GetOutstandingFrame() const;

protected:
    CQrResultsSplitFrame* MakeFrame(CQrDocumentBase* doc, wxMDIParentFrame* parent) override;
    CQrView* MakeIndexView() override;

    wxDECLARE_DYNAMIC_CLASS(CQrDRNormView);
};

// The second view (View > Outstanding Report activates it).
class CQrDRRulesIndexView : public CQrView {
public:
    CQrDRRulesSplitFrame* GetSplitFrame() const;
    bool OnClose(bool deleteWindow) override;
    void ApplyZoom(int previousType) override;

    wxDECLARE_DYNAMIC_CLASS(CQrDRRulesIndexView);
};

// The Outstanding Rules window of a document, or null.
CQrDRRulesSplitFrame* QrFindOutstandingFrame(const CQrDocumentBase& doc);
// The group (-1: the index pane's current one) at the position into the window's panes, the window opened
// when the document has none. 1 when both panes were written.
int QrPrintOutstandingRulesToViews(CQrDocumentBase& doc, int group, int position);
