// The windows of the progress dialogs: CWxProgressHost makes them for the progress interface
// (common/progress.h), and CQrProgressBox is the modeless box itself, laid out from the dialog object it
// shows: step text; percent text and bar for the percent boxes; the animated icon for the animated boxes;
// the running count for the counter box; a Cancel button that asks before it cancels.
//
// A box only reads what workers recorded: its 200 ms timer (id 3) draws the percent, the frame and the step
// and counter texts; changes made on the interface thread are drawn at once.
//
// Interface thread only.
#pragma once

#include <wx/icon.h>
#include <wx/iconbndl.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <vector>

#include "common/progress.h"
#include "common/progress_boxes.h"
#include "common/ui/orv_dialog.h"
#include "common/ui/progress_controls.h"

class CQrProgressBox : public COrvDialog {
public:
    CQrProgressBox(wxTopLevelWindow* mainWindow, CQrNullPercentDialogWithWindow& dialog);
    ~CQrProgressBox() override;

    // The dialog object is going away: the box no longer reads it.
    void Detach();

    // One tick of the box's timer (tests drive it directly).
    void OnTimerTick();
    // Draws what changed on the interface thread.
    void RefreshState();

    wxStaticText* StepTextCtrl() const { return m_stepText; }
    wxStaticText* PercentTextCtrl() const { return m_percentText; }
    COrvProgressCtrl* Bar() const { return m_bar; }
    CQrAnimatedIcon* Icon() const { return m_icon; }
    wxStaticText* CounterCtrl() const { return m_counterText; }
    bool TimerRunning() const { return m_timer.IsRunning(); }
    // Tests drive the ticks themselves.
    void StopTimerForTesting() { m_timer.Stop(); }
    bool MainIconChanged() const { return m_mainIconChanged; }

protected:
    void OnInitDialog() override;

private:
    void OnTimer(wxTimerEvent& event);
    void OnCancelButton(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnMainIconize(wxIconizeEvent& event);
    void RestoreMainIcon();

    CQrNullPercentDialogWithWindow* m_dialog;
    CQr32PercentDialog* m_percentDialog;
    CQr32FreqPercentDialog* m_freqDialog;
    CCounterDialog* m_counterDialog;
    wxTopLevelWindow* m_main;

    wxStaticText* m_stepText = nullptr;
    wxStaticText* m_percentText = nullptr;
    COrvProgressCtrl* m_bar = nullptr;
    CQrAnimatedIcon* m_icon = nullptr;
    wxStaticText* m_counterText = nullptr;

    wxTimer m_timer;
    uint64_t m_seenVersion = 0;
    std::vector<wxBitmap> m_frames;
    wxIconBundle m_mainIcons;
    bool m_mainIconRemembered = false;
    bool m_mainIconChanged = false;
};

class CWxProgressHost : public ProgressWindowHost {
public:
    // The main window; null takes the application's top window when a box is made.
    explicit CWxProgressHost(wxTopLevelWindow* mainWindow = nullptr) : m_main(mainWindow) {}
    void SetMainWindow(wxTopLevelWindow* mainWindow) { m_main = mainWindow; }

    std::unique_ptr<ProgressWindow> MakeWindow(CQrNullPercentDialogWithWindow& dialog, bool visible) override;
    bool IsMainWindowIconic() override;
    void EnableMainWindow(bool enable) override;
    std::string ApplicationName() override;

    // The box of the last window made (tests look at it); null once it is gone.
    CQrProgressBox* LastBox() const { return m_lastBox; }
    // How long a shown box keeps the final state of its work in view (ProgressWindow::HoldFinalState);
    // one second unless set.
    void SetFinalStateHold(int milliseconds) { m_finalStateHoldMs = milliseconds; }

private:
    wxTopLevelWindow* MainWindow() const;

    wxTopLevelWindow* m_main;
    CQrProgressBox* m_lastBox = nullptr;
    int m_finalStateHoldMs = 1000;
    friend class WxProgressWindow;
};
