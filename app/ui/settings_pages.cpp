// The Rule Type and Data Format pages of the input window.
#include "app/ui/settings_pages.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "document/ui/dialog_bases.h"
#include "app/ui/document.h"
#include "app/ui/input_view.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/services.h"
#include "common/ui/help_viewer.h"
#include "input/input_result.h"
#include "input/rule_options.h"
#include "output/printtofile.h"

namespace {

const QrHelpContextRegistration kSettingsPagesHelp({CQrTabOptionsDialog::IDD, CQrTabReportDialog::IDD});

// U and S convert at the border between the controls and the settings, whose strings are UTF-8.
// Building a wxString straight from a std::string would use the locale's encoding and could spoil
// a separator, subheading or path with other than ASCII characters.
wxString U(const std::string& text) {
    return wxString::FromUTF8(text);
}

std::string S(const wxString& text) {
    return text.utf8_string();
}

wxSpinButton* MakeSpin(wxWindow* parent, int id, int minimum, int maximum) {
    // The spin has only a range here. The number the user sees is in an edit, and the caller must
    // connect the two, by AttachSpinButton or QrAttachSpinStepper.
    auto* spin =
        new wxSpinButton(parent, id, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
    spin->SetRange(minimum, maximum);
    return spin;
}

// An edit with its spin in one row.
wxSizer* EditWithSpin(wxWindow* edit, wxWindow* spin, const wxString& after = wxString()) {
    // The text after the spin gets the edit's parent, not the row, since a sizer is no window. The
    // row belongs to the caller until it is added to another sizer.
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(edit, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(spin, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 1);
    if (!after.empty())
        row->Add(new wxStaticText(edit->GetParent(), wxID_ANY, after), 0, wxALIGN_CENTER_VERTICAL | wxLEFT,
                 4);
    return row;
}

// An asker set in the services answers in place of the dialogs. Otherwise the target selects the
// question, and a target without a case of its own gets the one for RTF. AskOutputFile takes an
// empty answer as cancelled.
std::string AskFile(int target, const std::string& proposed, const std::string& current) {
    if (const QrReportFileAsker* ask = QrServiceFunction(QrServices::Default().reportFile))
        return (*ask)(target, proposed, current);
    switch (target) {
        case QrTargetText:
            return AskTextFileName(proposed, current);
        case QrTargetSqlite:
            return AskAccessFileName(proposed, current);
        case QrTargetDb:
            return AskAccess2007FileName(proposed, current);
        default:
            return AskRtfFileName(proposed, current);
    }
}

}  // namespace

// ==== Rule Type ===========================================================================================

CQrTabOptionsDialog::CQrTabOptionsDialog(wxWindow* parent, CQrInputView* view)
    : CQrViewPropertyPage(parent, view, IDD, "Rule Type") {
    using R = QrRuleTypeRanges;
    const wxSize editSize(FromDIP(70), -1);
    m_probability = new CDoubleEdit(this, kProbability, wxDefaultPosition, editSize);
    m_accuracy = new CDoubleEdit(this, kAccuracy, wxDefaultPosition, editSize);
    m_minCases = new CNumberEdit(this, kMinCases, wxDefaultPosition, editSize);
    m_conditions = new CNumberEdit(this, kConditions, wxDefaultPosition, editSize);
    m_conditionsShown =
        new wxTextCtrl(this, kConditionsShown, "1", wxDefaultPosition, editSize, wxTE_READONLY);
    m_conditionsShown->Disable();
    m_rulesPerPage = new CNumberEdit(this, kRulesPerPage, wxDefaultPosition, editSize);
    m_threshold = new CDoubleEdit(this, kThreshold, wxDefaultPosition, editSize);
    m_caseCount = new CNumberEdit(this, kCaseCount, wxDefaultPosition, wxSize(FromDIP(45), -1));
    m_tolerance = new CNumberEdit(this, kTolerance, wxDefaultPosition, wxSize(FromDIP(45), -1));
    m_sort = new wxChoice(this, kSort);
    // The state holds the sort order as an index into this list, so the entries must be added in
    // the order QrSortEntries gives them.
    for (const std::string& entry : QrSortEntries()) m_sort->Append(U(entry));

    // Makes a spin and ties it to its edit; the edit's type is left open because both number and
    // floating-point edits are passed. Spins count in whole numbers, hence the casts of the bounds
    // below. The ranges of the edits themselves are set in OnInitDialog.
    auto spin = [this](int id, int minimum, int maximum, auto* edit) {
        wxSpinButton* s = MakeSpin(this, id, minimum, maximum);
        edit->AttachSpinButton(s);
        return s;
    };
    wxSpinButton* probabilitySpin = spin(kProbabilitySpin, static_cast<int>(R::kProbabilityMin),
                                         static_cast<int>(R::kProbabilityMax), m_probability);
    wxSpinButton* accuracySpin =
        spin(kAccuracySpin, static_cast<int>(R::kAccuracyMin), static_cast<int>(R::kAccuracyMax), m_accuracy);
    wxSpinButton* casesSpin = spin(kMinCasesSpin, R::kCasesMin, R::kCasesMax, m_minCases);
    m_conditionsSpin = spin(kConditionsSpin, R::kConditionsMin, R::kConditionsMax, m_conditions);
    wxSpinButton* rulesSpin = spin(kRulesSpin, R::kRulesMin, R::kRulesMax, m_rulesPerPage);
    wxSpinButton* thresholdSpin = spin(kThresholdSpin, 0, R::kThresholdSpinMax, m_threshold);
    wxSpinButton* caseSpin = spin(kCaseCountSpin, R::kCaseCountMin, R::kCaseCountMax, m_caseCount);
    wxSpinButton* toleranceSpin = spin(kToleranceSpin, R::kToleranceMin, R::kToleranceMax, m_tolerance);

    auto check = [this](int id, const char* label) { return new wxCheckBox(this, id, label); };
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
    // The read-only "1" stands in the same row as the edit and spin it replaces;
    // UpdateConditionsControls shows one or the other, and the sizer closes the gap of the hidden
    // ones.
    conditionsRow->Add(m_conditionsShown, 0, wxALIGN_CENTER_VERTICAL);
    addRow(label("Maximum number of &conditions in a rule:"), conditionsRow);
    sizer->Add(grid, 0, wxALL, 6);

    auto* report = new wxStaticBoxSizer(wxVERTICAL, this, "Rule Report");
    auto* reportGrid = new wxFlexGridSizer(2, FromDIP(4), FromDIP(12));
    reportGrid->Add(label("Maximum number of rules to be &displayed on page:"), 0, wxALIGN_CENTER_VERTICAL);
    reportGrid->Add(EditWithSpin(m_rulesPerPage, rulesSpin), 0, wxALIGN_CENTER_VERTICAL);
    reportGrid->Add(label("&Sort rules in the Rule Report by:"), 0, wxALIGN_CENTER_VERTICAL);
    reportGrid->Add(m_sort, 0, wxALIGN_CENTER_VERTICAL);
    report->Add(reportGrid, 0, wxALL, 2);
    report->Add(without, 0, wxALL, 4);
    sizer->Add(report, 0, wxEXPAND | wxALL, 6);

    auto* deviations = new wxStaticBoxSizer(wxVERTICAL, this, "Deviations");
    deviations->Add(
        label("Ignore deviations if the difference between the expected and the actual value is less than:"),
        0, wxLEFT | wxTOP, 4);
    deviations->Add(EditWithSpin(m_threshold, thresholdSpin), 0, wxALL, 4);
    deviations->Add(all, 0, wxALL, 4);
    deviations->Add(significant, 0, wxALL, 4);
    auto* caseRow = new wxBoxSizer(wxHORIZONTAL);
    caseRow->Add(caseLimit, 0, wxALIGN_CENTER_VERTICAL);
    caseRow->Add(EditWithSpin(m_caseCount, caseSpin, "deviations"), 0, wxALIGN_CENTER_VERTICAL);
    deviations->Add(caseRow, 0, wxALL, 4);
    sizer->Add(deviations, 0, wxEXPAND | wxALL, 6);
    SetSizer(sizer);

    // Reactions: search settings are confirmed, display settings mark the document modified. A typed or
    // stepped value is checked when the user leaves its edit or the page is stored, never while typing:
    // the first digit of "99" is no probability of its own. The check runs after the edit has pulled
    // its text into the range on losing the focus.
    auto checkOnLeave = [this](wxFocusEvent& event) {
        // Skipped so that the edit's own focus handling still runs. The check itself is queued, so
        // a question to the user does not open in the middle of the focus change.
        event.Skip();
        CallAfter([this] { CheckEdited(); });
    };
    // The casts give the list one element type; the two kinds of edit would not agree on one by
    // themselves.
    for (wxWindow* edit : {static_cast<wxWindow*>(m_probability), static_cast<wxWindow*>(m_accuracy),
                           static_cast<wxWindow*>(m_minCases), static_cast<wxWindow*>(m_conditions),
                           static_cast<wxWindow*>(m_threshold), static_cast<wxWindow*>(m_tolerance)}) {
        // The deviation threshold and the formula tolerance change what a run finds: asked like the others.
        // The document counts as modified at once, so that Save stores (and first checks) a value still
        // being typed.
        edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            if (m_bLoading) return;
            m_bSearchEdited = true;
            DisplayEdited();
        });
        edit->Bind(wxEVT_KILL_FOCUS, checkOnLeave);
    }
    m_rulesPerPage->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        if (m_bLoading) return;
        m_bRulesEdited = true;
        DisplayEdited();
    });
    m_rulesPerPage->Bind(wxEVT_KILL_FOCUS, checkOnLeave);
    // This box belongs to the search settings, so a click asks at once instead of waiting for the
    // focus to leave. A refusal puts the old tick back, which is why the conditions edit is
    // updated after the question and not before it.
    outstanding->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        if (IsVisible()) ConfirmOrRevert();
        UpdateConditionsControls();
    });
    formula->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnKindGroup(true); });
    ifThen->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnKindGroup(false); });
    for (wxCheckBox* box : {spelling, without, all, significant})
        box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { DisplayChanged(); });
    m_sort->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { DisplayChanged(); });
    // The deviation case limit is checked only when stored: a half-typed count is not refused meanwhile.
    caseLimit->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { DisplayEdited(); });
    m_caseCount->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { DisplayEdited(); });
}

