// Window bases of the program's report panes, sheets, combo boxes, fonts and the delete-reports warning.
#include "document/ui/dialog_bases.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "document/ui/document_base.h"
#include "common/ui/help_viewer.h"
#include "common/ui/zoom_wx.h"

namespace {
const QrHelpContextRegistration kDialogBasesHelp({CQrUpdateAskDlg::IDD});
}  // namespace

// ---- CQrRichEditView ---------------------------------------------------------------------------------

CQrRichEditView::CQrRichEditView(wxWindow* parent, CQrDocumentBase* doc, wxWindowID id)
    : COrvRichEditView(parent, id), m_doc(doc) {
    ApplyDocumentReportFont();
}

void CQrRichEditView::ApplyDocumentReportFont() {
    if (!m_doc) return;
    const CQr2InputResult& context = m_doc->Core().GetContext();
    ApplyReportFont(context.LogFont().faceName, context.GetPointSize(), 0);
}

wxPoint CQrRichEditView::GetCaretScreenPos() {
    GetRichEditCtrl()->SyncSelectionFromWidget();
    size_t start = 0, end = 0;
    GetReportText().GetSel(start, end);
    const wxPoint client = GetRichEditCtrl()->PointFromPosition(static_cast<int>(start));
    return GetRichEditCtrl()->ClientToScreen(client);
}

int CQrRichEditView::SelectNumberAtCaret() {
    GetRichEditCtrl()->SyncSelectionFromWidget();
    GetReportText().SelectNumberAtCaret();
    return 1;
}

void CQrRichEditView::ApplyFontDialog(const wxFontData& data) {
    const wxFont font = data.GetChosenFont();
    if (!m_doc) {
        COrvRichEditView::ApplyFontDialog(data);
        return;
    }
    m_doc->ApplyReportFont(font.GetFaceName().utf8_string(), QrClampReportFontPoints(font.GetPointSize()) * 10);
}

// ---- CQrPropertySheet and CQrInputSheet --------------------------------------------------------------

CQrPropertySheet::CQrPropertySheet(wxWindow* parent, const wxString& title) {
    SetExtraStyle(GetExtraStyle() | wxWS_EX_CONTEXTHELP);
    Create(parent, wxID_ANY, title);
    CreateButtons(wxOK | wxCANCEL | wxHELP);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowActivePageHelp(); }, wxID_HELP);
}

void CQrPropertySheet::InitSheet() {
    LayoutDialog();
    ZoomWindow(this, 0, 0, 0);
    Centre();
}

void CQrPropertySheet::ShowActivePageHelp() {
    wxWindow* page = GetBookCtrl() ? GetBookCtrl()->GetCurrentPage() : nullptr;
    if (auto* orvPage = dynamic_cast<COrvPropertyPage*>(page)) orvPage->ShowHelpTopic();
}

CQrInputSheet::CQrInputSheet(wxWindow* parent, const wxString& title) : CQrPropertySheet(parent, title) {}

void CQrInputSheet::InitSheet() {
    LayoutDialog();
    ZoomWindow(this, 0, 0, 0);
    if (GetBookCtrl() && GetBookCtrl()->GetPageCount() > 0) GetBookCtrl()->SetSelection(0);
    SetSize(GetSize().x + 100, GetSize().y);
    CentreOnParent();
}

void CQrInputSheet::DisablePages(bool disable) {
    if (!m_counter.Change(disable) || !GetBookCtrl()) return;
    for (size_t i = 0; i < GetBookCtrl()->GetPageCount(); ++i) {
        if (wxWindow* page = GetBookCtrl()->GetPage(i)) page->Enable(!m_counter.Disabled());
    }
}

// ---- CQrComboBox -------------------------------------------------------------------------------------

CQrComboBox::CQrComboBox(wxWindow* parent, wxWindowID id, const wxSize& size)
    : wxOwnerDrawnComboBox(parent, id, wxString(), wxDefaultPosition, size, 0, nullptr, wxCB_READONLY) {
    Bind(wxEVT_COMBOBOX_DROPDOWN, &CQrComboBox::OnDropDown, this);
}

