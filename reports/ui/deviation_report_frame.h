// The deviation report window (template 206, "Deviation Report"): CQrNewResultsSplitFrame lays out the record
// browser at the top left, the report text pane at the top right and the deviation index pane across the
// bottom, and is the hub through which they reach one another: the index pane has it show the current
// deviation's record in the browser, and its Ctrl+R (40004) jumps from a record number in the report text
// to that record. The filtered deviation report and the spelling report derive from it.
//
// Two views of the document live in the frame: CQrNewRulesView, made by the template (closing it closes
// the window; a kind of CQrRulesView), and CQrNewIndexView, through which View > Deviation Report (107) finds
// the window.
//
// Interface thread only.
#pragma once

#include "reports/deviation_frame_model.h"
#include "reports/ui/deviation_index_pane.h"
#include "reports/ui/new_results_print_wx.h"
#include "reports/ui/rule_report_frame.h"

class CQrDeviationsView;
class CQrNewIndexPane;

class CQrNewResultsSplitFrame : public CQrResultsSplitFrame,
                                private CQrDeviationFrameHost,
                                public CQrDeviationPaneFrame {
public:
    CQrNewResultsSplitFrame(CQrDocumentBase* doc, wxView* view, wxMDIParentFrame* parent);

    // The panes for a client area of cx x cy: browser (cx/4 x 0.95·cy) at the top left, report pane at the
    // top right, index pane below at the height its contents need (at most half; it scrolls); ideal column
    // widths 0.44·cx / 0.56·cx.
    bool OnCreateClient(int cx, int cy) override;
    void ApplyPaneSizes() override;

    // The browser shows the record of the current deviation rather than a typed one.
    virtual void ShowBrowserContents();
    // Shows the record with the index pane's marks of its current deviation (without an index pane: the
    // fields of the report pane's first rule).
    void ShowDeviationRecord(long record) override;
    void ApplyZoom(int zoom, int first, int second) override;
    // Above the index pane: the browser's header and marked fields, and two lines of the report pane, in
    // their present fonts.
    int LeastRowAboveIndexPane(const wxSplitterWindow* splitter) const override;

    // Ctrl+R and its update ("Record\tCtrl+R" on a record number, else "Rule / Record /Index\tCtrl+R").
    void ViewRuleRecordIndex() override;
    QrViewItemState UpdateViewRuleRecordIndex() override;
    // No rule pages here.
    bool CanPageDown() const override { return false; }
    bool CanPageUp() const override { return false; }

    // Which report the window shows: the deviation report here, the filtered and spelling reports in theirs.
    virtual QrDeviationFrameKind ReportKind() const { return QrDeviationFrameKind::Deviation; }

    CQrNewIndexPane* GetNewIndexPane() const { return m_newIndexPane; }
    CQrDeviationsView* GetBrowserView() const { return m_browserView; }
    // F1: the index pane's topic (3023) or the report pane's (201) where the focus is, else the window's.
    int GetHelpId() const override;
    // File > Print: the report the window shows (ReportKind) through dialog 3040.
    virtual int PrintNewResults();

    // The height an index pane needs to show its whole contents, with its border and the sash above it
    // (0 without a pane).
    static int IndexPaneHeight(wxWindow* pane, const wxSplitterWindow* splitter);

protected:
    // The index pane of the frame (null in the spelling report).
    virtual CQrNewIndexPane* MakeIndexPane(wxWindow* parent);
    // What "Current screen" prints when the report has no deviation summary of its own (the spelling
    // report's current finding).
    virtual int CurrentPrintPosition() const { return 0; }
    // File > Print reaches the window before its views and the document.
    bool TryBefore(wxEvent& event) override;

    CQrNewIndexPane* m_newIndexPane = nullptr;
    CQrDeviationsView* m_browserView = nullptr;

private:
    // The browser's list scrolled to the marked fields once the present layout is done.
    void KeepMarkedLinesInView();

    // CQrDeviationFrameHost
    long GetShownRecord() const override;
    void ShowRecord(long record, const std::vector<uint8_t>* marks) override;
    QrRgbColour GreyColour() const override;
};

// The view the deviation report template makes: it makes the frame. A rules view like the rule report's, so
// whatever closes the document's report windows (new results, Print) closes this one too.
class CQrNewRulesView : public CQrRulesView {
public:
    CQrNewResultsSplitFrame* GetNewSplitFrame() const;

protected:
    CQrResultsSplitFrame* MakeFrame(CQrDocumentBase* doc, wxMDIParentFrame* parent) override;
    CQrView* MakeIndexView() override;

    wxDECLARE_DYNAMIC_CLASS(CQrNewRulesView);
};

// The second view of the deviation report window (View > Deviation Report activates it).
class CQrNewIndexView : public CQrView {
public:
    CQrNewResultsSplitFrame* GetSplitFrame() const;
    bool OnClose(bool deleteWindow) override;
    // A display zoom change: the index pane, then through the frame the browser and the splitters.
    void ApplyZoom(int previousType) override;

    wxDECLARE_DYNAMIC_CLASS(CQrNewIndexView);
};

// The deviation report window of a document, or null.
CQrNewResultsSplitFrame* QrFindDeviationFrame(const CQrDocumentBase& doc);
