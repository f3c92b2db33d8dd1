#include "common/ui/wx_message_sink.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

WxMessageBoxLook WxMessageBoxLookOf(unsigned type) {
    WxMessageBoxLook look;
    const unsigned buttons = type & MB_TYPEMASK;
    const unsigned defaultButton = (type & MB_DEFMASK) >> 8;
    switch (buttons) {
        case MB_OKCANCEL:
            look.style = wxOK | wxCANCEL | (defaultButton == 1 ? wxCANCEL_DEFAULT : 0);
            break;
        case MB_ABORTRETRYIGNORE:
            look.style = wxYES_NO | wxCANCEL | (defaultButton == 1 ? wxNO_DEFAULT : 0) |
                         (defaultButton == 2 ? wxCANCEL_DEFAULT : 0);
            look.yesLabel = "&Abort";
            look.noLabel = "&Retry";
            look.cancelLabel = "&Ignore";
            break;
        case MB_YESNOCANCEL:
            look.style = wxYES_NO | wxCANCEL | (defaultButton == 1 ? wxNO_DEFAULT : 0) |
                         (defaultButton == 2 ? wxCANCEL_DEFAULT : 0);
            break;
        case MB_YESNO:
            look.style = wxYES_NO | (defaultButton == 1 ? wxNO_DEFAULT : 0);
            break;
        case MB_RETRYCANCEL:
            look.style = wxOK | wxCANCEL | (defaultButton == 1 ? wxCANCEL_DEFAULT : 0);
            look.okLabel = "&Retry";
            break;
        default:
            look.style = wxOK;
            break;
    }
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND: look.style |= wxICON_ERROR; break;
        case MB_ICONQUESTION: look.style |= wxICON_QUESTION; break;
        case MB_ICONEXCLAMATION: look.style |= wxICON_WARNING; break;
        case MB_ICONASTERISK: look.style |= wxICON_INFORMATION; break;
        default: look.style |= wxICON_NONE; break;
    }
    return look;
}

int MessageBoxAnswerFromWx(unsigned type, int wxResult) {
    switch (type & MB_TYPEMASK) {
        case MB_ABORTRETRYIGNORE:
            return wxResult == wxID_YES ? IDABORT : wxResult == wxID_NO ? IDRETRY : IDIGNORE;
        case MB_RETRYCANCEL:
            return wxResult == wxID_OK ? IDRETRY : IDCANCEL;
        case MB_YESNOCANCEL:
            return wxResult == wxID_YES ? IDYES : wxResult == wxID_NO ? IDNO : IDCANCEL;
        case MB_YESNO:
            return wxResult == wxID_YES ? IDYES : IDNO;
        case MB_OKCANCEL:
            return wxResult == wxID_OK ? IDOK : IDCANCEL;
        default:
            return IDOK;
    }
}

int WxMessageSink::ShowMessage(const std::string& text, unsigned type, unsigned) {
    // Boxes are built with Windows line ends; the toolkit wants plain ones.
    wxString shown = wxString::FromUTF8(text.c_str());
    shown.Replace("\r\n", "\n");
    const wxString caption = wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Quarnel");
    return MessageBoxAnswerFromWx(type, RunDialog(shown, caption, WxMessageBoxLookOf(type)));
}

void WxMessageSink::Beep(unsigned) { wxBell(); }

int WxMessageSink::RunDialog(const wxString& text, const wxString& caption, const WxMessageBoxLook& look) {
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    wxMessageDialog dialog(parent, text, caption, look.style);
    if (!look.yesLabel.empty()) {
        dialog.SetYesNoCancelLabels(look.yesLabel, look.noLabel,
                                    look.cancelLabel.empty() ? wxString(wxMessageDialog::ButtonLabel(wxID_CANCEL).GetAsString())
                                                             : look.cancelLabel);
    } else if (!look.okLabel.empty()) {
        dialog.SetOKCancelLabels(look.okLabel, wxMessageDialog::ButtonLabel(wxID_CANCEL));
    }
    return dialog.ShowModal();
}
