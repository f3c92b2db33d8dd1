// Window bases that many of the program's windows build on: the report pane of a document's report windows
// (CQrRichEditView: the document's report font, the number at the caret, the caret's screen position),
// the property sheet (CQrPropertySheet: zoomed and centred, help to the active page) with the input sheet
// that disables its pages while a long operation runs (CQrInputSheet), the combo box whose list widens to
// its widest item (CQrComboBox), the bold standard font (CQrStandartFont), and the dialog that warns before
// the reports are deleted (CQrUpdateAskDlg, dialog 178).
//
// Interface thread only.
#pragma once

#include <wx/font.h>
#include <wx/odcombo.h>
#include <wx/propdlg.h>

#include "common/shell.h"
#include "common/ui/orv_dialog.h"
#include "common/ui/richedit_view.h"

class CQrDocumentBase;

class CQrRichEditView : public COrvRichEditView {
public:
    CQrRichEditView(wxWindow* parent, CQrDocumentBase* doc, wxWindowID id = wxID_ANY);

    CQrDocumentBase* GetDocument() const { return m_doc; }
    // The document's report font as the pane's default format (height in twips = tenths of a point x 2).
    void ApplyDocumentReportFont();
    // The screen position of the selection's start.
    wxPoint GetCaretScreenPos();
    // Selects the number the caret stands in (a click picks up a rule or record number); always 1.
    int SelectNumberAtCaret();

    // A font chosen on this pane goes to every report pane of the document.
    void ApplyFontDialog(const wxFontData& data) override;

private:
    CQrDocumentBase* m_doc;
};

class CQrPropertySheet : public wxPropertySheetDialog {
public:
    CQrPropertySheet(wxWindow* parent, const wxString& title);
    // The zoom on the sheet, then centred (call once the pages are added).
    virtual void InitSheet();
    // F1: the active page's topic.
    void ShowActivePageHelp();
};

class CQrInputSheet : public CQrPropertySheet {
public:
    CQrInputSheet(wxWindow* parent, const wxString& title);
    // The first page active, the sheet 100 pixels wider than its pages, centred on its owner.
    void InitSheet() override;
    // Counts a disable or an enable; the pages change state only when the count leaves or returns to 0.
    void DisablePages(bool disable);
    int GetDisableCount() const { return m_counter.Count(); }

private:
    CQrDisableCounter m_counter;
};

class CQrComboBox : public wxOwnerDrawnComboBox {
public:
    CQrComboBox(wxWindow* parent, wxWindowID id, const wxSize& size = wxDefaultSize);
    // The width of the widest item in the combo's font.
    int GetWidestItemWidth() const;
    // The list's width for a requested width (widened to the widest item when it does not fit).
    void SetDroppedWidth(int requestedWidth);
    int GetDroppedWidth() const { return m_droppedWidth; }

private:
    void OnDropDown(wxCommandEvent& event);
    int m_droppedWidth = 0;
};

// A bold, variable-pitch Swiss font of the given height (a positive height is taken as a character
// height, like a negative one).
class CQrStandartFont : public wxFont {
public:
    explicit CQrStandartFont(int height);
};

// After the zoom font reached a dialog's controls: each control measured again in it (labels and
// buttons), and the dialog fitted to them.
void QrFitControlsToZoomFont(wxWindow* dialog);

class CQrUpdateAskDlg : public COrvDialog {
public:
    enum { IDD = 178 };
    explicit CQrUpdateAskDlg(wxWindow* parent);

protected:
    void OnInitDialog() override;
};
