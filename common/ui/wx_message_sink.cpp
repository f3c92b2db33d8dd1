/*
 * Shows a Windows-style message box with wx dialogs and answers with the Windows button id. The
 * type's bits become a wx style and button labels, RunDialog shows the box, and the wx id it
 * returns is mapped back through the same button bits. The two mappings must change together,
 * because some sets borrow wx's Yes, No, Cancel or OK for buttons with other words. A look with a
 * Yes label runs in the dialog that answers plain letters; the others use wxMessageDialog.
 */
#include "common/ui/wx_message_sink.h"

#include <wx/app.h>
#include <wx/generic/msgdlgg.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <cctype>
#include <utility>
#include <vector>

namespace {

// The letter a label marks with "&" (lower case), or 0.
int MnemonicOf(const wxString& label) {
    // Stops one short of the end, so a trailing "&" marks nothing. A double "&&" is a literal
    // ampersand and is passed over as a pair: "A && &B" gives 'b'.
    for (size_t i = 0; i + 1 < label.length(); ++i) {
        if (label[i] != '&') continue;
        if (label[i + 1] == '&') {
            ++i;
            continue;
        }
        const wxUniChar letter = label[i + 1];
        return letter.IsAscii() ? std::tolower(static_cast<unsigned char>(letter.GetValue())) : 0;
    }
    return 0;
}

// A question box whose buttons answer their underlined letters as plain keys, as a question box of the
// desktop's own answers "y" and "n" (GTK's message dialog would ask for Alt with them); Escape is Cancel
// where the box has one.
class CQrQuestionDialog : public wxGenericMessageDialog {
public:
    CQrQuestionDialog(wxWindow* parent, const wxString& text, const wxString& caption, long style,
                      std::vector<std::pair<int, int>> keys)
        // (The generic dialog takes "no icon" as a missing style: it then shows the question mark.)
        : wxGenericMessageDialog(parent, text, caption, style & ~wxICON_NONE), m_keys(std::move(keys)) {
        // The char hook sees a key before the focused button does, so a letter works wherever the
        // focus is.
        Bind(wxEVT_CHAR_HOOK, &CQrQuestionDialog::OnCharHook, this);
    }

private:
    void OnCharHook(wxKeyEvent& event) {
        const int code = event.GetKeyCode();
        // The lower bound keeps a label without a marked letter, stored as 0, from matching a key.
        // With a modifier held, Shift included, the key goes on to the dialog.
        if (event.GetModifiers() == wxMOD_NONE && code > 0 && code < 128) {
            const int letter = std::tolower(code);
            for (const auto& [key, id] : m_keys) {
                if (key == letter) {
                    EndModal(id);
                    return;
                }
            }
        }
        // Keys without a match, such as Tab, Enter and Escape, must go on or the dialog's own
        // handling of them would stop.
        event.Skip();
    }
    std::vector<std::pair<int, int>> m_keys;  // (letter, button id)
};

}  // namespace

WxMessageBoxLook WxMessageBoxLookOf(unsigned type) {
    WxMessageBoxLook look;
    const unsigned buttons = type & MB_TYPEMASK;
    // Gives the default button's index from 0: MB_DEFBUTTON2 is 0x100 and becomes 1, the second
    // button. Index 0 sets no flag, which leaves wx's own default, the first button.
    const unsigned defaultButton = (type & MB_DEFMASK) >> 8;
    switch (buttons) {
        case MB_OKCANCEL:
            look.style = wxOK | wxCANCEL | (defaultButton == 1 ? wxCANCEL_DEFAULT : 0);
            break;
        // Abort, Retry and Ignore ride on Yes, No and Cancel, so a default index of 2 (Ignore)
        // becomes wxCANCEL_DEFAULT, and MessageBoxAnswerFromWx turns wxID_NO back into IDRETRY.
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
            look.yesLabel = "&Yes";
            look.noLabel = "&No";
            look.cancelLabel = "&Cancel";
            break;
        // Sets no labels, so RunDialog shows this box with wxMessageDialog and its standard button
        // texts.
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
            // A result other than Yes or No, such as Cancel from the Escape key, counts as Ignore.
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
    if (!look.yesLabel.empty()) {
        // A question of three answers (the save question): its buttons answer their letters.
        const wxString cancel = look.cancelLabel.empty() ? wxString("&Cancel") : look.cancelLabel;
        std::vector<std::pair<int, int>> keys = {{MnemonicOf(look.yesLabel), wxID_YES},
                                                 {MnemonicOf(look.noLabel), wxID_NO}};
        // Cancel's letter is registered only when the box has that button, so a key cannot give an
        // answer the box does not offer.
        if (look.style & wxCANCEL) keys.emplace_back(MnemonicOf(cancel), wxID_CANCEL);
        CQrQuestionDialog dialog(parent, text, caption, look.style, std::move(keys));
        dialog.SetYesNoCancelLabels(look.yesLabel, look.noLabel, cancel);
        return dialog.ShowModal();
    }
    wxMessageDialog dialog(parent, text, caption, look.style);
    // Only the OK button gets new words (Retry); passing the stock id keeps the toolkit's standard
    // Cancel text.
    if (!look.okLabel.empty()) dialog.SetOKCancelLabels(look.okLabel, wxMessageDialog::ButtonLabel(wxID_CANCEL));
    return dialog.ShowModal();
}
