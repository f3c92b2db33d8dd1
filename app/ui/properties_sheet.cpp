// The document's Properties sheet and its General, Rule Type, Data Format and Result pages.
#include "app/ui/properties_sheet.h"

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "common/service_slot.h"
#include "common/ui/ui_services.h"
#include "document/ui/dialog_bases.h"
#include "app/ui/document.h"
#include "app/ui/input_sheet.h"
#include "app/ui/input_view.h"
#include "app/ui/data_format_page.h"
#include "app/ui/rule_type_page.h"
#include "common/profile.h"
#include "common/stringtable.h"
#include "common/sysservices.h"
#include "common/ui/help_viewer.h"
#include "common/wait_cursor.h"
#include "engine/algorythm.h"
#include "engine/run_report.h"
#include "input/field_list.h"
#include "input/input_result.h"
#include "model/field.h"
#include "reports/ui/rule_options_sheet.h"

namespace {

// Built during static initialization, so the id is registered without a call from here. The
// sheet's Help button opens the topic with this same id.
const QrHelpContextRegistration kPropertiesSheetHelp({kQrPropertiesHelpContext});

// For text held as UTF-8 in std::string. wxString::FromUTF8 gives an empty string when the bytes
// are not valid UTF-8, so a bad name shows as nothing rather than as wrong characters.
wxString U(const std::string& text) {
    return wxString::FromUTF8(text);
}

}  // namespace

CQrPropertiesPropertyPage::CQrPropertiesPropertyPage(wxWindow* parent, int templateId, const wxString& title)
    : COrvPropertyPage(parent, templateId, title) {}

// ---- General ---------------------------------------------------------------------------------------------

CQrGeneralPropertyPage::CQrGeneralPropertyPage(wxWindow* parent, CQrInputView* view)
    : CQrPropertiesPropertyPage(parent, IDD, "General"), m_view(view) {
    auto* grid = new wxFlexGridSizer(2, FromDIP(6), FromDIP(12));
    // Adds one label and value pair and returns the value control. The label goes into m_labels in
    // call order, so index 0 is the version row and 1 to 4 are source, records, size and fields.
    // Refresh counts on that order.
    auto row = [&](const char* label) {
        auto* name = new wxStaticText(this, wxID_ANY, label);
        auto* value = new wxStaticText(this, wxID_ANY, wxString());
        grid->Add(name, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(value, 0, wxALIGN_CENTER_VERTICAL);
        m_labels.push_back(name);
        return value;
    };
    m_version = row("Version:");
    m_source = row("Data Source:");
    m_records = row("Number of Records:");
    m_size = row("Temporary Files:");
    m_fields = row("Number of Fields:");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 0, wxALL, 12);
    SetSizer(sizer);
    Refresh();
    // The texts are filled once at construction and again each time the page comes into view, so
    // they follow a context that changed in between. Refresh here is the page's own function, not
    // the wxWindow repaint of that name.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown()) Refresh();
    });
}

