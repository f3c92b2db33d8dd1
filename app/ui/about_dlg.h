// The About box (dialog 300): the program's icon, name and version, the legal notice, the project's web page
// as a link opened by the desktop's browser, and the hidden credits ticker (control 1506) that scrolls the
// credits through a film strip. Shift+double-click on the icon or Ctrl+I starts and stops the ticker; it
// stops and hides itself after its 21st pass. The ticker's geometry and motion are CQrTickerMotion
// (app/windows_bar.h).
//
// Interface thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <memory>
#include <string>

#include "app/windows_bar.h"
#include "common/ui/orv_dialog.h"

class wxGenericHyperlinkCtrl;
class wxGenericStaticBitmap;
class wxHyperlinkEvent;

// The program's version, legal notice, authors and web page, built into the program.
extern const char* const kQrVersionText;
extern const char* const kQrLegalNotice;
extern const char* const kQrAuthors;
extern const char* const kQrWebPage;

// The credits sentence: the program's name, " is written by : ", the authors, then "Build" with the build
// date and time.
std::string QrCreditsSentence(const std::string& programName);

// The credits ticker: a window that scrolls a picture drawn once into memory, one pixel every timer step.
class CRunningString : public wxWindow {
public:
    static constexpr int kTimerId = 2;
    CRunningString(wxWindow* parent, wxWindowID id, const wxSize& size, std::string text, int interval);
    ~CRunningString() override;

    // Draws the picture and starts the timer (shown); false when running already or the text is blank.
    bool Start();
    // Stops the timer and hides the window.
    void Stop();
    bool IsRunning() const { return m_motion.IsRunning(); }
    const CQrTickerMotion& Motion() const { return m_motion; }
    const std::string& GetText() const { return m_text; }
    // One timer step (the timer calls it; tests may too).
    void Step();

private:
    void Draw(wxDC& dc);
    void OnPaint(wxPaintEvent& event);
    void OnTimer(wxTimerEvent& event);

    std::string m_text;
    int m_interval;
    CQrTickerMotion m_motion;
    wxBitmap m_picture;
    wxTimer m_timer;
};

class CAboutDlg : public COrvDialog {
public:
    enum {
        IDD = 300,
        kIconId = 1501,
        kVersionId = 6002,
        kLegalId = 6003,
        kTickerId = 1506,
        kLinkId = 3004,
    };
    explicit CAboutDlg(wxWindow* parent);

    CRunningString* GetTicker() const { return m_ticker; }
    wxGenericStaticBitmap* GetIcon() const { return m_icon; }
    wxGenericHyperlinkCtrl* GetLink() const { return m_link; }
    wxString GetVersionLine() const;
    // Starts the ticker, or stops it while it runs (Shift+double-click on the icon, Ctrl+I).
    void ToggleTicker();
    // The link was clicked: the visited colour, then the address opened by the desktop's browser.
    void OpenLink();

protected:
    void OnInitDialog() override;

private:
    void OnIconDoubleClick(wxMouseEvent& event);
    void OnLink(wxHyperlinkEvent& event);

    wxGenericStaticBitmap* m_icon = nullptr;
    CRunningString* m_ticker = nullptr;
    wxGenericHyperlinkCtrl* m_link = nullptr;
    wxWindow* m_version = nullptr;
};
