/*
 * Checks that the grey used in RTF output is worked out from the desktop's grey text, window and
 * window text colours, by comparing it with the same calculation on colours read directly from
 * wxWidgets.
 */
#include "output/ui/rtf_system_colours.h"

#include <gtest/gtest.h>
#include <wx/settings.h>

#include "common/richtext_rtf.h"
#include "common/services.h"
#include "output/output_services.h"
#include "output/print_richview.h"
#include "tests/support/shared_services.h"

TEST(RtfSystemColours, GreyComesFromTheDesktop) {
    const QrRtfDesktopColours desktop = QrReadRtfDesktopColours();
    // Only the address is handed over, so the colours have to outlive the scope.
    QrServiceScope<const QrRtfDesktopColours> scope(QrOutputServices::Of(qrtest::Services()).rtfColours,
                                                    &desktop);
    const auto rgb = [](wxSystemColour index) {
        const wxColour c = wxSystemSettings::GetColour(index);
        return QrRgb(c.Red(), c.Green(), c.Blue());
    };
    EXPECT_EQ(QrRtfSystemGrey(qrtest::Services()),
              QrRtfGrey(rgb(wxSYS_COLOUR_GRAYTEXT), rgb(wxSYS_COLOUR_WINDOW), rgb(wxSYS_COLOUR_WINDOWTEXT)));
}
