// The input window.
#include "app/ui/input_view.h"

#include <wx/menu.h>
#include <wx/sizer.h>

#include <algorithm>

#include "app/ui/app.h"
#include "app/ui/compare_command.h"
#include "document/ui/dialog_bases.h"
#include "app/ui/document.h"
#include "app/ui/input_actions.h"
#include "app/ui/input_sheet.h"
#include "app/ui/main_frame.h"
#include "common/message_sink.h"
#include "common/ui/commands.h"
#include "input/field_list.h"
#include "input/input_result.h"
#include "input/source_type.h"
#include "reports/ui/first_frame_size.h"

using namespace qrinput;

namespace {

// The commands the window decides, besides the edit commands.
constexpr int kWindowCommands[] = {
    kDataFile,      kOpenText,       kOpenDbase,    kOpenAccess,     kOpenExcel,    kOpenMsSql,
    kOpenOdbc,      kOpenOracle,     kOpenOleDb,    kSqlSource,      kDataSettings, kTextDataSettings,
    kRelationships, kCheckAll,       kIssueReports, kOverview,       kCompareRules, kPageMain,
    kPageRuleType,  kPageDataFormat, kDefaults,     kSaveAsDefaults, kPrint,        kReportsFont};
constexpr int kEditCommands[] = {kCut, kCopy, kPaste, kSelectAll, kCopyAll, kFind};

wxString Text(int id) {
    return wxString::FromUTF8(QrInputCommandText(id));
}

}  // namespace

void QrAddInputMenus(wxFrame& frame, wxMenuBar& bar, wxMenu& viewMenu) {
    auto* openData = new wxMenu;
    for (int id :
         {kOpenText, kOpenDbase, kOpenAccess, kOpenExcel, kOpenMsSql, kOpenOdbc, kOpenOracle, kOpenOleDb})
        openData->Append(qrcmd::WxId(id), Text(id));
    auto* input = new wxMenu;
    input->Append(qrcmd::WxId(kDataFile), Text(kDataFile));
    input->AppendSubMenu(openData, "Open &Data...");
    input->Append(qrcmd::WxId(kSqlSource), Text(kSqlSource));
    input->Append(qrcmd::WxId(kDataSettings), Text(kDataSettings));
    input->Append(qrcmd::WxId(kCheckAll), Text(kCheckAll));
    input->AppendSeparator();
    input->Append(qrcmd::WxId(kIssueReports), Text(kIssueReports));
    input->Append(qrcmd::WxId(kOverview), Text(kOverview));
    input->Append(qrcmd::WxId(kCompareRules), Text(kCompareRules));
    input->Append(qrcmd::WxId(qrcmd::kRecordFiltering), "Deviation &Record Filtering...");
    input->AppendSeparator();
    input->Append(qrcmd::WxId(kDefaults), Text(kDefaults));
    input->Append(qrcmd::WxId(kSaveAsDefaults), Text(kSaveAsDefaults));
    const int at = bar.FindMenu("&View");
    bar.Insert(at == wxNOT_FOUND ? bar.GetMenuCount() : static_cast<size_t>(at), input, "&Input");

    viewMenu.AppendSeparator();
    for (int id : {kPageMain, kPageRuleType, kPageDataFormat}) viewMenu.Append(qrcmd::WxId(id), Text(id));

    // Without an input window active nothing of it answers: its menu commands are off (the input bar's
    // commands, which the document passes to its input window from any of its windows, and the document's
    // print and font commands keep their own rules).
    for (int id : kWindowCommands) {
        if (id == kReportsFont || id == kPrint || id == kDataFile || id == kSqlSource ||
            id == kIssueReports || id == kOverview)
            continue;
        frame.Bind(
            wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(false); }, qrcmd::WxId(id));
    }
}

wxIMPLEMENT_DYNAMIC_CLASS(CQrInputView, CQrView);

CQrDocument* CQrInputView::GetQrDocument() const {
    return wxDynamicCast(GetDocument(), CQrDocument);
}

CQrInputView::CQrInputView() {
    for (int id : kWindowCommands) {
        Bind(wxEVT_MENU, &CQrInputView::OnCommand, this, qrcmd::WxId(id));
        Bind(wxEVT_UPDATE_UI, &CQrInputView::OnUpdateCommand, this, qrcmd::WxId(id));
    }
}

bool CQrInputView::TryBefore(wxEvent& event) {
    const int id = qrcmd::CommandOf(event.GetId());
    if (std::find(std::begin(kEditCommands), std::end(kEditCommands), id) != std::end(kEditCommands)) {
        if (event.GetEventType() == wxEVT_MENU) {
            OnEditCommand(static_cast<wxCommandEvent&>(event));
            return true;
        }
        if (event.GetEventType() == wxEVT_UPDATE_UI) {
            OnUpdateCommand(static_cast<wxUpdateUIEvent&>(event));
            return true;
        }
    }
    return CQrView::TryBefore(event);
}

