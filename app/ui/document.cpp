// The application's document over the document core.
#include "app/ui/document.h"

#include <wx/filename.h>
#include <wx/fontdlg.h>

#include <deque>
#include <filesystem>

#include "app/ui/app.h"
#include "app/ui/input_view.h"
#include "app/ui/main_frame.h"
#include "app/ui/properties_sheet.h"
#include "common/columnstring.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/services.h"
#include "common/stringtable.h"
#include "common/ui/commands.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/help_viewer.h"
#include "common/ui/richedit_view.h"
#include "common/wait_cursor.h"
#include "document/ui/child_frame.h"
#include "engine/algorythm.h"
#include "input/reading_boxes.h"
#include "output/printprogress.h"
#include "reports/reading_notes_source.h"
#include "reports/report_issuing.h"
#include "reports/ui/access_export_dialog.h"
#include "reports/ui/filtered_report_frame.h"
#include "reports/ui/overview_frame.h"
#include "reports/ui/overview_print.h"
#include "reports/ui/record_filtering_dlg.h"
#include "reports/ui/report_issuer_wx.h"
#include "reports/ui/rule_options_sheet.h"
#include "reports/ui/rule_report_frame.h"

namespace {

constexpr uint32_t IDS_QR_SAVE_AS = 61441;
constexpr uint32_t IDS_QR_SAVE_COPY_AS = 61444;
// "\"%1\" is a file of the data this analysis reads.\nA document is never saved over it: ..."
constexpr uint32_t IDS_QR_DOCUMENT_OVER_SOURCE = 47946;

// The view commands and the view class each activates (exact: that class alone, not a derived one).
struct ViewCommand {
    int id;
    const char* className;
    bool exact;
};
// Classes are named by string and looked up in wxWidgets' class registry at run time, so this
// table needs no link to the view classes. The exact flag must be honoured both when a command
// runs and when it is enabled, or a menu entry could be on with nothing to activate.
constexpr ViewCommand kViewCommands[] = {
    {qrcmd::kViewMainWindow, "CQrInputView", false},
    {qrcmd::kViewOverview, "CQrTrendRptIndexView", true},
    {qrcmd::kViewRuleReport, "CQrIndexView", false},
    {qrcmd::kViewDeviationReport, "CQrNewIndexView", true},
    {qrcmd::kViewSpellingReport, "CQrSimilarityIndexView", false},
    {qrcmd::kViewOutstandingReport, "CQrDRRulesIndexView", false},
    {qrcmd::kViewFilteredReport, "CQrSelectedSetIndexView", false},
};

// The reading and calculating boxes the document shows.
const QrHelpContextRegistration kDocumentHelp({static_cast<int>(qrbox::kTemplate)});

// Gives null for a command outside the table; the callers test for it and then do nothing, find no
// view or disable the entry.
const ViewCommand* FindViewCommand(int id) {
    for (const ViewCommand& command : kViewCommands) {
        if (command.id == id) return &command;
    }
    return nullptr;
}

}  // namespace

// The document template creates documents through this class information, which is why the
// constructor takes no arguments and fetches its services from the application.
wxIMPLEMENT_DYNAMIC_CLASS(CQrDocument, CQrDocumentBase);

