/*
 * Puts the banner on screen, paints it and takes it down again. Construction creates the window,
 * measures texts and picture into m_layout, shows the window, paints it at once and only then
 * starts listening for modal dialogs. Paint events arrive at the window, which hands them to the
 * banner to draw from the stored layout; measuring and drawing both use BannerDrawnText, so the
 * boxes match the text drawn. Destruction waits while the window can still repaint, then Close
 * cuts the link between the two. Without a window, m_window stays null and showing, painting and
 * the dialog hook are skipped.
 */
#include "common/ui/banner_wnd.h"

#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/modalhook.h>
#include <wx/settings.h>

#include "common/thread.h"
#include "common/ui/images.h"

// The frame starts at 1 x 1 pixel; LayOut gives it its real size before it is shown.
class CBannerWindow : public wxFrame {
public:
    CBannerWindow(CBanner& banner, const wxString& title)
        : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(1, 1),
                  wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR | wxBORDER_SIMPLE),
          m_banner(&banner) {
        // wxAutoBufferedPaintDC in CBanner::Paint requires this style; it also stops the system
        // from erasing the background before each paint, which would flicker.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        SetCursor(wxCursor(wxCURSOR_WAIT));
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            if (m_banner) m_banner->Paint(this);
        });
    }
    // Must run before the banner goes away: a paint event arriving later then finds null and draws
    // nothing.
    void Detach() { m_banner = nullptr; }

private:
    CBanner* m_banner;
};

