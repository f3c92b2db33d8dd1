// CClipboardScope: holds the system clipboard open for as long as it lives and puts text on it.
// Interface thread only.
#pragma once

#include <string>

class CClipboardScope {
public:
    CClipboardScope();
    ~CClipboardScope();
    CClipboardScope(const CClipboardScope&) = delete;
    CClipboardScope& operator=(const CClipboardScope&) = delete;

    // Replaces the clipboard's content by the text (UTF-8); false when the clipboard was not opened or
    // did not take it.
    bool PutText(const std::string& text);
    bool IsOpen() const { return !m_bNotOpened; }

private:
    bool m_bNotOpened;
};

// Leaves the clipboard's content to the desktop when the program ends (call once at exit).
void QrFlushClipboard();
