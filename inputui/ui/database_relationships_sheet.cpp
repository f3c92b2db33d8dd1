/*
 * Runs a two-page wx property sheet, and a full-screen dialog, that edit the joins of one
 * CSqlRelatedTableList which the caller owns and each class keeps by reference. The graphical page
 * and the full-screen dialog work in a designer and hand its joins to the model when they are
 * left, while the text page goes through a view built on the same model. A switch of page
 * therefore has to store the designer's joins first and let the new page reload second. OK stores
 * the visible designer, checks the names, asks about unjoined tables and then remembers the tab.
 */
#include "inputui/ui/database_relationships_sheet.h"

#include <wx/bookctrl.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>

#include "common/message_sink.h"
#include "common/profile.h"
#include "common/stringtable.h"
#include "common/ui/help_viewer.h"
#include "database/access/dao_related_tables.h"
#include "inputui/ui/connection_ui_wx.h"
#include "inputui/ui/relations_designer_wx.h"
#include "inputui/ui/tables_dialog.h"

namespace {

constexpr unsigned kSheetCaption = 64017;
constexpr unsigned kTablesNotJoined = 64024;

// The three ids are the kTemplateId values of the graphical page, the text page and the
// full-screen dialog. A changed template id has to be changed here too, or the help registration
// no longer matches it.
static const QrHelpContextRegistration kRelationsSheetWxHelp({334, 1520, 386});

// Model strings are UTF-8, so text on its way to a control passes through here; wxString::FromUTF8
// gives an empty string when the bytes are not valid UTF-8.
wxString Text(const std::string& s) {
    return wxString::FromUTF8(s);
}

}  // namespace

// ---- Graphical View --------------------------------------------------------------------------------

CQrRelationsGraphicalPage::CQrRelationsGraphicalPage(wxWindow* parent, CSqlRelatedTableList& model)
    : COrvPropertyPage(parent, kTemplateId, "Graphical View"), m_model(model) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* frame = new wxStaticBoxSizer(wxVERTICAL, this);
    frame->GetStaticBox()->SetId(kFrame);
    // The designer is a child of the static box, not of the page, because wx wants the contents of
    // a wxStaticBoxSizer parented to its box.
    m_designer = new CQrRelationsDesigner(frame->GetStaticBox(), &m_model);
    m_designer->SetMinSize(wxSize(560, 330));
    frame->Add(m_designer, 1, wxEXPAND);
    top->Add(frame, 1, wxEXPAND | wxALL, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    const std::pair<int, const char*> labels[] = {
        {kAutodetect, "A&utodetect"}, {kTables, "&Tables..."},     {kFullScreen, "Full Screen..."},
        {kArrange, "Arrange"},        {kDeleteAll, "Delete &All"}, {kDelete, "&Delete"},
    };
    for (const auto& [id, label] : labels) {
        buttons->Add(new wxButton(this, id, label), 0, wxRIGHT, 5);
        // The handler sits on the page and is filtered by id, as button clicks propagate to the
        // parent. The id is copied into the lambda because the loop variable is gone by the time a
        // click arrives.
        Bind(
            wxEVT_BUTTON, [this, id = id](wxCommandEvent&) { OnButton(id); }, id);
    }
    top->Add(buttons, 0, wxALL, 5);
    SetSizer(top);
    // The windows are made once the page has its size, so the first arrangement fits the designer.
    CallAfter([this] { m_designer->SyncTableWindows(false); });
}

// Reloads the designer from the model, so joins changed on the Text View show up here. Designer
// work not yet stored by KillActive would not be in the model at this point.
void CQrRelationsGraphicalPage::SetActive() {
    m_designer->ResetFromList(&m_model);
}

// The sheet calls this before the Text View reloads and again on OK. Without it the model would
// still hold the joins from before the designer was used.
void CQrRelationsGraphicalPage::KillActive() {
    m_designer->SavePositions();
    m_designer->GetRelatedTableList();
}

