/*
 * Shows the installation on screen with wx and hands the user's answers back to the installation
 * manager. RunInstallation first gives way to another running installer, then puts up the
 * background and lets the manager drive everything through a WxProductInstallerUi. The pages run
 * modally, write texts straight into the caller's strings and report how they ended by a page
 * code. The copy dialog is modeless: the work runs on the same thread, so its painting, timer and
 * Cancel button are served when ProcessMessages yields, and a cancel travels back through a flag
 * the caller owns.
 */
#include "setup/ui/installer_windows.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dir.h>
#include <wx/dirdlg.h>
#include <wx/gauge.h>
#include <wx/gdicmn.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "installer/description_files.h"
#include "installer/install_names.h"
#include "installer/install_strings.h"
#include "setup/ui/centred_box.h"

namespace {

// A dialog opens above its parent and takes the focus, also under a window manager that keeps the
// full-screen background in front of a window shown while it was still being placed: raised once it is
// on screen.
void RaiseWhenShown(wxDialog* dialog) {
    dialog->Bind(wxEVT_SHOW, [dialog](wxShowEvent& event) {
        // Skipped so that the toolkit's own handling of the show event still runs.
        event.Skip();
        if (!event.IsShown()) return;
        // Raising waits until the show event has been dealt with. By then the dialog may have been
        // hidden again, hence the second check.
        dialog->CallAfter([dialog] {
            if (!dialog->IsShown()) return;
            dialog->Raise();
            dialog->SetFocus();
        });
    });
}

wxString Text(uint32_t id) {
    return wxString::FromUTF8(InstallString(id));
}

wxColour Colour(InstallColour colour) {
    return wxColour(static_cast<unsigned char>(colour.red), static_cast<unsigned char>(colour.green),
                    static_cast<unsigned char>(colour.blue));
}

// The page's picture: the fill colour over the whole area (the picture itself is not carried).
class PictureArea : public wxPanel {
public:
    explicit PictureArea(wxWindow* parent)
        : wxPanel(parent, CInstallerPage::IDC_PICTURE, wxDefaultPosition, parent->FromDIP(wxSize(140, 260))) {
        SetBackgroundColour(Colour(kPictureFill));
        // The wxPaintDC has to be created in every paint handler, even for a plain fill, because
        // it marks the area as painted. Without the transparent pen the rectangle would get an
        // outline.
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.SetBrush(wxBrush(Colour(kPictureFill)));
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.DrawRectangle(GetClientRect());
        });
    }
};

// Makes a text that breaks at `wrap` pixels; 0 keeps it on one line. Wrapping happens here, before
// the page is fitted, so that the sizer measures the final height.
wxStaticText* Label(wxWindow* parent, int id, const wxString& text, int wrap) {
    auto* label = new wxStaticText(parent, id, text);
    if (wrap > 0) label->Wrap(wrap);
    return label;
}

}  // namespace

// ---- CBackgroundWindow

CBackgroundWindow::CBackgroundWindow(const std::optional<std::string>& versionFile)
    : wxFrame(nullptr, wxID_ANY, Text(install_msg::kProductTitle), wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxMAXIMIZE_BOX | wxCLIP_CHILDREN |
                  wxFULL_REPAINT_ON_RESIZE) {
    // This caption is drawn by OnPaint on the gradient; the frame's title bar shows the product
    // title alone.
    m_caption = wxString::FromUTF8(MakeSetupCaption(InstallString(install_msg::kProductTitle), versionFile));
    // 24 points, weight 600, italic, asked for by name (the font system substitutes a near face).
    m_font = wxFont(wxFontInfo(24).FaceName(Text(install_msg::kCaptionFont)).Italic().Weight(600));
    // Tells the toolkit not to erase the background first, which would flicker. In return OnPaint
    // has to cover the whole client area.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CBackgroundWindow::OnPaint, this);
}

