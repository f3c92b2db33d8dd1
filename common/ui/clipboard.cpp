/*
 * Opens the clipboard on construction and closes it on destruction only if that opening succeeded.
 */
#include "common/ui/clipboard.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

CClipboardScope::CClipboardScope() : m_bNotOpened(!wxTheClipboard->Open()) {}

CClipboardScope::~CClipboardScope() {
    if (!m_bNotOpened) wxTheClipboard->Close();
}

bool CClipboardScope::PutText(const std::string& text) {
    if (m_bNotOpened) return false;
    // The clipboard owns the data object from here on, so it must not be deleted.
    return wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text.data(), text.size())));
}

void QrFlushClipboard() {
    wxTheClipboard->Flush();
}