// Handles what was typed since the last check. Typing "95" raises the flag twice but leads to one
// question when the edit is left. Each flag is cleared before its action, so a focus change caused
// by the question finds nothing pending and does not ask a second time.
void CQrTabOptionsDialog::CheckEdited() {
    if (m_bLoading) return;
    if (m_bSearchEdited) {
        m_bSearchEdited = false;
        if (IsVisible()) ConfirmOrRevert();
        UpdateConditionsControls();
    }
    if (m_bRulesEdited) {
        m_bRulesEdited = false;
        // Stores the whole page, not just the rule count. It comes after the search check, so if
        // the user refused there, the texts stored here are the reloaded ones.
        DisplayChanged();
    }
}

void CQrTabOptionsDialog::OnInitDialog() {
    using R = QrRuleTypeRanges;
    CQrViewPropertyPage::OnInitDialog();
    // The bounds come from the same constants as those of the spins. The threshold edit gets none
    // here; only its spin is bounded, from 0 to kThresholdSpinMax.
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
    // While the view is busy the page as a whole is disabled, so that no setting changes under a
    // running task. A page without a view stays enabled.
    Enable(!(m_view && m_view->IsBusy()));
}

// Null when the page has no view or the view has no settings; callers have to test for it.
CQr2InputResult* CQrTabOptionsDialog::Context() const {
    return m_view ? m_view->GetSettings() : nullptr;
}

