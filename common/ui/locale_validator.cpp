/*
 * Moves a number between a text field and the variable bound to it. Checking and storing both go
 * through Read, which parses the text and handles a bad entry, so the variable is written only
 * after a successful parse.
 */
#include "common/ui/locale_validator.h"

#include <wx/textentry.h>
#include <wx/window.h>

#include "common/intl.h"
#include "common/message_sink.h"

namespace {
wxTextEntry* EntryOf(wxWindow* window) {
    // Gives null for a window that is not a text entry, and for no window at all.
    return dynamic_cast<wxTextEntry*>(window);
}

bool ParseLocale(std::string_view text, double& out) {
    return ParseLocaleDouble(text, out);
}
bool ParseLocale(std::string_view text, float& out) {
    return ParseLocaleFloat(text, out);
}
}  // namespace

template <typename T>
bool CLocaleNumberValidator<T>::TransferToWindow() {
    wxTextEntry* entry = EntryOf(GetWindow());
    if (!entry || !m_value) return false;
    // ChangeValue, unlike SetValue, sends no text event.
    entry->ChangeValue(wxString::FromUTF8(FormatLocaleDouble(static_cast<double>(*m_value))));
    return true;
}

template <typename T>
bool CLocaleNumberValidator<T>::TransferFromWindow() {
    if (!m_value) return false;
    T value{};
    if (!Read(value)) return false;
    *m_value = value;
    return true;
}

template <typename T>
bool CLocaleNumberValidator<T>::Validate(wxWindow* /*parent*/) {
    T value{};
    return Read(value);
}

template <typename T>
bool CLocaleNumberValidator<T>::Read(T& out) {
    wxTextEntry* entry = EntryOf(GetWindow());
    if (!entry) return false;
    if (ParseLocale(entry->GetValue().utf8_string(), out)) return true;
    ShowMessageById(QR_IDS_ENTER_NUMBER, MB_OK | MB_ICONEXCLAMATION, 0);
    GetWindow()->SetFocus();
    return false;
}

// The member templates are defined in this source file, so another number type needs its own
// instantiation here and a ParseLocale overload.
template class CLocaleNumberValidator<double>;
template class CLocaleNumberValidator<float>;