// Edits made through these buttons stay with the designer; the page itself hands the joins over in
// KillActive, not after each click.
void CQrRelationsGraphicalPage::OnButton(int id) {
    switch (id) {
        case kTables:
            m_designer->SyncTableWindows(true);
            break;
        case kAutodetect:
            m_designer->DetectRelations();
            break;
        case kArrange:
            m_designer->ArrangeTables(true);
            break;
        case kDeleteAll:
            m_designer->ClearRelations();
            break;
        case kDelete:
            m_designer->DeleteSelectedRelation();
            break;
        case kFullScreen:
            m_designer->SetFullScreen(true);
            break;
        default:
            break;
    }
}

// ---- Text View -------------------------------------------------------------------------------------

CQrRelationsTextPage::CQrRelationsTextPage(wxWindow* parent, CSqlRelatedTableList& model)
    : COrvPropertyPage(parent, kTemplateId, "Text View"), m_model(model), m_view(model) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* lists = new wxBoxSizer(wxHORIZONTAL);
    // Builds one labelled list that shares the width equally with its neighbours. The lists are
    // sorted, so a row number says nothing about the order of the names put in, and the handlers
    // work with the selected text instead.
    auto column = [&](const char* label, int id) {
        auto* box = new wxBoxSizer(wxVERTICAL);
        box->Add(new wxStaticText(this, wxID_ANY, label), 0, wxBOTTOM, 2);
        auto* list =
            new wxListBox(this, id, wxDefaultPosition, wxSize(130, 150), 0, nullptr, wxLB_SINGLE | wxLB_SORT);
        box->Add(list, 1, wxEXPAND);
        lists->Add(box, 1, wxEXPAND | wxRIGHT, 5);
        return list;
    };
    m_primaryTable = column("Primary Table", kPrimaryTable);
    m_primaryField = column("Primary Field", kPrimaryField);
    m_relatedTable = column("Related Table", kRelatedTable);
    m_relatedField = column("Related Field", kRelatedField);
    top->Add(lists, 1, wxEXPAND | wxALL, 5);
    auto* lower = new wxBoxSizer(wxHORIZONTAL);
    // Unlike the four name lists this one is not sorted: row n must stay entry n of the view's
    // index, because selections are used directly as positions in OnJoinsSelection, ChangeJoin and
    // DeleteJoins. Extended selection lets several joins be deleted at once.
    m_joins = new wxListBox(this, kJoins, wxDefaultPosition, wxSize(360, 130), 0, nullptr, wxLB_EXTENDED);
    lower->Add(m_joins, 1, wxEXPAND | wxRIGHT, 5);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    m_add = new wxButton(this, kAddJoin, "&Add Join");
    m_change = new wxButton(this, kChange, "&Change");
    buttons->Add(m_add, 0, wxEXPAND | wxBOTTOM, 3);
    buttons->Add(m_change, 0, wxEXPAND | wxBOTTOM, 3);
    buttons->Add(new wxButton(this, kDelete, "<< &Delete"), 0, wxEXPAND | wxBOTTOM, 3);
    buttons->Add(new wxButton(this, kAutodetect, "A&utodetect"), 0, wxEXPAND | wxBOTTOM, 3);
    buttons->Add(new wxButton(this, kTables, "&Tables..."), 0, wxEXPAND);
    lower->Add(buttons, 0);
    top->Add(lower, 1, wxEXPAND | wxALL, 5);
    SetSizer(top);
    for (int id : {kAddJoin, kChange, kDelete, kAutodetect, kTables})
        Bind(
            wxEVT_BUTTON, [this, id](wxCommandEvent&) { OnButton(id); }, id);
    Bind(
        wxEVT_LISTBOX, [this](wxCommandEvent&) { OnPrimaryTable(); }, kPrimaryTable);
    Bind(
        wxEVT_LISTBOX, [this](wxCommandEvent&) { OnPrimaryField(); }, kPrimaryField);
    Bind(
        wxEVT_LISTBOX, [this](wxCommandEvent&) { OnRelatedTable(); }, kRelatedTable);
    Bind(
        wxEVT_LISTBOX, [this](wxCommandEvent&) { OnRelatedField(); }, kRelatedField);
    Bind(
        wxEVT_LISTBOX, [this](wxCommandEvent&) { OnJoinsSelection(); }, kJoins);
    m_add->Disable();
    m_change->Disable();
    m_view.Reset();
    FillJoins();
    FillPrimaryTables();
}