// The program's documents work with the services the application hands them (filled at start-up).
CQrDocument::CQrDocument() : m_core(QrApp()->Services(), &QrProfile()) {
    // The core calls back into this object through the pointer from here on; the destructor takes
    // it back.
    m_core.SetServices(this);
    Bind(wxEVT_MENU, &CQrDocument::OnSave, this, qrcmd::WxId(qrcmd::kFileSave));
    Bind(wxEVT_MENU, &CQrDocument::OnSaveAs, this, qrcmd::WxId(qrcmd::kFileSaveAs));
    Bind(wxEVT_MENU, &CQrDocument::OnSaveDeviations, this, qrcmd::WxId(qrcmd::kFileSaveDeviations));
    Bind(wxEVT_UPDATE_UI, &CQrDocument::OnUpdateSave, this, qrcmd::WxId(qrcmd::kFileSave));
    Bind(wxEVT_UPDATE_UI, &CQrDocument::OnUpdateSaveAs, this, qrcmd::WxId(qrcmd::kFileSaveAs));
    Bind(wxEVT_UPDATE_UI, &CQrDocument::OnUpdateSaveDeviations, this, qrcmd::WxId(qrcmd::kFileSaveDeviations));
    Bind(wxEVT_MENU, &CQrDocument::OnSendReport, this, qrcmd::WxId(qrcmd::kFileSendReport));
    Bind(wxEVT_UPDATE_UI, &CQrDocument::OnUpdateSendReport, this, qrcmd::WxId(qrcmd::kFileSendReport));
    Bind(wxEVT_MENU, &CQrDocument::OnFont, this, qrcmd::WxId(qrcmd::kSettingsFont));
    // File > Print of the rule report and the input window: with results and while nothing else runs. While
    // the Overview is the active window, Print is the Overview's.
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            // The active window is looked up when the command runs, with the same test as the
            // update handler below, so the entry's state and its action concern the same report.
            if (CQrTrendRptSplitFrame* overview = QrActiveOverviewFrame(*this))
                QrPrintOverview(*overview);
            else
                QrPrintReports(*this);
        },
        qrcmd::WxId(qrcmd::kFilePrint));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            if (CQrTrendRptSplitFrame* overview = QrActiveOverviewFrame(*this))
                event.Enable(QrCanPrintOverview(*overview));
            else
                event.Enable(m_core.GetResults() != nullptr && !m_core.IsBusy());
        },
        qrcmd::WxId(qrcmd::kFilePrint));
    // Command 32850 (no menu entry): the rules into a results database, enabled as File > Print.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { QrExportReportToDatabase(*this); },
        qrcmd::WxId(qrcmd::kExportAccess));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) { event.Enable(m_core.GetResults() != nullptr && !m_core.IsBusy()); },
        qrcmd::WxId(qrcmd::kExportAccess));
    Bind(wxEVT_MENU, &CQrDocument::OnReportDeviations, this, qrcmd::WxId(qrcmd::kSettingsReportDeviations));
    Bind(wxEVT_UPDATE_UI, &CQrDocument::OnUpdateReportDeviations, this, qrcmd::WxId(qrcmd::kSettingsReportDeviations));
    // Settings > Properties... (the rule report's 32812, the input window's context menu 32809): from the
    // input window the sheet opens on its own pages, from a report on the Data Format page.
    for (int id : {qrcmd::kSettingsProperties, qrinput::kProperties}) {
        Bind(
            wxEVT_MENU,
            [this](wxCommandEvent&) {
                // The page depends on the manager's current view: page 0 for an input view, page 2
                // for another view and also when there is no manager or current view.
                wxView* current = GetDocumentManager() ? GetDocumentManager()->GetCurrentView() : nullptr;
                QrShowProperties(*this, dynamic_cast<CQrInputView*>(current) ? 0 : 2);
            },
            qrcmd::WxId(id));
        Bind(
            wxEVT_UPDATE_UI,
            [this](wxUpdateUIEvent& event) { event.Enable(!m_core.IsSheetOpen() && !m_core.IsBusy()); },
            qrcmd::WxId(id));
    }
    // The input bar's and the Input menu's source and run commands act on the document's input window from
    // every window of the document (they reach the document before any of its views); without an input
    // window they are off.
    for (int id : {qrinput::kDataFile, qrinput::kSqlSource, qrinput::kIssueReports, qrinput::kOverview}) {
        Bind(
            wxEVT_MENU,
            [this](wxCommandEvent& event) {
                // The input view is looked up at each event instead of being kept, because its
                // window can close while the document lives on.
                auto* input = wxDynamicCast(FindView(wxCLASSINFO(CQrInputView)), CQrInputView);
                // The view works with the program's command numbers, so the wx id made by WxId at
                // binding time is turned back here.
                if (input) input->RunCommand(qrcmd::CommandOf(event.GetId()));
            },
            qrcmd::WxId(id));
        Bind(
            wxEVT_UPDATE_UI,
            [this](wxUpdateUIEvent& event) {
                auto* input = wxDynamicCast(FindView(wxCLASSINFO(CQrInputView)), CQrInputView);
                event.Enable(input && input->IsCommandEnabled(qrcmd::CommandOf(event.GetId())));
            },
            qrcmd::WxId(id));
    }
    // The view commands share one handler pair that tells them apart by id. A new one needs a row
    // in kViewCommands as well as both bindings; without the row its click does nothing and its
    // menu entry stays disabled.
    Bind(wxEVT_MENU, &CQrDocument::OnViewCommand, this, qrcmd::WxId(qrcmd::kViewMainWindow));
    Bind(wxEVT_MENU, &CQrDocument::OnViewCommand, this, qrcmd::WxId(qrcmd::kViewOverview));
    Bind(wxEVT_UPDATE_UI, &CQrDocument::OnUpdateViewCommand, this, qrcmd::WxId(qrcmd::kViewOverview));
    Bind(wxEVT_MENU, &CQrDocument::OnViewCommand, this, qrcmd::WxId(qrcmd::kViewRuleReport));
    Bind(wxEVT_MENU, &CQrDocument::OnViewCommand, this, qrcmd::WxId(qrcmd::kViewDeviationReport));
    Bind(wxEVT_MENU, &CQrDocument::OnViewCommand, this, qrcmd::WxId(qrcmd::kViewSpellingReport));
    Bind(wxEVT_MENU, &CQrDocument::OnViewCommand, this, qrcmd::WxId(qrcmd::kViewOutstandingReport));
    Bind(wxEVT_MENU, &CQrDocument::OnViewCommand, this, qrcmd::WxId(qrcmd::kViewFilteredReport));
    Bind(wxEVT_UPDATE_UI, &CQrDocument::OnUpdateViewCommand, this, qrcmd::WxId(qrcmd::kViewMainWindow));
    Bind(wxEVT_UPDATE_UI, &CQrDocument::OnUpdateViewCommand, this, qrcmd::WxId(qrcmd::kViewRuleReport));
    Bind(wxEVT_UPDATE_UI, &CQrDocument::OnUpdateViewCommand, this, qrcmd::WxId(qrcmd::kViewDeviationReport));
    Bind(wxEVT_UPDATE_UI, &CQrDocument::OnUpdateViewCommand, this, qrcmd::WxId(qrcmd::kViewSpellingReport));
    Bind(wxEVT_UPDATE_UI, &CQrDocument::OnUpdateViewCommand, this, qrcmd::WxId(qrcmd::kViewOutstandingReport));
    Bind(wxEVT_UPDATE_UI, &CQrDocument::OnUpdateViewCommand, this, qrcmd::WxId(qrcmd::kViewFilteredReport));
    Bind(wxEVT_MENU, &CQrDocument::OnEditCommand, this, qrcmd::WxId(qrcmd::kEditFind));
    Bind(wxEVT_MENU, &CQrDocument::OnEditCommand, this, qrcmd::WxId(qrcmd::kEditCopyAll));
    Bind(wxEVT_MENU, &CQrDocument::OnEditCommand, this, qrcmd::WxId(qrcmd::kEditSelectAll));
    Bind(wxEVT_MENU, &CQrDocument::OnEditCommand, this, qrcmd::WxId(qrcmd::kEditCopy));
    Bind(wxEVT_UPDATE_UI, &CQrDocument::OnUpdateEditCommand, this, qrcmd::WxId(qrcmd::kEditFind));
    Bind(wxEVT_UPDATE_UI, &CQrDocument::OnUpdateEditCommand, this, qrcmd::WxId(qrcmd::kEditCopyAll));
    Bind(wxEVT_UPDATE_UI, &CQrDocument::OnUpdateEditCommand, this, qrcmd::WxId(qrcmd::kEditSelectAll));
    Bind(wxEVT_UPDATE_UI, &CQrDocument::OnUpdateEditCommand, this, qrcmd::WxId(qrcmd::kEditCopy));
    // Edit > Display Rule Options: the sheet with the View Rules and Delete Rules pages.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { QrShowRuleDeletionSheet(*this); },
        qrcmd::WxId(qrcmd::kEditDisplayRuleOptions));
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(QrCanShowRuleDeletionSheet(*this)); },
        qrcmd::WxId(qrcmd::kEditDisplayRuleOptions));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { RecordFiltering(); }, qrcmd::WxId(qrcmd::kRecordFiltering));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            // Before a run the filter can be set as soon as there are fields. Once results exist
            // they must also hold a deviation above one half, the same test RecordFiltering makes
            // before it starts the filtered search.
            event.Enable(!m_core.IsBusy() && m_core.HasFields() &&
                         (!m_core.GetResults() || m_core.HasDeviationsAboveHalf()));
        },
        qrcmd::WxId(qrcmd::kRecordFiltering));
}

