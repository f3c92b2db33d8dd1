// The Rule Type page of the input window.
#include "app/ui/rule_type_page.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <vector>

#include "app/ui/dialog_layout.h"
#include "app/ui/document.h"
#include "app/ui/input_view.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/ui/help_viewer.h"
#include "document/ui/dialog_bases.h"
#include "input/input_result.h"
#include "input/rule_options.h"
#include "output/printtofile.h"

namespace {

// A namespace-scope object: its constructor runs during static initialization, so the page's
// dialog id is registered without a call from the page itself.
const QrHelpContextRegistration kRuleTypePageHelp({CQrTabOptionsDialog::IDD});

// Texts in the settings state are UTF-8, those in the controls are wxString; U and S are the
// crossing points in this code. FromUTF8 yields an empty string for bytes that are not valid
// UTF-8.
wxString U(const std::string& text) {
    return wxString::FromUTF8(text);
}

std::string S(const wxString& text) {
    return text.utf8_string();
}

}  // namespace

// ==== Rule Type ===========================================================================================

CQrTabOptionsDialog::CQrTabOptionsDialog(wxWindow* parent, CQrInputView* view)
    : CQrViewPropertyPage(parent, view, IDD, "Rule Type") {
    using R = QrRuleTypeRanges;
    // The controls are children of the page, which destroys them with itself, so the raw pointers
    // kept here need no delete. Their ranges are set later, in OnInitDialog.
    const wxSize editSize(FromDIP(70), -1);
    m_probability = new CDoubleEdit(this, kProbability, wxDefaultPosition, editSize);
    m_accuracy = new CDoubleEdit(this, kAccuracy, wxDefaultPosition, editSize);
    m_minCases = new CNumberEdit(this, kMinCases, wxDefaultPosition, editSize);
    m_conditions = new CNumberEdit(this, kConditions, wxDefaultPosition, editSize);
    // Takes the place of m_conditions while the number of conditions is not open to choice.
    // UpdateConditionsControls shows one of the two and hides the other.
    m_conditionsShown =
        new wxTextCtrl(this, kConditionsShown, "1", wxDefaultPosition, editSize, wxTE_READONLY);
    m_conditionsShown->Disable();
    m_rulesPerPage = new CNumberEdit(this, kRulesPerPage, wxDefaultPosition, editSize);
    m_threshold = new CDoubleEdit(this, kThreshold, wxDefaultPosition, editSize);
    m_caseCount = new CNumberEdit(this, kCaseCount, wxDefaultPosition, wxSize(FromDIP(45), -1));
    m_tolerance = new CNumberEdit(this, kTolerance, wxDefaultPosition, wxSize(FromDIP(45), -1));
    // The position of an entry is the number kept as the sort setting: ShowControls selects by it
    // and ReadControls returns it. The order of QrSortEntries therefore has to agree with the
    // stored values.
    m_sort = new wxChoice(this, kSort);
    for (const std::string& entry : QrSortEntries()) m_sort->Append(U(entry));

    // The edit parameter is generic because both CDoubleEdit and CNumberEdit are attached this
    // way. The id has to be the spin button's own, not the edit's.
    auto spin = [this](int id, int minimum, int maximum, auto* edit) {
        wxSpinButton* s = MakeSpin(this, id, minimum, maximum);
        edit->AttachSpinButton(s);
        return s;
    };
    // The spin button counts in whole numbers, so the limits are cast to int here; the edit itself
    // gets the uncast limits in OnInitDialog.
    wxSpinButton* probabilitySpin = spin(kProbabilitySpin, static_cast<int>(R::kProbabilityMin),
                                         static_cast<int>(R::kProbabilityMax), m_probability);
    wxSpinButton* accuracySpin =
        spin(kAccuracySpin, static_cast<int>(R::kAccuracyMin), static_cast<int>(R::kAccuracyMax), m_accuracy);
    wxSpinButton* casesSpin = spin(kMinCasesSpin, R::kCasesMin, R::kCasesMax, m_minCases);
    // This spin button is a member, unlike the others, because it must be hidden and shown
    // together with its edit.
    m_conditionsSpin = spin(kConditionsSpin, R::kConditionsMin, R::kConditionsMax, m_conditions);
    wxSpinButton* rulesSpin = spin(kRulesSpin, R::kRulesMin, R::kRulesMax, m_rulesPerPage);
    wxSpinButton* thresholdSpin = spin(kThresholdSpin, 0, R::kThresholdSpinMax, m_threshold);
    wxSpinButton* caseSpin = spin(kCaseCountSpin, R::kCaseCountMin, R::kCaseCountMax, m_caseCount);
    wxSpinButton* toleranceSpin = spin(kToleranceSpin, R::kToleranceMin, R::kToleranceMax, m_tolerance);

    auto check = [this](int id, const char* label) { return new wxCheckBox(this, id, label); };
    // The control id and the label come from the option table, the same rows that ShowControls and
    // ReadControls walk. A box made under another id would not be found there.
    auto option = [&](QrRuleOption id) {
        const QrRuleOptionRow& row = QrRuleOptionRowOf(id);
        return check(row.controlId, row.pageLabel);
    };
    wxCheckBox* ifThen = check(kIfThen, "If-&then ");
    wxCheckBox* formula = check(kFormula, "&Formula");
    wxCheckBox* spelling = option(QrRuleOption::Spelling);
    // The members of the two groups are carried by hidden boxes that the groups switch.
    for (const QrRuleOptionRow& row : QrRuleOptionRows())
        if (row.group != QrRuleOptionGroup::None) check(row.controlId, row.pageLabel)->Hide();
    wxCheckBox* without = check(kWithoutDeviations, "Print Rules &without Deviations");
    wxCheckBox* all = option(QrRuleOption::FilterFalseAlarms);
    wxCheckBox* outstanding = option(QrRuleOption::Outstanding);
    wxCheckBox* significant = option(QrRuleOption::SignificantOnly);
    wxCheckBox* caseLimit = option(QrRuleOption::LimitDeviationCases);

    auto label = [this](const char* text) { return new wxStaticText(this, wxID_ANY, text); };
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* kinds = new wxStaticBoxSizer(wxHORIZONTAL, this, "Rule types");
    kinds->Add(ifThen, 0, wxALL, 4);
    kinds->Add(formula, 0, wxALL, 4);
    kinds->Add(spelling, 0, wxALL, 4);
    kinds->Add(outstanding, 0, wxALL, 4);
    sizer->Add(kinds, 0, wxEXPAND | wxALL, 6);

    auto* grid = new wxFlexGridSizer(2, FromDIP(4), FromDIP(12));
    auto addRow = [&](wxWindow* text, wxSizer* control) {
        grid->Add(text, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 0, wxALIGN_CENTER_VERTICAL);
    };
    addRow(label("Minimum &probability of if-then rules:"),
           EditWithSpin(m_probability, probabilitySpin, "%"));
    addRow(label("Minimum &accuracy level of formula rules:"), EditWithSpin(m_accuracy, accuracySpin, "%"));
    addRow(label("&Tolerance of formula rules:"), EditWithSpin(m_tolerance, toleranceSpin, "%"));
    addRow(label("Minimum  &number of cases of a rule:"), EditWithSpin(m_minCases, casesSpin));
    auto* conditionsRow = EditWithSpin(m_conditions, m_conditionsSpin);
    // Both forms of the conditions field sit in one row. A sizer gives no room to a hidden window,
    // so the visible one moves into the place of the other after Layout.
    conditionsRow->Add(m_conditionsShown, 0, wxALIGN_CENTER_VERTICAL);
    addRow(label("Maximum number of &conditions in a rule:"), conditionsRow);
    sizer->Add(grid, 0, wxALL, 6);

    auto* report = new wxStaticBoxSizer(wxVERTICAL, this, "Rule Report");
    auto* reportGrid = new wxFlexGridSizer(2, FromDIP(4), FromDIP(12));
    // (On two lines: at the largest zoom the one line made this page the widest of the input window, wider
    // than a 1000-pixel main window leaves it beside the Windows bar.)
    reportGrid->Add(label("Maximum number of rules to be\n&displayed on page:"), 0, wxALIGN_CENTER_VERTICAL);
    reportGrid->Add(EditWithSpin(m_rulesPerPage, rulesSpin), 0, wxALIGN_CENTER_VERTICAL);
    report->Add(reportGrid, 0, wxALL, 2);
    // (A row of its own: the choice is wider than the edit above, and the page keeps to the input window's
    // width on a 1024 x 768 screen.)
    auto* sortRow = new wxBoxSizer(wxHORIZONTAL);
    sortRow->Add(label("&Sort rules in the Rule Report by:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                 FromDIP(12));
    sortRow->Add(m_sort, 0, wxALIGN_CENTER_VERTICAL);
    report->Add(sortRow, 0, wxALL, 2);
    report->Add(without, 0, wxALL, 4);
    sizer->Add(report, 0, wxEXPAND | wxALL, 6);

    auto* deviations = new wxStaticBoxSizer(wxVERTICAL, this, "Deviations");
    // (On two lines: the page fits the input window of a 1024 x 768 screen at each zoom.)
    deviations->Add(
        label("Ignore deviations if the difference between the expected\nand the actual value is less than:"),
        0, wxLEFT | wxTOP, 4);
    deviations->Add(EditWithSpin(m_threshold, thresholdSpin), 0, wxALL, 4);
    deviations->Add(all, 0, wxALL, 4);
    deviations->Add(significant, 0, wxALL, 4);
    // The count under its box, in line with the box's text.
    deviations->Add(caseLimit, 0, wxLEFT | wxRIGHT | wxTOP, 4);
    deviations->Add(EditWithSpin(m_caseCount, caseSpin, "deviations"), 0, wxLEFT | wxBOTTOM, FromDIP(28));
    sizer->Add(deviations, 0, wxEXPAND | wxALL, 6);
    SetSizer(sizer);

    // Reactions: search settings are confirmed, display settings mark the document modified. A typed or
    // stepped value is checked when the user leaves its edit or the page is stored, never while typing:
    // the first digit of "99" is no probability of its own. The check runs after the edit has pulled
    // its text into the range on losing the focus.
    auto checkOnLeave = [this](wxFocusEvent& event) {
        // Skip lets the edit's own focus handling run, and CallAfter puts the check behind it in
        // the event queue. Checking directly here would see the text before it has been pulled
        // into its range.
        event.Skip();
        CallAfter([this] { CheckEdited(); });
    };
    for (wxWindow* edit : {static_cast<wxWindow*>(m_probability), static_cast<wxWindow*>(m_accuracy),
                           static_cast<wxWindow*>(m_minCases), static_cast<wxWindow*>(m_conditions),
                           static_cast<wxWindow*>(m_threshold), static_cast<wxWindow*>(m_tolerance)}) {
        // The deviation threshold and the formula tolerance change what a run finds: asked like the others.
        // The document counts as modified at once, so that Save stores (and first checks) a value still
        // being typed.
        edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            // Filling the page from the settings must not count as a user's edit, or opening it
            // would lead to a question about a change nobody made.
            if (m_bLoading) return;
            m_bSearchEdited = true;
            DisplayEdited();
        });
        edit->Bind(wxEVT_KILL_FOCUS, checkOnLeave);
    }
    m_rulesPerPage->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        if (m_bLoading) return;
        // The number of rules per page has its own flag because it changes the display and not the
        // search: CheckEdited stores it without asking first.
        m_bRulesEdited = true;
        DisplayEdited();
    });
    m_rulesPerPage->Bind(wxEVT_KILL_FOCUS, checkOnLeave);
    // This option changes what a run finds, so it is asked about at once; a click has no
    // half-finished state to wait for. The conditions field depends on it too, and is updated
    // after a possible revert.
    outstanding->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        if (IsVisible()) ConfirmOrRevert();
        UpdateConditionsControls();
    });
    formula->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnKindGroup(true); });
    ifThen->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnKindGroup(false); });
    // These boxes take effect at once: DisplayChanged marks the document modified and stores the
    // whole page, without a question for the change itself.
    for (wxCheckBox* box : {spelling, without, all, significant})
        box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { DisplayChanged(); });
    m_sort->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { DisplayChanged(); });
    // The deviation case limit is checked only when stored: a half-typed count is not refused meanwhile.
    caseLimit->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { DisplayEdited(); });
    m_caseCount->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { DisplayEdited(); });
}