// An empty string stands for no selection, which callers test or pass on to the view. The text is
// converted back to UTF-8, the reverse of Text().
std::string CQrRelationsTextPage::Chosen(const wxListBox* list) {
    const int i = list->GetSelection();
    return i == wxNOT_FOUND ? std::string() : list->GetString(static_cast<unsigned>(i)).utf8_string();
}

// Clearing drops the selection as well, so a caller that wants a row selected has to call Choose
// afterwards.
void CQrRelationsTextPage::Fill(wxListBox* list, const std::vector<std::string>& names) {
    list->Clear();
    for (const std::string& name : names) list->Append(Text(name));
}

// The match is case-sensitive, and a name not in the list leaves the selection as it was.
// SetSelection sends no wxEVT_LISTBOX, so the lists that depend on this one are not refilled by
// it.
void CQrRelationsTextPage::Choose(wxListBox* list, const std::string& name) {
    const int i = list->FindString(Text(name), true);
    if (i != wxNOT_FOUND) list->SetSelection(i);
}

// Appends the texts in the order the view returns them, which keeps rows and index entries
// aligned. The selection in the joins list is lost, so it has to be read before this call.
void CQrRelationsTextPage::FillJoins() {
    m_joins->Clear();
    for (const std::string& text : m_view.FillJoins()) m_joins->Append(Text(text));
}

// Starts the choice over: the other three lists depend on a primary table, and after the refill
// none is selected.
void CQrRelationsTextPage::FillPrimaryTables() {
    Fill(m_primaryTable, m_view.PrimaryTables());
    m_primaryField->Clear();
    m_relatedTable->Clear();
    m_relatedField->Clear();
    m_add->Disable();
    m_change->Disable();
}

// Runs after the graphical page's KillActive when the user changes tabs, so the view is reset over
// a model that already has the designer's joins.
void CQrRelationsTextPage::SetActive() {
    m_view.Reset();
    FillJoins();
    FillPrimaryTables();
}

// First step of a left-to-right choice: the table decides which fields and which related tables
// are offered. Related fields also depend on the primary field, so that list stays empty until
// OnRelatedTable fills it.
void CQrRelationsTextPage::OnPrimaryTable() {
    const std::string table = Chosen(m_primaryTable);
    Fill(m_primaryField, m_view.PrimaryFields(table));
    Fill(m_relatedTable, m_view.RelatedTables(table));
    m_relatedField->Clear();
    m_add->Disable();
    m_change->Disable();
}

// The related tables depend on the primary table alone and stay listed, but their selection is
// dropped. The user has to pick one again, and that click fetches the related fields for the new
// primary field.
void CQrRelationsTextPage::OnPrimaryField() {
    m_relatedTable->SetSelection(wxNOT_FOUND);
    m_relatedField->Clear();
    m_add->Disable();
    m_change->Disable();
}

void CQrRelationsTextPage::OnRelatedTable() {
    // Related fields cannot be looked up without a primary field, so a click made too early is
    // undone by deselecting the row.
    if (Chosen(m_primaryField).empty()) {
        m_relatedTable->SetSelection(wxNOT_FOUND);
    } else {
        Fill(m_relatedField,
             m_view.RelatedFields(Chosen(m_primaryTable), Chosen(m_primaryField), Chosen(m_relatedTable)));
    }
    m_add->Disable();
    m_change->Disable();
}

// Last step of the choice: the view judges the four names together. Both buttons follow the same
// answer, and OnButton separately requires exactly one selected join before it changes anything.
void CQrRelationsTextPage::OnRelatedField() {
    const bool can = m_view.CanAdd(Chosen(m_primaryTable), Chosen(m_primaryField), Chosen(m_relatedTable),
                                   Chosen(m_relatedField));
    m_add->Enable(can);
    m_change->Enable(can);
}