CQrDocument::~CQrDocument() {
    // Members are destroyed after this body, and m_core after the members declared below it.
    // Clearing the pointer first keeps the core from calling into a document that is already
    // partly gone.
    m_core.SetServices(nullptr);
    CMainFrame::NotifyWindowsChanged();
}

bool CQrDocument::AddView(wxView* view) {
    CMainFrame::NotifyWindowsChanged();
    return wxDocument::AddView(view);
}

bool CQrDocument::RemoveView(wxView* view) {
    // The notice goes out before the base call because wxDocument may delete the document when its
    // last view leaves. Code added after that call must not touch members.
    CMainFrame::NotifyWindowsChanged();
    return wxDocument::RemoveView(view);
}

void CQrDocument::OnChangeFilename(bool notifyViews) {
    // The base call comes first so that its own handling of the new name is done by the time the
    // Windows bar is told.
    wxDocument::OnChangeFilename(notifyViews);
    CMainFrame::NotifyWindowsChanged();
}

// ---- modified flag and closing ---------------------------------------------------------------------------

bool CQrDocument::IsModified() const {
    // The core's flag is the one that counts, so changes the core makes by itself are seen here
    // without passing through Modify.
    return m_core.IsModified();
}

void CQrDocument::Modify(bool modified) {
    // Two flags exist, the core's, which IsModified reads, and the one inside wxDocument. Change
    // the state through this method so that they stay in step.
    m_core.SetModifiedFlag(modified);
    wxDocument::Modify(modified);
}