void CBackgroundWindow::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    // The bands are spread over the current height, so a new height moves them all;
    // wxFULL_REPAINT_ON_RESIZE in the constructor makes a resize repaint everything. A band's
    // bottom is exclusive: top 10 and bottom 14 paint four rows.
    for (const GradientBand& band : GradientBands(kGradientStart, kGradientEnd, 0, size.y)) {
        dc.SetBrush(wxBrush(Colour(band.colour)));
        dc.DrawRectangle(0, band.top, size.x, band.bottom - band.top);
    }
    // Without a usable font the gradient stands alone. The text comes after the bands because its
    // transparent background lets them show through.
    if (!m_font.IsOk()) return;
    dc.SetFont(m_font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxWHITE);
    dc.DrawText(m_caption, 15, 15);
}

// ---- CInstallerPage

CInstallerPage::CInstallerPage(wxWindow* parent, int id, uint32_t titleString)
    : wxDialog(parent, id, Text(titleString)) {
    // Not skipped, so the dialog's default close handling, which would act as the Cancel button,
    // does not run. Closing the window thus stays distinct from Cancel.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { End(PAGE_OTHER); });
    RaiseWhenShown(this);
}

// Derived constructors create their controls first and call this afterwards: the Tab key follows
// the order of creation, and the fit at the end measures the finished content. The button pointers
// are null until then, and m_back stays null on a page without Back.
void CInstallerPage::Arrange(wxSizer* content, bool withBack) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new PictureArea(this), 0, wxEXPAND | wxALL, FromDIP(10));
    row->Add(content, 1, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, FromDIP(10));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    if (withBack) {
        m_back = new wxButton(this, IDC_BACK, Text(6));
        buttons->Add(m_back, 0, wxRIGHT, FromDIP(4));
        m_back->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBack(); });
    }
    m_next = new wxButton(this, IDC_NEXT, Text(7));
    m_cancel = new wxButton(this, IDC_CANCEL, Text(8));
    buttons->Add(m_next, 0, wxRIGHT, FromDIP(12));
    buttons->Add(m_cancel, 0);
    m_next->SetDefault();
    // The button handlers do not skip the click, so it never reaches the dialog's own handling of
    // the escape and affirmative ids. That would end the page with the button's id, and would
    // close it even where OnNext wants it to stay open.
    m_next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNext(); });
    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { End(PAGE_CANCEL); });
    // The page's buttons have ids of their own, so the dialog must be told which one Esc presses;
    // it looks for wxID_CANCEL otherwise.
    SetEscapeId(IDC_CANCEL);
    SetAffirmativeId(IDC_NEXT);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(row, 1, wxEXPAND);
    column->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(10));
    column->Add(buttons, 0, wxEXPAND | wxALL, FromDIP(10));
    // Fitting sets the final size, which centring needs.
    SetSizerAndFit(column);
    CentreOnScreen();
}

// The code is stored before the page closes, so Result() gives it either way. EndModal is allowed
// only while ShowModal runs, and its argument becomes ShowModal's return value.
void CInstallerPage::End(int result) {
    m_result = result;
    if (IsModal())
        EndModal(result);
    else
        Hide();
}

// ---- CWelcomeDialog

CWelcomeDialog::CWelcomeDialog(wxWindow* parent) : CInstallerPage(parent, 129, 5) {
    const int wrap = FromDIP(380);
    const wxString product = Text(install_msg::kProductName);
    auto* content = new wxBoxSizer(wxVERTICAL);
    // The sentence is kept in three pieces with the product name set between them, so the order of
    // the ids matters.
    content->Add(Label(this, 1004, Text(9) + product + Text(10) + product + Text(11), wrap), 0, wxBOTTOM,
                 FromDIP(12));
    content->Add(Label(this, 1005, Text(12), wrap), 0, wxBOTTOM, FromDIP(12));
    content->Add(Label(this, 1006, Text(13), wrap), 0, wxBOTTOM, FromDIP(4));
    content->Add(Label(this, 1007, Text(14), wrap), 0);
    Arrange(content, false);
    // The button exists only after Arrange.
    NextButton()->SetFocus();
}