CQrInputView::~CQrInputView() = default;

bool CQrInputView::OnCreate(wxDocument* doc, long /*flags*/) {
    wxMDIParentFrame* main = CQrApp::GetMainFrame();
    auto* frame = new CQrInputFrame(doc, this, main);
    // The frame and its panel start at the room the window will have.
    QrGiveNewChildItsRoom(frame, main);
    m_panel = new wxScrolledWindow(frame, wxID_ANY, wxDefaultPosition, frame->GetClientSize(),
                                   wxHSCROLL | wxVSCROLL);
    m_sheet = new CQrTabbedDialog(m_panel, this);
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    panelSizer->Add(m_sheet, 1, wxEXPAND);
    m_panel->SetSizer(panelSizer);
    // The panel scrolls when the frame is smaller than the sheet.
    m_panel->SetScrollRate(10, 10);
    m_panel->SetMinSize(wxSize(200, 120));
    m_panel->FitInside();
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(m_panel, 1, wxEXPAND);
    frame->SetSizer(frameSizer);
    frame->Layout();
    // A new width (the main window giving back the room a zoom's wider bars took, the Windows Bar's width)
    // fits the pages to it: laid out at the former width they would keep it, cut at the edge.
    m_panel->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (event.GetSize().x == m_nFittedWidth) return;
        m_nFittedWidth = event.GetSize().x;
        m_panel->CallAfter([this] { FitPagesToWidth(); });
    });
    // The user has worked in the window once a control of the sheet had the focus.
    m_panel->Bind(wxEVT_CHILD_FOCUS, [this](wxChildFocusEvent& event) {
        event.Skip();
        if (!m_bLoading) m_bUserWorked = true;
    });
    SetFrame(frame);
    UpdateDocumentFrameTitles(doc);
    InitialUpdate();
    frame->Show(true);
    Activate(true);
    return true;
}

void CQrInputView::OnUpdate(wxView* /*sender*/, wxObject* /*hint*/) {
    // The first update of a document read from its file follows its loading: the saved source is bound
    // then. Any later update only shows the context again.
    CQrDocument* doc = GetQrDocument();
    if (doc && doc->GetDocumentSaved() && !m_bLoadedUpdateDone) {
        m_bLoadedUpdateDone = true;
        InitialUpdate();
    } else {
        RefreshPages();
    }
}

void CQrInputView::InitialUpdate() {
    CQrDocument* doc = GetQrDocument();
    if (!doc || !m_sheet) return;
    doc->Modify(false);
    // Without results the binding leaves the state without a source when the saved one cannot be bound,
    // the document then modified exactly when it has a path.
    if (doc->Core().HasResults())
        qrinputactions::ReissueReports(*doc);
    else if (doc->Core().TakeSourceSearchDeclined())
        qrinputactions::ResetInputSource(*doc);  // asked once already while its results were read
    else
        qrinputactions::BindSavedSource(GetFrame(), *doc);
    if (doc->Core().TakeSourceMoved()) doc->Modify(true);
    RefreshPages();
}

void CQrInputView::FitPagesToWidth() {
    if (!m_panel || !m_sheet) return;
    // The controls' least sizes measured again: taken while GTK still measured them in a former zoom's
    // font, they would hold the pages at that zoom's width.
    for (size_t page = 0; page < m_sheet->GetPageCount(); ++page) {
        QrFitControlsToZoomFont(m_sheet->GetPage(page));
        m_sheet->GetPage(page)->InvalidateBestSize();
    }
    m_sheet->InvalidateBestSize();
    // (The field grid fits its columns to the width this gives it.)
    m_panel->FitInside();
    m_panel->Layout();
}

void CQrInputView::ApplyZoom(int /*previousType*/) {
    if (!m_panel || !m_sheet) return;
    m_panel->Freeze();
    m_sheet->ApplyZoom();
    m_panel->Layout();
    m_panel->FitInside();
    // The pages start at their left edge again: a scroll kept from the previous size would cut their
    // captions.
    m_panel->Scroll(0, 0);
    m_panel->Thaw();
    // The pages measure their controls again once the new font has taken (queued before this): the sheet
    // then takes the size they need now and the panel scrolls over it. Left at the size it had, a page
    // would give its controls less than their least sizes (GTK warns of a spin button given less).
    m_panel->CallAfter([this] { FitPagesToWidth(); });
}

// ---- pages and context -------------------------------------------------------------------------------