bool CQrDocument::OnSaveModified() {
    // The core is asked before the modified flag is looked at, so an unmodified document can be
    // refused closing too.
    if (!m_core.CanClose()) return false;
    if (!IsModified()) return true;
    const std::string question = "Save changes to " + GetUserReadableName().utf8_string() + "?";
    switch (QrMessageBox(question, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
        // The result of the save decides the closing: a failed save, or a cancelled file prompt,
        // returns false and the document stays open.
        case IDYES: return Save();
        // Clearing the flag drops the changes and keeps a later check during the same closing from
        // asking again. Any answer other than Yes or No ends in the default case and stops the
        // closing.
        case IDNO: Modify(false); return true;
        default: return false;
    }
}

// ---- saving ------------------------------------------------------------------------------------------

bool CQrDocument::Save() {
    // DoSave has the same check, but a document that already has a file goes straight to
    // OnSaveDocument and would miss it.
    if (m_core.IsBusy()) {
        ShowMessageById(IDS_QR_SAVE_WHILE_BUSY, MB_OK | MB_ICONEXCLAMATION, 0);
        return false;
    }
    // AlreadySaved() is false for every modified document: whether the file exists is GetDocumentSaved().
    if (!IsModified() && GetDocumentSaved()) return true;
    // Even an unmodified document gets here when it has never been saved, and it is then prompted
    // for a name rather than written under its made-up one.
    if (GetFilename().empty() || !GetDocumentSaved()) return SaveAs();
    return OnSaveDocument(GetFilename());
}

bool CQrDocument::SaveAs() {
    // An empty path lets DoSave pick the starting name from the document itself.
    return DoSave({}, true);
}

// With replace set, the document takes over the chosen name after a successful write. Without it a
// copy is written, and the title, file name and history stay as they were.
bool CQrDocument::DoSave(const std::string& path, bool replace) {
    if (m_core.IsBusy()) {
        ShowMessageById(IDS_QR_SAVE_WHILE_BUSY, MB_OK | MB_ICONEXCLAMATION, 0);
        return false;
    }
    // An untitled document's file name is its made-up name, not a file.
    std::string name = !path.empty() ? path : GetDocumentSaved() ? GetFilename().utf8_string() : std::string();
    // A document titled "unnamed1" is thus offered "unnamed1.qnl". For a copy of an unsaved
    // document the name stays empty and the prompt opens without a proposal.
    if (name.empty() && replace) name = QrProposedDocumentName(GetTitle().utf8_string(), ".qnl");
    // The document never goes over a file of its data (the data file, a joined table's file, the database
    // file of a connection): such a name is told and the dialog opens again in its folder on the name it
    // started with.
    const QrReportFileRules data = QrContextReportFileRules(m_core.GetContext(), std::string());
    // Taken before the loop because the prompt overwrites name with the user's choice, while a
    // refused choice has to fall back to this first one.
    const std::string startName = std::filesystem::path(name).filename().string();
    for (;;) {
        // Cancelling returns before anything is written or renamed, so the document keeps its
        // state.
        if (!CQrApp::DoPromptFileName(name, replace ? IDS_QR_SAVE_AS : IDS_QR_SAVE_COPY_AS,
                                      OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, false, GetDocumentTemplate()))
            return false;
        if (!data.IsSourceFile(name)) break;
        std::string refusal = QrLoadString(IDS_QR_DOCUMENT_OVER_SOURCE);
        ReplaceAll(refusal, "%1", name);
        ShowMessageText(refusal, MB_OK | MB_ICONEXCLAMATION, 0);
        const size_t slash = name.find_last_of('/');
        // Keeps the folder up to and including the slash and puts the first name back. Starting
        // from report.qnl, a refused /data/orders.csv reopens the prompt on /data/report.qnl; a
        // name without a slash leaves just report.qnl.
        name = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + startName;
    }
    const wxString file = wxString::FromUTF8(name);
    // A copy bypasses OnSaveDocument, which would treat the document itself as saved and clear its
    // modified state.
    if (!replace) return DoSaveDocument(file);
    // The new title and name are set after the write has succeeded, so a failed save leaves the
    // document tied to its old file.
    if (!OnSaveDocument(file)) return false;
    SetTitle(wxFileName(file).GetFullName());
    // Passing true notifies the views, and through OnChangeFilename the Windows bar as well.
    SetFilename(file, true);
    if (GetDocumentManager()) GetDocumentManager()->AddFileToHistory(file);
    return true;
}

// Save, Save As and Save Copy all write through here. The flag set by OnSaveDeviations is what
// switches the content, because the framework's signature has room for a file name alone.
bool CQrDocument::DoSaveDocument(const wxString& file) {
    CQrWaitCursor wait;
    const std::string path = file.utf8_string();
    return m_bSavingDeviations ? m_core.SaveDeviationsToFile(path) : m_core.SaveToFile(path);
}

bool CQrDocument::DoOpenDocument(const wxString& file) {
    CQrWaitCursor wait;
    // A document with results shows its reports from the input window's first update.
    if (m_core.LoadFromFile(file.utf8_string())) return true;
    // What was read of a refused document is dropped with it, without a save question.
    Modify(false);
    return false;
}

void CQrDocument::OnSave(wxCommandEvent&) {
    Save();
}

void CQrDocument::OnSaveAs(wxCommandEvent&) {
    SaveAs();
}

void CQrDocument::OnSaveDeviations(wxCommandEvent&) {
    // Repeats the conditions of OnUpdateSaveDeviations, since a command can arrive before the menu
    // state has been refreshed. The flag also blocks a second start while the modal prompt is
    // handling events.
    if (!m_core.HasResults() || m_core.IsBusy() || m_bSavingDeviations) return;
    m_bSavingDeviations = true;
    SaveAs();
    // Reset whatever SaveAs returned; if it stayed set after a cancel, the next ordinary save
    // would write the deviations in place of the document.
    m_bSavingDeviations = false;
}

void CQrDocument::OnUpdateSave(wxUpdateUIEvent& event) {
    event.Enable(IsModified() && !m_core.IsBusy());
}

void CQrDocument::OnUpdateSaveAs(wxUpdateUIEvent& event) {
    event.Enable(!m_core.IsBusy());
}

void CQrDocument::OnUpdateSaveDeviations(wxUpdateUIEvent& event) {
    event.Enable(m_core.HasResults() && !m_core.IsBusy() && !m_bSavingDeviations);
}

// ---- views -------------------------------------------------------------------------------------------

wxView* CQrDocument::FindView(const wxClassInfo* info) const {
    if (!info) return nullptr;
    for (wxView* view : GetViewsVector()) {
        if (view->IsKindOf(info)) return view;
    }
    return nullptr;
}

wxView* CQrDocument::FindViewExact(const wxClassInfo* info) const {
    if (!info) return nullptr;
    for (wxView* view : GetViewsVector()) {
        // A wxWidgets class has a single class information object, so comparing pointers tests for
        // that very class and leaves derived ones out.
        if (view->GetClassInfo() == info) return view;
    }
    return nullptr;
}

bool CQrDocument::ActivateView(const wxClassInfo* info, bool exact) {
    wxView* view = exact ? FindViewExact(info) : FindView(info);
    if (!view) return false;
    if (wxWindow* frame = view->GetFrame()) {
        if (auto* child = wxDynamicCast(frame, wxMDIChildFrame)) child->Activate();
        frame->Raise();
    }
    // Raising the frame is not enough: this call makes the view the manager's current one, which
    // the Properties command reads to choose its page.
    view->Activate(true);
    return true;
}

// The class a view command looks for (none while that window is not part of the program).
static const wxClassInfo* ViewClassOf(const ViewCommand& command) {
    return wxClassInfo::FindClass(command.className);
}

wxView* CQrDocument::FindViewOfCommand(int command) const {
    const ViewCommand* entry = FindViewCommand(command);
    if (!entry) return nullptr;
    const wxClassInfo* info = ViewClassOf(*entry);
    return entry->exact ? FindViewExact(info) : FindView(info);
}

// Bit n of the result stands for window kind n, set when that kind's view command would find a
// view at this moment. Nothing is cached, so the answer follows windows as they open and close.
QrWindowKinds CQrDocument::OpenWindowKinds() const {
    QrWindowKinds kinds;
    for (int kind = 0; kind < kQrWindowKindCount; ++kind) {
        if (FindViewOfCommand(QrWindowKindCommand(static_cast<QrWindowKind>(kind))))
            kinds.set(static_cast<size_t>(kind));
    }
    return kinds;
}

int CQrDocument::WindowKindOf(const wxWindow* frame) const {
    if (!frame) return -1;
    for (int kind = 0; kind < kQrWindowKindCount; ++kind) {
        // Each kind contributes the one view its command finds. With two windows of the same
        // class, the frame of the second is therefore not matched by that kind.
        const wxView* view = FindViewOfCommand(QrWindowKindCommand(static_cast<QrWindowKind>(kind)));
        if (view && view->GetFrame() == frame) return kind;
    }
    return -1;
}

void CQrDocument::OnViewCommand(wxCommandEvent& event) {
    if (const ViewCommand* command = FindViewCommand(qrcmd::CommandOf(event.GetId())))
        ActivateView(ViewClassOf(*command), command->exact);
}

void CQrDocument::OnUpdateViewCommand(wxUpdateUIEvent& event) {
    const ViewCommand* command = FindViewCommand(qrcmd::CommandOf(event.GetId()));
    const wxClassInfo* info = command ? ViewClassOf(*command) : nullptr;
    // Makes the same exact or derived choice as ActivateView, so an enabled entry has a view to
    // activate. An unregistered class gives a null info, which finds no view and disables the
    // entry.
    event.Enable(command && (command->exact ? FindViewExact(info) : FindView(info)) != nullptr);
}

int CQrDocument::IssueReports(CQrDoc&, int) {
    return QrIssueReports(*this, true);
}

int CQrDocument::IssueOverview(CQrDoc&) {
    // The core gets 1 for an Overview that was shown; any other step gives 0, and no frame is
    // activated here.
    if (QrIssueOverview(*this) != QrOverviewStep::Shown) return 0;
    if (CQrTrendRptSplitFrame* frame = QrFindOverviewFrame(*this)) frame->Activate();
    return 1;
}

COrvRichEditView* CQrDocument::GetRulesPane() const {
    // Looked up anew on each call because the report window can be closed and opened again.
    // Callers must expect null and should not keep the pane across events.
    CQrResultsSplitFrame* frame = QrFindRuleReportFrame(*this);
    return frame ? frame->GetRulesPane() : nullptr;
}

COrvRichEditView* CQrDocument::GetIndexPane() const {
    CQrResultsSplitFrame* frame = QrFindRuleReportFrame(*this);
    return frame ? frame->GetIndexPane() : nullptr;
}

int CQrDocument::UpdateInputResult(CQrDoc& doc) {
    // With no input window open the context keeps the settings it already has, and the call still
    // reports 1.
    if (CQrInputPages* pages = FindInputPages()) pages->StoreSettings(doc.GetContext());
    return 1;
}

void CQrDocument::EnableInput(bool enable) {
    if (auto* input = wxDynamicCast(FindView(CLASSINFO(CQrInputView)), CQrInputView))
        input->EnableInput(enable);
}

void CQrDocument::RefreshInputView(CQrDoc&) {
    if (auto* input = wxDynamicCast(FindView(CLASSINFO(CQrInputView)), CQrInputView))
        input->UpdateOptionPages();
}

CQrInputPages* CQrDocument::FindInputPages() const {
    // A cast between the view and CQrInputPages decides, not a class name, so a view of any class
    // that offers the pages is accepted.
    for (wxView* view : GetViewsVector())
        if (auto* pages = dynamic_cast<CQrInputPages*>(view)) return pages;
    return nullptr;
}

int CQrDocument::EditTextDataSettings() {
    CQrInputPages* pages = FindInputPages();
    // Casting null gives null again, so without an input window both the parent frame and the
    // pages are passed on as null.
    wxView* view = dynamic_cast<wxView*>(pages);
    return QrEditTextDataSettings(view ? view->GetFrame() : nullptr, *this, pages);
}

void CQrDocument::EditTextDataSettings(CQrDoc& /*doc*/) {
    EditTextDataSettings();
}

QrReadingNotes CQrDocument::CollectReadingNotes(CQrDoc& doc) {
    return QrCollectReadingNotes(doc.GetContext());
}

CQrDataFilePrompt* CQrDocument::GetDataFilePrompt() {
    // The parent is refreshed on every call because the top window may have changed since the last
    // one. The prompt returned is a member of this document, so the caller must not delete it.
    m_dataFilePrompt.SetParent(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    return &m_dataFilePrompt;
}

std::unique_ptr<CQrNullPercentDialog> CQrDocument::MakeProgressBox(QrProgressKind kind) {
    const std::string& step = kind == QrProgressKind::Reading ? QrReadingFilesCaption() : QrCalculatingCaption();
    // The box is named after its work: "Reading Files" or "Calculating".
    auto box =
        std::make_unique<CQr32FreqPercentDialog>(qrbox::kTemplate, qrbox::kStepText, qrbox::kPercentText,
                                                 qrbox::kBar, step, qrbox::kIcon, qrbox::kFirstIcon);
    box->SetOwnCaption(step);
    return box;
}

// Derived views match too, so naming a base class closes their windows as well; a name that is not
// registered closes nothing.
void CQrDocument::CloseViewFrames(const char* viewClassName) {
    const wxClassInfo* info = wxClassInfo::FindClass(viewClassName);
    if (!info) return;
    // One at a time: a view leaves the document's list as it goes, and takes its child frame with it.
    while (wxView* view = FindView(info)) delete view;
}

void CQrDocument::CloseReportFrames(CQrDoc&) {
    CloseViewFrames("CQrRulesView");
}

void CQrDocument::CloseOverviewFrames(CQrDoc&) {
    CloseViewFrames("CQrTrendRptIndexView");
}

void CQrDocument::CloseSelectedSetFrames(CQrDoc&) {
    CloseViewFrames("CQrSelectedSetRulesView");
}

int CQrDocument::ShowSelectedSetRules(CQrDoc&) {
    CQrWindowReportIssuer issuer(*this);
    const int shown = issuer.ShowSelectedSetRules(true);
    // The frame is looked up after the issuer has run, since showing the rules may be what creates
    // it. It is activated before the issuer is asked to maximize, as that call works on the active
    // window.
    if (CQrSelectedSetSplitFrame* frame = QrFindSelectedSetFrame(*this)) {
        frame->Activate();
        issuer.MaximizeActiveWindow();
    }
    return shown;
}

void CQrDocument::RecordFiltering(const std::function<bool(CQrSelectRecordsDlg&)>& ask) {
    if (m_core.IsBusy()) return;
    CQrAlgorythm* results = m_core.GetResults();
    // The last argument tells the dialog whether it is opened before a run, with no results yet.
    CQrSelectRecordsDlg dialog(CQrApp::GetMainFrame(), m_core, results == nullptr);
    if (ask) {
        if (!ask(dialog)) return;
        dialog.Model().ReadConditions();
    } else if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    Modify(true);
    // Stored before the search starts so that the search can use the new filter. Without results,
    // or without a deviation above one half, it is just kept in the context.
    m_core.GetContext().DeviationFilter() = dialog.Lines();
    if (m_core.GetResults() && m_core.HasDeviationsAboveHalf()) m_core.SelectedSetRecalculation();
}

// ---- report font -------------------------------------------------------------------------------------

void CQrDocument::ChooseReportFont() {
    const CQr2InputResult& context = m_core.GetContext();
    wxFontData data;
    // The context holds the size in tenths of a point: 100 opens the dialog at 10 points, while 5
    // would divide to 0 and is raised to 1.
    wxFont initial(wxFontInfo(std::max(1, context.GetPointSize() / 10))
                       .FaceName(wxString::FromUTF8(context.LogFont().faceName)));
    data.SetInitialFont(initial);
    data.EnableEffects(false);
    data.SetRange(kReportFontMinPoints, kReportFontMaxPoints);
    data.SetAllowSymbols(false);
    wxFontDialog dialog(GetDocumentWindow(), data);
    if (dialog.ShowModal() != wxID_OK) return;
    const wxFont chosen = dialog.GetFontData().GetChosenFont();
    // SetRange limits the dialog on Windows only, so the size is clamped again for the other
    // platforms.
    const int points = QrClampReportFontPoints(chosen.GetPointSize());
    ApplyReportFont(chosen.GetFaceName().utf8_string(), points * 10);
}

void CQrDocument::ApplyReportFont(const std::string& face, int sizeTenths) {
    CQrWaitCursor wait;
    Modify(true);
    CQr2InputResult& context = m_core.GetContext();
    // Works on a copy of the current font, so that weight, character set and other fields not set
    // below carry over.
    QrLogFont font = context.LogFont();
    font.faceName = face;
    // Converts tenths of a point to pixels at 96 dpi, multiplying first to lose less in the
    // integer division: 120 gives -16, and 100 gives -13 from 13.3. The negative sign asks for
    // character height rather than cell height, as in a Windows LOGFONT.
    font.height = -(sizeTenths * 96 / 720);
    context.SetReportFont(font, static_cast<int16_t>(sizeTenths), QrProfile());
    for (wxView* view : GetViewsVector()) {
        if (wxWindow* frame = view->GetFrame()) {
            // Every report pane of the document's windows takes the font.
            std::deque<wxWindow*> pending{frame};
            // Panes can sit at any depth inside splitters, so the whole window tree is searched
            // level by level. A frame shared by two views is walked once for each of them.
            while (!pending.empty()) {
                wxWindow* window = pending.front();
                pending.pop_front();
                if (auto* pane = dynamic_cast<COrvRichEditView*>(window))
                    pane->ApplyReportFont(face, sizeTenths, 0);
                for (wxWindow* child : window->GetChildren()) pending.push_back(child);
            }
        }
    }
}

void CQrDocument::OnFont(wxCommandEvent&) {
    ChooseReportFont();
}

void CQrDocument::OnReportDeviations(wxCommandEvent&) {
    CQr2InputResult& context = m_core.GetContext();
    // Turns any non-zero value into 0 and 0 into 1, matching the update handler, which checks the
    // entry for any non-zero value.
    context.DeviationReport().printDeviations = context.DeviationReport().printDeviations ? 0 : 1;
    QrProfile().WriteProfileInt("ReportDeviations", "PrintDevs", context.DeviationReport().printDeviations);
    Modify(true);  // the document keeps the setting
}

void CQrDocument::OnUpdateReportDeviations(wxUpdateUIEvent& event) {
    event.Check(m_core.GetContext().DeviationReport().printDeviations != 0);
}

// ---- edit commands -----------------------------------------------------------------------------------

QrEditPane CQrDocument::EditTarget() const {
    // A missing pane counts as unfocused with no lines, so QrEditTargetPane can decide without
    // knowing whether the report window is open.
    auto state = [](COrvRichEditView* pane, bool& focused, int& lines) {
        focused = pane && pane->HasControlFocus();
        lines = pane ? pane->GetReportText().LineCount() : 0;
    };
    bool rulesFocused = false, indexFocused = false;
    int rulesLines = 0, indexLines = 0;
    state(GetRulesPane(), rulesFocused, rulesLines);
    state(GetIndexPane(), indexFocused, indexLines);
    return QrEditTargetPane(rulesFocused, rulesLines, indexFocused, indexLines);
}

COrvRichEditView* CQrDocument::EditTargetPane() const {
    switch (EditTarget()) {
        case QrEditPane::Rules: return GetRulesPane();
        case QrEditPane::Index: return GetIndexPane();
        default: return nullptr;
    }
}

void CQrDocument::OnEditCommand(wxCommandEvent& event) {
    // The busy state and the pane are checked again here, because focus or state may have changed
    // since the entry was last updated.
    if (m_core.IsBusy()) return;
    COrvRichEditView* pane = EditTargetPane();
    if (!pane) return;
    switch (qrcmd::CommandOf(event.GetId())) {
        case qrcmd::kEditFind: pane->ShowFindDialog(); break;
        case qrcmd::kEditCopyAll: pane->CopyAllText(); break;
        case qrcmd::kEditSelectAll: pane->SelectAll(); break;
        case qrcmd::kEditCopy: pane->CopySelection(); break;
        default: break;
    }
}

void CQrDocument::OnUpdateEditCommand(wxUpdateUIEvent& event) {
    const QrEditPane target = EditTarget();
    COrvRichEditView* pane = EditTargetPane();
    bool enable = pane && !m_core.IsBusy();
    if (qrcmd::CommandOf(event.GetId()) == qrcmd::kEditFind) {
        // The three texts are loaded once and kept.
        static const std::string texts[] = {QrLoadString(QrFindCommandTextId(QrEditPane::Rules)),
                                            QrLoadString(QrFindCommandTextId(QrEditPane::Index)),
                                            QrLoadString(QrFindCommandTextId(QrEditPane::None))};
        // The index must follow the order of the texts above: rules, index, none.
        const size_t which = target == QrEditPane::Rules ? 0 : target == QrEditPane::Index ? 1 : 2;
        event.SetText(wxString::FromUTF8(texts[which]));
    } else if (qrcmd::CommandOf(event.GetId()) == qrcmd::kEditCopy && pane) {
        // The report text keeps its own selection, so the widget's is copied over first; otherwise
        // Copy would be enabled by an outdated one.
        pane->GetRichEditCtrl()->SyncSelectionFromWidget();
        size_t start = 0, end = 0;
        pane->GetReportText().GetSel(start, end);
        // Equal ends mean nothing is selected: 5 to 5 turns Copy off, 5 to 8 leaves it on unless
        // the document is busy.
        enable = enable && start != end;
    }
    event.Enable(enable);
}