// Works backwards from a join to the four lists. With no join or several selected there is no
// single set of names to show, so the dependent lists are emptied and Change is turned off.
void CQrRelationsTextPage::OnJoinsSelection() {
    wxArrayInt selections;
    m_joins->GetSelections(selections);
    if (selections.size() != 1) {
        m_primaryField->Clear();
        m_relatedTable->Clear();
        m_relatedField->Clear();
        m_change->Disable();
        return;
    }
    // The row is the index position: with the third join selected, selections[0] is 2 and GetAt(2)
    // is read.
    const CRelationsIndex& e = m_view.Index().GetAt(selections[0]);
    // This check has to come before the lookups below, whose pointers are used without a null
    // test. An entry that fails it leaves the lists untouched.
    if (!m_model.IsValidIndex(e)) return;
    const CSqlRelatedTable* pt = m_model.GetTable(e.m_nPrimaryTable);
    const CSqlRelatedTable* rt = m_model.GetTable(e.m_nRelatedTable);
    // Choose triggers no handler, so each list is filled and selected here by hand, from left to
    // right, with the same view calls the click handlers use.
    Choose(m_primaryTable, pt->GetName());
    Fill(m_primaryField, m_view.PrimaryFields(pt->GetName()));
    Choose(m_primaryField, pt->GetField(e.m_nPrimaryField)->m_strName);
    Fill(m_relatedTable, m_view.RelatedTables(pt->GetName(), rt->GetName()));
    Choose(m_relatedTable, rt->GetName());
    Fill(m_relatedField,
         m_view.RelatedFields(pt->GetName(), pt->GetField(e.m_nPrimaryField)->m_strName, rt->GetName()));
    Choose(m_relatedField, rt->GetField(e.m_nRelatedField)->m_strName);
    m_change->Enable();
}

void CQrRelationsTextPage::OnButton(int id) {
    // The names are read once, before any case refills a list; a list without a selection gives an
    // empty name.
    const std::string pt = Chosen(m_primaryTable);
    const std::string pf = Chosen(m_primaryField);
    const std::string rt = Chosen(m_relatedTable);
    const std::string rf = Chosen(m_relatedField);
    switch (id) {
        case kAddJoin:
            // The joins list is rebuilt only if the view accepted the join. Add goes off either
            // way, and comes back when a related field is picked again.
            if (m_view.AddJoin(pt, pf, rt, rf)) FillJoins();
            m_add->Disable();
            break;
        case kChange: {
            wxArrayInt selections;
            m_joins->GetSelections(selections);
            // The size test comes first, so selections[0] is never read from an empty array.
            if (selections.size() == 1 && m_view.ChangeJoin(selections[0], pt, pf, rt, rf)) FillJoins();
            m_add->Disable();
            m_change->Disable();
            break;
        }
        case kDelete: {
            wxArrayInt selections;
            m_joins->GetSelections(selections);
            // The rows go over in one call, since they refer to the list as it stood before
            // anything was removed. With nothing selected the view gets an empty vector.
            m_view.DeleteJoins(std::vector<int>(selections.begin(), selections.end()));
            FillJoins();
            // The refill dropped the selected join, so there is nothing left for Change to act on.
            m_change->Disable();
            break;
        }
        case kAutodetect:
            m_view.AutoDetect();
            FillJoins();
            break;
        case kTables: {
            std::vector<std::string> chosen;
            // Cancel leaves here before the view is touched, so tables, joins and the current
            // choices stay as they are.
            if (!QrRunTablesDialog(this, m_model, chosen)) break;
            // A new set of tables can affect both the joins and the tables on offer, so both are
            // refilled, which also restarts the choice in the four lists.
            m_view.SetTables(chosen);
            FillJoins();
            FillPrimaryTables();
            break;
        }
        default:
            break;
    }
}

// ---- sheet -----------------------------------------------------------------------------------------