// Runs after an edit has lost the focus. Typing 95 raises the flag at both digits but leads to one
// question here. An accepted search value stays in its control until StorePage writes it to the
// context.
void CQrTabOptionsDialog::CheckEdited() {
    if (m_bLoading) return;
    if (m_bSearchEdited) {
        // Cleared before asking: the question takes the focus and can bring another CheckEdited
        // while it is open, which must find nothing left to do.
        m_bSearchEdited = false;
        if (IsVisible()) ConfirmOrRevert();
        UpdateConditionsControls();
    }
    if (m_bRulesEdited) {
        m_bRulesEdited = false;
        DisplayChanged();
    }
}

// The ranges are set before the values are loaded, so that the edits know their limits when the
// first text arrives. Without a context the controls keep their initial state.
void CQrTabOptionsDialog::OnInitDialog() {
    using R = QrRuleTypeRanges;
    CQrViewPropertyPage::OnInitDialog();
    m_probability->SetRange(R::kProbabilityMin, R::kProbabilityMax);
    m_accuracy->SetRange(R::kAccuracyMin, R::kAccuracyMax);
    m_minCases->SetRange(R::kCasesMin, R::kCasesMax);
    m_conditions->SetRange(R::kConditionsMin, R::kConditionsMax);
    m_rulesPerPage->SetRange(R::kRulesMin, R::kRulesMax);
    m_caseCount->SetRange(R::kCaseCountMin, R::kCaseCountMax);
    m_tolerance->SetRange(R::kToleranceMin, R::kToleranceMax);
    if (CQr2InputResult* context = Context()) LoadFromContext(*context);
    QrFitControlsToZoomFont(this);
    Layout();
    // While the view is busy the whole page is disabled, so the settings cannot be edited from
    // here.
    Enable(!(m_view && m_view->IsBusy()));
}

