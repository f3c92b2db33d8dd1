/*
 * Lays out, feeds and tears down the progress windows. CWxProgressHost::MakeWindow builds a box
 * around a dialog object and returns a WxProgressWindow, through which the progress code shows,
 * refreshes and ends it. The box pulls its data: timer ticks and StateChanged calls read the
 * dialog object and copy what they find into the controls. The box does not own that object, so
 * Detach has to cut the link before it dies; from then on the handlers find a null pointer and
 * leave it alone.
 */
#include "common/ui/progress_wx.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "common/exceptions.h"
#include "common/ui/images.h"

namespace {
constexpr int kStepTextWidth = 320;
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// CQrProgressBox

CQrProgressBox::CQrProgressBox(wxTopLevelWindow* mainWindow, CQrNullPercentDialogWithWindow& dialog)
    : COrvDialog(mainWindow, static_cast<int>(dialog.GetTemplateId()), wxString(),
                 wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_dialog(&dialog),
      m_percentDialog(dynamic_cast<CQr32PercentDialog*>(&dialog)),
      m_freqDialog(dynamic_cast<CQr32FreqPercentDialog*>(&dialog)),
      m_counterDialog(dynamic_cast<CCounterDialog*>(&dialog)),
      m_main(mainWindow),
      m_timer(this, CQr32PercentDialog::kTimerId) {
    // The casts above decide the layout: a kind the dialog object does not have leaves its pointer
    // null, its controls are not made, and later code tests the pointers before it uses them.
    unsigned stepId = 0;
    if (auto* steps = dynamic_cast<CQrStepTextDialog*>(&dialog)) stepId = steps->GetStepTextId();

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    if (m_freqDialog) {
        m_icon = new CQrAnimatedIcon(this, static_cast<int>(m_freqDialog->GetIconControlId()));
        row->Add(m_icon, 0, wxALIGN_TOP | wxRIGHT, 12);
    }
    auto* texts = new wxBoxSizer(wxVERTICAL);
    m_stepText = new wxStaticText(this, stepId ? static_cast<int>(stepId) : wxID_STATIC, wxString(),
                                  wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    m_stepText->SetMinSize(wxSize(kStepTextWidth, -1));
    texts->Add(m_stepText, 0, wxEXPAND | wxBOTTOM, 8);
    if (m_percentDialog) {
        auto* barRow = new wxBoxSizer(wxHORIZONTAL);
        m_bar = new COrvProgressCtrl(this, static_cast<int>(m_percentDialog->GetBarId()));
        m_percentText = new wxStaticText(this, static_cast<int>(m_percentDialog->GetPercentTextId()), "100%",
                                         wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
        // The label was made with "100%" so that its best size is that of the widest text. Fixing
        // this size before the label is emptied keeps the bar from changing width as the digits
        // grow.
        m_percentText->SetMinSize(m_percentText->GetBestSize());
        m_percentText->SetLabel(wxString());
        barRow->Add(m_bar, 1, wxALIGN_CENTER_VERTICAL);
        barRow->Add(m_percentText, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
        texts->Add(barRow, 0, wxEXPAND);
    }
    if (m_counterDialog) {
        m_counterText = new wxStaticText(this, static_cast<int>(m_counterDialog->GetCounterId()), wxString(),
                                         wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
        m_counterText->SetMinSize(wxSize(kStepTextWidth, -1));
        texts->Add(m_counterText, 0, wxEXPAND);
    }
    row->Add(texts, 1, wxEXPAND);
    top->Add(row, 1, wxEXPAND | wxALL, 12);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
    buttons->AddStretchSpacer();
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);

    Bind(wxEVT_TIMER, &CQrProgressBox::OnTimer, this, CQr32PercentDialog::kTimerId);
    Bind(wxEVT_BUTTON, &CQrProgressBox::OnCancelButton, this, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, &CQrProgressBox::OnClose, this);
    // This handler sits on another window, which can outlive the box, so the destructor has to
    // unbind it.
    if (m_main) m_main->Bind(wxEVT_ICONIZE, &CQrProgressBox::OnMainIconize, this);
}

CQrProgressBox::~CQrProgressBox() {
    m_timer.Stop();
    if (m_main) m_main->Unbind(wxEVT_ICONIZE, &CQrProgressBox::OnMainIconize, this);
}

// Stops the timer and gives the main window its icons back before the pointers go. A second call
// is harmless, which matters because both End and the destructor of WxProgressWindow make one.
void CQrProgressBox::Detach() {
    m_timer.Stop();
    RestoreMainIcon();
    m_dialog = nullptr;
    m_percentDialog = nullptr;
    m_freqDialog = nullptr;
    m_counterDialog = nullptr;
}

void CQrProgressBox::OnInitDialog() {
    COrvDialog::OnInitDialog();
    if (!m_dialog) return;
    SetTitle(wxString::FromUTF8(m_dialog->GetCaption()));
    RefreshState();
    if (m_counterText) m_counterText->SetLabel("0");
    if (m_percentDialog) {
        m_bar->Reset();
        m_percentText->SetLabel("0%");
        // The percent and the animation are drawn from ticks alone, so a percent box without a
        // timer would stand still; it counts as an error.
        if (!m_timer.Start(CQr32PercentDialog::kTimerMilliseconds))
            throw CException("no timer for the progress box");
        if (m_freqDialog) {
            m_frames.clear();
            for (unsigned i = 0; i < CQrAnimationFrames::kFrameCount; ++i)
                m_frames.push_back(QrLoadImage(static_cast<int>(m_freqDialog->GetFirstIconId() + i), m_icon->GetSize()));
            m_icon->SetFrames(m_frames);
            wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
            // A white button face is replaced by light grey as the background of the strip.
            if (face == *wxWHITE) face = wxColour(192, 192, 192);
            m_icon->Prepare(face, true);
            if (m_main) {
                // Taken before a tick can put an animation frame in their place; RestoreMainIcon
                // needs the originals.
                m_mainIcons = m_main->GetIcons();
                m_mainIconRemembered = true;
            }
        }
        // Called last, when the bar, the timer and the frames are ready.
        m_percentDialog->OnWindowInitialised();
    } else {
        // Step and counter texts that workers record are drawn on the same period.
        m_timer.Start(CQr32PercentDialog::kTimerMilliseconds);
    }
}

void CQrProgressBox::RefreshState() {
    if (!m_dialog) return;
    // The version is read before the texts. A change that lands in between leaves the stored
    // number behind the real one, so the next tick draws again; the other order could miss that
    // change.
    m_seenVersion = m_dialog->GetStateVersion();
    std::string step;
    m_dialog->GetStepText(step);
    const wxString label = wxString::FromUTF8(step);
    // Setting the label only when it differs spares a repaint on ticks that bring no new step.
    if (m_stepText->GetLabel() != label) m_stepText->SetLabel(label);
    if (m_counterDialog)
        if (std::optional<std::string> count = m_counterDialog->TakeCounterText())
            m_counterText->SetLabel(wxString::FromUTF8(*count));
}

void CQrProgressBox::OnTimerTick() {
    if (!m_dialog) return;
    // A counter box refreshes on every tick, whether or not the version moved; other boxes wait
    // for a new version.
    if (m_dialog->GetStateVersion() != m_seenVersion || m_counterDialog) RefreshState();
    if (!m_percentDialog) return;
    // The dialog object decides when a percent box is finished; its box then stops its own timer.
    // Boxes without a percent keep ticking until Detach.
    if (!m_percentDialog->TimerRunning()) {
        m_timer.Stop();
        return;
    }
    const CQrPercentState::Tick tick = m_percentDialog->OnTimerTick();
    // The reset goes before the percent: the bar does not move back, so a new run from 5 after an
    // old 80 would otherwise show nothing.
    if (tick.resetBar) m_bar->Reset();
    if (tick.percent) {
        m_percentText->SetLabel(wxString::FromUTF8(CQrPercentState::PercentText(*tick.percent)));
        m_bar->SetPercent(*tick.percent);
    }
    if (m_freqDialog) {
        if (std::optional<int> frame = m_freqDialog->TakeFrameChange()) {
            m_icon->ShowFrame(*frame);
            // A minimised program shows the animation as its own icon.
            if (m_main && m_main->IsIconized() && *frame < static_cast<int>(m_frames.size()) &&
                m_frames[*frame].IsOk()) {
                wxIcon icon;
                icon.CopyFromBitmap(m_frames[*frame]);
                m_main->SetIcon(icon);
                m_mainIconChanged = true;
            }
        }
    }
}

// Acts only if a frame really replaced the icon, and clears the flag so that a repeated call does
// nothing.
void CQrProgressBox::RestoreMainIcon() {
    if (m_main && m_mainIconRemembered && m_mainIconChanged) {
        m_main->SetIcons(m_mainIcons);
        m_mainIconChanged = false;
    }
}

void CQrProgressBox::OnTimer(wxTimerEvent&) { OnTimerTick(); }

// The event is not skipped, so the standard Cancel handling does not close the box; it stays until
// its dialog object ends it.
void CQrProgressBox::OnCancelButton(wxCommandEvent&) {
    if (m_dialog) m_dialog->ConfirmCancel();
}

void CQrProgressBox::OnClose(wxCloseEvent& event) {
    // Closing the box is its Cancel; the box itself goes with its dialog object.
    if (event.CanVeto()) event.Veto();
    if (m_dialog) m_dialog->ConfirmCancel();
}

void CQrProgressBox::OnMainIconize(wxIconizeEvent& event) {
    event.Skip();
    // Only a restore is passed on to the dialog object, not a minimise.
    if (m_dialog && !event.IsIconized()) m_dialog->OnActivateApp();
}

// ---------------------------------------------------------------------------------------------------------
// CWxProgressHost

class WxProgressWindow : public ProgressWindow {
public:
    WxProgressWindow(CWxProgressHost& host, CQrProgressBox* box) : m_host(host), m_box(box) {}
    ~WxProgressWindow() override {
        // A newer box may have taken this place already; then the pointer has to stay.
        if (m_host.m_lastBox == m_box) m_host.m_lastBox = nullptr;
        // Detach goes first: Destroy can put the deletion off until pending events are handled,
        // and those must no longer reach the dialog object.
        m_box->Detach();
        m_box->Hide();
        m_box->Destroy();
    }
    void Show() override { m_box->Show(); }
    void StateChanged() override { m_box->RefreshState(); }
    void HoldFinalState() override {
        if (!m_box->IsShown() || m_host.m_finalStateHoldMs <= 0) return;
        m_box->RefreshState();
        // Update paints at once. The sleep below blocks the interface thread, so an ordinary
        // repaint would come only after the hold.
        m_box->Update();
        wxMilliSleep(static_cast<unsigned long>(m_host.m_finalStateHoldMs));
    }
    void End() override {
        // Hides the box but keeps it alive; it is destroyed together with this object.
        m_box->Detach();
        m_box->Hide();
    }

private:
    CWxProgressHost& m_host;
    CQrProgressBox* m_box;
};

// A window that was set wins. Otherwise the application's top window is looked up on every call,
// and the result is null when there is no application or that window is not a top-level one, so
// callers have to test it.
wxTopLevelWindow* CWxProgressHost::MainWindow() const {
    if (m_main) return m_main;
    return wxTheApp ? dynamic_cast<wxTopLevelWindow*>(wxTheApp->GetTopWindow()) : nullptr;
}

std::unique_ptr<ProgressWindow> CWxProgressHost::MakeWindow(CQrNullPercentDialogWithWindow& dialog, bool visible) {
    auto* box = new CQrProgressBox(MainWindow(), dialog);
    // Runs for hidden boxes too, so that a later Show finds the title, the texts and the timer in
    // place.
    box->InitDialog();
    if (visible) box->Show();
    m_lastBox = box;
    return std::make_unique<WxProgressWindow>(*this, box);
}

bool CWxProgressHost::IsMainWindowIconic() {
    wxTopLevelWindow* main = MainWindow();
    return main && main->IsIconized();
}

void CWxProgressHost::EnableMainWindow(bool enable) {
    if (wxTopLevelWindow* main = MainWindow()) main->Enable(enable);
}

std::string CWxProgressHost::ApplicationName() {
    return wxTheApp ? wxTheApp->GetAppDisplayName().utf8_string() : std::string("Quarnel");
}