// ---- CInstallationDirectory

CInstallationDirectory::CInstallationDirectory(wxWindow* parent, std::string& target, uint64_t required,
                                               ProductInstallerUi& ui)
    : CInstallerPage(parent, 133, 15), m_target(target), m_required(required), m_ui(ui) {
    // Widths are given in device-independent pixels and scaled, so the text wraps alike on
    // high-resolution screens.
    const int wrap = FromDIP(400);
    auto* content = new wxBoxSizer(wxVERTICAL);
    content->Add(Label(this, 1009, Text(16) + Text(install_msg::kProductName) + Text(20), wrap), 0, wxBOTTOM,
                 FromDIP(10));
    content->Add(Label(this, 1010, Text(17), wrap), 0, wxBOTTOM, FromDIP(10));
    content->Add(Label(this, 1011, Text(18), 0), 0, wxBOTTOM, FromDIP(4));
    auto* folderRow = new wxBoxSizer(wxHORIZONTAL);
    m_edit = new wxTextCtrl(this, IDC_FOLDER, wxString::FromUTF8(m_target), wxDefaultPosition,
                            FromDIP(wxSize(300, -1)));
    auto* browse = new wxButton(this, IDC_BROWSE, Text(19));
    folderRow->Add(m_edit, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(6));
    folderRow->Add(browse, 0, wxALIGN_CENTER_VERTICAL);
    content->Add(folderRow, 0, wxEXPAND | wxBOTTOM, FromDIP(14));
    auto* space = new wxFlexGridSizer(3, FromDIP(4), FromDIP(8));
    const int labelIds[2] = {1014, 1017};
    const int valueIds[2] = {IDC_REQUIRED, IDC_AVAILABLE};
    const int unitIds[2] = {1018, 1019};
    // Row 0 is the required space and row 1 the available space; UpdateSpaceTexts and the
    // accessors rely on this order. The value column has a fixed width and does not resize itself,
    // so the numbers stay aligned at the right even after being blank.
    for (int i = 0; i < 2; ++i) {
        m_spaceLabels[i] = new wxStaticText(this, labelIds[i], wxString());
        m_spaceValues[i] = new wxStaticText(this, valueIds[i], wxString(), wxDefaultPosition,
                                            FromDIP(wxSize(130, -1)), wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
        m_spaceUnits[i] = new wxStaticText(this, unitIds[i], wxString());
        space->Add(m_spaceLabels[i]);
        space->Add(m_spaceValues[i]);
        space->Add(m_spaceUnits[i]);
    }
    content->Add(space, 0);
    Arrange(content, true);
    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
    // Bound once the space texts exist, since the handler writes to them. The initial folder was
    // set before the binding, so the first update is called by hand.
    m_edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateSpaceTexts(); });
    UpdateSpaceTexts();
    m_edit->SetFocus();
}

// Runs on each change of the folder field, so it has to cope with half-typed paths.
void CInstallationDirectory::UpdateSpaceTexts() {
    const std::string text = m_edit->GetValue().utf8_string();
    std::optional<uint64_t> available;
    // Only an absolute path is measured; a relative one would depend on the current folder.
    if (!text.empty() && text.front() == '/') available = FreeBytesAt(text);
    // With no figure all three columns go blank, labels included, instead of showing a number for
    // another folder.
    if (!available) {
        for (int i = 0; i < 2; ++i) {
            m_spaceLabels[i]->SetLabel(wxString());
            m_spaceValues[i]->SetLabel(wxString());
            m_spaceUnits[i]->SetLabel(wxString());
        }
        return;
    }
    // Kept for OnNext, which compares it with the required space.
    m_available = *available;
    m_spaceLabels[0]->SetLabel(Text(33));
    m_spaceLabels[1]->SetLabel(Text(35));
    m_spaceValues[0]->SetLabel(wxString::FromUTF8(FormatByteCount(m_required)));
    m_spaceValues[1]->SetLabel(wxString::FromUTF8(FormatByteCount(m_available)));
    m_spaceUnits[0]->SetLabel(Text(34));
    m_spaceUnits[1]->SetLabel(Text(34));
    // The texts have changed width, so the grid's columns must be placed anew.
    Layout();
}