// Null without a view. Callers test the result before using it, and treat a missing context as
// nothing to load or store.
CQr2InputResult* CQrTabOptionsDialog::Context() const {
    return m_view ? m_view->GetSettings() : nullptr;
}

std::string CQrTabOptionsDialog::Decimal() const {
    const CQr2InputResult* context = Context();
    return context ? context->GetRegional().decimal : QrRegional().decimal;
}

// True only if the page and its parents are shown, so a page behind another tab counts as not
// visible. The code uses this to ask questions only when the user can see the page they are about.
bool CQrTabOptionsDialog::IsVisible() const {
    return IsShownOnScreen();
}

wxTextCtrl* CQrTabOptionsDialog::GetEdit(int id) const {
    return dynamic_cast<wxTextCtrl*>(FindWindow(id));
}

// Null if the id is missing or belongs to another kind of control. ShowControls and ReadControls
// use the result unchecked, so each option row with a control id needs its box created in the
// constructor.
wxCheckBox* CQrTabOptionsDialog::GetCheck(int id) const {
    return dynamic_cast<wxCheckBox*>(FindWindow(id));
}

// A threshold row with control id 0 has no edit on this page; the loops over the rows skip it on
// the null result.
wxTextCtrl* CQrTabOptionsDialog::ThresholdEdit(const QrThresholdRow& row) const {
    return row.controlId ? GetEdit(row.controlId) : nullptr;
}

