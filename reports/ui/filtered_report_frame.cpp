/*
 * Lays out the filtered report window, which adds a second report pane, for the conditions, above
 * the panes of the deviation report. Three splitters are nested: m_outer sets the conditions pane
 * above m_lower, m_lower sets the columns above the index pane, and m_inner holds browser and
 * report text. OnCreateClient and ApplyPaneSizes replace the base versions without calling them,
 * so they must fill the inherited pane pointers that the base class's methods go on using. The
 * views at the end make this frame and let it be found again.
 */
#include "reports/ui/filtered_report_frame.h"

#include <wx/docview.h>
#include <wx/sizer.h>

#include "common/stringtable.h"
#include "reports/ui/deviation_index_pane.h"
#include "reports/ui/record_browser_pane.h"
#include "reports/ui/record_browser_view.h"

CQrSelectedSetSplitFrame::CQrSelectedSetSplitFrame(CQrDocumentBase* doc, wxView* view, wxMDIParentFrame* parent)
    : CQrNewResultsSplitFrame(doc, view, parent) {
    SetOwnTitle(QrLoadString(qrfilter::IDS_FILTERED_REPORT));
}

int CQrSelectedSetSplitFrame::GetHelpId() const {
    wxWindow* focus = wxWindow::FindFocus();
    if (focus && m_newIndexPane && (focus == m_newIndexPane || m_newIndexPane->IsDescendant(focus)))
        return qrfilter::kIndexPaneHelp;
    // The report text and the conditions share one help topic.
    for (wxWindow* pane : {static_cast<wxWindow*>(m_rulesPane), static_cast<wxWindow*>(m_conditionsPane)})
        if (focus && pane && (focus == pane || pane->IsDescendant(focus))) return qrfilter::kReportPaneHelp;
    return qrfilter::kTemplateId;
}

CQrNewIndexPane* CQrSelectedSetSplitFrame::MakeIndexPane(wxWindow* parent) {
    // The last argument makes the pane work on the filtered deviations instead of the whole
    // summary.
    return new CQrNewIndexPane(parent, this, *m_doc, true);
}

bool CQrSelectedSetSplitFrame::OnCreateClient(int cx, int cy) {
    m_outer =
        new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxSize(cx, cy), wxSP_3D | wxSP_LIVE_UPDATE);
    m_conditionsPane = new CQrRulesPane(m_outer, this, m_doc);
    m_conditionsPane->ApplyDocumentReportFont();
    m_lower =
        new wxSplitterWindow(m_outer, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_3D | wxSP_LIVE_UPDATE);
    m_inner = new wxSplitterWindow(m_lower, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxSP_3D | wxSP_LIVE_UPDATE | wxBORDER_SUNKEN);
    m_rulesPane = new CQrRulesPane(m_inner, this, m_doc);
    m_rulesPane->ApplyDocumentReportFont();
    m_browser = QrMakeRecordBrowserPane(m_inner, *m_doc);
    wxWindow* browser = m_browser->GetWindow();
    m_browserView = dynamic_cast<CQrDeviationsView*>(browser);
    m_newIndexPane = MakeIndexPane(m_lower);
    // The height is asked for m_lower, the splitter that really holds the index pane here.
    const QrFilteredFramePaneSizes sizes =
        QrFilteredFramePaneSizesFor(cx, cy, IndexPaneHeight(m_newIndexPane, m_lower));
    browser->SetSize(sizes.columns.browserWidth, sizes.columns.browserHeight);
    for (wxSplitterWindow* splitter : {m_outer, m_lower, m_inner}) {
        // A drag never removes a pane.
        splitter->Bind(wxEVT_SPLITTER_DOUBLECLICKED, [](wxSplitterEvent& event) { event.Veto(); });
    }
    m_inner->SplitVertically(browser, m_rulesPane, sizes.columns.leftColumn);
    // The columns share a change of the window's width in their proportions (as in the deviation report).
    m_inner->SetSashGravity(kQrDeviationLeftShare);
    // The index pane keeps its height when the window grows or shrinks; the panes above take the change.
    m_lower->SetSashGravity(1.0);
    // Both halves must exist for a split. MakeIndexPane returns a pane in this class, so there is
    // no unsplit case as in the base window.
    m_lower->SplitHorizontally(m_inner, m_newIndexPane, sizes.reportRow);
    m_outer->SplitHorizontally(m_conditionsPane, m_lower, sizes.conditionsRow);
    KeepPaneRoom();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_outer, 1, wxEXPAND);
    SetSizer(sizer);
    ShowBrowserContents();
    return true;
}

void CQrSelectedSetSplitFrame::ApplyPaneSizes() {
    if (!m_outer || !m_inner || !m_lower) return;
    KeepPaneRoom();
    const wxSize client = GetClientSize();
    // The index pane's need counts the sash between the conditions pane and the rest too, so that the
    // lower splitter's own height is what the rows share.
    const int indexHeight = IndexPaneHeight(m_newIndexPane, m_lower) + m_outer->GetSashSize();
    const QrFilteredFramePaneSizes sizes = QrFilteredFramePaneSizesFor(client.x, client.y, indexHeight);
    m_inner->SetSashPosition(sizes.columns.leftColumn);
    // The outer sash goes first: moving it changes the height of m_lower, whose gravity would then
    // shift its own sash. Set last, the lower sash stays where it is put.
    m_outer->SetSashPosition(sizes.conditionsRow);
    m_lower->SetSashPosition(sizes.reportRow);
}

// Gives these views class information of their own. Without it they would report CQrNewRulesView,
// and QrFindDeviationFrame would take this window for the deviation report.
wxIMPLEMENT_DYNAMIC_CLASS(CQrSelectedSetRulesView, CQrNewRulesView);
wxIMPLEMENT_DYNAMIC_CLASS(CQrSelectedSetIndexView, CQrNewIndexView);

CQrResultsSplitFrame* CQrSelectedSetRulesView::MakeFrame(CQrDocumentBase* doc, wxMDIParentFrame* parent) {
    return new CQrSelectedSetSplitFrame(doc, this, parent);
}

CQrView* CQrSelectedSetRulesView::MakeIndexView() {
    return new CQrSelectedSetIndexView;
}

// Returns the frame of the first view of exactly this class, or null if there is no such view or
// its frame is of another type.
CQrSelectedSetSplitFrame* QrFindSelectedSetFrame(const wxDocument& doc) {
    for (wxView* view : doc.GetViewsVector())
        if (view->GetClassInfo() == wxCLASSINFO(CQrSelectedSetRulesView))
            return dynamic_cast<CQrSelectedSetSplitFrame*>(view->GetFrame());
    return nullptr;
}