void CInstallationDirectory::OnBrowse() {
    wxDirDialog chooser(this, Text(21), wxString::FromUTF8(NearestExistingFolder(m_target)));
    // A chosen folder goes into the caller's string at once, not only when the page ends.
    if (chooser.ShowModal() == wxID_OK) m_target = chooser.GetPath().utf8_string();
    // SetValue, unlike ChangeValue, sends wxEVT_TEXT, so the space texts are updated without a
    // call here.
    m_edit->SetValue(wxString::FromUTF8(m_target));
}

void CInstallationDirectory::OnBack() {
    // Stored unchecked: going back does not require a valid folder, and a page opened again on the
    // same string shows what was typed.
    m_target = m_edit->GetValue().utf8_string();
    End(PAGE_BACK);
}

void CInstallationDirectory::OnNext() {
    m_target = m_edit->GetValue().utf8_string();
    const std::string caption = InstallString(install_msg::kProductName);
    // ValidateTargetPath answers 0 for an accepted path, otherwise the id of the message to show.
    // Returning without End keeps the page open for a correction.
    if (const uint32_t rejected = ValidateTargetPath(m_target)) {
        m_ui.Warn(rejected, caption, InstallString(rejected));
        return;
    }
    // Asked only when space is short: 50 MB required with 40 MB available asks, equal amounts pass
    // without a question. Answering No leaves the page open.
    if (m_required > m_available && !m_ui.Ask(36, caption, InstallString(36))) return;
    End(PAGE_NEXT);
}

// ---- CFolderSelectionDialog

CFolderSelectionDialog::CFolderSelectionDialog(wxWindow* parent, std::string& folderName,
                                               const std::string& programsFolder, bool desktop,
                                               bool desktopOffered)
    : CInstallerPage(parent, 134, 37), m_name(folderName), m_desktop(desktop && desktopOffered) {
    const int wrap = FromDIP(400);
    auto* content = new wxBoxSizer(wxVERTICAL);
    content->Add(Label(this, 1022, Text(38) + Text(install_msg::kProductName) + Text(39), wrap), 0, wxBOTTOM,
                 FromDIP(10));
    content->Add(Label(this, 1023, Text(40), 0), 0, wxBOTTOM, FromDIP(4));
    m_edit = new wxTextCtrl(this, IDC_NAME, wxString::FromUTF8(m_name));
    content->Add(m_edit, 0, wxEXPAND | wxBOTTOM, FromDIP(10));
    content->Add(Label(this, 1024, Text(41), 0), 0, wxBOTTOM, FromDIP(4));
    // The list sorts itself, since a folder is read in no particular order.
    m_list = new wxListBox(this, IDC_LIST, wxDefaultPosition, FromDIP(wxSize(-1, 120)), 0, nullptr,
                           wxLB_SINGLE | wxLB_SORT);
    content->Add(m_list, 1, wxEXPAND | wxBOTTOM, FromDIP(10));
    m_check = new wxCheckBox(this, IDC_DESKTOP, Text(42));
    m_check->SetValue(m_desktop);
    m_check->Enable(desktopOffered);
    content->Add(m_check, 0);
    Arrange(content, true);

    // The existing program folders.
    wxDir folder;
    // Checked before opening because wxDir::Open reports a missing folder through wx's log, which
    // a windowed program shows in a box. A missing folder just leaves the list empty.
    if (wxDir::Exists(wxString::FromUTF8(programsFolder)) &&
        folder.Open(wxString::FromUTF8(programsFolder))) {
        wxString name;
        // wxDIR_DIRS alone leaves out plain files and hidden folders.
        for (bool more = folder.GetFirst(&name, wxString(), wxDIR_DIRS); more; more = folder.GetNext(&name))
            m_list->Append(name);
    }
    // Picking an existing folder copies its name into the edit field, which OnNext and OnBack
    // read. The user can still change it there.
    m_list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& event) {
        m_name = event.GetString().utf8_string();
        m_edit->SetValue(event.GetString());
    });
    m_check->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) { m_desktop = event.IsChecked(); });
    m_edit->SetFocus();
}

