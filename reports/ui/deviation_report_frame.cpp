/*
 * Builds the report window and passes requests between its three panes. OnCreateClient nests two
 * splitters, the outer one setting the index pane below an inner one that holds the browser beside
 * the report text, and ApplyPaneSizes sets both sashes again for the present client size. A record
 * reaches the browser through ShowDeviationRecord, with the index pane's marks, or through
 * ShowRecord, with the caller's; both end in a delayed scroll to the marked lines. The index pane
 * may be missing, and m_browserView is null when the browser is of another class, so the code
 * tests for them. The views at the end tie the window to its document.
 */
#include "reports/ui/deviation_report_frame.h"

#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>

#include "common/stringtable.h"
#include "common/ui/commands.h"
#include "document/doc.h"
#include "document/ui/document_base.h"
#include "document/ui/report_host.h"
#include "reports/deviation_index_model.h"
#include "reports/ui/deviation_index_pane.h"
#include "reports/ui/first_frame_size.h"
#include "reports/ui/record_browser_pane.h"
#include "reports/ui/record_browser_view.h"

namespace {

int Id(int command) {
    return qrcmd::WxId(command);
}

QrRgbColour FromWx(const wxColour& colour) {
    return QrRgb(colour.Red(), colour.Green(), colour.Blue());
}

}  // namespace

CQrNewResultsSplitFrame::CQrNewResultsSplitFrame(CQrDocumentBase* doc, wxView* view, wxMDIParentFrame* parent)
    : CQrResultsSplitFrame(doc, view, parent) {
    // A derived window's constructor runs after this one and can replace the title, as the
    // filtered report does.
    SetOwnTitle(QrLoadString(qrdeviation::IDS_DEVIATION_REPORT));
    // The browser is not stepped record by record in this window.
    for (int command : {qrcmd::kNavFirst, qrcmd::kNavPrevious, qrcmd::kNavNext, qrcmd::kNavLast,
                        qrcmd::kNavBack10, qrcmd::kNavForward10, qrcmd::kRulesPageDown, qrcmd::kRulesPageUp})
        Bind(
            wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(false); }, Id(command));
    // The splitter gives a change of the window's height to the panes above the index pane; once laid
    // out, a lower window takes it back from the index pane as far as the record needs.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // Without Skip the frame's own size handling would not run, and the sizer would not lay
        // out the splitters.
        event.Skip();
        // The fit has to wait until the splitter has its new height. The pane is tested inside the
        // delayed call because a size event can come before OnCreateClient has made it.
        CallAfter([this] {
            if (m_newIndexPane) m_newIndexPane->FitSplitterToContents();
        });
    });
}

void CQrNewResultsSplitFrame::KeepMarkedLinesInView() {
    // After the layout under way: the list scrolls in the size it is given, and draws in its next paint.
    CallAfter([this] {
        // Tested when the call runs, not when it is queued, as the browser may not be there.
        if (m_browserView) m_browserView->List()->ScrollMarkedLinesIntoView();
    });
}

// Answers for m_outer only and gives 0 for another splitter. A window that keeps its index pane in
// a different splitter, as the filtered report does with m_lower, gets no minimum from here.
int CQrNewResultsSplitFrame::LeastRowAboveIndexPane(const wxSplitterWindow* splitter) const {
    if (splitter != m_outer || !m_inner || !m_browserView || !m_rulesPane) return 0;
    COrvRichEditCtrl* text = m_rulesPane->GetRichEditCtrl();
    const int lines =
        text ? 2 * text->TextHeight(0) + (m_rulesPane->GetSize().y - text->GetClientSize().y) : 0;
    // Browser and report stand side by side, so the taller need counts, not the sum; the inner
    // splitter's own border comes on top. Needs of 60 and 42 with a border of 4 give 64.
    return std::max(m_browserView->MarkedLinesHeight(), lines) +
           (m_inner->GetSize().y - m_inner->GetClientSize().y);
}

int CQrNewResultsSplitFrame::GetHelpId() const {
    wxWindow* focus = wxWindow::FindFocus();
    // The focus is mostly in a control inside a pane, so its parents count too. Focus in the
    // browser, or nowhere, falls through to the window's own topic.
    if (focus && m_newIndexPane && (focus == m_newIndexPane || m_newIndexPane->IsDescendant(focus)))
        return qrdeviation::kIndexFormHelp;
    if (focus && m_rulesPane && (focus == m_rulesPane || m_rulesPane->IsDescendant(focus)))
        return qrdeviation::kReportPaneHelp;
    return qrdeviation::kTemplateId;
}

// Returning true ends the event's processing here, so the views and the document never see a print
// command this window has taken. Other events, and print events while there is no document, go on
// to the base class.
bool CQrNewResultsSplitFrame::TryBefore(wxEvent& event) {
    if (event.GetId() == Id(qrcmd::kFilePrint) && m_doc) {
        if (event.GetEventType() == wxEVT_MENU) {
            PrintNewResults();
            return true;
        }
        if (event.GetEventType() == wxEVT_UPDATE_UI) {
            // Printing needs finished results: it is disabled while there are none and while the
            // document is busy.
            static_cast<wxUpdateUIEvent&>(event).Enable(m_doc->Core().GetResults() &&
                                                        !m_doc->Core().IsBusy());
            return true;
        }
    }
    return CQrResultsSplitFrame::TryBefore(event);
}

