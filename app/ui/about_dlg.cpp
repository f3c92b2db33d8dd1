// The About box and its credits ticker.
#include "app/ui/about_dlg.h"

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
// The generic link control builds on the declarations of the native one.
#include <wx/hyperlink.h>

#include <wx/generic/hyperlink.h>
#include <wx/generic/statbmpg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "document/ui/dialog_bases.h"
#include "common/stringtable.h"
#include "common/sysservices.h"
#include "common/ui/commands.h"
#include "common/ui/help_viewer.h"
#include "common/ui/images.h"

const char* const kQrVersionText = "3.0";
const char* const kQrLegalNotice = "Copyright (C) Orvane Inc. All rights reserved.";
const char* const kQrAuthors = "the Quarnel maintainers";
const char* const kQrWebPage = "https://quarnel.example.org/";

namespace {

constexpr uint32_t IDS_QR_PROGRAM_NAME = 128;
// Milliseconds, as wxTimer takes them: at most 100 steps a second.
constexpr int kTickerInterval = 10;
constexpr int kTickerWidth = 320;
constexpr int kTickerHeight = 40;
// The link's colours: unvisited blue, visited purple.
const wxColour kLinkColour(0, 0, 238);
const wxColour kVisitedColour(85, 26, 139);

const QrHelpContextRegistration kAboutDlgHelp({CAboutDlg::IDD});

// Keeps a timer step from running inside another (a step may pump events while it draws).
bool g_tickerStepRunning = false;

std::string ProgramName() {
    return QrLoadString(IDS_QR_PROGRAM_NAME);
}

}  // namespace

std::string QrCreditsSentence(const std::string& programName) {
    // The date and time are those of compiling this source file, so rebuilding other files alone
    // does not change them.
    return programName + " is written by : " + kQrAuthors + ". Build " + __DATE__ + " " + __TIME__;
}

// ---- ticker ------------------------------------------------------------------------------------------

CRunningString::CRunningString(wxWindow* parent, wxWindowID id, const wxSize& size, std::string text,
                               int interval)
    : wxWindow(parent, id, wxDefaultPosition, size, wxBORDER_NONE),
      m_text(std::move(text)),
      m_interval(interval),
      m_timer(this, kTimerId) {
    SetMinSize(size);
    // Tells wxWidgets that the paint handler covers the whole area, so the background is not
    // erased first and the moving text does not flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CRunningString::OnPaint, this);
    // The timer was given this window and kTimerId in the initialiser list; the binding must use
    // the same id or no step arrives.
    Bind(wxEVT_TIMER, &CRunningString::OnTimer, this, kTimerId);
    Hide();
}

CRunningString::~CRunningString() {
    m_timer.Stop();
}

// Draws the whole strip once into m_picture, so that each later step only copies a slice of it at
// a new offset. The answer is false when the ticker already runs, when m_motion refuses the
// measured sizes or when the timer cannot start.
bool CRunningString::Start() {
    if (m_motion.IsRunning()) return false;
    const wxSize window = GetSize();
    wxClientDC measure(this);
    // The same font is set again for the drawing below; with another one the measured extent, from
    // which m_motion works, would not fit the text.
    measure.SetFont(wxSystemSettings::GetFont(wxSYS_SYSTEM_FONT));
    // Leading spaces are neither measured nor drawn, and a text of spaces alone gives an empty
    // string. m_motion still receives the text whole.
    const size_t first = m_text.find_first_not_of(' ');
    const wxString shown = first == std::string::npos ? wxString() : wxString::FromUTF8(m_text.substr(first));
    const wxSize text = measure.GetTextExtent(shown);
    if (!m_motion.Start(m_text, window.x, window.y, text.x, text.y)) return false;

    // The film strip: button face, an edge line at the top and bottom, the text, the perforations.
    m_picture = wxBitmap(m_motion.PictureWidth(), window.y);
    {
        // The block ends this DC and so releases the bitmap before Draw selects it into another
        // one.
        wxMemoryDC dc(m_picture);
        dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
        dc.Clear();
        dc.SetPen(*wxBLACK_PEN);
        dc.DrawLine(0, 0, m_motion.PictureWidth(), 0);
        // Rows count from 0, so a window 40 high has its lower edge on row 39. wxDC leaves out a
        // line's end point, so the line stops at the last column of the picture.
        dc.DrawLine(0, window.y - 1, m_motion.PictureWidth(), window.y - 1);
        dc.SetFont(wxSystemSettings::GetFont(wxSYS_SYSTEM_FONT));
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetTextForeground(*wxBLACK);
        dc.DrawText(shown, m_motion.TextX(), m_motion.TextY());
        dc.SetBrush(*wxBLACK_BRUSH);
        for (const auto& [top, bottom] : m_motion.Perforations()) {
            for (const CQrTickerMotion::Rect& r : {top, bottom})
                dc.DrawRectangle(r.left, r.top, r.right - r.left, r.bottom - r.top);
        }
    }
    Show();
    Refresh();
    if (!m_timer.Start(m_interval)) {
        // Undoes the steps above: the motion is stopped, the picture dropped and the window hidden
        // again.
        Stop();
        return false;
    }
    return true;
}

// Runs both when the user switches the ticker off and when Step finds the motion at its end.
// Without a picture Draw returns at once, so a late paint event does nothing.
void CRunningString::Stop() {
    m_timer.Stop();
    m_motion.Stop();
    m_picture = wxBitmap();
    Hide();
}

void CRunningString::Draw(wxDC& dc) {
    if (!m_picture.IsOk()) return;
    wxMemoryDC source(m_picture);
    const wxSize size = GetClientSize();
    // Copies the visible slice: with an offset of 25 and a client width of 320, columns 25 to 344
    // of the strip appear.
    dc.Blit(0, 0, size.x, size.y, &source, m_motion.Offset(), 0);
}