void CFolderSelectionDialog::OnBack() {
    m_name = m_edit->GetValue().utf8_string();
    End(PAGE_BACK);
}

// The edit field decides, whether the name was typed or picked. It is passed on as it stands, even
// when empty.
void CFolderSelectionDialog::OnNext() {
    m_name = m_edit->GetValue().utf8_string();
    End(PAGE_NEXT);
}

// ---- CFileCopyDialog

CFileCopyDialog::CFileCopyDialog(wxWindow* parent, bool* cancelRequest)
    : wxDialog(parent, 139, Text(54)), m_cancelRequest(cancelRequest), m_timer(this, 1) {
    RaiseWhenShown(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    const int gap = FromDIP(10);
    column->Add(
        new wxStaticText(this, 1031, wxString::FromUTF8("Copying the application files. Please wait.")), 0,
        wxALL, gap);
    // Fixed in width, so changing file names do not shift the window; a long path loses its middle
    // and keeps its beginning and file name.
    m_file = new wxStaticText(this, IDC_FILE, wxString(), wxDefaultPosition, FromDIP(wxSize(420, -1)),
                              wxST_ELLIPSIZE_MIDDLE | wxST_NO_AUTORESIZE);
    column->Add(m_file, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap);
    m_fileBar = new wxGauge(this, IDC_FILE_BAR, 100);
    column->Add(m_fileBar, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
    m_mainBar = new wxGauge(this, IDC_MAIN_BAR, 100);
    column->Add(m_mainBar, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_percent = new wxStaticText(this, IDC_PERCENT, wxString::FromUTF8(FormatPercent(0)));
    m_time = new wxStaticText(this, IDC_TIME, wxString());
    // Room is reserved for a long time text (99 * 3600 = 356400) and below for "100" percent,
    // because later label changes do not lay the row out again.
    m_time->SetMinSize(m_time->GetTextExtent(wxString::FromUTF8(FormatTimeLeft(99 * 3600))));
    m_percent->SetMinSize(m_percent->GetTextExtent(wxString::FromUTF8(FormatPercent(100))));
    row->Add(m_percent, 0, wxALIGN_CENTER_VERTICAL);
    row->AddStretchSpacer();
    row->Add(m_time, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    auto* cancel = new wxButton(this, wxID_CANCEL, Text(8));
    row->Add(cancel, 0);
    column->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
    SetSizerAndFit(column);
    // Hidden only after the fit, so the window is already tall enough for the file bar and need
    // not grow when ShowFileBar brings it in.
    m_fileBar->Hide();
    Layout();
    CentreOnScreen();

    // Cancel and Esc set the request, which the copy engine asks about; the dialog stays.
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The flag belongs to the caller and may be absent; when given, it must outlive the
        // dialog. The click is not skipped, as the default handling of wxID_CANCEL would close the
        // dialog.
        if (m_cancelRequest) *m_cancelRequest = true;
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (m_cancelRequest) *m_cancelRequest = true;
        // A forced close cannot be vetoed, and trying to is an error in wx. In both cases the
        // event ends here and the dialog is left for DestroyCopyDialog to remove.
        if (event.CanVeto()) event.Veto();
    });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTick(); });
    m_timer.Start(1000);
}

CFileCopyDialog::~CFileCopyDialog() {
    // Stopped first, so that no tick arrives while the members are being destroyed.
    m_timer.Stop();
}

void CFileCopyDialog::SetFileText(const std::string& text) {
    m_file->SetLabel(wxString::FromUTF8(text));
}

// Only the state and the percent displays change here; the time text is renewed by OnTick from the
// same state. The gauge was made with range 100, so Percent() has to stay within it.
void CFileCopyDialog::SetProgress(uint64_t done, uint64_t total) {
    m_state.SetProgress(done, total);
    m_percent->SetLabel(wxString::FromUTF8(m_state.PercentText()));
    m_mainBar->SetValue(int(m_state.Percent()));
}

