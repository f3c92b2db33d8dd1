// The filtered deviation report window (template 207, "Filtered Deviation Report"): the conditions of the
// record filter as a heading across the top, the record browser and the report text below it, and the
// deviation index pane over the filtered deviations across the bottom (it starts with no height). It is
// the deviation report's window over the deviations whose records meet the filter.
//
// Interface thread only.
#pragma once

#include "reports/record_filter_model.h"
#include "reports/ui/deviation_report_frame.h"

class CQrSelectedSetSplitFrame : public CQrNewResultsSplitFrame {
public:
    CQrSelectedSetSplitFrame(CQrDocumentBase* doc, wxView* view, wxMDIParentFrame* parent);

    bool OnCreateClient(int cx, int cy) override;
    void ApplyPaneSizes() override;
    QrDeviationFrameKind ReportKind() const override { return QrDeviationFrameKind::Filtered; }
    int GetHelpId() const override;

    // The heading pane of the filter's conditions.
    CQrRulesPane* GetConditionsPane() const { return m_conditionsPane; }
    wxSplitterWindow* GetLowerSplitter() const { return m_lower; }

protected:
    CQrNewIndexPane* MakeIndexPane(wxWindow* parent) override;

private:
    CQrRulesPane* m_conditionsPane = nullptr;
    // Splits the browser and report row from the index pane below it.
    wxSplitterWindow* m_lower = nullptr;
};

// The view template 207 makes: it makes the filtered frame.
class CQrSelectedSetRulesView : public CQrNewRulesView {
protected:
    CQrResultsSplitFrame* MakeFrame(CQrDocumentBase* doc, wxMDIParentFrame* parent) override;
    CQrView* MakeIndexView() override;

    wxDECLARE_DYNAMIC_CLASS(CQrSelectedSetRulesView);
};

// The second view of the filtered window (View > Filtered Deviation Report activates it).
class CQrSelectedSetIndexView : public CQrNewIndexView {
public:
    wxDECLARE_DYNAMIC_CLASS(CQrSelectedSetIndexView);
};

// The filtered deviation report window of a document, or null.
CQrSelectedSetSplitFrame* QrFindSelectedSetFrame(const wxDocument& doc);