// Collects the four values as strings that start out empty and fills in only what the context can
// supply. Without a context or fields all four rows disappear; with fields but no reader only the
// field count stays.
void CQrGeneralPropertyPage::Refresh() {
    m_version->SetLabel(wxString("Quarnel ") + QrProgramVersionText());
    std::string source, records, size, fields;
    if (CQr2InputResult* context = m_view ? m_view->GetSettings() : nullptr) {
        const int fieldCount = context->GetFieldCount();
        if (fieldCount > 0) {
            fields = std::to_string(fieldCount);
            if (context->GetReader()) {
                source = LeftOfSlashOrBreak(context->GetSourceName());
                const uint64_t n = context->GetRecordCount();
                // A count of 0 leaves the string empty, which hides the row below. The size
                // estimate is still asked for with n as 0.
                if (n > 0) records = std::to_string(n);
                uint64_t numeric = 0, categorical = 0;
                for (int i = 0; i < fieldCount; ++i) {
                    const CQrField* field = context->GetFieldAt(i);
                    if (!field) continue;
                    // Kinds 0 and 2 count as numeric, 1 and 3 as categorical, and another kind as
                    // neither. Fields of kinds 0, 1, 2, 3, 3 give numeric 2 and categorical 3. A
                    // null field is skipped here although fieldCount includes it.
                    const int kind = field->GetKind();
                    if (kind == 0 || kind == 2)
                        ++numeric;
                    else if (kind == 1 || kind == 3)
                        ++categorical;
                }
                // A memory function set in the process's UI services takes precedence; the system
                // is asked only when none is set. The estimate therefore depends on the memory
                // reported at this moment and can differ between two showings.
                const auto* available = QrServiceFunction(QrUiServices::Process().availableMemory);
                const uint64_t memory = available ? (*available)() : GetAvailablePhysicalMemory();
                size = QrSizeText(QrTemporaryFileSize(n, numeric, categorical, memory));
            }
        }
    }
    // A value that is empty or 0 is not shown, nor its label.
    const std::pair<wxStaticText*, const std::string*> values[] = {
        {m_source, &source}, {m_records, &records}, {m_size, &size}, {m_fields, &fields}};
    // Row i here belongs to m_labels[i + 1], because label 0 is the version row, which is never
    // hidden. A row added to the constructor needs its place in this array too, in the same order.
    for (size_t i = 0; i < 4; ++i) {
        const bool shown = !values[i].second->empty();
        values[i].first->SetLabel(U(*values[i].second));
        values[i].first->Show(shown);
        m_labels[i + 1]->Show(shown);
    }
    // Showing or hiding a control does not move its neighbours, so the sizer has to run again to
    // close or reopen the gaps.
    Layout();
}

// ---- Rule Type -------------------------------------------------------------------------------------------

namespace {
// One box of the page: a group or another state of its own, or a rule-kind option's switch.
struct KindBox {
    int id;
    const char* label;
    bool QrRuleKindStates::*state;  // null: the option's switch
    QrRuleOption option;
    // Returns a reference, so ShowStates reads and ReadStates writes through the same function.
    // When state is set, option is only a default value and must not be used; test state first, as
    // here.
    bool& Of(QrRuleKindStates& states) const { return state ? states.*state : states.switches[option]; }
};

// Each group box with its members, the other options the sheet shows, then the sheet's own boxes.
std::vector<KindBox> KindBoxes() {
    std::vector<KindBox> boxes;
    // Appends the rows of one group that have a sheet label, in table order. Only the label's
    // pointer is kept, so the table's texts must outlive the list.
    auto options = [&](QrRuleOptionGroup group) {
        for (const QrRuleOptionRow& row : QrRuleOptionRows())
            if (row.sheetLabel && row.group == group)
                boxes.push_back({row.controlId, row.sheetLabel, nullptr, row.id});
    };
    boxes.push_back(
        {CQrRulesProppertyPage::kFormulaGroup, " &Formula Rules: ", &QrRuleKindStates::formula, {}});
    // The members must directly follow their group box: the page's constructor puts them into the
    // column that the last group box opened.
    options(QrRuleOptionGroup::Formula);
    boxes.push_back(
        {CQrRulesProppertyPage::kIfThenGroup, " If-&then Rules: ", &QrRuleKindStates::ifThen, {}});
    options(QrRuleOptionGroup::IfThen);
    options(QrRuleOptionGroup::None);
    boxes.push_back({CQrTabOptionsDialog::kWithoutDeviations,
                     "Print Rules &without Deviations",
                     &QrRuleKindStates::withoutDeviations,
                     {}});
    boxes.push_back({CQrRulesProppertyPage::kSaveDefaults,
                     "Save &Current Settings as Defaults",
                     &QrRuleKindStates::saveAsDefaults,
                     {}});
    return boxes;
}

// Built on the first call and then shared, so creating the check boxes, showing the states and
// reading them back all go through the same entries.
const std::vector<KindBox>& SheetBoxes() {
    static const std::vector<KindBox> boxes = KindBoxes();
    return boxes;
}
}  // namespace