// Hides the banner when a modal dialog opens; the dialog itself goes on as it would.
class CBannerDialogHook : public wxModalDialogHook {
public:
    explicit CBannerDialogHook(CBanner& banner) : m_banner(banner) { Register(); }
    ~CBannerDialogHook() override { Unregister(); }

protected:
    int Enter(wxDialog*) override {
        m_banner.StepAside();
        // wxID_NONE lets the dialog open normally; another value would be taken as the dialog's
        // result and it would not be shown.
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    CBanner& m_banner;
};

namespace {
BannerColor ToBanner(const wxColour& c) { return BannerColor{c.Red(), c.Green(), c.Blue()}; }
wxColour ToWx(const BannerColor& c) { return wxColour(c.r, c.g, c.b); }
wxRect ToRect(const BannerBox& b) { return wxRect(b.x, b.y, b.width, b.height); }

void DrawBannerText(wxDC& dc, const std::string& text, const wxRect& rect, BannerColor color, BannerColor shadow) {
    const wxString drawn = wxString::FromUTF8(BannerDrawnText(text));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxColour previous = dc.GetTextForeground();
    // The passes are drawn in the order given, so a later one covers an earlier one where they
    // overlap; each shifts the whole rectangle by its own dx and dy.
    for (const BannerTextPass& pass : BannerTextPasses(text, color, shadow)) {
        dc.SetTextForeground(ToWx(pass.color));
        dc.DrawLabel(drawn, wxRect(rect.x + pass.dx, rect.y + pass.dy, rect.width, rect.height), wxALIGN_CENTRE);
    }
    dc.SetTextForeground(previous);
}
}  // namespace

CBanner::CBanner(const BannerSpec& spec, BannerClock clock, Waiter waiter)
    : m_spec(spec), m_state(std::move(clock)), m_waiter(std::move(waiter)) {
    if (!m_waiter) m_waiter = [](int64_t ms) { SleepWithMessages(static_cast<uint32_t>(ms)); };
    CreateBannerWindow();
    ShowTimed();
    if (m_window) m_window->Update();
    // Registered last and only when there is a window, since the hook's one task is to hide it.
    if (m_window) m_dialogHook = std::make_unique<CBannerDialogHook>(*this);
}

CBanner::~CBanner() {
    m_titleFont.reset();
    const int64_t remaining = m_state.RemainingWaitMs();
    // The wait comes before Close so that the window still exists and can repaint meanwhile. The
    // hook is also still active, so a dialog opened during the wait hides the banner.
    if (remaining > 0 && IsShown()) m_waiter(remaining);
    Close();
}

bool CBanner::IsShown() const {
    return m_window && m_window->IsShown();
}

void CBanner::StepAside() {
    if (m_window) m_window->Hide();
}

wxFrame* CBanner::Window() const { return m_window; }

void CBanner::Close() {
    // The hook goes first, so no dialog can call StepAside on a window being torn down. The null
    // check on m_window lets the destructor call Close again after an explicit Close.
    m_dialogHook.reset();
    if (m_window) {
        m_window->Detach();
        m_window->Hide();
        // A frame's Destroy defers the deletion until pending events are handled, so the window
        // can outlive this banner; hence the Detach above.
        m_window->Destroy();
        m_window = nullptr;
    }
    m_state.Close();
}

void CBanner::CreateBannerWindow() {
    m_window = new CBannerWindow(*this, wxString::FromUTF8(BannerWindowTitle(m_spec.title)));
    if (!m_window->GetHandle()) {
        m_notCreated = true;
        m_window->Destroy();
        m_window = nullptr;
        return;
    }
    m_bitmap = QrLoadImage(m_spec.bitmapId);
    LayOut();
}

void CBanner::LayOut() {
    wxClientDC dc(m_window);
    const wxFont windowFont = m_window->GetFont();
    dc.SetFont(windowFont);
    const int textHeight = dc.GetCharHeight();
    // The title is three times as high as a line of the window font, in pixels: a character height
    // of 16 gives 48. Width 0 keeps the font's natural proportions.
    wxFont title(wxFontInfo(wxSize(0, 3 * textHeight)).Family(wxFONTFAMILY_ROMAN).FaceName("Times New Roman").Bold().Italic());
    if (title.IsOk()) m_titleFont = std::make_unique<wxFont>(title);

    // Sets its own font on each call, so the order of the calls does not matter. An empty text
    // takes no space.
    auto measure = [&](const std::string& text, const wxFont& font) {
        if (text.empty()) return BannerSize{};
        dc.SetFont(font);
        const wxSize size = dc.GetMultiLineTextExtent(wxString::FromUTF8(BannerDrawnText(text)));
        return BannerSize{size.x, size.y};
    };
    const BannerSize titleSize = measure(m_spec.title, m_titleFont ? *m_titleFont : windowFont);
    const BannerSize line2 = measure(m_spec.line2, windowFont);
    const BannerSize line3 = measure(m_spec.line3, windowFont);
    const BannerSize bitmap = m_bitmap.IsOk() ? BannerSize{m_bitmap.GetWidth(), m_bitmap.GetHeight()} : BannerSize{};
    m_layout = LayoutBanner(m_spec, titleSize, line2, line3, bitmap);
    m_window->SetClientSize(m_layout.window.width, m_layout.window.height);
    // Centring uses the current size, so it has to follow SetClientSize.
    m_window->CentreOnScreen();
}

void CBanner::ShowTimed() {
    // m_shown lets the minimum time start only once.
    if (!m_window || m_shown) return;
    m_window->Show();
    m_shown = true;
    m_state.ShowTimed(m_spec.minimumSeconds);
}

void CBanner::Paint(wxWindow* window) {
    wxAutoBufferedPaintDC dc(window);
    ++m_paintCount;
    const wxSize client = window->GetClientSize();
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (const BannerBand& band : BannerGradientBands(ToBanner(highlight), ToBanner(face), client.x)) {
        dc.SetBrush(wxBrush(ToWx(band.color)));
        dc.DrawRectangle(band.x, 0, band.width, client.y);
    }
    // Etched frame 16 pixels in: a light rectangle and a grey one a pixel up and left.
    const wxRect frame(16, 16, client.x - 32, client.y - 32);
    // The transparent brush keeps the shading visible inside the frame. For a client area of 400 x
    // 200 the white rectangle is 368 x 168 at (16, 16), and the grey one has the same size at (15,
    // 15).
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(*wxWHITE));
    dc.DrawRectangle(frame);
    dc.SetPen(wxPen(wxColour(128, 128, 128)));
    dc.DrawRectangle(frame.x - 1, frame.y - 1, frame.width, frame.height);

    if (m_bitmap.IsOk()) dc.DrawBitmap(m_bitmap, m_layout.bitmap.x, m_layout.bitmap.y, true);
    dc.SetFont(m_titleFont ? *m_titleFont : window->GetFont());
    DrawBannerText(dc, m_spec.title, ToRect(m_layout.title), {0, 0, 128}, {128, 128, 128});
    dc.SetFont(window->GetFont());
    const BannerColor text = ToBanner(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    const BannerColor grey = ToBanner(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    if (!m_spec.line2.empty()) DrawBannerText(dc, m_spec.line2, ToRect(m_layout.line2), text, grey);
    if (!m_spec.line3.empty()) DrawBannerText(dc, m_spec.line3, ToRect(m_layout.line3), text, grey);
}