CQrRelationsSheet::CQrRelationsSheet(wxWindow* parent, CSqlRelatedTableList& model, int defaultPage)
    : m_model(model) {
    // The order follows wxPropertySheetDialog: Create makes the book, the pages are built as
    // children of that book, and LayoutDialog comes after the pages are added.
    Create(parent, wxID_ANY, Text(QrLoadString(kSheetCaption)), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    CreateButtons(wxOK | wxCANCEL | wxHELP);
    wxBookCtrlBase* book = GetBookCtrl();
    m_graphical = new CQrRelationsGraphicalPage(book, model);
    m_text = new CQrRelationsTextPage(book, model);
    // Pages are identified by position, so the order of these two calls must match kGraphicalPage
    // = 0 and kTextPage = 1.
    book->AddPage(m_graphical, m_graphical->GetTitle());
    book->AddPage(m_text, m_text->GetTitle());
    LayoutDialog();
    int page = QrProfile().GetProfileInt(kQrRelationsSection, kQrRelationsPageEntry, defaultPage);
    // A stored number that names no page is replaced: a profile value of 7 opens defaultPage
    // instead of reaching ChangeSelection.
    if (page != kGraphicalPage && page != kTextPage) page = defaultPage;
    ShowPage(page);
    // Bound after the pages are added and the first one is shown, so building the book does not
    // run these handlers.
    book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, &CQrRelationsSheet::OnPageChanging, this);
    book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, &CQrRelationsSheet::OnPageChanged, this);
    // The handler does not skip the event, so the dialog's own OK handling does not close the
    // sheet; OnOk decides whether it ends.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            const int page = CurrentPage();
            GetHelpViewer().ShowTopic(this, page == kTextPage ? CQrRelationsTextPage::kTemplateId
                                                              : CQrRelationsGraphicalPage::kTemplateId);
        },
        wxID_HELP);
    CentreOnParent();
}

int CQrRelationsSheet::CurrentPage() const {
    return GetBookCtrl()->GetSelection();
}

// Switches from code. ChangeSelection sends no page events, unlike a click on a tab, so the store
// and reload steps of OnPageChanging and OnPageChanged are done here directly.
void CQrRelationsSheet::ShowPage(int page) {
    if (page == CurrentPage()) return;
    if (CurrentPage() == kGraphicalPage) m_graphical->KillActive();
    GetBookCtrl()->ChangeSelection(static_cast<size_t>(page));
    if (page == kGraphicalPage)
        m_graphical->SetActive();
    else
        m_text->SetActive();
}

// Arrives while the old page is still current, and before OnPageChanged, so the designer's joins
// reach the model before the Text View reads it.
void CQrRelationsSheet::OnPageChanging(wxBookCtrlEvent& event) {
    if (event.GetOldSelection() == kGraphicalPage) m_graphical->KillActive();
    event.Skip();
}

void CQrRelationsSheet::OnPageChanged(wxBookCtrlEvent& event) {
    if (event.GetSelection() == kGraphicalPage)
        m_graphical->SetActive();
    else if (event.GetSelection() == kTextPage)
        m_text->SetActive();
    event.Skip();
}

// Each check can return false and leave the sheet open. The designer is stored first because both
// checks read the model.
bool CQrRelationsSheet::OnOk() {
    if (CurrentPage() == kGraphicalPage) m_graphical->KillActive();
    // A name the source's SELECT cannot hold is told now, before any query is run with it.
    if (dynamic_cast<const CDaoRelatedTableList*>(&m_model) || !m_model.m_strQuotePrefix.empty()) {
        const std::string refused = QrRefusedNameMessage(m_model);
        if (!refused.empty()) {
            ShowMessageText(refused, MB_OK | MB_ICONEXCLAMATION, 0);
            return false;
        }
    }
    // The question is passed as a callback, so the decision whether to ask lies with
    // QrRelationsSheetMayClose; answering Yes returns true to it.
    const bool close = QrRelationsSheetMayClose(
        m_model, [] { return ShowMessageById(kTablesNotJoined, MB_YESNO | MB_ICONQUESTION, 0) == IDYES; });
    if (!close) return false;
    // Written only once the sheet is certain to close, so a refused OK does not change the
    // remembered tab.
    QrProfile().WriteProfileInt(kQrRelationsSection, kQrRelationsPageEntry, CurrentPage());
    EndModal(wxID_OK);
    return true;
}

// ---- full screen -----------------------------------------------------------------------------------