std::string CQrTabOptionsDialog::Decimal() const {
    const CQr2InputResult* context = Context();
    return context ? context->GetRegional().decimal : QrRegional().decimal;
}

bool CQrTabOptionsDialog::IsVisible() const {
    // False also when the page itself is shown but a parent is not, as on a tab that is not in
    // front. Changes made to such a page by code then neither ask the user nor mark the document
    // modified.
    return IsShownOnScreen();
}

// Null when the id is unknown on this page or belongs to another kind of control.
wxTextCtrl* CQrTabOptionsDialog::GetEdit(int id) const {
    return dynamic_cast<wxTextCtrl*>(FindWindow(id));
}

wxCheckBox* CQrTabOptionsDialog::GetCheck(int id) const {
    return dynamic_cast<wxCheckBox*>(FindWindow(id));
}

void CQrTabOptionsDialog::ShowControls(const QrRuleTypeState& s) {
    // While the flag is set, the change handlers that test it return at once, so showing a state
    // is not taken for an edit by the user. The caller still has to run UpdateConditionsControls,
    // because the conditions row depends on what was shown.
    m_bLoading = true;
    m_probability->ChangeValue(U(s.probability));
    m_accuracy->ChangeValue(U(s.accuracy));
    m_minCases->ChangeValue(U(s.minCases));
    m_conditions->ChangeValue(U(s.conditions));
    m_rulesPerPage->ChangeValue(U(s.rulesPerPage));
    m_threshold->ChangeValue(U(s.threshold));
    m_caseCount->ChangeValue(U(s.caseCount));
    m_tolerance->ChangeValue(U(s.tolerance));
    m_sort->SetSelection(s.sort);
    GetCheck(kIfThen)->SetValue(s.ifThen);
    GetCheck(kFormula)->SetValue(s.formula);
    GetCheck(kWithoutDeviations)->SetValue(s.withoutDeviations);
    // A row without a control id has no box on the page, and its switch is left out in both
    // directions.
    for (const QrRuleOptionRow& row : QrRuleOptionRows())
        if (row.controlId) GetCheck(row.controlId)->SetValue(s.switches[row.id]);
    m_bLoading = false;
}

QrRuleTypeState CQrTabOptionsDialog::ReadControls() const {
    // The texts are taken as typed, unchecked and unconverted; QrStoreRuleType judges them. The
    // hidden boxes of the two groups and a hidden conditions edit are read as well.
    QrRuleTypeState s;
    s.probability = S(m_probability->GetValue());
    s.accuracy = S(m_accuracy->GetValue());
    s.minCases = S(m_minCases->GetValue());
    s.conditions = S(m_conditions->GetValue());
    s.rulesPerPage = S(m_rulesPerPage->GetValue());
    s.threshold = S(m_threshold->GetValue());
    s.caseCount = S(m_caseCount->GetValue());
    s.tolerance = S(m_tolerance->GetValue());
    // With nothing selected GetSelection gives -1, which is turned into the first entry.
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
    // The decimal sign of the context's regional settings goes along in both directions, so a
    // number is read back with the sign it was shown with.
    ShowControls(QrLoadRuleType(context, context.GetRegional().decimal));
    UpdateConditionsControls();
}

void CQrTabOptionsDialog::StoreToContext(CQr2InputResult& context) {
    // The answer is dropped because this interface has none to give; StorePage has already told
    // the user about a refused text.
    StorePage(context);
}

// Runs in a fixed order: confirm a pending search edit, read the controls, store them, and on an
// error repair the page. The error path shows the texts as they now hold, reports the refusal and
// leads the user to the edit concerned.
bool CQrTabOptionsDialog::StorePage(CQr2InputResult& context) {
    if (m_bSearchEdited) {  // a value still in its edit is checked before it is stored
        m_bSearchEdited = false;
        if (IsVisible()) ConfirmOrRevert();
    }
    // The store below includes the rule count, so a queued CheckEdited need not store it again.
    m_bRulesEdited = false;
    // Read only after the question: a refusal reloads the page from the context, and the old
    // values must then be stored, not the refused ones.
    QrRuleTypeState s = ReadControls();
    const std::optional<QrRuleTypeError> error = QrStoreRuleType(s, context, context.GetRegional().decimal);
    if (!error) return true;
    // A held text shows what was stored; the refused edit keeps the focus.
    m_bLoading = true;
    // The store works on s, so its texts may differ from the edits afterwards. Only an edit whose
    // text differs is rewritten, which leaves the caret and selection of the others alone.
    const std::pair<wxTextCtrl*, const std::string*> texts[] = {
        {m_conditions, &s.conditions}, {m_rulesPerPage, &s.rulesPerPage}, {m_minCases, &s.minCases},
        {m_caseCount, &s.caseCount},   {m_probability, &s.probability},   {m_accuracy, &s.accuracy},
        {m_tolerance, &s.tolerance}};
    for (const auto& [edit, text] : texts)
        if (S(edit->GetValue()) != *text) edit->ChangeValue(U(*text));
    m_bLoading = false;
    if (error->message.empty())
        QrMessageBeep(MB_OK);
    else
        ShowMessageText(error->message, MB_OK | MB_ICONEXCLAMATION, 0);
    // An edit that is hidden, as the conditions edit is while "1" shows in its place, cannot take
    // the focus and is passed over.
    if (wxWindow* edit = FindWindow(error->controlId); edit && edit->IsShown()) {
        edit->SetFocus();
        if (auto* text = dynamic_cast<wxTextCtrl*>(edit)) text->SelectAll();
    }
    // The probability text may have been replaced above, and it takes part in deciding which
    // conditions control shows.
    UpdateConditionsControls();
    return false;
}

