// The fixed-pitch font in which a companion button (COrvEnterEdit) shows its check mark when it has no
// icon. It is made from the desktop's icon-title font: the same size, normal weight, no italic, underline
// or strike-out, with a fixed-pitch (teletype) face, so the mark keeps the look of the desktop's own small
// labels while every character has one width.
//
// One font serves the whole program: QrGetTerminalFont makes it the first time a companion button is set up
// and the toolkit's module clean-up deletes it at program end. Interface thread only.
#pragma once

#include <wx/font.h>

class CQrTerminalFont : public wxFont {
public:
    // Built from `iconTitleFont` (the desktop's icon-title font unless a test gives another).
    explicit CQrTerminalFont(const wxFont& iconTitleFont);
    CQrTerminalFont();
};

// The program's one terminal font, made on first use.
const CQrTerminalFont& QrGetTerminalFont();
