/*
 * Reads three colours of the current desktop theme through wxWidgets and keeps their red, green
 * and blue parts for the report RTF.
 */
#include "output/ui/rtf_system_colours.h"

#include <wx/settings.h>

#include "common/richtext_model.h"

namespace {

// Alpha is dropped.
QrRgbColour FromSystem(wxSystemColour index) {
    const wxColour c = wxSystemSettings::GetColour(index);
    return QrRgb(c.Red(), c.Green(), c.Blue());
}

}  // namespace

QrRtfDesktopColours QrReadRtfDesktopColours() {
    return {FromSystem(wxSYS_COLOUR_GRAYTEXT), FromSystem(wxSYS_COLOUR_WINDOW),
            FromSystem(wxSYS_COLOUR_WINDOWTEXT)};
}