bool CQrTabOptionsDialog::OnKillActive() {
    CQr2InputResult* context = Context();
    // A refused text answers false, by which the page asks to stay active. Without a context there
    // is nothing to store and leaving is allowed.
    return !context || StorePage(*context);
}

void CQrTabOptionsDialog::UpdateConditionsControls() {
    // Decided from the controls and not from the context, so the row follows ticks and texts that
    // are not stored yet. The hidden edit keeps its number, which shows again when the edit
    // returns.
    const bool show = QrShowConditionsEdit(S(m_probability->GetValue()),
                                           GetCheck(ControlOf(QrRuleOption::Outstanding))->GetValue(),
                                           GetCheck(kIfThen)->GetValue());
    m_conditions->Show(show);
    m_conditionsSpin->Show(show);
    m_conditionsShown->Show(!show);
    m_conditionsShown->ChangeValue("1");
    Layout();
}

int CQrTabOptionsDialog::ConfirmOrRevert() {
    // A call from inside a question that is still open counts as agreed. Without this, storing or
    // reloading the page during ConfirmChange could ask again within the first question.
    if (m_bReentry) return 1;
    m_bReentry = true;
    int answer = m_view ? m_view->ConfirmChange(true) : 1;
    // Only 0 is a refusal. The reload replaces the controls as a whole, so other texts not yet
    // stored go back to the context's values too.
    if (answer == 0) {
        if (CQr2InputResult* context = Context()) LoadFromContext(*context);
    }
    m_bReentry = false;
    return answer;
}

void CQrTabOptionsDialog::DisplayChanged() {
    // The document is marked before the page is stored. While loading or out of sight nothing
    // happens at all, not even the store, so code that changes a hidden page must call StorePage
    // itself, as LoadFromRulesPage does.
    if (m_bLoading || !IsVisible()) return;
    if (CQrDocument* doc = m_view ? m_view->GetQrDocument() : nullptr) doc->Modify(true);
    if (CQr2InputResult* context = Context()) StorePage(*context);
}

void CQrTabOptionsDialog::DisplayEdited() {
    if (m_bLoading || !IsVisible()) return;
    if (CQrDocument* doc = m_view ? m_view->GetQrDocument() : nullptr) doc->Modify(true);
}

// A click on "If-then" or "Formula" is spread over the hidden boxes of the single kinds. The group
// box already has its new tick when this runs, so ReadControls yields the wanted state; the switch
// function works it out in s, and the result goes back into the hidden boxes.
void CQrTabOptionsDialog::OnKindGroup(bool formula) {
    if (m_bLoading) return;
    QrRuleTypeState s = ReadControls();
    const bool on = formula ? s.formula : s.ifThen;
    CQrOptionInfo profileOptions;
    // The profile's options are needed only to switch a group on; for switching off, the switch
    // function gets options as they are constructed.
    if (on) {
        const CQr2InputResult* context = Context();
        profileOptions.LoadFromRegistry(context ? context->GetProfile() : QrProfile());
    }
    if (formula)
        QrSwitchFormulaKinds(s, on, profileOptions);
    else
        QrSwitchIfThenKinds(s, on, profileOptions);
    // Written before the question below, because a refusal reloads the boxes from the context and
    // writing s afterwards would undo that.
    for (const QrRuleOptionRow& row : QrRuleOptionRows())
        if (row.group != QrRuleOptionGroup::None) GetCheck(row.controlId)->SetValue(s.switches[row.id]);
    // Only the if-then group asks first, and only it bears on the conditions row. For either group
    // DisplayChanged then stores what the boxes hold, after a refusal the reloaded state.
    if (!formula) {
        if (IsVisible()) ConfirmOrRevert();
        UpdateConditionsControls();
    }
    DisplayChanged();
}

void CQrTabOptionsDialog::LoadDefaults() {
    // Asked before anything is loaded: LoadAnalysisSettings overwrites the context, and after that
    // a refusal would find no old values to return to.
    if (m_view && !m_view->ConfirmChange(true)) return;
    CQr2InputResult* context = Context();
    if (!context) return;
    context->LoadAnalysisSettings(context->GetProfile());
    LoadFromContext(*context);
}

void CQrTabOptionsDialog::SaveAsDefaults() {
    CQr2InputResult* context = Context();
    if (!context) return;
    // The controls go into the context first, since it is the context that is written as the
    // defaults.
    StorePage(*context);
    context->SaveAnalysisSettings(QrProfile());
}

void CQrTabOptionsDialog::LoadFromRulesPage(const QrRuleKindStates& kinds) {
    if (IsVisible()) ConfirmOrRevert();
    QrRuleTypeState s = ReadControls();
    // Starts from the controls as they stand, so whatever the sheet's states leave alone keeps the
    // page's value.
    QrApplyRuleKinds(kinds, s);
    ShowControls(s);
    UpdateConditionsControls();
    // Stored directly and not through DisplayChanged, which does nothing while the page is out of
    // sight, as it may be when the Properties sheet calls.
    if (CQr2InputResult* context = Context()) StorePage(*context);
    if (kinds.saveAsDefaults) SaveAsDefaults();
}

