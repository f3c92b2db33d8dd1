/*
 * Checks how message boxes asked for with Windows flags become wxWidgets dialogs and how the
 * button pressed is translated back into a Windows answer. The mapping is tested as plain
 * functions, then through a sink whose dialog step is replaced by a recorder, and last with the
 * real dialog answered by key presses. One test asks from a worker thread, which needs a message
 * pump in place so that the interface thread can show the box while the worker waits for its
 * answer.
 */
#include <gtest/gtest.h>
#include <wx/generic/msgdlgg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include "common/message_pump.h"
#include "common/message_sink.h"
#include "common/thread.h"
#include "common/ui/wx_message_pump.h"
#include "common/ui/wx_message_sink.h"

namespace {

TEST(MessageWxSink, BoxTypesBecomeDialogLooksAndResultsBecomeButtons) {
    struct Case {
        unsigned type;
        long style;
        int wxResult;
        int answer;
    };
    // Retry/Cancel and Abort/Retry/Ignore borrow the buttons of other boxes: Retry sits on OK in
    // the first, and Abort, Retry and Ignore sit on Yes, No and Cancel in the second. The box type
    // is therefore needed to read a result: wxID_NO means IDNO for Yes/No/Cancel but IDRETRY for
    // Abort/Retry/Ignore.
    const Case cases[] = {
        {MB_OK | MB_ICONHAND, wxOK | wxICON_ERROR, wxID_OK, IDOK},
        {MB_OKCANCEL, wxOK | wxCANCEL | wxICON_NONE, wxID_CANCEL, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, wxID_YES, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ICONEXCLAMATION, wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT | wxICON_WARNING,
         wxID_NO, IDNO},
        {MB_RETRYCANCEL | MB_ICONHAND, wxOK | wxCANCEL | wxICON_ERROR, wxID_OK, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_ICONASTERISK, wxYES_NO | wxCANCEL | wxICON_INFORMATION, wxID_NO, IDRETRY},
        {MB_ABORTRETRYIGNORE, wxYES_NO | wxCANCEL | wxICON_NONE, wxID_CANCEL, IDIGNORE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(WxMessageBoxLookOf(c.type).style, c.style);
        EXPECT_EQ(MessageBoxAnswerFromWx(c.type, c.wxResult), c.answer);
    }
    // The borrowed buttons must be relabelled, or the user would read OK or Yes where Retry or
    // Abort is meant.
    EXPECT_EQ(WxMessageBoxLookOf(MB_RETRYCANCEL).okLabel, "&Retry");
    EXPECT_EQ(WxMessageBoxLookOf(MB_ABORTRETRYIGNORE).yesLabel, "&Abort");
}

// The real sink with the dialog replaced: what it would show, and on which thread.
class ScriptedWxSink : public WxMessageSink {
public:
    wxString text;
    long style = 0;
    bool onMainThread = false;
    int result = wxID_NO;

protected:
    // Stands in for the modal dialog: it keeps what would be shown, notes the calling thread and
    // returns the prepared result at once.
    int RunDialog(const wxString& t, const wxString&, const WxMessageBoxLook& look) override {
        text = t;
        style = look.style;
        onMainThread = wxIsMainThread();
        return result;
    }
};

TEST(MessageWxSink, ABoxAskedForByAWorkerIsShownOnTheInterfaceThread) {
    WxMessagePump pump;
    ScopedMessagePump scopedPump(pump);
    ScriptedWxSink sink;
    ScopedMessageSink scopedSink(sink);
    COrvThread worker([] {
        return static_cast<uint32_t>(ShowMessageById(64011, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, 64011));
    });
    // The exit code is read right after construction, so the constructor has to wait for the
    // worker and keep handling messages meanwhile. Without that the worker's box could not reach
    // the interface thread and both would wait on each other.
    EXPECT_EQ(worker.m_exitCode, static_cast<uint32_t>(IDNO));
    EXPECT_TRUE(sink.onMainThread);
    EXPECT_EQ(sink.text, "Do you really want to cancel the current process?\n(Press F1 for Help)");
    EXPECT_EQ(sink.style, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
}

TEST(MessageWxSink, WindowsLineEndsArePlainInTheDialog) {
    ScriptedWxSink sink;
    sink.result = wxID_OK;
    EXPECT_EQ(sink.ShowMessage("I/O Error:\r\nDisk is full\r\nFile a", MB_OK | MB_ICONHAND, 0), IDOK);
    EXPECT_EQ(sink.text, "I/O Error:\nDisk is full\nFile a");
}

// The real dialog of a question of three answers (the save question), answered by a plain key pressed once it
// is on the screen: the box's buttons answer their underlined letters, Escape is Cancel, Enter the default.
TEST(MessageWxSink, AQuestionIsAnsweredByTheLettersOfItsButtons) {
    struct Case {
        unsigned type;
        int key;
        int answer;
    };
    // Escape and Enter have no letter: Escape gives the Cancel answer, and Enter follows the
    // default button, which MB_DEFBUTTON2 moves from Yes to No.
    const Case cases[] = {
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION, 'n', IDNO},  {MB_YESNOCANCEL | MB_ICONEXCLAMATION, 'y', IDYES},
        {MB_YESNOCANCEL, 'c', IDCANCEL},                   {MB_YESNOCANCEL, WXK_ESCAPE, IDCANCEL},
        {MB_YESNOCANCEL, WXK_RETURN, IDYES},               {MB_YESNOCANCEL | MB_DEFBUTTON2, WXK_RETURN, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, 'y', IDYES},      {MB_ABORTRETRYIGNORE, 'r', IDRETRY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        wxTimer timer;
        bool pressed = false;
        int waited = 0;
        // ShowMessage does not return while the box is open, so the key has to come from inside
        // its modal loop. The timer looks for the dialog among the top-level windows every 50
        // milliseconds, as the sink gives no access to it.
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* top : wxTopLevelWindows) {
                auto* dialog = dynamic_cast<wxGenericMessageDialog*>(top);
                if (!dialog || !dialog->IsShownOnScreen()) continue;
                if (pressed || ++waited > 100) {
                    // No answer came from the key: the box is closed so the test goes on.
                    if (waited > 100) dialog->EndModal(wxID_CLOSE);
                    return;
                }
                // Simulated keys go to whichever window has the focus, so the dialog is brought
                // forward and focused first.
                dialog->Raise();
                dialog->SetFocus();
                wxUIActionSimulator().Char(c.key);
                // One key for each box; a second one could land in a window that is shown later.
                pressed = true;
            }
        });
        timer.Start(50);
        WxMessageSink sink;
        EXPECT_EQ(sink.ShowMessage("Save changes to Quarne1?", c.type, 0), c.answer);
        timer.Stop();
    }
}

}  // namespace