CQr2InputResult* CQrInputView::GetSettings() const {
    CQrDocument* doc = GetQrDocument();
    return doc ? &doc->Core().GetContext() : nullptr;
}

void CQrInputView::StoreSettings(CQr2InputResult& context) {
    if (m_sheet) m_sheet->StorePages(context);
}

void CQrInputView::ShowSettings(CQr2InputResult& context) {
    if (!m_sheet) return;
    CQrDocument* doc = GetQrDocument();
    const bool wasModified = doc && doc->IsModified();
    m_bLoading = true;
    m_sheet->LoadPages(context);
    m_bLoading = false;
    if (doc && !wasModified) doc->Modify(false);
    if (m_panel) m_panel->FitInside();
}

void CQrInputView::RefreshPages() {
    if (CQr2InputResult* context = GetSettings()) ShowSettings(*context);
}

void CQrInputView::UpdateOptionPages() {
    if (CQr2InputResult* context = GetSettings(); context && m_sheet) m_sheet->ReloadOptionPages(*context);
}

void CQrInputView::EnableInput(bool enable) {
    m_bBusy = !enable;
    if (m_sheet) m_sheet->DisablePages(!enable);
    if (CQrApp* app = QrApp(); app && app->GetFrame()) app->GetFrame()->EnableInputBar(enable);
}

int CQrInputView::ConfirmChange(bool modified) {
    CQrDocument* doc = GetQrDocument();
    if (!doc) return 1;
    if (m_bUserWorked) {
        wxWindow* parent = GetFrame();
        const int answer = doc->Core().ConfirmParameterChange(modified, [parent] {
            CQrUpdateAskDlg dialog(parent);
            return dialog.ShowModal() == wxID_OK;
        });
        if (answer) doc->Modify(modified);
        return answer;
    }
    doc->Modify(modified);
    return 1;
}

int CQrInputView::GetActivePageIndex() const {
    return m_sheet ? m_sheet->GetSelection() : -1;
}

// ---- sources -----------------------------------------------------------------------------------------

int CQrInputView::ChooseDataFile() {
    CQrDocument* doc = GetQrDocument();
    if (!m_sheet || !doc) return 0;
    const bool chosen = qrinputactions::OpenDataFile(GetFrame(), *doc);
    // A failed opening may have taken the old source away: the pages show what the context holds.
    RefreshPages();
    return chosen ? 1 : 0;
}

int CQrInputView::OpenDataOfPattern(const std::string& pattern) {
    CQrDocument* doc = GetQrDocument();
    if (!m_sheet || !doc) return 0;
    const bool chosen = qrinputactions::OpenDataOfPattern(GetFrame(), *doc, pattern);
    RefreshPages();
    return chosen ? 1 : 0;
}

int CQrInputView::ChooseSqlSource() {
    CQrDocument* doc = GetQrDocument();
    if (!doc || !qrinputactions::ChooseSqlSource(GetFrame(), *doc)) return 0;
    RefreshPages();
    return 1;
}

int CQrInputView::EditRelationships() {
    CQrDocument* doc = GetQrDocument();
    if (!doc || !qrinputactions::EditRelationships(GetFrame(), *doc)) return 0;
    RefreshPages();
    return 1;
}

int CQrInputView::ChooseOleDbSource() {
    CQrDocument* doc = GetQrDocument();
    if (!doc || !qrinputactions::ChooseOleDbSource(GetFrame(), *doc)) return 0;
    RefreshPages();
    return 1;
}

int CQrInputView::EditTextDataSettings() {
    CQrDocument* doc = GetQrDocument();
    CQr2InputResult* context = GetSettings();
    if (!doc || !context || context->GetSourceType() != QrSourceText) return 0;
    // The binding stores the pages before and loads them after.
    return qrinputactions::EditTextDataSettings(*doc) ? 1 : 0;
}

bool CQrInputView::IssueReports() {
    CQrDocument* doc = GetQrDocument();
    if (!doc) return false;
    doc->Core().GetContext().SetLeftOutRecords(0);
    // The calculation sequence disables this window for the run and enables it on every way out.
    const bool issued = doc->Core().StartCalculation() != 0;
    if (issued) qrinputactions::ShowReportsAfterRun(*doc);
    return issued;
}

// ---- commands ----------------------------------------------------------------------------------------