bool CQrTabOptionsDialog::CanCut() {
    // Without a focused edit the pointer is null. It equals none of the four edits, which exist
    // from the constructor on, so "ours" is false and the pointer is not used. The three methods
    // below rely on the same order of tests.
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
    // An empty edit has nothing to select, so the command is off there.
    return ours && !edit->IsEmpty();
}

// ==== Data Format =========================================================================================

CQrTabReportDialog::CQrTabReportDialog(wxWindow* parent, CQrInputView* view)
    : CQrViewPropertyPage(parent, view, IDD, "Data Format") {
    const wxSize small(FromDIP(40), -1), mid(FromDIP(130), -1);
    auto edit = [this](int id, wxSize size, long style = 0) {
        return new wxTextCtrl(this, id, wxString(), wxDefaultPosition, size, style);
    };
    auto label = [this](const char* text) { return new wxStaticText(this, wxID_ANY, text); };
    m_numberSystem = new wxCheckBox(this, kNumberSystem, "&Number:");
    m_currencySystem = new wxCheckBox(this, kCurrencySystem, "&Currency:");
    m_dateSystem = new wxCheckBox(this, kDateSystem, "S&ystem Defined");
    m_numberDigits = edit(kNumberDigits, small);
    m_currencyDigits = edit(kCurrencyDigits, small);
    m_decimal = edit(kDecimal, small);
    m_thousand = edit(kThousand, small);
    m_dateFormat = new wxChoice(this, kDateFormat);
    // ReadFormat reads the selected text, not its index, and hands it to QrStoreDateFormat; the
    // entries are therefore more than labels.
    for (const std::string& entry : QrDateFormatEntries()) m_dateFormat->Append(U(entry));
    m_dateSeparator = edit(kDateSeparator, small);
    m_dateExample = edit(kDateExample, mid, wxTE_READONLY);
    m_numberExample = edit(kNumberExample, mid, wxTE_READONLY);
    m_currencyExample = edit(kCurrencyExample, mid, wxTE_READONLY);
    // Left empty until OnInitDialog. LoadFromContext and StoreToContext take an empty list as the
    // sign that the page is not initialised and do nothing.
    m_target = new wxChoice(this, kTarget);
    m_printRuleReport = new wxCheckBox(this, kPrintRuleReport, "&Print Rule Report to:");
    m_fileName = edit(kFileName, wxSize(FromDIP(260), -1), wxTE_READONLY);
    m_browse = new wxButton(this, kBrowse, " . . . ", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_reportDeviations = new wxCheckBox(
        this, kReportDeviations, "&Report deviations (serial numbers of records deviating from a rule)");
    m_subheading = edit(kSubheading, wxSize(FromDIP(260), -1));
    m_maxDeviations = new CNumberEdit(this, kMaxDeviations, wxDefaultPosition, small);
    wxSpinButton* maxSpin = MakeSpin(this, kMaxDeviationsSpin, 0, 1000);
    m_maxDeviations->AttachSpinButton(maxSpin);
    auto* numberSpin = MakeSpin(this, kNumberSpin, 0, 8);
    auto* currencySpin = MakeSpin(this, kCurrencySpin, 0, 8);
    // The digit edits are plain edits with a clamp of their own: the spins step the number they show
    // within 0..8 (a text that is no number steps from 0).
    for (auto [spin, digits] :
         {std::pair{numberSpin, m_numberDigits}, std::pair{currencySpin, m_currencyDigits}})
        QrAttachSpinStepper(spin, [digits](int delta) {
            CNumberEditLogic range;
            range.SetRange(0, 8);
            const EditReaction step = range.Step(delta, S(digits->GetValue()));
            // SetValue and not ChangeValue: it sends the text event, through which OnDigitsChanged
            // marks the document modified and renews the example. With ChangeValue the spin would
            // change only the digits shown.
            if (step.show) digits->SetValue(U(*step.show));
        });
    auto* font = new wxButton(this, kFont, "F&ont...");

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* formats = new wxStaticBoxSizer(wxVERTICAL, this, "Formats");
    auto* grid = new wxFlexGridSizer(5, FromDIP(4), FromDIP(10));
    grid->Add(label("System Defined"));
    grid->Add(label("Digits"));
    grid->Add(label("Decimal Separator"));
    grid->Add(label("1000 Separator"));
    grid->Add(label("Example:"));
    grid->Add(m_numberSystem, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(EditWithSpin(m_numberDigits, numberSpin), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_decimal, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_thousand, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_numberExample, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_currencySystem, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(EditWithSpin(m_currencyDigits, currencySpin), 0, wxALIGN_CENTER_VERTICAL);
    // The two separators serve numbers and currency alike, so the currency row has no edits for
    // them. The empty cells keep its example in the fifth column.
    grid->AddSpacer(0);
    grid->AddSpacer(0);
    grid->Add(m_currencyExample, 0, wxALIGN_CENTER_VERTICAL);
    formats->Add(grid, 0, wxALL, 4);
    auto* dateRow = new wxBoxSizer(wxHORIZONTAL);
    dateRow->Add(label("Date:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    dateRow->Add(m_dateSystem, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
    dateRow->Add(label("&Format:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    dateRow->Add(m_dateFormat, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
    dateRow->Add(label("Se&parator:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    dateRow->Add(m_dateSeparator, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
    dateRow->Add(label("Example:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    dateRow->Add(m_dateExample, 0, wxALIGN_CENTER_VERTICAL);
    formats->Add(dateRow, 0, wxALL, 4);
    sizer->Add(formats, 0, wxEXPAND | wxALL, 6);

    auto* output = new wxStaticBoxSizer(wxVERTICAL, this, "Report");
    auto* targetRow = new wxBoxSizer(wxHORIZONTAL);
    targetRow->Add(m_printRuleReport, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    targetRow->Add(m_target, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    targetRow->Add(m_fileName, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
    targetRow->Add(m_browse, 0, wxALIGN_CENTER_VERTICAL);
    output->Add(targetRow, 0, wxEXPAND | wxALL, 4);
    output->Add(m_reportDeviations, 0, wxALL, 4);
    auto* subRow = new wxBoxSizer(wxHORIZONTAL);
    subRow->Add(label("Su&bheading:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    subRow->Add(m_subheading, 1, wxALIGN_CENTER_VERTICAL);
    output->Add(subRow, 0, wxEXPAND | wxALL, 4);
    auto* maxRow = new wxBoxSizer(wxHORIZONTAL);
    wxStaticText* maxLabel = label("Ma&ximum deviations to be printed for a rule:");
    maxRow->Add(maxLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    maxRow->Add(EditWithSpin(m_maxDeviations, maxSpin), 0, wxALIGN_CENTER_VERTICAL);
    output->Add(maxRow, 0, wxALL, 4);
    output->Add(font, 0, wxALL, 4);
    sizer->Add(output, 0, wxEXPAND | wxALL, 6);
    SetSizer(sizer);
    // The maximum of printed deviations is kept but not offered.
    maxLabel->Hide();
    m_maxDeviations->Hide();
    maxSpin->Hide();

    // Reactions.
    m_dateSystem->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        Modified();
        UpdateDateExample();
    });
    m_dateSeparator->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        if (m_bLoading) return;
        Modified();
        UpdateDateExample();
    });
    m_dateFormat->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        Modified();
        UpdateDateExample();
    });
    m_numberSystem->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        Modified();
        UpdateNumberExample(false);
    });
    m_currencySystem->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        Modified();
        UpdateNumberExample(true);
    });
    // Both examples use the separators, so both rows are renewed; the digits below concern one row
    // only.
    m_decimal->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        if (m_bLoading) return;
        Modified();
        UpdateNumberExample(true);
        UpdateNumberExample(false);
    });
    m_thousand->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        if (m_bLoading) return;
        Modified();
        UpdateNumberExample(false);
        UpdateNumberExample(true);
    });
    m_numberDigits->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnDigitsChanged(false); });
    m_currencyDigits->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnDigitsChanged(true); });
    m_target->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        // -1 stands for the target just selected. With true the user is asked for a file when the
        // target needs one and has no name yet.
        UpdateOutputControls(-1, true);
        if (CQrDocument* doc = m_view ? m_view->GetQrDocument() : nullptr) doc->Modify(true);
    });
    m_browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AskOutputFile(); });
    // These only mark the document modified; their values reach the context with StoreToContext,
    // whereas the format controls above store at once.
    for (wxCheckBox* box : {m_reportDeviations, m_printRuleReport})
        box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Modified(); });
    for (wxTextCtrl* text : {static_cast<wxTextCtrl*>(m_maxDeviations), m_subheading})
        text->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            if (!m_bLoading) Modified();
        });
    font->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (CQrDocument* doc = m_view ? m_view->GetQrDocument() : nullptr) doc->ChooseReportFont();
    });
}