CQrRulesProppertyPage::CQrRulesProppertyPage(wxWindow* parent, CQrInputView* view)
    : CQrPropertiesPropertyPage(parent, IDD, "Rule Type"), m_view(view) {
    // The states from the input window's Rule Type page when it has its controls, else from the context.
    CQrTabbedDialog* sheet = view ? view->GetSheet() : nullptr;
    // OnOK makes the same choice between page and context, so the states go back to the place they
    // came from. With neither at hand, m_states keeps its initial values.
    if (sheet && sheet->GetRuleTypePage())
        m_states = QrRuleKindsFromPage(sheet->GetRuleTypePage()->ReadControls());
    else if (CQr2InputResult* context = view ? view->GetSettings() : nullptr)
        m_states = QrRuleKindsFromContext(*context);

    // Two columns, each a group box with its four members indented under it, then the other boxes.
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* groups = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(groups, 0);
    wxBoxSizer* column = nullptr;
    for (const KindBox& box : SheetBoxes()) {
        auto* check = new wxCheckBox(this, box.id, box.label);
        // A member is an option's switch whose table row names a group. Boxes with a state of
        // their own are excluded first, since their option means nothing.
        const bool member = !box.state && QrRuleOptionRowOf(box.option).group != QrRuleOptionGroup::None;
        if (box.id == kFormulaGroup || box.id == kIfThenGroup) {
            column = new wxBoxSizer(wxVERTICAL);
            groups->Add(column, 0, wxALL, 8);
            column->Add(check, 0, wxBOTTOM, 4);
        } else if (column && member) {
            column->Add(check, 0, wxLEFT | wxBOTTOM, FromDIP(16));
        } else {
            // Closes the column, so the boxes from here on go into the outer sizer, under both
            // groups. The first ungrouped box after the If-then members does this, and a later
            // group box would open a new column.
            column = nullptr;
            sizer->Add(check, 0, wxLEFT | wxRIGHT | wxTOP, 8);
        }
        check->Bind(wxEVT_CHECKBOX, [this, id = box.id](wxCommandEvent&) {
            // All boxes are read first, so m_states.formula or ifThen already holds the new check
            // mark when it is passed to SetGroup. Showing the states afterwards cannot start this
            // handler again, because SetValue sends no check box event.
            ReadStates();
            if (id == kFormulaGroup) {
                m_states.SetGroup(QrRuleOptionGroup::Formula, m_states.formula);
            } else if (id == kIfThenGroup) {
                m_states.SetGroup(QrRuleOptionGroup::IfThen, m_states.ifThen);
            } else {
                m_bModified = true;
                m_states.UpdateGroups();
            }
            ShowStates();
        });
    }
    SetSizer(sizer);
    ShowStates();
}

// Null when the id is unknown or is not a check box. ShowStates and ReadStates use the result
// unchecked, so each entry of SheetBoxes must have its control before either runs.
wxCheckBox* CQrRulesProppertyPage::GetCheck(int id) const {
    return dynamic_cast<wxCheckBox*>(FindWindow(id));
}

void CQrRulesProppertyPage::ShowStates() {
    for (const KindBox& box : SheetBoxes()) GetCheck(box.id)->SetValue(box.Of(m_states));
}

void CQrRulesProppertyPage::ReadStates() {
    for (const KindBox& box : SheetBoxes()) box.Of(m_states) = GetCheck(box.id)->GetValue();
}

void CQrRulesProppertyPage::OnOK() {
    ReadStates();
    CQrTabbedDialog* sheet = m_view ? m_view->GetSheet() : nullptr;
    if (sheet && sheet->GetRuleTypePage()) {
        // The input window's page takes over the states, saveAsDefaults among them, and the
        // context is not touched from here. Only without that page are they written to the context
        // directly.
        sheet->GetRuleTypePage()->LoadFromRulesPage(m_states);
    } else if (CQr2InputResult* context = m_view ? m_view->GetSettings() : nullptr) {
        // Applied before the save below, so that the stored defaults include the kinds just
        // chosen.
        QrApplyRuleKinds(m_states, *context);
        if (m_states.saveAsDefaults) context->SaveAnalysisSettings(QrProfile());
    }
    m_bModified = false;
}