void CRunningString::Step() {
    // A step that arrives while another runs is dropped, not queued. The flag is shared by all
    // tickers in the process, so every way out after it is set must clear it.
    if (g_tickerStepRunning || !m_motion.IsRunning()) return;
    g_tickerStepRunning = true;
    m_motion.Step();
    if (m_motion.IsRunning()) {
        // Draws straight to the window instead of waiting for a paint event; OnPaint serves the
        // times when the window system asks for a redraw.
        wxClientDC dc(this);
        Draw(dc);
    } else {
        Stop();
    }
    g_tickerStepRunning = false;
}

void CRunningString::OnPaint(wxPaintEvent&) {
    // A paint handler must create its wxPaintDC even when Draw has nothing to show, since that is
    // what marks the area as painted.
    wxPaintDC dc(this);
    Draw(dc);
}

void CRunningString::OnTimer(wxTimerEvent&) {
    Step();
}

// ---- About box ---------------------------------------------------------------------------------------

CAboutDlg::CAboutDlg(wxWindow* parent)
    : COrvDialog(parent, IDD, wxString::Format("About %s", wxString::FromUTF8(ProgramName()))) {
    const wxString name = wxString::FromUTF8(ProgramName());
    // The nested sizers pass to this one as they are added, and it passes to the dialog in
    // SetSizerAndFit. The controls belong to the dialog as their parent, so nothing is deleted
    // here.
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* head = new wxBoxSizer(wxHORIZONTAL);
    wxBitmap icon = QrLoadImage(kBannerBitmapId, wxSize(48, 48));
    // An empty bitmap of the same size keeps the layout and leaves a place to double-click when
    // the image cannot be loaded.
    if (!icon.IsOk()) icon = wxBitmap(48, 48);
    // A generic bitmap: GTK's own gets no mouse events, and the icon takes Shift+double-click.
    m_icon = new wxGenericStaticBitmap(this, kIconId, icon);
    head->Add(m_icon, 0, wxALL, 10);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    m_version = new wxStaticText(this, kVersionId, wxString::Format("%s Version ", name) + kQrVersionText);
    texts->Add(m_version, 0, wxBOTTOM, 6);
    texts->Add(new wxStaticText(this, kLegalId, wxString::FromUTF8(kQrLegalNotice)), 0);
    head->Add(texts, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
    top->Add(head, 0, wxEXPAND);

    top->Add(new wxStaticLine(this, 6007), 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    m_ticker = new CRunningString(this, kTickerId, wxSize(kTickerWidth, kTickerHeight),
                                  QrCreditsSentence(ProgramName()), kTickerInterval);
    // The ticker's place stays while it is hidden, so the box does not change its size when it starts.
    top->Add(m_ticker, 0, wxALIGN_CENTER | wxALL | wxRESERVE_SPACE_EVEN_IF_HIDDEN, 8);

    auto* web = new wxBoxSizer(wxHORIZONTAL);
    web->Add(new wxStaticText(this, wxID_ANY, "Web Page:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_link = new wxGenericHyperlinkCtrl(this, kLinkId, kQrWebPage, kQrWebPage);
    m_link->SetNormalColour(kLinkColour);
    m_link->SetHoverColour(kLinkColour);
    m_link->SetVisitedColour(kVisitedColour);
    web->Add(m_link, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(web, 0, wxALL, 10);
    top->Add(new wxStaticLine(this, 6008), 0, wxEXPAND | wxLEFT | wxRIGHT, 10);

    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    top->Add(ok, 0, wxALIGN_RIGHT | wxALL, 10);
    // Comes after the last control is added, because the fit counts only what the sizer holds by
    // then.
    SetSizerAndFit(top);

    m_icon->Bind(wxEVT_LEFT_DCLICK, &CAboutDlg::OnIconDoubleClick, this);
    m_link->Bind(wxEVT_HYPERLINK, &CAboutDlg::OnLink, this);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ToggleTicker(); }, qrcmd::WxId(qrcmd::kAboutTicker));
    wxAcceleratorEntry keys[] = {{wxACCEL_CTRL, 'I', qrcmd::WxId(qrcmd::kAboutTicker)}};
    SetAcceleratorTable(wxAcceleratorTable(1, keys));
    CentreOnParent();
}

void CAboutDlg::OnInitDialog() {
    COrvDialog::OnInitDialog();
    // The zoom font is on the texts: they are measured again and the box fits them.
    QrFitControlsToZoomFont(this);
    // The fit may have changed the size the constructor centred, so the box is centred again.
    CentreOnParent();
}

wxString CAboutDlg::GetVersionLine() const {
    return m_version->GetLabel();
}

void CAboutDlg::ToggleTicker() {
    // A ticker that ran to its end has stopped itself, so the next toggle starts it anew. A failed
    // start shows no message; the ticker just stays hidden.
    if (m_ticker->IsRunning())
        m_ticker->Stop();
    else
        m_ticker->Start();
}

void CAboutDlg::OnIconDoubleClick(wxMouseEvent& event) {
    if (event.ShiftDown()) ToggleTicker();
}

void CAboutDlg::OpenLink() {
    // Marked by hand, because OnLink takes the place of the control's own click handling.
    m_link->SetVisited(true);
    m_link->Refresh();
    // Repaints now instead of with the next paint event, so the visited colour shows before the
    // opener is called.
    m_link->Update();
    // The desktop's opener, given the address as an argument of its own.
    OpenWithDesktop(m_link->GetURL().utf8_string());
}

void CAboutDlg::OnLink(wxHyperlinkEvent&) {
    // Handled here: the control's own handling would open the address itself.
    OpenLink();
}