void CQrTabReportDialog::OnInitDialog() {
    CQrViewPropertyPage::OnInitDialog();
    // Cleared first so that a second initialisation does not double the entries. The list must be
    // filled before LoadFromContext, which returns at once while it is empty.
    m_target->Clear();
    for (const std::string& entry : QrOutputTargetEntries()) m_target->Append(U(entry));
    m_target->SetSelection(0);
    if (CQr2InputResult* context = Context()) LoadFromContext(*context);
    QrFitControlsToZoomFont(this);
    Layout();
    Enable(!(m_view && m_view->IsBusy()));
    // Set last: until then OnDigitsChanged ignores text events of the digit edits.
    m_bInitialised = true;
}

CQr2InputResult* CQrTabReportDialog::Context() const {
    return m_view ? m_view->GetSettings() : nullptr;
}

bool CQrTabReportDialog::IsVisible() const {
    return IsShownOnScreen();
}

wxTextCtrl* CQrTabReportDialog::GetEdit(int id) const {
    return dynamic_cast<wxTextCtrl*>(FindWindow(id));
}

wxCheckBox* CQrTabReportDialog::GetCheck(int id) const {
    return dynamic_cast<wxCheckBox*>(FindWindow(id));
}

void CQrTabReportDialog::Modified() {
    if (m_bLoading || !IsVisible()) return;
    if (CQrDocument* doc = m_view ? m_view->GetQrDocument() : nullptr) doc->Modify(true);
}