// Fills the controls without setting off their reactions. ChangeValue sends no text event, and
// m_bLoading covers handlers that run anyway. The flag is a plain bool cleared at the end, so a
// call from inside another loading section would end that section early.
void CQrTabOptionsDialog::ShowControls(const QrRuleTypeState& s) {
    m_bLoading = true;
    for (const QrThresholdRow& row : kQrThresholdRows)
        if (wxTextCtrl* edit = ThresholdEdit(row)) edit->ChangeValue(U(s.thresholds[row.id]));
    m_rulesPerPage->ChangeValue(U(s.rulesPerPage));
    m_caseCount->ChangeValue(U(s.caseCount));
    m_sort->SetSelection(s.sort);
    GetCheck(kIfThen)->SetValue(s.ifThen);
    GetCheck(kFormula)->SetValue(s.formula);
    GetCheck(kWithoutDeviations)->SetValue(s.withoutDeviations);
    for (const QrRuleOptionRow& row : QrRuleOptionRows())
        if (row.controlId) GetCheck(row.controlId)->SetValue(s.switches[row.id]);
    m_bLoading = false;
}

// Takes the texts as they stand, without parsing or range checks; those are left to
// QrStoreRuleType. Values without a control on this page keep what a new QrRuleTypeState starts
// with.
QrRuleTypeState CQrTabOptionsDialog::ReadControls() const {
    QrRuleTypeState s;
    for (const QrThresholdRow& row : kQrThresholdRows)
        if (const wxTextCtrl* edit = ThresholdEdit(row)) s.thresholds[row.id] = S(edit->GetValue());
    s.rulesPerPage = S(m_rulesPerPage->GetValue());
    s.caseCount = S(m_caseCount->GetValue());
    // GetSelection gives -1 when nothing is selected; that becomes 0, the first sort entry.
    s.sort = std::max(0, m_sort->GetSelection());
    auto on = [this](int id) { return GetCheck(id)->GetValue(); };
    s.ifThen = on(kIfThen);
    s.formula = on(kFormula);
    s.withoutDeviations = on(kWithoutDeviations);
    for (const QrRuleOptionRow& row : QrRuleOptionRows())
        if (row.controlId) s.switches[row.id] = on(row.controlId);
    return s;
}