// ---- Data Format -----------------------------------------------------------------------------------------

CQrReportProperties::CQrReportProperties(wxWindow* parent, CQrInputView* view)
    : CQrPropertiesPropertyPage(parent, IDD, "Data Format"), m_view(view) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* formats = new wxStaticBoxSizer(wxVERTICAL, this, "Formats");
    const char* labels[] = {"&Keep previous format settings", "&System Defined Formats",
                            "&User Defined Formats"};
    for (int i = 0; i < 3; ++i) {
        // wxRB_GROUP on the first button alone starts one group of three, which makes the choices
        // exclude each other. The button's index is the format choice that GetFormatChoice
        // returns.
        m_choices[i] = new wxRadioButton(this, wxID_ANY, labels[i], wxDefaultPosition, wxDefaultSize,
                                         i == 0 ? wxRB_GROUP : 0);
        formats->Add(m_choices[i], 0, wxALL, 4);
    }
    m_choices[0]->SetValue(true);
    sizer->Add(formats, 0, wxEXPAND | wxALL, 8);
    auto* fontRow = new wxBoxSizer(wxHORIZONTAL);
    fontRow->Add(new wxStaticText(this, wxID_ANY, "Report font:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_font = new wxStaticText(this, wxID_ANY, wxString());
    fontRow->Add(m_font, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    auto* change = new wxButton(this, wxID_ANY, "C&hange Font...");
    fontRow->Add(change, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(fontRow, 0, wxEXPAND | wxALL, 8);
    m_saveDefaults =
        new wxCheckBox(this, CQrRulesProppertyPage::kSaveDefaults, "Save &Current Settings as Defaults");
    sizer->Add(m_saveDefaults, 0, wxALL, 8);
    SetSizer(sizer);
    ShowFont();
    // The font is chosen at the click, through the document, and not held back until OK. The text
    // is then read anew from the context, whatever the outcome of the choice.
    change->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (CQrDocument* doc = m_view ? m_view->GetQrDocument() : nullptr) doc->ChooseReportFont();
        ShowFont();
    });
}

void CQrReportProperties::ShowFont() {
    CQr2InputResult* context = m_view ? m_view->GetSettings() : nullptr;
    if (!context) return;
    // GetPointSize is in tenths of a point and the division drops the rest: 120 shows as 12, 105
    // as 10.
    m_font->SetLabel(U(context->LogFont().faceName) + wxString::Format(", %d", context->GetPointSize() / 10));
}

// Falls back to 0, the choice that keeps the previous format, if no button is set.
int CQrReportProperties::GetFormatChoice() const {
    for (int i = 0; i < 3; ++i)
        if (m_choices[i]->GetValue()) return i;
    return 0;
}

// A choice outside 0 to 2 leaves the present one standing.
void CQrReportProperties::SetFormatChoice(int choice) {
    if (choice >= 0 && choice < 3) m_choices[choice]->SetValue(true);
}

// The choice and the check mark are handed to the input sheet's Data Format page, when there is
// one; this page writes nothing to the context itself.
void CQrReportProperties::OnOK() {
    CQrTabbedDialog* sheet = m_view ? m_view->GetSheet() : nullptr;
    if (sheet && sheet->GetDataFormatPage())
        sheet->GetDataFormatPage()->LoadFromPropertiesPage(GetFormatChoice(), m_saveDefaults->GetValue());
}

// ---- Result ----------------------------------------------------------------------------------------------

CQrResultProperties::CQrResultProperties(wxWindow* parent, CQrDocument& doc)
    : CQrPropertiesPropertyPage(parent, IDD, "Result") {
    const CQrDoc& core = doc.Core();
    // Before there are results the spelling count is 0. The total adds it to the core's own rule
    // count, not to the two rows above: 7 rules and 2 findings give 9. The numbers are read once,
    // when the page is built.
    const int spelling = core.GetResults() ? core.GetResults()->GetSpellingFindings().GetSize() : 0;
    const int counts[] = {core.GetIfThenRuleCount(), core.GetFormulaRuleCount(), spelling,
                          core.GetRuleCount() + spelling};
    const char* labels[] = {"&If-then :", "&Formula :", "&Name/Value Spelling :", "&Total :"};
    auto* grid = new wxFlexGridSizer(2, FromDIP(6), FromDIP(12));
    for (int i = 0; i < 4; ++i) {
        grid->Add(new wxStaticText(this, wxID_ANY, labels[i]), 0, wxALIGN_CENTER_VERTICAL);
        m_counts[i] = new wxTextCtrl(this, wxID_ANY, wxString::Format("%d", counts[i]), wxDefaultPosition,
                                     wxSize(FromDIP(80), -1), wxTE_READONLY | wxTE_RIGHT);
        grid->Add(m_counts[i], 0, wxALIGN_CENTER_VERTICAL);
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 0, wxALL, 12);
    SetSizer(sizer);
}

// The row is 0 to 3 in the order shown, the total last; another row gives an empty string.
std::string CQrResultProperties::CountText(int row) const {
    return row >= 0 && row < 4 ? m_counts[row]->GetValue().utf8_string() : std::string();
}

// ---- the sheet -------------------------------------------------------------------------------------------

CQrProperties::CQrProperties(wxWindow* parent, int startPage) : m_nStartPage(startPage) {
    // Create has to come first: it makes the book control that the handlers below and the pages'
    // parent depend on.
    Create(parent, wxID_ANY, U(QrLoadString(IDS_QR_PROPERTIES_CAPTION)));
    CreateButtons(wxOK | wxCANCEL | wxHELP);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { GetHelpViewer().ShowTopic(this, kQrPropertiesHelpContext); },
        wxID_HELP);
    // A page that refuses to be left keeps the selection. The old selection is -1 when no page was
    // selected before, hence the range check. It indexes m_pages directly, so that vector must
    // match the book's pages one for one.
    GetBookCtrl()->Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, [this](wxBookCtrlEvent& event) {
        const int old = event.GetOldSelection();
        if (old >= 0 && old < static_cast<int>(m_pages.size()) &&
            !m_pages[static_cast<size_t>(old)]->OnKillActive())
            event.Veto();
    });
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            CQrWaitCursor wait;
            // Every page must agree before the dialog closes. The event is not skipped, so the
            // default OK handling cannot close it after a refusal. Nothing is applied here; the
            // caller does that once ShowModal returns wxID_OK.
            if (LeavePages()) EndModal(wxID_OK);
        },
        wxID_OK);
}