int CQrNewResultsSplitFrame::IndexPaneHeight(wxWindow* pane, const wxSplitterWindow* splitter) {
    return QrIndexPaneHeight(pane, splitter);
}

int CQrNewResultsSplitFrame::PrintNewResults() {
    // Records what the window shows at this moment: the browser's record, -1 without a browser,
    // and the position a derived window may supply, 0 here.
    QrNewResultsPrintPlace place;
    place.browserRecord = GetShownRecord();
    place.currentPosition = CurrentPrintPosition();
    return QrPrintNewResults(*m_doc, ReportKind(), place);
}

CQrNewIndexPane* CQrNewResultsSplitFrame::MakeIndexPane(wxWindow* parent) {
    return new CQrNewIndexPane(parent, this, *m_doc);
}

bool CQrNewResultsSplitFrame::OnCreateClient(int cx, int cy) {
    m_outer =
        new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxSize(cx, cy), wxSP_3D | wxSP_LIVE_UPDATE);
    m_inner = new wxSplitterWindow(m_outer, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxSP_3D | wxSP_LIVE_UPDATE | wxBORDER_SUNKEN);
    m_rulesPane = new CQrRulesPane(m_inner, this, m_doc);
    m_browser = QrMakeRecordBrowserPane(m_inner, *m_doc);
    wxWindow* browser = m_browser->GetWindow();
    // Null if the browser's window is of another class; the methods that show records then do
    // nothing.
    m_browserView = dynamic_cast<CQrDeviationsView*>(browser);
    // A browser made lower (a lower window, a larger zoom) still shows the marked fields.
    if (m_browserView)
        for (wxWindow* list :
             {static_cast<wxWindow*>(m_browserView->List()), m_browserView->List()->RowsWindow()})
            list->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
                // The list still has to handle its own resize; the scroll queued next relies on
                // the new size.
                event.Skip();
                KeepMarkedLinesInView();
            });
    // Made before the sizes are worked out, because the height its contents need decides where the
    // outer sash goes.
    m_newIndexPane = MakeIndexPane(m_outer);
    const QrDeviationFramePaneSizes sizes =
        QrDeviationFramePaneSizesFor(cx, cy, IndexPaneHeight(m_newIndexPane, m_outer));
    browser->SetSize(sizes.browserWidth, sizes.browserHeight);
    m_rulesPane->ApplyDocumentReportFont();
    for (wxSplitterWindow* splitter : {m_outer, m_inner}) {
        // A drag never removes a pane.
        splitter->Bind(wxEVT_SPLITTER_DOUBLECLICKED, [](wxSplitterEvent& event) { event.Veto(); });
    }
    m_inner->SplitVertically(browser, m_rulesPane, sizes.leftColumn);
    // The columns share a change of the window's width in their proportions: the panes are first sized once,
    // at whatever size the window has then (a print box filling the report may run that early, before the
    // window takes its final size), and a later narrower window still leaves the report its share.
    m_inner->SetSashGravity(kQrDeviationLeftShare);
    // The index pane keeps its height when the window grows or shrinks; the panes above take the change.
    m_outer->SetSashGravity(1.0);
    // A derived window may return null from MakeIndexPane; the outer splitter then holds the upper
    // panes alone and stays unsplit.
    if (m_newIndexPane)
        m_outer->SplitHorizontally(m_inner, m_newIndexPane, sizes.topRow);
    else
        m_outer->Initialize(m_inner);
    KeepPaneRoom();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_outer, 1, wxEXPAND);
    SetSizer(sizer);
    ShowBrowserContents();
    return true;
}

void CQrNewResultsSplitFrame::ApplyPaneSizes() {
    // There is nothing to size until OnCreateClient has made the splitters.
    if (!m_outer || !m_inner) return;
    KeepPaneRoom();
    const wxSize client = GetClientSize();
    const QrDeviationFramePaneSizes sizes =
        QrDeviationFramePaneSizesFor(client.x, client.y, IndexPaneHeight(m_newIndexPane, m_outer));
    m_inner->SetSashPosition(sizes.leftColumn);
    // Without an index pane the outer splitter has no sash to place.
    if (m_outer->IsSplit()) m_outer->SetSashPosition(sizes.topRow);
    // A pane whose strip stands under its index group takes more of the height.
    if (m_newIndexPane) m_newIndexPane->FitToWidth();
}

void CQrNewResultsSplitFrame::ShowBrowserContents() {
    if (m_browserView) m_browserView->ShowRecordEntry(false);
}

// Both bases have an ApplyZoom, and the one inherited from the frame class would not by itself
// implement the pane interface's pure virtual one. This override serves both.
void CQrNewResultsSplitFrame::ApplyZoom(int zoom, int first, int second) {
    CQrResultsSplitFrame::ApplyZoom(zoom, first, second);
}

