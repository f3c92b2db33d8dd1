/*
 * Shows the similarity-rate report of a rule comparison in a child window and writes the same
 * report again when the user prints it. QrShowCompareReport writes through a rich-text target,
 * which gets its pane from CQrCompareWindows; that finds or opens the view of the sample's
 * document and empties the pane. The view then keeps a copy of the data and handles on the two
 * other documents, and File > Print works from these. CanPrint decides both whether the command is
 * enabled and whether OnFilePrint goes ahead.
 */
#include "reports/ui/similarity_rate_report_frame.h"

#include <wx/sizer.h>

#include "common/service_slot.h"
#include "common/ui/ui_services.h"
#include "input/output_target.h"
#include "reports/compare_rules.h"
#include "document/doc.h"
#include "reports/report_issuing.h"
#include "reports/rule_display.h"
#include "document/ui/document_base.h"
#include "common/exceptions.h"
#include "common/message_sink.h"
#include "common/stringtable.h"
#include "common/ui/commands.h"
#include "common/ui/context_menu.h"
#include "common/wait_cursor.h"
#include "output/print_printer.h"
#include "output/print_rtffile.h"
#include "output/printtofile.h"
#include "output/ui/compare_print_dlg.h"
#include "output/ui/printer_pages.h"
#include "reports/compare_report.h"
#include "document/ui/report_host.h"

// The run-time class information lets a document template create the view without knowing its
// type.
wxIMPLEMENT_DYNAMIC_CLASS(CQrCompareView, CQrView);

namespace {

constexpr int kCompareMenu = 194;

int Id(int command) {
    return qrcmd::WxId(command);
}

// The initializer of the static runs once in the process, at the first call; panes made later find
// the menu registered and add nothing.
void RegisterCompareMenu() {
    static const bool registered = [] {
        ContextMenuResource menu;
        menu.submenus.push_back({{qrcmd::kHelp, "Help\tF1"},
                                 {qrcmd::kEditSelectAll, "Select All  \tCtrl+L"},
                                 {qrcmd::kEditCopyAll, "Copy All"},
                                 {qrcmd::kEditCopy, "Copy\tCtrl+C"}});
        RegisterContextMenu(kCompareMenu, std::move(menu));
        return true;
    }();
    (void)registered;
}

// The report's print context: the document's, without a field index after the report.
class ComparePrintContext : public CQrDocPrintContext {
public:
    using CQrDocPrintContext::CQrDocPrintContext;
    bool IsPrintingFieldIndex() const override { return false; }
};

}  // namespace

// ---- handles ---------------------------------------------------------------------------------------------

CQrDocumentBase* CQrDocumentHandle::Get() const {
    // The kept address is only compared with those of the open documents and not followed, because
    // the document may have been destroyed since. Without a host or a document manager the answer
    // is null too.
    if (!m_doc || !QrReportHost() || !QrReportHost()->ReportDocManager()) return nullptr;
    for (wxDocument* doc : QrReportHost()->ReportDocManager()->GetDocumentsVector())
        if (doc == m_doc) return m_doc;
    return nullptr;
}

// ---- pane and frame --------------------------------------------------------------------------------------

CQrComparePane::CQrComparePane(wxWindow* parent, CQrDocumentBase* doc) : CQrRichEditView(parent, doc) {
    // Comes first so that the menu exists before OnRightButtonUp can ask for it by its number.
    RegisterCompareMenu();
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { SelectAll(); }, Id(qrcmd::kEditSelectAll));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { CopySelection(); }, Id(qrcmd::kEditCopy));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { CopyAllText(); }, Id(qrcmd::kEditCopyAll));
}

void CQrComparePane::OnRightButtonUp(const COrvRichEditMouseEvent& event) {
    TrackContextMenu(event, kCompareMenu, 0);
}

