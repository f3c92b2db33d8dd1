// Settings > Properties... of a document: CQrProperties ("Quarnel: Properties"), a property sheet of the
// pages General (the source, its records and fields, the estimate of the temporary files), Rule Type (the
// rule kinds of the input window's Rule Type page), Data Format (format choice and report font) and, with a
// rule report open, Result (the rule counts of the results). QrShowProperties opens it with the document's
// sheet-open flag set, which disables Properties and Display Rule Options and makes the document refuse to
// close meanwhile. The logic of the pages is document/settings_pages.h's.
//
// Interface thread only.
#pragma once

#include <wx/checkbox.h>
#include <wx/propdlg.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "document/settings_pages.h"
#include "common/ui/orv_dialog.h"

class CQrDocument;
class CQrInputView;
class CQrProperties;

// The help context of the sheet and its pages.
inline constexpr int kQrPropertiesHelpContext = 205;

// The base of the sheet's pages: leaving it and its OK.
class CQrPropertiesPropertyPage : public COrvPropertyPage {
public:
    CQrPropertiesPropertyPage(wxWindow* parent, int templateId, const wxString& title);
    // Leaving the page (the sheet's OK and a change of page); false keeps the user on it.
    virtual bool OnKillActive() { return true; }
    // The sheet ended with OK.
    virtual void OnOK() {}
};

class CQrGeneralPropertyPage : public CQrPropertiesPropertyPage {
public:
    static constexpr int IDD = 166;
    CQrGeneralPropertyPage(wxWindow* parent, CQrInputView* view);
    // The texts again from the context.
    void Refresh();

    wxStaticText* GetSizeText() const { return m_size; }
    wxStaticText* GetRecordsText() const { return m_records; }
    wxStaticText* GetFieldsText() const { return m_fields; }
    wxStaticText* GetSourceText() const { return m_source; }

private:
    CQrInputView* m_view;
    wxStaticText* m_version;
    wxStaticText* m_source;
    wxStaticText* m_records;
    wxStaticText* m_fields;
    wxStaticText* m_size;
    std::vector<wxWindow*> m_labels;  // the label of each of source, records, size and fields
};

class CQrRulesProppertyPage : public CQrPropertiesPropertyPage {
public:
    static constexpr int IDD = 3012;
    enum ControlId { kFormulaGroup = 1070, kIfThenGroup = 1069, kSaveDefaults = 1080 };
    CQrRulesProppertyPage(wxWindow* parent, CQrInputView* view);
    void OnOK() override;

    QrRuleKindStates& States() { return m_states; }
    wxCheckBox* GetCheck(int id) const;

private:
    void ShowStates();
    void ReadStates();

    CQrInputView* m_view;
    QrRuleKindStates m_states;
    bool m_bModified = false;
};

class CQrReportProperties : public CQrPropertiesPropertyPage {
public:
    static constexpr int IDD = 3014;
    CQrReportProperties(wxWindow* parent, CQrInputView* view);
    void OnOK() override;
    // 0 keep, 1 system-defined formats, 2 the user's formats.
    int GetFormatChoice() const;
    void SetFormatChoice(int choice);
    wxStaticText* GetFontText() const { return m_font; }

private:
    void ShowFont();

    CQrInputView* m_view;
    wxRadioButton* m_choices[3];
    wxStaticText* m_font;
    wxCheckBox* m_saveDefaults;
};

class CQrResultProperties : public CQrPropertiesPropertyPage {
public:
    static constexpr int IDD = 3016;
    CQrResultProperties(wxWindow* parent, CQrDocument& doc);
    // "&If-then :", "&Formula :", "&Name/Value Spelling :", "&Total :".
    std::string CountText(int row) const;

private:
    wxTextCtrl* m_counts[4];
};

class CQrDeletedRulesPage;

// The Delete Rules page of the rule display options in this sheet, after the Result page: it edits a copy
// of the hidden-rules table, which the document takes on OK (the deleted rules and their deviations leave
// the reports at once).
class CQrDeleteRulesPropertyPage : public CQrPropertiesPropertyPage {
public:
    static constexpr int IDD = 164;
    CQrDeleteRulesPropertyPage(wxWindow* parent, CQrDocument& doc);
    void OnOK() override;
    CQrDeletedRulesPage* GetRulesPage() const { return m_page; }

private:
    CQrDeletedRulesPage* m_page = nullptr;
};

class CQrProperties : public wxPropertySheetDialog {
public:
    CQrProperties(wxWindow* parent, int startPage);

    // Adds a page the sheet owns from here on.
    void AddPageAt(CQrPropertiesPropertyPage* page);
    // Every page is asked to leave; false when one refuses (the sheet stays open).
    bool LeavePages();
    // The OK of every page.
    void ApplyPages();
    int GetStartPage() const { return m_nStartPage; }
    const std::vector<CQrPropertiesPropertyPage*>& Pages() const { return m_pages; }
    // Selects the start page (done when the sheet is shown).
    void SelectStartPage();

    int ShowModal() override;

private:
    int m_nStartPage;
    std::vector<CQrPropertiesPropertyPage*> m_pages;
};


// Settings > Properties...: the sheet over the document's windows at a start page (QrPropertiesStartPage
// decides it); nothing without an input window or while a sheet is open. True when the sheet ended with OK.
bool QrShowProperties(CQrDocument& doc, int startPage);