void CQrNewResultsSplitFrame::ShowDeviationRecord(long record) {
    if (!m_browserView) return;
    ShowBrowserContents();
    if (m_newIndexPane) {
        // The marks are read from the index pane during this call, so its model must already stand
        // on the deviation that belongs to the record.
        std::vector<uint8_t> marks;
        m_newIndexPane->GetDeviationFieldMarks(marks);
        m_browserView->ShowRecordWithMarks(record, &marks);
    } else {
        const auto& entries = m_rulesPane ? &m_rulesPane->Model().Entries() : nullptr;
        // With no entries in the report the rule passed on is null.
        const CQrLaw* rule = entries && entries->GetSize() > 0 ? (*entries)[0].rule : nullptr;
        m_browserView->ShowRecordOfRule(record, rule);
    }
    KeepMarkedLinesInView();
}

// ---- Ctrl+R
// ----------------------------------------------------------------------------------------------------

QrViewItemState CQrNewResultsSplitFrame::UpdateViewRuleRecordIndex() {
    QrViewItemState state;
    if (m_rulesPane && m_rulesPane->GetReportText().GetLength() > 0) {
        // The text's selection is read below, so it is first brought up to date with the
        // control's.
        m_rulesPane->GetRichEditCtrl()->SyncSelectionFromWidget();
        ReportText& text = m_rulesPane->GetReportText();
        // Only a bare caret is widened to the number it stands in; a selection the user made stays
        // as it is.
        if (text.GetSelStart() == text.GetSelEnd()) text.SelectNumberAtCaret();
        if (m_rulesPane->Model().GetRecordNumberAtCaret() > 0) {
            state.enabled = true;
            state.textId = qrreport::IDS_ITEM_RECORD;
        }
    }
    // Where no record number was found, the label comes from the state's default text.
    m_viewItemText = wxString::FromUTF8(QrViewItemLabel(QrLoadString(state.textId)));
    return state;
}

void CQrNewResultsSplitFrame::ViewRuleRecordIndex() {
    if (!m_rulesPane) return;
    m_rulesPane->GetRichEditCtrl()->SyncSelectionFromWidget();
    // The jump works through the host interface this frame implements privately: it can ask for
    // the shown record and have another one shown. The index model is null when there is no index
    // pane.
    QrDeviationViewRecord(m_rulesPane->Model(), m_newIndexPane ? m_newIndexPane->Model() : nullptr, *this);
    // The jump is given the pane's model rather than the pane, so the controls are brought into
    // line with the model afterwards.
    if (m_newIndexPane) m_newIndexPane->RefreshControls();
}

long CQrNewResultsSplitFrame::GetShownRecord() const {
    return m_browser ? m_browser->GetShownRecord() : -1;
}

void CQrNewResultsSplitFrame::ShowRecord(long record, const std::vector<uint8_t>* marks) {
    if (!m_browserView) return;
    ShowBrowserContents();
    if (marks) {
        m_browserView->ShowRecordWithMarks(record, marks);
    } else {
        const auto& entries = m_rulesPane->Model().Entries();
        m_browserView->ShowRecordOfRule(record, entries.GetSize() > 0 ? entries[0].rule : nullptr);
    }
    KeepMarkedLinesInView();
}

QrRgbColour CQrNewResultsSplitFrame::GreyColour() const {
    return QrRefusedRecordColour(FromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT)),
                                 FromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)),
                                 FromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)));
}

// ---- views
// -----------------------------------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CQrNewRulesView, CQrRulesView);
wxIMPLEMENT_DYNAMIC_CLASS(CQrNewIndexView, CQrView);

CQrResultsSplitFrame* CQrNewRulesView::MakeFrame(CQrDocumentBase* doc, wxMDIParentFrame* parent) {
    return new CQrNewResultsSplitFrame(doc, this, parent);
}

CQrView* CQrNewRulesView::MakeIndexView() {
    return new CQrNewIndexView;
}

CQrNewResultsSplitFrame* CQrNewRulesView::GetNewSplitFrame() const {
    return dynamic_cast<CQrNewResultsSplitFrame*>(GetFrame());
}

CQrNewResultsSplitFrame* CQrNewIndexView::GetSplitFrame() const {
    return dynamic_cast<CQrNewResultsSplitFrame*>(GetFrame());
}

void CQrNewIndexView::ApplyZoom(int previousType) {
    CQrNewResultsSplitFrame* frame = GetSplitFrame();
    if (CQrNewIndexPane* pane = frame ? frame->GetNewIndexPane() : nullptr)
        pane->ApplyZoom(previousType, 0, 0);
}

bool CQrNewIndexView::OnClose(bool) {
    // The window closes through its report view.
    return true;
}

// Compares the exact class rather than asking for a kind of it: CQrSelectedSetRulesView derives
// from CQrNewRulesView, and a looser test could return the filtered report's window. The result is
// also null if the view found has no such frame.
CQrNewResultsSplitFrame* QrFindDeviationFrame(const CQrDocumentBase& doc) {
    for (wxView* view : doc.GetViewsVector())
        if (view->GetClassInfo() == wxCLASSINFO(CQrNewRulesView))
            return static_cast<CQrNewRulesView*>(view)->GetNewSplitFrame();
    return nullptr;
}