CQrCompareFrame::CQrCompareFrame(CQrDocumentBase* doc, wxView* view, wxMDIParentFrame* parent)
    : CQrChildFrame(doc, view, parent, QrLoadString(IDS_QR_SIMILARITY_FRAME)) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The frame is the pane's parent and deletes it with its other children, so m_pane is a plain
    // pointer that owns nothing.
    m_pane = new CQrComparePane(this, doc);
    sizer->Add(m_pane, 1, wxEXPAND);
    SetSizer(sizer);
    // A new child frame has the toolkit's default size of a few pixels until its tab is laid out: laid out
    // at that size, the text pane would be given less room than its scroll bars need. It takes the size of
    // the parent's client area at once, as the tab will give it.
    if (wxWindow* client = parent ? parent->GetClientWindow() : nullptr) SetSize(client->GetClientSize());
    // The rule report's commands (its options, rules pages, record filter, item and record steps) are
    // always disabled here.
    for (const int command :
         {qrcmd::kEditDisplayRuleOptions, qrcmd::kRulesPageDown, qrcmd::kRulesPageUp, qrcmd::kRecordFiltering,
          qrcmd::kViewItem, qrcmd::kNavFirst, qrcmd::kNavLast, qrcmd::kNavNext, qrcmd::kNavPrevious,
          qrcmd::kNavBack10, qrcmd::kNavForward10}) {
        Bind(
            wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(false); }, Id(command));
        // The empty handler does not skip the event, so a command that still arrives ends here and
        // is not passed on to the parent window.
        Bind(
            wxEVT_MENU, [](wxCommandEvent&) {}, Id(command));
    }
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            // The view is looked up at each event; with no view, or one of another class, the cast
            // gives null and Print is disabled.
            auto* compare = dynamic_cast<CQrCompareView*>(GetView());
            event.Enable(compare && compare->CanPrint());
        },
        Id(qrcmd::kFilePrint));
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            if (auto* compare = dynamic_cast<CQrCompareView*>(GetView())) compare->OnFilePrint();
        },
        Id(qrcmd::kFilePrint));
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, Id(qrcmd::kEditCopyAll));
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, Id(qrcmd::kEditSelectAll));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            // The report text keeps a selection of its own, so the widget's is brought over first;
            // otherwise Copy would be enabled by an outdated selection.
            m_pane->GetRichEditCtrl()->SyncSelectionFromWidget();
            event.Enable(!m_pane->GetReportText().GetSelText().empty());
        },
        Id(qrcmd::kEditCopy));
}

// ---- view ------------------------------------------------------------------------------------------------

bool CQrCompareView::OnCreate(wxDocument* doc, long) {
    auto* qrDoc = wxDynamicCast(doc, CQrDocumentBase);
    wxMDIParentFrame* parent = QrReportMainFrame();
    // Both are checked before the frame is built, so that a refusal leaves no window behind.
    if (!qrDoc || !parent) return false;
    auto* frame = new CQrCompareFrame(qrDoc, this, parent);
    SetFrame(frame);
    frame->Show(true);
    Activate(true);
    return true;
}

CQrCompareFrame* CQrCompareView::GetCompareFrame() const {
    return dynamic_cast<CQrCompareFrame*>(GetFrame());
}

CQrComparePane* CQrCompareView::GetPane() const {
    CQrCompareFrame* frame = GetCompareFrame();
    // A view without a frame, or with a frame of another class, has no pane; callers must expect
    // null.
    return frame ? frame->GetPane() : nullptr;
}

// Handles and data are replaced together, so a later print cannot mix two comparisons.
// m_bHasReport is not cleared again here: afterwards the open documents and the record counts
// decide whether printing is possible.
void CQrCompareView::SetReport(CQrDocumentBase* first, CQrDocumentBase* second, const QrSimilarityReportData& data) {
    m_first = CQrDocumentHandle(first);
    m_second = CQrDocumentHandle(second);
    m_data = data;
    m_bHasReport = true;
}

// The handles are resolved anew at each call, so the answer changes as soon as a document closes.
// One empty part is enough to refuse: with 120, 0 and 95 records the answer is false.
bool CQrCompareView::CanPrint() const {
    CQrDocumentBase* own = GetQrDocument();
    CQrDocumentBase* first = m_first.Get();
    CQrDocumentBase* second = m_second.Get();
    if (!m_bHasReport || !own || !first || !second) return false;
    return m_data.first.records != 0 && m_data.sample.records != 0 && m_data.second.records != 0;
}

