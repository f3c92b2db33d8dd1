#include "output/ui/rtf_system_colours.h"

#include <gtest/gtest.h>
#include <wx/settings.h>

#include "common/richtext_rtf.h"
#include "output/print_richview.h"

TEST(RtfSystemColours, GreyComesFromTheDesktop) {
    QrInitRtfSystemColours();
    const auto rgb = [](wxSystemColour index) {
        const wxColour c = wxSystemSettings::GetColour(index);
        return QrRgb(c.Red(), c.Green(), c.Blue());
    };
    EXPECT_EQ(QrRtfSystemGrey(),
              QrRtfGrey(rgb(wxSYS_COLOUR_GRAYTEXT), rgb(wxSYS_COLOUR_WINDOW), rgb(wxSYS_COLOUR_WINDOWTEXT)));
    QrSetRtfSystemColours(QrRgb(128, 128, 128), QrRgb(255, 255, 255), 0);
}