QrInputCommandState CQrInputView::CommandState() const {
    QrInputCommandState s;
    s.busy = m_bBusy;
    CQrDocument* doc = GetQrDocument();
    if (doc) {
        const CQr2InputResult& context = doc->Core().GetContext();
        s.busy = s.busy || doc->Core().IsBusy() || doc->Core().IsInComparison();
        s.sourceType = context.GetSourceType();
        s.hasReader = context.GetReader() != nullptr;
        s.hasRelatedTables = context.GetRelatedTables() != nullptr;
        s.hasFieldList = context.GetFieldList() != nullptr;
        s.fieldCount = context.GetFieldCount();
        s.printAllowed = doc->Core().HasResults();
        s.compareAllowed = QrCompareRulesAllowed(*doc);
    }
    s.databaseSourcesAvailable = qrinputactions::DatabaseSourcesAvailable();
    s.currentPage = GetActivePageIndex();
    if (m_sheet) {
        if (CQrViewPropertyPage* page = m_sheet->GetCurrentPage()) {
            s.currentPageIsViewPage = page->HasDefaults();
            s.pageCanCut = page->CanCut();
            s.pageCanCopy = page->CanCopy();
            s.pageCanPaste = page->CanPaste();
            s.pageCanSelectAll = page->CanSelectAll();
        }
        s.mainCanFind = m_sheet->GetMainPage()->CanFind();
    }
    return s;
}

void CQrInputView::OnUpdateCommand(wxUpdateUIEvent& event) {
    const std::optional<bool> enabled =
        QrInputCommandEnabled(qrcmd::CommandOf(event.GetId()), CommandState());
    if (enabled)
        event.Enable(*enabled);
    else
        event.Skip();
}

bool CQrInputView::IsCommandEnabled(int id) const {
    return QrInputCommandEnabled(id, CommandState()).value_or(false);
}

void CQrInputView::OnCommand(wxCommandEvent& event) {
    if (!RunCommand(qrcmd::CommandOf(event.GetId()))) event.Skip();
}

bool CQrInputView::RunCommand(int id) {
    const std::optional<bool> enabled = QrInputCommandEnabled(id, CommandState());
    if (enabled && !*enabled) return true;
    CQrDocument* doc = GetQrDocument();
    switch (id) {
        case kDataFile:
            ChooseDataFile();
            break;
        case kOpenText:
        case kOpenDbase:
        case kOpenAccess:
            OpenDataOfPattern(QrInputCommandPattern(id));
            break;
        case kOpenExcel:
            if (doc && qrinputactions::ChooseExcelWorkbook(GetFrame(), *doc)) RefreshPages();
            break;
        case kOpenOdbc:
        case kSqlSource:
            ChooseSqlSource();
            break;
        case kOpenOleDb:
            ChooseOleDbSource();
            break;
        case kOpenMsSql:
        case kOpenOracle:
            break;
        case kDataSettings:
            // A multi-table source's settings are its relations; a text source's its definition.
            if (GetSettings() && GetSettings()->GetRelatedTables())
                EditRelationships();
            else
                EditTextDataSettings();
            break;
        case kTextDataSettings:
            EditTextDataSettings();
            break;
        case kRelationships:
            EditRelationships();
            break;
        case kCheckAll:
            if (doc) qrinputactions::CheckAllRows(GetFrame(), *doc);
            break;
        case kIssueReports:
            IssueReports();
            break;
        case kOverview:
            if (doc) {
                doc->Core().GetContext().SetLeftOutRecords(0);
                doc->Core().RunOverview();
            }
            break;
        case kCompareRules:
            if (doc) QrCompareRulesCommand(*doc);
            break;
        case kPageMain:
            m_sheet->ShowPage(CQrTabbedDialog::MainPage);
            break;
        case kPageRuleType:
            m_sheet->ShowPage(CQrTabbedDialog::RuleTypePage);
            break;
        case kPageDataFormat:
            m_sheet->ShowPage(CQrTabbedDialog::DataFormatPage);
            break;
        case kDefaults:
            if (CQrViewPropertyPage* page = m_sheet->GetCurrentPage()) page->LoadDefaults();
            break;
        case kSaveAsDefaults:
            if (CQrViewPropertyPage* page = m_sheet->GetCurrentPage()) page->SaveAsDefaults();
            break;
        default:
            return false;  // print and the report font belong to the document
    }
    return true;
}

void CQrInputView::OnEditCommand(wxCommandEvent& event) {
    if (!m_sheet) return;
    const int id = qrcmd::CommandOf(event.GetId());
    if (id == kFind) {
        // Only the Main page finds.
        if (GetActivePageIndex() == CQrTabbedDialog::MainPage) m_sheet->GetMainPage()->FindFieldName();
        return;
    }
    CQrViewPropertyPage* page = m_sheet->GetCurrentPage();
    if (!page) return;
    switch (id) {
        case kCut:
            page->Cut();
            break;
        case kCopy:
            page->Copy();
            break;
        case kPaste:
            page->Paste();
            break;
        case kSelectAll:
            page->SelectAll();
            break;
        case kCopyAll:
            page->CopyAll();
            break;
        default:
            break;
    }
}
