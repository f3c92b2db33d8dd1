// The input window's Data Format page (CQrTabReportDialog, dialog 133). It shows the number and date
// formats and the output settings of the document's analysis context and stores them back; what each
// control means and how its text converts is decided by document/settings_pages.h. Its settings only mark
// the document modified.
//
// Interface thread only.
#pragma once

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "document/settings_pages.h"
#include "app/ui/input_sheet.h"
#include "input/pref_selection.h"
#include "common/ui/numeric_edit.h"

class CQrDocument;

class CQrTabReportDialog : public CQrViewPropertyPage {
public:
    static constexpr int IDD = 133;
    enum ControlId {
        kNumberSystem = 4008,
        kNumberDigits = 4009,
        kCurrencySystem = 4011,
        kCurrencyDigits = 4012,
        kDecimal = 4010,
        kThousand = 4014,
        kDateSystem = 4006,
        kDateFormat = 999,
        kDateSeparator = 4026,
        kDateExample = 4016,
        kNumberExample = 4017,
        kCurrencyExample = 4020,
        kTarget = 108,
        kPrintRuleReport = 4043,
        kFileName = 1104,
        kBrowse = 1103,
        kReportDeviations = 4042,
        kSubheading = 2019,
        kMaxDeviations = 4034,
        kFont = 1054,
        kNumberSpin = 1037,
        kCurrencySpin = 1042,
        kMaxDeviationsSpin = 1033,
    };

    // The note under the formats: report windows already open show a changed format once the reports are
    // issued again.
    static constexpr const char* kFormatsTakeEffectNote =
        "Open reports show changed formats when the reports\nare issued again (Issue Reports, F10).";

    CQrTabReportDialog(wxWindow* parent, CQrInputView* view);

    void LoadFromContext(CQr2InputResult& context) override;
    void StoreToContext(CQr2InputResult& context) override;
    void LoadDefaults() override;
    void SaveAsDefaults() override;
    bool HasDefaults() const override { return true; }
    bool OnKillActive() override;

    // The Properties sheet's Data Format page: 1 system formats, 2 the user's (the three checks follow),
    // other values change nothing; the defaults saved when asked.
    int LoadFromPropertiesPage(int formatChoice, bool saveAsDefaults);

    void UpdateDateExample();
    void UpdateNumberExample(bool currencyRow);
    // Shows or hides the file name and " . . . " for a target code (-1: the page's); a file target
    // whose name does not fit asks for one.
    void UpdateOutputControls(int target, bool ask);
    // " . . . ": the save dialog of the page's target's kind.
    void AskOutputFile();
    std::string GetOutputFileName(int target) const;

    wxTextCtrl* GetEdit(int id) const;
    wxCheckBox* GetCheck(int id) const;
    wxChoice* GetDateChoice() const { return m_dateFormat; }
    wxChoice* GetTargetChoice() const { return m_target; }
    wxButton* GetBrowseButton() const { return m_browse; }

protected:
    void OnInitDialog() override;

private:
    bool IsVisible() const;
    CQr2InputResult* Context() const;
    // The Formats group's settings over the context's (a date form of no entry stays).
    QrNumberFormat ReadFormat(const CQr2InputResult& context) const;
    // Hands them to the context, which resolves them for every window and output of the document.
    void StoreFormats(CQr2InputResult& context);
    // The date "&Format:" list and separator set to a date form (no entry selected when none fits).
    void ShowDateForm(const std::string& form);
    void Modified();
    void OnDigitsChanged(bool currencyRow);

    wxCheckBox* m_numberSystem;
    wxCheckBox* m_currencySystem;
    wxCheckBox* m_dateSystem;
    wxTextCtrl* m_numberDigits;
    wxTextCtrl* m_currencyDigits;
    wxTextCtrl* m_decimal;
    wxTextCtrl* m_thousand;
    wxChoice* m_dateFormat;
    wxTextCtrl* m_dateSeparator;
    wxTextCtrl* m_dateExample;
    wxTextCtrl* m_numberExample;
    wxTextCtrl* m_currencyExample;
    wxChoice* m_target;
    wxCheckBox* m_printRuleReport;
    wxTextCtrl* m_fileName;
    wxButton* m_browse;
    wxCheckBox* m_reportDeviations;
    wxTextCtrl* m_subheading;
    CNumberEdit* m_maxDeviations;
    // The target code of each entry of m_target, and the code the page stores: the picked entry's, or the
    // document's own while no entry shows it.
    std::vector<int> m_codes;
    int m_code = 0;
    bool m_bInitialised = false;
    bool m_bReentry = false;
    bool m_bLoading = false;
};