void CQrTabOptionsDialog::LoadFromContext(CQr2InputResult& context) {
    ShowControls(QrLoadRuleType(context, context.GetRegional().decimal));
    UpdateConditionsControls();
}

void CQrTabOptionsDialog::StoreToContext(CQr2InputResult& context) {
    StorePage(context);
}

// Asks about a pending search change, then writes the whole page to the context. If the user
// declines, ConfirmOrRevert has already reloaded the old settings, so those are what gets read and
// stored. False means that a value was refused and the user has been told.
bool CQrTabOptionsDialog::StorePage(CQr2InputResult& context) {
    if (m_bSearchEdited) {  // a value still in its edit is checked before it is stored
        m_bSearchEdited = false;
        if (IsVisible()) ConfirmOrRevert();
    }
    // Storing the page covers the rules per page as well; with the flag left set, the next loss of
    // focus would store it again.
    m_bRulesEdited = false;
    QrRuleTypeState s = ReadControls();
    const std::optional<QrRuleTypeError> error = QrStoreRuleType(s, context, context.GetRegional().decimal);
    if (!error) return true;
    // A held text shows what was stored; the refused edit keeps the focus.
    m_bLoading = true;
    // The pointers lead into s, which QrStoreRuleType may have changed, so the comparison below is
    // between the text in the edit and the text left in the state. Edits that already agree are
    // not touched.
    std::vector<std::pair<wxTextCtrl*, const std::string*>> texts = {{m_rulesPerPage, &s.rulesPerPage},
                                                                     {m_caseCount, &s.caseCount}};
    for (const QrThresholdRow& row : kQrThresholdRows)
        if (wxTextCtrl* edit = ThresholdEdit(row)) texts.emplace_back(edit, &s.thresholds[row.id]);
    for (const auto& [edit, text] : texts)
        if (S(edit->GetValue()) != *text) edit->ChangeValue(U(*text));
    m_bLoading = false;
    // An error without a message is answered with a beep, and the focus below shows which edit is
    // meant.
    if (error->message.empty())
        QrMessageBeep(MB_OK);
    else
        ShowMessageText(error->message, MB_OK | MB_ICONEXCLAMATION, 0);
    // The refused control can be hidden, as the conditions edit is while its fixed 1 is shown; a
    // hidden control is not given the focus.
    if (wxWindow* edit = FindWindow(error->controlId); edit && edit->IsShown()) {
        edit->SetFocus();
        if (auto* text = dynamic_cast<wxTextCtrl*>(edit)) text->SelectAll();
    }
    UpdateConditionsControls();
    return false;
}