// Adds to m_pages and the book together, which keeps their indexes equal for the page-changing
// handler. Pages must come in through here, and must have been created with the book as parent.
// Null is ignored.
void CQrProperties::AddPageAt(CQrPropertiesPropertyPage* page) {
    if (!page) return;
    m_pages.push_back(page);
    GetBookCtrl()->AddPage(page, page->GetTitle());
}

// Stops at the first page that refuses, so the pages after it are not asked.
bool CQrProperties::LeavePages() {
    for (CQrPropertiesPropertyPage* page : m_pages)
        if (!page->OnKillActive()) return false;
    return true;
}

void CQrProperties::ApplyPages() {
    for (CQrPropertiesPropertyPage* page : m_pages) page->OnOK();
}

void CQrProperties::SelectStartPage() {
    const int count = static_cast<int>(GetBookCtrl()->GetPageCount());
    // ChangeSelection sends no page-changing event, so no page is asked for leave during the
    // opening. A start page out of range, such as 4 in a sheet of three pages, leaves the book's
    // own selection.
    if (m_nStartPage >= 0 && m_nStartPage < count)
        GetBookCtrl()->ChangeSelection(static_cast<size_t>(m_nStartPage));
    if (wxWindow* page = GetBookCtrl()->GetCurrentPage()) {
        // Gives the focus to the first child that can take it, so that the keyboard works in the
        // page at once.
        for (wxWindow* child : page->GetChildren()) {
            if (child->AcceptsFocus()) {
                child->SetFocus();
                break;
            }
        }
    }
}