// Answers 1 only when the report was written. A print already running, a refusal by CanPrint, a
// cancelled dialog and a failed target all give 0; an unknown target code throws.
int CQrCompareView::OnFilePrint() {
    if (m_bPrinting || !CanPrint()) return 0;
    m_bPrinting = true;
    // Events are still dispatched while a dialog is open, so the command may arrive a second time
    // and must find the flag set. The destructor clears it on each way out, early returns and
    // exceptions included.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_bPrinting};
    // Needs no null check, as CanPrint has already refused a view without a document.
    CQrDocumentBase& own = *GetQrDocument();
    CQr2InputResult& context = own.Core().GetContext();
    QrResetReportRange(context);

    int code = QrTargetPrinter;
    std::string heading;
    std::string fileName;
    if (const QrPrintChoice* choice = QrServiceFunction(QrUiServices::Process().comparePrintChoice)) {
        // A refused choice and a cancelled dialog end alike, with 0 and no message, because no
        // printing was begun.
        if (!(*choice)(code, heading, fileName)) return 0;
    } else {
        CQrComparePrintDlg dialog(QrReportMainFrame(), own.Core().GetPathName(),
                                  QrLoadString(IDS_QR_SIMILARITY_FRAME));
        dialog.SetServices(own.Core().GetServices());
        dialog.SetReportFileRules(QrContextReportFileRules(own.Core().GetContext(), own.Core().GetPathName()));
        if (dialog.ShowModal() != wxID_OK) return 0;
        code = dialog.Values().targetCode;
        heading = dialog.Values().heading;
        fileName = dialog.Values().fileName;
    }

    // Declared before target, which is given its address: locals are destroyed in reverse order,
    // so the context outlives the target.
    ComparePrintContext printContext(context, &own.Core());
    std::unique_ptr<CQrPrintInfo> target;
    CQrPrintToPrinter* printer = nullptr;
    switch (code) {
        case QrTargetPrinter: {
            std::unique_ptr<CQrPrintToPrinter> made =
                QrMakePrinterTarget(&printContext, QrReportMainFrame());
            // target takes over the ownership, while printer keeps the exact type for the question
            // about the cancelled dialog below. It stays null for the text and RTF targets.
            printer = made.get();
            target = std::move(made);
            break;
        }
        case QrTargetText:
            target = std::make_unique<CQrPrintToFile>(&printContext, fileName);
            break;
        case QrTargetRtf:
            target = std::make_unique<CQrPrintToRulesRTFFile>(&printContext, nullptr, fileName);
            break;
        default:
            throw CMemoryException();
    }
    // Only the printer can lead here with null, since std::make_unique throws when it fails and an
    // unknown code has thrown already.
    if (!target) throw CMemoryException();
    if (target->IsFailed()) return 0;
    const bool written = PrintSimilarityReport(*target, heading, m_data);
    // Asked before the result is judged: cancelling is the user's own choice and must not bring up
    // the message that printing was not completed.
    if (printer && printer->IsDialogCancelled()) return 0;
    if (!written) {
        ShowMessageById(IDS_QR_PRINTING_NOT_COMPLETED, MB_OK | MB_ICONEXCLAMATION, 0);
        return 0;
    }
    return 1;
}

// ---- showing the report ----------------------------------------------------------------------------------

CQrRichTextPane* CQrCompareWindows::GetReportPane(QrReportPaneKind kind) {
    if (kind != QrReportPaneKind::Compare) return nullptr;
    // An open window is used again before a new one is asked for. The view found is kept, as
    // QrShowCompareReport needs it after the writing.
    m_view = QrFindCompareView(m_doc);
    if (!m_view && QrReportHost()) m_view = dynamic_cast<CQrCompareView*>(QrReportHost()->OpenReportWindow(QrReportTemplate::CompareRules, &m_doc));
    if (!m_view) return nullptr;
    CQrComparePane* pane = m_view->GetPane();
    if (pane) pane->GetReportText().SetText({});
    return pane;
}

CQrCompareView* QrFindCompareView(const CQrDocumentBase& doc) {
    for (wxView* view : doc.GetViewsVector())
        if (auto* compare = dynamic_cast<CQrCompareView*>(view)) return compare;
    return nullptr;
}

int QrShowCompareReport(CQrDocumentBase& sample, CQrDocumentBase& first, CQrDocumentBase& second,
                        const QrSimilarityReportData& data) {
    CQrCompareWindows windows(sample);
    ComparePrintContext printContext(sample.Core().GetContext());
    CQrPrintToCompareView target(&printContext, &windows);
    const bool written = PrintSimilarityReport(target, {}, data);
    // Read only after the report was written, because the view is null until the target has asked
    // for its pane.
    CQrCompareView* view = windows.GetView();
    if (view) {
        // Done even when the writing failed: the pane has been emptied for this report, so the
        // data of the one before no longer belongs to it.
        view->SetReport(&first, &second, data);
        if (CQrCompareFrame* frame = view->GetCompareFrame()) {
            frame->Show(true);
            frame->Activate();
        }
        view->Activate(true);
    }
    if (!written || !view) {
        ShowMessageById(IDS_QR_PRINTING_NOT_COMPLETED, MB_OK | MB_ICONEXCLAMATION, 0);
        return 0;
    }
    return 1;
}