void CFileCopyDialog::ShowFileBar() {
    m_fileBar->Show();
    // A hidden window takes no room in a sizer, so the rows below move when the bar appears or
    // goes.
    Layout();
}

void CFileCopyDialog::HideFileBar() {
    m_fileBar->Hide();
    Layout();
}

void CFileCopyDialog::SetFilePosition(uint32_t percent) {
    // Capped to the gauge's range: 130 is shown as 100.
    m_fileBar->SetValue(int(std::min<uint32_t>(percent, 100)));
}

void CFileCopyDialog::OnTick() {
    // Tick is told whether a cancel is pending, and its answer decides whether the time label is
    // rewritten.
    if (m_state.Tick(m_cancelRequest && *m_cancelRequest))
        m_time->SetLabel(wxString::FromUTF8(m_state.TimeText()));
}

// ---- WxProductInstallerUi

WxProductInstallerUi::WxProductInstallerUi(wxWindow* owner, std::string programsFolder, bool desktopOffered)
    : m_owner(owner), m_programsFolder(std::move(programsFolder)), m_desktopOffered(desktopOffered) {}

WxProductInstallerUi::~WxProductInstallerUi() {
    // Covers an installation that ends with the copy dialog still open. The owner window must
    // still exist at this point.
    DestroyCopyDialog();
}

void WxProductInstallerUi::Warn(uint32_t, const std::string& caption, const std::string& text) {
    wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK | wxICON_WARNING, m_owner);
}

// Questions other than the abort one keep wx's default button, which is Yes.
bool WxProductInstallerUi::Ask(uint32_t id, const std::string& caption, const std::string& text) {
    // Whether to abort the copy, which takes back everything written: a key pressed by chance answers No.
    const long noDefault = id == install_msg::kAbortInstallation ? wxNO_DEFAULT : 0;
    return wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption),
                        wxYES_NO | wxICON_QUESTION | noDefault, m_owner) == wxYES;
}

void WxProductInstallerUi::Fail(uint32_t, const std::string& caption, const std::string& text) {
    wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK | wxICON_ERROR, m_owner);
}

bool WxProductInstallerUi::CreateCopyDialog(bool* cancelRequest) {
    // At most one copy dialog is open; an earlier one is removed before its pointer is
    // overwritten.
    DestroyCopyDialog();
    m_copy = new CFileCopyDialog(m_owner, cancelRequest);
    m_copy->Show();
    // Lets the dialog be drawn before the copying occupies the thread.
    ProcessMessages();
    return true;
}

void WxProductInstallerUi::DestroyCopyDialog() {
    if (!m_copy) return;
    // Gone from the screen at once: the installer may wait for a child program (Regwell) next, and a window
    // only marked for deletion would stay there, frozen, until then.
    m_copy->Hide();
    m_copy->Destroy();
    // Cleared before messages are processed, so a call that arrives meanwhile finds no dialog
    // rather than one awaiting deletion.
    m_copy = nullptr;
    ProcessMessages();
}

void WxProductInstallerUi::SetFileText(const std::string& text) {
    // This and the following calls do nothing while no copy dialog is open, so the caller need not
    // keep track of it.
    if (m_copy) m_copy->SetFileText(text);
}

void WxProductInstallerUi::SetProgress(uint64_t done, uint64_t total) {
    if (m_copy) m_copy->SetProgress(done, total);
}

void WxProductInstallerUi::ShowFileBar() {
    if (m_copy) m_copy->ShowFileBar();
}

void WxProductInstallerUi::HideFileBar() {
    if (m_copy) m_copy->HideFileBar();
}

void WxProductInstallerUi::SetFilePosition(uint32_t percent) {
    if (m_copy) m_copy->SetFilePosition(percent);
}

