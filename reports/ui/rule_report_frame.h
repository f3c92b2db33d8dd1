// The rule report window (template 130, "Rule Report"): CQrResultsSplitFrame splits its client area into the
// rules pane (left, three quarters of the width), the record browser (upper right, three quarters of the
// height, at least 20 pixels) and the index pane (lower right). Its menu bar is menu 130; it moves between
// the panes (Rule / Record / Index, 40004), pages through the rules (32852, 32853) and shows the formula
// rules (32867); the items of menu 130 live in the program's menus (QrAddRuleReportMenuItems). The frame is
// the base of the other report windows, which build their own panes.
//
// Two views of the document live in the frame: CQrRulesView, made by the template, which makes the frame
// (closing it closes the window), and CQrIndexView, through which the document finds the rule report.
// The panes themselves are CQrRulesPane and CQrIndexPane (styled-text panes over their models,
// reports/rules_pane_model.h and reports/index_pane_model.h).
//
// Interface thread only.
#pragma once

#include <wx/splitter.h>

#include "document/ui/child_frame.h"
#include "document/ui/dialog_bases.h"
#include "reports/index_pane_model.h"
#include "reports/rule_report_model.h"
#include "reports/rules_pane_model.h"

class CQrDocumentBase;
class CQrRecordBrowserPane;
class CQrResultsSplitFrame;

class CQrRulesPane : public CQrRichEditView {
public:
    CQrRulesPane(wxWindow* parent, CQrResultsSplitFrame* frame, CQrDocumentBase* doc);

    RulesPaneModel& Model() { return m_model; }
    void SetFrame(CQrResultsSplitFrame* frame) { m_frame = frame; }

    // CQrRichTextPane: where the rules landed.
    void AddRuleOutputInfo(const CQrObject* rule, int firstParagraph, int lastParagraph) override;
    void ConvertOffsetsToLines() override;

    // A left click (no Shift or Ctrl) posts 40004 to the frame; the right button shows menu 191.
    void OnLeftButtonUp(const COrvRichEditMouseEvent& event) override;
    void OnRightButtonUp(const COrvRichEditMouseEvent& event) override;
    wxString FindDialogTitle() const override;
    wxPoint FindDialogPosition() const override;

    // The widened number's screen position (the show-item bar goes there).
    wxPoint CaretScreenPosition() const;
    // The tooltip of the line under the mouse when it does not fit the pane.
    void UpdateTooltip(const wxPoint& mouse);

private:
    RulesPaneModel m_model;
    CQrResultsSplitFrame* m_frame;
    int m_tooltipLine = -1;
};

class CQrIndexPane : public CQrRichEditView {
public:
    CQrIndexPane(wxWindow* parent, CQrResultsSplitFrame* frame, CQrDocumentBase* doc);

    IndexPaneModel& Model() { return m_model; }

    // A double click posts 40004 to the frame; the right button shows menu 192.
    void OnLeftDoubleClick(const COrvRichEditMouseEvent& event) override;
    void OnRightButtonUp(const COrvRichEditMouseEvent& event) override;
    wxString FindDialogTitle() const override;
    wxPoint FindDialogPosition() const override;
    // From the selection on, with one wrap; nothing is shown when the text is absent.
    bool FindAndSelectText(const std::string& text);
    wxPoint CaretScreenPosition() const;

private:
    IndexPaneModel m_model;
    CQrResultsSplitFrame* m_frame;
};

class CQrResultsSplitFrame : public CQrChildFrame {
public:
    CQrResultsSplitFrame(CQrDocumentBase* doc, wxView* view, wxMDIParentFrame* parent);
    ~CQrResultsSplitFrame() override;

    // Builds the splitters and the three panes for a client area of cx x cy.
    virtual bool OnCreateClient(int cx, int cy);
    // Before a new report is written into the frame: the rules pane is reset (no rules, nothing selected,
    // nothing highlighted).
    void RecreateRulesView();
    virtual void ApplyZoom(int zoom, int first, int second);

    CQrRulesPane* GetRulesPane() const { return m_rulesPane; }
    CQrIndexPane* GetIndexPane() const { return m_indexPane; }
    CQrRecordBrowserPane* GetBrowserPane() const { return m_browser; }
    wxSplitterWindow* GetOuterSplitter() const { return m_outer; }
    wxSplitterWindow* GetInnerSplitter() const { return m_inner; }
    CQrDocumentBase* GetQrDocument() const { return m_doc; }
    int GetHelpId() const override { return qrreport::kTemplateId; }