CQrFullScreenRelations::CQrFullScreenRelations(wxWindow* parent, CSqlRelatedTableList& model)
    : COrvDialog(parent, kTemplateId, Text(QrLoadString(kSheetCaption)),
                 wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX),
      m_model(model) {
    // The "Options" menu as a button row: a dialog has no menu bar of its own here.
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* options = new wxBoxSizer(wxHORIZONTAL);
    const std::pair<int, const char*> items[] = {
        {kReturn, "Return to Dialog Box"},      {kTables, "Tables"},
        {kAutoDetect, "Auto Detect"},           {kAutoArrange, "Auto Arrange"},
        {kClearAll, "Clear All Relationships"}, {kCancelSelected, "Cancel Selected Relationship"},
    };
    for (const auto& [id, label] : items) {
        // (the command ids lie above the window ids wx allows: the buttons take their own)
        auto* button = new wxButton(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        options->Add(button, 0, wxRIGHT, 3);
        // Bound to the button itself, as its window id is generated; the captured id is the
        // command that OnMenu understands.
        button->Bind(wxEVT_BUTTON, [this, id = id](wxCommandEvent&) { OnMenu(id); });
    }
    top->Add(options, 0, wxALL, 3);
    m_designer = new CQrRelationsDesigner(this, &m_model, true);
    top->Add(m_designer, 1, wxEXPAND);
    SetSizer(top);
    // Closing the window counts as Return, so the joins are stored here as well; the dialog offers
    // no way to discard them.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnMenu(kReturn); });
    // The whole desktop.
    const wxRect area =
        wxDisplay(static_cast<unsigned>(std::max(0, wxDisplay::GetFromWindow(parent)))).GetClientArea();
    SetSize(area);
}

void CQrFullScreenRelations::OnInitDialog() {
    COrvDialog::OnInitDialog();
    Maximize();
    // GetFromWindow returns -1 when the window is on no display, and max turns that into display
    // 0. The client area leaves out the space kept by the desktop's bars.
    SetSize(wxDisplay(static_cast<unsigned>(std::max(0, wxDisplay::GetFromWindow(this)))).GetClientArea());
    Layout();
    // The designer is loaded after Layout has given it its final size, so the table windows are
    // made for the full screen and not for a default size.
    m_designer->ResetFromList(&m_model);
    m_designer->SyncTableWindows(false);
}

void CQrFullScreenRelations::OnMenu(int id) {
    switch (id) {
        // Positions and joins are stored before EndModal, in the same order as when the graphical
        // page is left.
        case kReturn:
            m_designer->SavePositions();
            m_designer->GetRelatedTableList();
            EndModal(wxID_OK);
            break;
        case kTables:
            m_designer->SyncTableWindows(true);
            break;
        case kAutoDetect:
            m_designer->DetectRelations();
            break;
        case kAutoArrange:
            m_designer->ArrangeTables(true);
            break;
        case kClearAll:
            m_designer->ClearRelations();
            break;
        case kCancelSelected:
            m_designer->DeleteSelectedRelation();
            break;
        default:
            break;
    }
}

// ---- runs ------------------------------------------------------------------------------------------

bool QrRunTablesDialog(wxWindow* parent, CSqlRelatedTableList& model, std::vector<std::string>& chosen) {
    CQrAddTablesDialog dialog(parent, model);
    // On any result but OK the caller's vector is left untouched, so it should look at it only
    // after true.
    if (CWxConnectionUi::DialogRunner()(dialog) != wxID_OK) return false;
    chosen = dialog.Chosen();
    return true;
}

void QrRunFullScreenDesigner(wxWindow* parent, CSqlRelatedTableList& model) {
    CQrFullScreenRelations dialog(parent, model);
    CWxConnectionUi::DialogRunner()(dialog);
    // Whatever ended the dialog, its joins are the model's.
    dialog.Designer()->SavePositions();
    dialog.Designer()->GetRelatedTableList();
}

bool QrRunRelationsSheet(wxWindow* parent, CSqlRelatedTableList& model) {
    CQrRelationsSheet sheet(parent, model);
    return CWxConnectionUi::DialogRunner()(sheet) == wxID_OK;
}