void WxProductInstallerUi::ProcessMessages() {
    // The argument true makes a nested call return quietly; wx otherwise treats yielding within a
    // yield as an error. The application object is tested because there may be none.
    if (wxTheApp) wxTheApp->Yield(true);
}

namespace {
// Reduces whatever ended a page to the known codes: 20 stays 20, while an unexpected value such as
// wxID_CANCEL becomes PAGE_OTHER.
int PageResult(int code) {
    return code == PAGE_NEXT || code == PAGE_BACK || code == PAGE_CANCEL ? code : PAGE_OTHER;
}
}  // namespace

int WxProductInstallerUi::RunWelcomePage() {
    CWelcomeDialog page(m_owner);
    const int code = page.ShowModal();
    // This page has no Back button, so PAGE_BACK is not accepted as an answer here.
    return code == PAGE_NEXT || code == PAGE_CANCEL ? code : PAGE_OTHER;
}

int WxProductInstallerUi::RunDirectoryPage(std::string& target, uint64_t required) {
    // The page edits `target` by reference, and it gets this object so that its warning and
    // question appear as the installer's own boxes.
    CInstallationDirectory page(m_owner, target, required, *this);
    return PageResult(page.ShowModal());
}

int WxProductInstallerUi::RunFolderPage(std::string& folderName, bool& desktop) {
    CFolderSelectionDialog page(m_owner, folderName, m_programsFolder, desktop, m_desktopOffered);
    const int code = PageResult(page.ShowModal());
    // The name reaches the caller by reference, but the tick was passed by value and must be
    // copied back. Back and Cancel copy it too; any other end leaves the caller's value alone.
    if (code != PAGE_OTHER) desktop = page.Desktop();
    return code;
}

namespace installer_windows {

int RunInstallation(const InstallEnvironment& environment) {
    const std::string& self = environment.executable;
    // The folder has no trailing slash: "/cd/Quarnel/Install" gives "/cd/Quarnel". A file directly
    // under the root, or a path without a slash, gives an empty text.
    const std::string folder = self.substr(0, self.rfind('/') == std::string::npos ? 0 : self.rfind('/'));
    std::optional<std::string> versionFile;
    std::string text;
    // The version file is optional: if it cannot be read, the caption is made without it.
    if (ReadWholeFile(FindFileAnyCase(folder, install_names::kVersionFile), text, 1 << 20))
        versionFile = text;

    // While another installer runs, this one says so in a box of its own in the middle of the screen: a
    // background of its own would cover the other installer's page.
    {
        // This lock object serves only the test and is gone at the end of the block, before the
        // manager is created.
        const CInstanceLock other(environment.lockFolder, install_names::kInstanceLock);
        if (other.AlreadyExists()) {
            ShowCentredBox(Text(install_msg::kAnotherSetupRuns), Text(install_msg::kProductName),
                           wxOK | wxICON_ERROR);
            return 1;
        }
    }
    // Allocated with new because wx deletes a top-level window itself after Destroy.
    auto* background = new CBackgroundWindow(versionFile);
    // The whole screen, also where no window manager maximises.
    background->SetSize(wxGetClientDisplayRect());
    background->Maximize();
    background->Show();
    // A window manager places a new window where it likes; the background belongs at the screen's corner.
    background->SetSize(wxGetClientDisplayRect());
    wxTheApp->SetTopWindow(background);
    // Has the background drawn before the first page opens over it.
    wxTheApp->Yield(true);
    bool done = false;
    {
        // The block ends the manager and then the interface before the background is destroyed,
        // since the interface's destructor may still have to remove a copy dialog owned by that
        // window. An empty desktop path means no shortcut is offered.
        WxProductInstallerUi ui(background, environment.ProgramsFolder(), !environment.desktop.empty());
        CQuarnelInstallManager manager(ui, environment);
        done = manager.Install();
    }
    background->Destroy();
    // Destroy only queues the window for deletion, so pending events are processed once more
    // before returning.
    wxTheApp->Yield(true);
    return done ? 0 : 1;
}

}  // namespace installer_windows
