// The input window's Rule Type page (CQrTabOptionsDialog, dialog 132). It shows the analysis options and
// the display settings of the document's analysis context and stores them back; what each control means and
// how its text converts is decided by document/settings_pages.h. Changes of the search settings are
// confirmed through the input window (the results go after dialog 178; a refusal reloads the page); display
// settings only mark the document modified.
//
// Interface thread only.
#pragma once

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>

#include "document/settings_pages.h"
#include "app/ui/input_sheet.h"
#include "input/pref_selection.h"
#include "common/ui/numeric_edit.h"

class CQrDocument;

class CQrTabOptionsDialog : public CQrViewPropertyPage {
public:
    static constexpr int IDD = 132;
    enum ControlId {
        kAccuracy = QrThresholdRowOf(QrThreshold::Accuracy).controlId,
        kProbability = QrThresholdRowOf(QrThreshold::Probability).controlId,
        kMinCases = QrThresholdRowOf(QrThreshold::MinCases).controlId,
        kConditions = QrThresholdRowOf(QrThreshold::MaxConditions).controlId,
        kConditionsShown = 2005,
        kIfThen = 1069,
        kFormula = 1070,
        kWithoutDeviations = 1052,
        kRulesPerPage = 1175,
        kSort = 2060,
        kThreshold = QrThresholdRowOf(QrThreshold::MinFormulaDeviation).controlId,
        kCaseCount = 1179,
        kTolerance = QrThresholdRowOf(QrThreshold::Tolerance).controlId,
        kProbabilitySpin = QrThresholdRowOf(QrThreshold::Probability).spinId,
        kAccuracySpin = QrThresholdRowOf(QrThreshold::Accuracy).spinId,
        kMinCasesSpin = QrThresholdRowOf(QrThreshold::MinCases).spinId,
        kConditionsSpin = QrThresholdRowOf(QrThreshold::MaxConditions).spinId,
        kRulesSpin = 1176,
        kThresholdSpin = QrThresholdRowOf(QrThreshold::MinFormulaDeviation).spinId,
        kCaseCountSpin = 1180,
        kToleranceSpin = QrThresholdRowOf(QrThreshold::Tolerance).spinId,
    };

    CQrTabOptionsDialog(wxWindow* parent, CQrInputView* view);

    // The check box of a rule-kind option (its row's controlId, input/rule_options.h).
    static int ControlOf(QrRuleOption option) { return QrRuleOptionRowOf(option).controlId; }

    void LoadFromContext(CQr2InputResult& context) override;
    void StoreToContext(CQr2InputResult& context) override;
    // Stores the page; a refused text is shown (its message, or the edit's beep), its edit gets the focus,
    // and the answer is false.
    bool StorePage(CQr2InputResult& context);
    void LoadDefaults() override;
    void SaveAsDefaults() override;
    bool HasDefaults() const override { return true; }
    bool OnKillActive() override;

    // The edit commands work only in the probability, accuracy, cases and rules edits.
    bool CanCut() override;
    bool CanCopy() override;
    bool CanPaste() override;
    bool CanSelectAll() override;

    // The states of the Properties sheet's Rule Type page into the check boxes (the sheet's OK).
    void LoadFromRulesPage(const QrRuleKindStates& kinds);
    // The controls as they stand.
    QrRuleTypeState ReadControls() const;
    // 1 when the change counts, 0 when the user kept the results (the page then shows the context again).
    int ConfirmOrRevert();
    // The conditions edit or "1" in its place, after the probability and the two kind boxes.
    void UpdateConditionsControls();

    wxTextCtrl* GetEdit(int id) const;
    wxCheckBox* GetCheck(int id) const;
    // The edit of a threshold (its row's controlId); null when the row has none or the page lacks it.
    wxTextCtrl* ThresholdEdit(const QrThresholdRow& row) const;
    wxChoice* GetSortChoice() const { return m_sort; }

protected:
    void OnInitDialog() override;

private:
    void ShowControls(const QrRuleTypeState& state);
    bool IsVisible() const;
    CQr2InputResult* Context() const;
    std::string Decimal() const;
    // A display setting changed: modified, stored.
    void DisplayChanged();
    // A display setting that is taken at the next store changed: modified only.
    void DisplayEdited();
    void OnKindGroup(bool formula);
    // After the user left an edit: a changed search setting is confirmed (or the page reverted) and the
    // conditions edit follows the probability; a changed rule count is stored.
    void CheckEdited();

    CDoubleEdit* m_probability;
    CDoubleEdit* m_accuracy;
    CNumberEdit* m_minCases;
    CNumberEdit* m_conditions;
    wxSpinButton* m_conditionsSpin;
    wxTextCtrl* m_conditionsShown;
    CNumberEdit* m_rulesPerPage;
    CDoubleEdit* m_threshold;
    CNumberEdit* m_caseCount;
    CNumberEdit* m_tolerance;
    wxChoice* m_sort;
    bool m_bReentry = false;
    bool m_bLoading = false;
    bool m_bSearchEdited = false;  // a search setting was typed or stepped and not yet confirmed
    bool m_bRulesEdited = false;   // the rule count was typed or stepped and not yet stored
};