int CQrProperties::ShowModal() {
    // The pages' controls measured again in the zoom font the pages took.
    for (CQrPropertiesPropertyPage* page : m_pages) {
        QrFitControlsToZoomFont(page);
        page->Layout();
    }
    // The book may still hold a best size from before the controls were fitted. It is dropped
    // before LayoutDialog, which sizes the dialog from it.
    GetBookCtrl()->InvalidateBestSize();
    LayoutDialog();
    SelectStartPage();
    return wxPropertySheetDialog::ShowModal();
}

CQrDeleteRulesPropertyPage::CQrDeleteRulesPropertyPage(wxWindow* parent, CQrDocument& doc)
    : CQrPropertiesPropertyPage(parent, IDD, "Delete Rules") {
    // The inner page gets the context's hidden rules to work on; the document changes only when
    // OnOK calls ApplyToDocument.
    m_page = new CQrDeletedRulesPage(this, doc, doc.Core().GetContext().HiddenRules());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_page, 1, wxEXPAND);
    SetSizer(sizer);
}

void CQrDeleteRulesPropertyPage::OnOK() {
    m_page->ApplyToDocument();
}

// True only when the sheet was closed with OK and its pages were applied. It returns false without
// an input view, while a sheet is already open for the document, or after a cancel.
bool QrShowProperties(CQrDocument& doc, int startPage) {
    auto* view = dynamic_cast<CQrInputView*>(doc.FindView(wxCLASSINFO(CQrInputView)));
    if (!view) return false;
    CQrDoc& core = doc.Core();
    if (core.IsSheetOpen()) return false;
    core.SetSheetOpen(true);
    // Clears the open flag on every way out. It is declared after the check above, so a refused
    // second call leaves the first sheet's flag alone, and before the sheet, so the sheet is
    // destroyed while the flag is still set.
    struct Clear {
        CQrDoc& core;
        ~Clear() { core.SetSheetOpen(false); }
    } clear{core};

    // Looks the view class up by its run-time name, so its header is not needed here. FindClass
    // gives null for an unregistered name, which counts as having no rule view.
    const wxClassInfo* rulesView = wxClassInfo::FindClass("CQrRulesView");
    const bool hasRuleView = rulesView && doc.FindView(rulesView);
    CQrProperties sheet(wxTheApp ? wxTheApp->GetTopWindow() : nullptr,
                        QrPropertiesStartPage(startPage, hasRuleView, view->GetActivePageIndex()));
    // The pages become children of the book, which destroys them with the sheet; the bare new
    // needs no delete.
    wxWindow* book = sheet.GetBookCtrl();
    sheet.AddPageAt(new CQrGeneralPropertyPage(book, view));
    sheet.AddPageAt(new CQrRulesProppertyPage(book, view));
    sheet.AddPageAt(new CQrReportProperties(book, view));
    // The sheet has three pages without a rule view and five with one, so the start page must be
    // computed from the same hasRuleView.
    if (hasRuleView) {
        sheet.AddPageAt(new CQrResultProperties(book, doc));
        sheet.AddPageAt(new CQrDeleteRulesPropertyPage(book, doc));
    }
    for (CQrPropertiesPropertyPage* page : sheet.Pages()) page->InitDialog();

    if (sheet.ShowModal() != wxID_OK) return false;
    // Each OK marks the document as modified, whether or not a value differs.
    doc.Modify(true);
    sheet.ApplyPages();
    return true;
}