// False keeps the user on the page with the refused edit in focus. Without a context there is
// nothing to store, and leaving is allowed.
bool CQrTabOptionsDialog::OnKillActive() {
    CQr2InputResult* context = Context();
    return !context || StorePage(*context);
}

// Works from the controls and not from the context, so the field follows a probability or a box
// that is not stored yet. It has to be called after each change of the probability, the if-then
// box or the outstanding option, reverts included.
void CQrTabOptionsDialog::UpdateConditionsControls() {
    const bool show = QrShowConditionsEdit(S(m_probability->GetValue()),
                                           GetCheck(ControlOf(QrRuleOption::Outstanding))->GetValue(),
                                           GetCheck(kIfThen)->GetValue());
    m_conditions->Show(show);
    m_conditionsSpin->Show(show);
    m_conditionsShown->Show(!show);
    m_conditionsShown->ChangeValue("1");
    // Showing and hiding does not move anything by itself; the sizer has to be run again.
    Layout();
}

// Returns 0 if the change was declined, and the controls then show the context's values again. Any
// other answer keeps the edit. Without a view there is nobody to ask, and the change counts as
// accepted.
int CQrTabOptionsDialog::ConfirmOrRevert() {
    // The question moves the focus and the reload changes controls, either of which can lead back
    // here. The nested call answers 1, so there is no second question and no second reload.
    if (m_bReentry) return 1;
    m_bReentry = true;
    int answer = m_view ? m_view->ConfirmChange(true) : 1;
    if (answer == 0) {
        // The whole page is reloaded, not just the control that changed, so other texts not stored
        // yet are replaced too.
        if (CQr2InputResult* context = Context()) LoadFromContext(*context);
    }
    m_bReentry = false;
    return answer;
}

// For finished changes: marks the document and stores at once. As StorePage takes the whole page,
// a search value still waiting for its check is asked about here too.
void CQrTabOptionsDialog::DisplayChanged() {
    if (m_bLoading || !IsVisible()) return;
    if (CQrDocument* doc = m_view ? m_view->GetQrDocument() : nullptr) doc->Modify(true);
    if (CQr2InputResult* context = Context()) StorePage(*context);
}

// For changes still under way: marks the document but leaves the context alone, so a half-typed
// number is not checked or refused. The value is written at the next StorePage.
void CQrTabOptionsDialog::DisplayEdited() {
    if (m_bLoading || !IsVisible()) return;
    if (CQrDocument* doc = m_view ? m_view->GetQrDocument() : nullptr) doc->Modify(true);
}