void CQrTabReportDialog::LoadFromContext(CQr2InputResult& context) {
    if (m_target->GetCount() == 0) return;  // before the page's initialisation
    m_bLoading = true;
    const CQrPrefSlection& p = context.Prefs();
    m_numberSystem->SetValue(p.m_bNumberSystem != 0);
    m_currencySystem->SetValue(p.m_bCurrencySystem != 0);
    m_dateSystem->SetValue(p.m_bDateSystem != 0);
    m_numberDigits->ChangeValue(wxString::Format("%d", p.m_nNumberDigits));
    m_currencyDigits->ChangeValue(wxString::Format("%d", p.m_nCurrencyDigits));
    m_decimal->ChangeValue(U(p.m_strDecimal));
    m_thousand->ChangeValue(U(p.m_strThousand));
    const QrDateFormatChoice date = QrLoadDateFormat(p.m_strDateForm);
    // The settings keep the separator of the user's own form, even when the next line shows the
    // system's pattern instead.
    context.Prefs().m_strDateSeparator = date.separator;
    ShowDateForm(p.m_bDateSystem ? context.GetRegional().shortDatePattern : p.m_strDateForm);
    // A stored target outside the list goes to its nearest end: with four entries 7 becomes 3 and
    // -1 becomes 0. The test for an empty list above also keeps the upper bound from falling below
    // 0.
    const int target = std::clamp(context.GetOutputTarget(), 0, static_cast<int>(m_target->GetCount()) - 1);
    m_target->SetSelection(target);
    m_printRuleReport->SetValue(context.GetPrintRuleReport() != 0);
    m_fileName->ChangeValue(U(QrContextOutputFile(context, target)));
    m_reportDeviations->SetValue(context.DeviationReport().printDeviations != 0);
    m_subheading->ChangeValue(U(context.GetSubheading()));
    m_maxDeviations->ChangeValue(wxString::Format("%d", context.DeviationReport().maxDeviations));
    // Must be cleared before the example updates, which return at once while it is set. Those
    // updates also store the formats, so loading writes them back into the context.
    m_bLoading = false;
    UpdateDateExample();
    UpdateNumberExample(false);
    UpdateNumberExample(true);
    // The target is given and nothing is asked: loading a document must not open a file dialog.
    UpdateOutputControls(target, false);
}

QrNumberFormat CQrTabReportDialog::ReadFormat(const CQr2InputResult& context) const {
    // Starts from the format the context holds, so a part that cannot be read from the page keeps
    // its value. Emptied digits, for example, leave the old count.
    QrNumberFormat format = context.GetNumberFormat();
    format.numberSystem = m_numberSystem->GetValue();
    format.currencySystem = m_currencySystem->GetValue();
    format.dateSystem = m_dateSystem->GetValue();
    long digits = 0;
    if (m_numberDigits->GetValue().ToLong(&digits)) format.numberDigits = std::clamp<int>(digits, 0, 9);
    if (m_currencyDigits->GetValue().ToLong(&digits)) format.currencyDigits = std::clamp<int>(digits, 0, 9);
    format.decimal = S(m_decimal->GetValue());
    format.thousand = S(m_thousand->GetValue());
    // A format that matches no entry stays as it is, and so does the user's own while the system's shows.
    if (!format.dateSystem && m_dateFormat->GetSelection() != wxNOT_FOUND) {
        // A scratch object: QrStoreDateFormat writes into preferences, and only the form and
        // separator are taken from it.
        CQrPrefSlection date;
        QrStoreDateFormat(S(m_dateFormat->GetStringSelection()), S(m_dateSeparator->GetValue()), date);
        format.dateForm = date.m_strDateForm;
        format.dateSeparator = date.m_strDateSeparator;
    }
    return format;
}

void CQrTabReportDialog::StoreFormats(CQr2InputResult& context) {
    context.SetNumberFormat(ReadFormat(context));
}

void CQrTabReportDialog::StoreToContext(CQr2InputResult& context) {
    if (m_target->GetCount() == 0) return;
    StoreFormats(context);
    // No selection counts as the first target.
    const int target = std::max(0, m_target->GetSelection());
    context.SetOutputTarget(target);
    context.SetPrintRuleReport(m_printRuleReport->GetValue());
    // The name is stored together with the target it belongs to, so both must come from the same
    // state of the page.
    QrSetContextOutputFile(context, target, S(m_fileName->GetValue()));
    context.DeviationReport().printDeviations = m_reportDeviations->GetValue();
    context.SetSubheading(S(m_subheading->GetValue()));
    int32_t maxDeviations = 0;
    // The maximum changes only when the edit yields a number, which is then held to 1..1000: 0
    // becomes 1 and 5000 becomes 1000.
    if (m_maxDeviations->GetValue(maxDeviations))
        context.DeviationReport().maxDeviations = std::clamp(maxDeviations, 1, 1000);
}

bool CQrTabReportDialog::OnKillActive() {
    // Leaving the page stores the formats only; target, file name and the other report settings
    // wait for StoreToContext. Nothing on this page is refused, so the answer is true in each
    // case.
    if (CQr2InputResult* context = Context(); context && IsVisible()) StoreFormats(*context);
    return true;
}

void CQrTabReportDialog::UpdateDateExample() {
    CQr2InputResult* context = Context();
    if (!context || m_bLoading) return;
    const bool system = m_dateSystem->GetValue();
    m_dateFormat->Enable(!system);
    m_dateSeparator->Enable(!system);
    // Leaving the system's form: the user's own shows again.
    const QrNumberFormat held = context->GetNumberFormat();
    // Must come before the store. The list still shows the system's form here, and with the box
    // now unticked ReadFormat would take that form for the user's own and overwrite it.
    if (!system && held.dateSystem) ShowDateForm(held.dateForm);
    // The page's settings hold for the document at once: its windows and outputs write with them.
    StoreFormats(*context);
    // Following the system: the list shows the form the windows show.
    if (system) ShowDateForm(context->GetRegional().shortDatePattern);
    CQrRunScope scope(*context);
    m_dateExample->ChangeValue(U(FormatDateSample("29091995")));
}

