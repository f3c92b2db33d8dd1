#include "output/ui/rtf_system_colours.h"

#include <wx/settings.h>

#include "output/print_richview.h"

namespace {

QrRgbColour FromSystem(wxSystemColour index) {
    const wxColour c = wxSystemSettings::GetColour(index);
    return QrRgb(c.Red(), c.Green(), c.Blue());
}

}  // namespace

void QrInitRtfSystemColours() {
    QrSetRtfSystemColours(FromSystem(wxSYS_COLOUR_GRAYTEXT), FromSystem(wxSYS_COLOUR_WINDOW),
                          FromSystem(wxSYS_COLOUR_WINDOWTEXT));
}