// The state read here already holds the new setting of the clicked group box. Switching a group on
// takes its kinds from the profile's options; switching it off needs no profile, so profileOptions
// stays as constructed.
void CQrTabOptionsDialog::OnKindGroup(bool formula) {
    if (m_bLoading) return;
    QrRuleTypeState s = ReadControls();
    const bool on = formula ? s.formula : s.ifThen;
    CQrOptionInfo profileOptions;
    if (on) {
        const CQr2InputResult* context = Context();
        profileOptions.LoadFromRegistry(context ? context->GetProfile() : QrProfile());
    }
    if (formula)
        QrSwitchFormulaKinds(s, on, profileOptions);
    else
        QrSwitchIfThenKinds(s, on, profileOptions);
    // Writes the result to the hidden boxes, since the next ReadControls takes the kinds from
    // there. SetValue sends no checkbox event, so this does not start a further reaction.
    for (const QrRuleOptionRow& row : QrRuleOptionRows())
        if (row.group != QrRuleOptionGroup::None) GetCheck(row.controlId)->SetValue(s.switches[row.id]);
    // If-then rules belong to the search settings and the conditions field depends on them, so
    // this group is confirmed. The formula group goes straight to DisplayChanged.
    if (!formula) {
        if (IsVisible()) ConfirmOrRevert();
        UpdateConditionsControls();
    }
    DisplayChanged();
}

void CQrTabOptionsDialog::LoadDefaults() {
    // Asked before the context is touched, because LoadAnalysisSettings overwrites it and a later
    // refusal would have no old values to return to.
    if (m_view && !m_view->ConfirmChange(true)) return;
    CQr2InputResult* context = Context();
    if (!context) return;
    context->LoadAnalysisSettings(context->GetProfile());
    LoadFromContext(*context);
}

void CQrTabOptionsDialog::SaveAsDefaults() {
    CQr2InputResult* context = Context();
    if (!context) return;
    // SaveAnalysisSettings works on the context, not on the controls, so the page is stored first.
    StorePage(*context);
    context->SaveAnalysisSettings(QrProfile());
}

// Takes over the rule kinds chosen on the Rule Type page of the property sheet. The controls are
// read after the question, because a refusal reloads them and the kinds must go on top of what is
// then shown.
void CQrTabOptionsDialog::LoadFromRulesPage(const QrRuleKindStates& kinds) {
    if (IsVisible()) ConfirmOrRevert();
    QrRuleTypeState s = ReadControls();
    QrApplyRuleKinds(kinds, s);
    ShowControls(s);
    UpdateConditionsControls();
    // StorePage is called directly because DisplayChanged does nothing while the page is hidden,
    // and this call can come when another page is in front.
    if (CQr2InputResult* context = Context()) StorePage(*context);
    if (kinds.saveAsDefaults) SaveAsDefaults();
}

// With no edit in focus the pointer is null and matches none of the members, so ours is false and
// the pointer is not followed. The same four edits are listed in CanCopy, CanPaste and
// CanSelectAll; a change to the list belongs in all four.
bool CQrTabOptionsDialog::CanCut() {
    wxTextCtrl* edit = FocusEdit();
    const bool ours =
        edit == m_minCases || edit == m_rulesPerPage || edit == m_accuracy || edit == m_probability;
    return ours && edit->CanCut();
}

bool CQrTabOptionsDialog::CanCopy() {
    wxTextCtrl* edit = FocusEdit();
    const bool ours =
        edit == m_minCases || edit == m_rulesPerPage || edit == m_accuracy || edit == m_probability;
    return ours && edit->CanCopy();
}

bool CQrTabOptionsDialog::CanPaste() {
    wxTextCtrl* edit = FocusEdit();
    const bool ours =
        edit == m_minCases || edit == m_rulesPerPage || edit == m_accuracy || edit == m_probability;
    return ours && edit->CanPaste();
}

bool CQrTabOptionsDialog::CanSelectAll() {
    wxTextCtrl* edit = FocusEdit();
    const bool ours =
        edit == m_minCases || edit == m_rulesPerPage || edit == m_accuracy || edit == m_probability;
    // An empty edit has nothing to select, so the command is not offered for it.
    return ours && !edit->IsEmpty();
}
