// The application's message sink: shows every box of the program as a wxWidgets message dialog, modal
// over the main window, on the interface thread (boxes asked for by workers are carried there by
// QrMessageBox). Put it in the environment (QrEnvironment::messages) once wxWidgets has started.
#pragma once

#include <string>

#include <wx/string.h>

#include "common/message_sink.h"

// How a box type looks as a wx message dialog: its style bits and the labels of its buttons.
struct WxMessageBoxLook {
    long style = 0;
    wxString yesLabel, noLabel, okLabel, cancelLabel;  // empty: the stock label
};

// The look of a box type (buttons, icon and default button).
WxMessageBoxLook WxMessageBoxLookOf(unsigned type);

// The button of a box type that a wx dialog result stands for.
int MessageBoxAnswerFromWx(unsigned type, int wxResult);

class WxMessageSink : public MessageSink {
public:
    int ShowMessage(const std::string& text, unsigned type, unsigned helpContext) override;
    void Beep(unsigned soundType) override;
    bool NeedsInterfaceThread() const override { return true; }

protected:
    // Shows the dialog and answers its wx result (wxID_OK, wxID_YES, ...).
    virtual int RunDialog(const wxString& text, const wxString& caption, const WxMessageBoxLook& look);
};