    // 40004 and its update, callable from tests; PostViewItem runs the update first and executes only when
    // it enables the command.
    virtual void ViewRuleRecordIndex();
    virtual QrViewItemState UpdateViewRuleRecordIndex();
    void PostViewItem();
    // The item text the last update gave 40004.
    const wxString& GetViewItemText() const { return m_viewItemText; }

    // The pane sizes for the frame's client area.
    virtual void ApplyPaneSizes();
    // The browser widened, where the rules let it, to the width the record it shows needs.
    void WidenBrowserToItsRecord();
    // Rules pages and the formula rules.
    virtual bool CanPageDown() const;
    virtual bool CanPageUp() const;
    void PageDown();
    void PageUp();
    void DisplayFormulaRules();

    // File > Make SQL Statement...: the statement of the selected rules in dialog 167.
    void MakeSqlStatement();
    std::string SelectedRulesSql();
    // Rule Chart... for the rule at the caret (none: null); the window refuses to close while the chart's
    // values are collected.
    const CQrLaw* RuleAtCaret() const;
    void ShowRuleChart();
    bool IsChartRunning() const { return m_bChartRunning; }

    // The index view the frame made (the document finds the rule report through it).
    void SetIndexView(wxView* view) { m_indexView = view; }
    wxView* GetIndexView() const { return m_indexView; }
    // The index view goes first when the window closes.
    void ForgetIndexView();

private:
    // The rules pane's width in a client area this wide: three quarters, less what the browser needs
    // beyond the other quarter, as far as half.
    int RulesWidthFor(int clientWidth) const;
    // The page shown again and the window brought forward.
    void ShowPage(const QrRulesPage& page);
    int32_t RuleTotal() const;

protected:
    // Keeps each pane the room its scroll bars need, the record browser's list and a report's text the room
    // of their own scroll bars beside the pane's other rows, whoever moves a sash (a drag to its end, a
    // smaller window, a zoom's new sizes). Once the splitters are split, and again when the font changes.
    void KeepPaneRoom();

    CQrDocumentBase* m_doc;
    wxSplitterWindow* m_outer = nullptr;
    wxSplitterWindow* m_inner = nullptr;
    CQrRulesPane* m_rulesPane = nullptr;
    CQrIndexPane* m_indexPane = nullptr;
    CQrRecordBrowserPane* m_browser = nullptr;
    wxView* m_indexView = nullptr;
    wxString m_viewItemText;
    bool m_bSized = false;
    bool m_bChartRunning = false;
    // The least length of a scrolled control (measured once).
    int m_leastScrolled = 0;
};

// The view the rule report template makes: it makes the frame.
class CQrRulesView : public CQrView {
public:
    ~CQrRulesView() override;
    bool OnCreate(wxDocument* doc, long flags) override;
    bool OnClose(bool deleteWindow) override;
    CQrResultsSplitFrame* GetSplitFrame() const;
    CQrRulesPane* GetPane() const;

protected:
    // The window's frame and its second view; the report windows built on this one make their own.
    virtual CQrResultsSplitFrame* MakeFrame(CQrDocumentBase* doc, wxMDIParentFrame* parent);
    virtual CQrView* MakeIndexView();

    wxDECLARE_DYNAMIC_CLASS(CQrRulesView);
};

// The second view of the rule report window.
class CQrIndexView : public CQrView {
public:
    CQrResultsSplitFrame* GetSplitFrame() const;
    CQrIndexPane* GetPane() const;
    bool OnClose(bool deleteWindow) override;
    // A zoom switch reaches the window's record browser and splitters through this view.
    void ApplyZoom(int previousType) override;

    wxDECLARE_DYNAMIC_CLASS(CQrIndexView);
};

// The items of menu 130 in the program's menus (the rule report window handles them while it is active;
// the main frame disables them otherwise).
void QrAddRuleReportMenuItems(wxMenu* file, wxMenu* edit, wxMenu* view);
void QrDisableRuleReportCommandsWithoutWindow(wxWindow* mainFrame);

// The rule report window of a document (the first one), or null.
CQrResultsSplitFrame* QrFindRuleReportFrame(const CQrDocumentBase& doc);