// Splits a form into list entry and separator. The separator is set without a text event, so
// UpdateDateExample can call this without being started again by it.
void CQrTabReportDialog::ShowDateForm(const std::string& form) {
    const QrDateFormatChoice date = QrLoadDateFormat(form);
    m_dateFormat->SetSelection(date.entry);
    m_dateSeparator->ChangeValue(U(date.separator));
}

void CQrTabReportDialog::UpdateNumberExample(bool currencyRow) {
    CQr2InputResult* context = Context();
    if (!context || m_bLoading) return;
    wxCheckBox* own = currencyRow ? m_currencySystem : m_numberSystem;
    wxCheckBox* other = currencyRow ? m_numberSystem : m_currencySystem;
    wxTextCtrl* digits = currencyRow ? m_currencyDigits : m_numberDigits;
    const bool system = own->GetValue();
    // The separators are shared, so they are locked only when both rows follow the system, while
    // the digits depend on their own row. With only the number row ticked, the number digits are
    // locked and both separators stay open.
    const bool both = system && other->GetValue();
    m_decimal->Enable(!both);
    m_thousand->Enable(!both);
    digits->Enable(!system);
    StoreFormats(*context);
    // Read after the store, so the example shows what is in force: the system's values or those
    // just typed.
    const QrRegionalSettings& regional = context->GetRegional();
    const int count = currencyRow ? regional.currencyDigits : regional.digits;
    (currencyRow ? m_currencyExample : m_numberExample)
        ->ChangeValue(U(QrNumberExample(count, regional.thousand, regional.decimal)));
}

void CQrTabReportDialog::OnDigitsChanged(bool currencyRow) {
    // Ignores texts set up before the page is ready, during a load, and during its own correction
    // of the edit.
    if (!m_bInitialised || m_bReentry || m_bLoading) return;
    m_bReentry = true;
    wxTextCtrl* digits = currencyRow ? m_currencyDigits : m_numberDigits;
    const int value = QrClampDigits(S(digits->GetValue()));
    // The edit must read exactly as the number does. An emptied edit is therefore filled at once,
    // and "03" is rewritten as "3" if the clamp makes it 3.
    if (S(digits->GetValue()) != std::to_string(value)) {
        digits->ChangeValue(wxString::Format("%d", value));
        // Replacing the text puts the caret at its start; without this the next digit typed would
        // land before the number.
        digits->SetInsertionPointEnd();
    }
    Modified();
    UpdateNumberExample(currencyRow);
    m_bReentry = false;
}

std::string CQrTabReportDialog::GetOutputFileName(int target) const {
    return QrOutputFileNameFor(target, S(m_fileName->GetValue()));
}

void CQrTabReportDialog::UpdateOutputControls(int target, bool ask) {
    if (target < 0) target = m_target->GetSelection();
    const bool file = QrTargetHasFile(target);
    // AskOutputFile works on the selected target and not on this argument, so a caller that passes
    // true must mean the selection, as the choice's handler does with -1.
    if (file && ask && GetOutputFileName(target).empty()) AskOutputFile();
    // The hidden edit keeps its text, so a name is not lost by passing through a target without a
    // file.
    m_fileName->Show(file);
    m_browse->Show(file);
    Layout();
}

void CQrTabReportDialog::AskOutputFile() {
    const int target = std::max(0, m_target->GetSelection());
    const std::string current = S(m_fileName->GetValue());
    CQrDocument* doc = m_view ? m_view->GetQrDocument() : nullptr;
    // The proposed name is derived from the document's path, which is an empty string when the
    // page has no document.
    const std::string proposed = QrDefaultOutputName(doc ? doc->Core().GetPathName() : std::string(), target);
    std::string chosen = AskFile(target, proposed, current);
    // After a cancelled question QrCancelledOutputName decides from the former name and the target
    // what the edit shows; the empty answer itself is not taken over.
    if (chosen.empty()) chosen = QrCancelledOutputName(current, target);
    m_fileName->ChangeValue(U(chosen));
    m_fileName->SetInsertionPointEnd();
    if (doc) doc->Modify(true);
}

int CQrTabReportDialog::LoadFromPropertiesPage(int formatChoice, bool saveAsDefaults) {
    // 1 lets date, currency and number follow the system, 2 gives all three back to the user's own
    // formats, and other values leave the boxes as they are.
    if (formatChoice == 1 || formatChoice == 2) {
        const bool system = formatChoice == 1;
        m_dateSystem->SetValue(system);
        m_currencySystem->SetValue(system);
        m_numberSystem->SetValue(system);
        // SetValue sends no events, so the updates are called by hand; they also store the
        // formats. All three boxes are set before, because the lock of the separators depends on
        // the number and currency boxes together.
        UpdateDateExample();
        UpdateNumberExample(false);
        UpdateNumberExample(true);
    }
    if (saveAsDefaults) SaveAsDefaults();
    return 0;
}

void CQrTabReportDialog::LoadDefaults() {
    CQr2InputResult* context = Context();
    if (!context) return;
    // Nothing is asked here, unlike on the Rule Type page. The context is loaded first, then
    // shown, and the document is marked modified directly, so this holds for a page out of sight
    // too.
    context->LoadReportSettings(context->GetProfile());
    LoadFromContext(*context);
    if (CQrDocument* doc = m_view ? m_view->GetQrDocument() : nullptr) doc->Modify(true);
}

void CQrTabReportDialog::SaveAsDefaults() {
    CQr2InputResult* context = Context();
    if (!context) return;
    // The whole page is stored first, including the report settings that so far stood only in the
    // controls, so that the defaults match what the user sees.
    StoreToContext(*context);
    context->SaveReportSettings(QrProfile());
}