int CQrComboBox::GetWidestItemWidth() const {
    wxClientDC dc(const_cast<CQrComboBox*>(this));
    dc.SetFont(GetFont());
    int widest = 0;
    for (unsigned i = 0; i < GetCount(); ++i) widest = std::max(widest, dc.GetTextExtent(GetString(i)).x);
    return widest;
}

void CQrComboBox::SetDroppedWidth(int requestedWidth) {
    const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    m_droppedWidth = QrComboDropWidth(requestedWidth, scrollBar > 0 ? scrollBar : 16, GetWidestItemWidth());
    SetPopupMinWidth(m_droppedWidth);
}

void CQrComboBox::OnDropDown(wxCommandEvent& event) {
    SetDroppedWidth(GetSize().x);
    event.Skip();
}

// ---- CQrStandartFont ---------------------------------------------------------------------------------

CQrStandartFont::CQrStandartFont(int height)
    : wxFont(wxFontInfo(wxSize(0, height < 0 ? -height : height))
                 .Family(wxFONTFAMILY_SWISS)
                 .FaceName("MS Sans Serif")
                 .Bold()) {
    if (!IsOk()) *static_cast<wxFont*>(this) = wxSystemSettings::GetFont(wxSYS_SYSTEM_FONT).Bold();
}

// ---- CQrUpdateAskDlg ---------------------------------------------------------------------------------

CQrUpdateAskDlg::CQrUpdateAskDlg(wxWindow* parent) : COrvDialog(parent, IDD, "Quarnel") {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY,
                                "Changing the analysis parameters will result in deleting the current reports."),
               0, wxALL, 12);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_CANCEL, "&Undo changing"));
    sizer->Add(buttons, 0, wxALIGN_CENTER | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(sizer);
}

void QrFitControlsToZoomFont(wxWindow* dialog) {
    // GTK measures a control in its new font only later: the label's extent in that font is taken too.
    int scrolled = 0;
    for (wxWindow* child : dialog->GetChildren()) {
        if (!wxDynamicCast(child, wxControl)) continue;
        child->SetMinSize(wxDefaultSize);
        child->InvalidateBestSize();
        const wxSize label = child->GetTextExtent(child->GetLabel());
        const int padding = wxDynamicCast(child, wxButton) ? 24 : 0;
        const wxSize best = child->GetBestSize();
        wxSize least(std::max(best.x, label.x + padding), std::max(best.y, label.y + padding / 2));
        // A box of several lines is never made lower than its scroll bar's least length.
        if (auto* edit = wxDynamicCast(child, wxTextCtrl); edit && edit->IsMultiLine()) {
            if (scrolled == 0) scrolled = QrLeastScrolledLength(dialog);
            least.y = std::max(least.y, scrolled);
        }
        child->SetMinSize(least);
    }
    // Check boxes and radio buttons with their marks, spin controls at GTK's least size.
    FitTextsToTheirText(dialog);
    wxSizer* sizer = dialog->GetSizer();
    if (!sizer) return;
    // wxGTK gives GTK, as the client area of a fixed-size window, the client size it stored at the window's
    // last resize, and it clears the stored width while it applies the window manager's frame extents, until
    // GTK allocates the window again. A fit landing in between that leaves the size as it is would ask for a
    // client area 0 pixels wide, which the window manager then keeps as the box's least and largest size:
    // a shown box is resized by a pixel first, and wx stores its client size afresh.
    if (dialog->IsTopLevel() && dialog->IsShown() && !dialog->HasFlag(wxRESIZE_BORDER)) {
        const wxSize size = dialog->GetSize();
        dialog->SetSize(wxSize(size.x + 1, size.y));
        dialog->SetSize(size);
    }
    sizer->SetSizeHints(dialog);
}

void CQrUpdateAskDlg::OnInitDialog() {
    COrvDialog::OnInitDialog();
    // The controls are measured again in the zoom font, and the dialog fits them.
    QrFitControlsToZoomFont(this);
    Centre();
}
