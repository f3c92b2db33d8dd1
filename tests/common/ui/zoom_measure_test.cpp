// Measures a typical dialog on the real screen for each zoom type (run by hand:
//   xvfb-run -a -s "-screen 0 1024x768x24" ./test_common_ui --gtest_also_run_disabled_tests
//       --gtest_filter='*ZoomMeasure*'
// ). Prints the screen, the zoom font and the dialog's size and share of the screen.
#include <wx/listctrl.h>

#include <cstdio>

#include "common/ui/orv_dialog.h"
#include "common/ui/ui_services.h"
#include "tests/common/ui/gui_fixture.h"

namespace {
// A dialog with the usual mix of controls: a grid of labelled fields, a report list that takes the
// spare height, a check box and a row of buttons.
class MeasuredDialog : public COrvDialog {
public:
    MeasuredDialog() : COrvDialog(nullptr, 200, "Text Data File") {
        auto* top = new wxBoxSizer(wxVERTICAL);
        auto* grid = new wxFlexGridSizer(2, 6, 8);
        grid->AddGrowableCol(1);
        const char* labels[] = {"File name:", "Field separator:", "Text qualifier:", "First record:"};
        for (int i = 0; i < 4; ++i) {
            grid->Add(new wxStaticText(this, wxID_STATIC, labels[i]), 0, wxALIGN_CENTER_VERTICAL);
            grid->Add(new wxTextCtrl(this, 1000 + i, ""), 1, wxEXPAND);
        }
        top->Add(grid, 0, wxEXPAND | wxALL, 10);
        auto* list = new wxListCtrl(this, 1010, wxDefaultPosition, wxSize(360, 160), wxLC_REPORT);
        list->AppendColumn("Field", wxLIST_FORMAT_LEFT, 120);
        list->AppendColumn("Kind", wxLIST_FORMAT_LEFT, 120);
        top->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
        top->Add(new wxCheckBox(this, 1020, "First record holds the field names"), 0, wxALL, 10);
        top->Add(CreateButtonSizer(wxOK | wxCANCEL | wxHELP), 0, wxEXPAND | wxALL, 10);
        // Fits the dialog to its controls, which gives the design size measured before the zoom.
        SetSizerAndFit(top);
    }
};
}  // namespace

// Makes no checks, only prints. The DISABLED_ prefix keeps it out of normal runs.
TEST(ZoomMeasure, DISABLED_TypicalDialogOnTheRealScreen) {
    QrUiServices::Process().zoomScreen.Set(nullptr);
    for (int type : {0, -1, -2}) {
        // A profile of its own for each type: the zoom's fonts start afresh.
        CMemoryProfile profile;
        // The service holds a pointer to the local profile, so it is reset at the end of each
        // pass, before the profile goes out of scope.
        QrUiServices::Process().zoomProfile.Set(&profile);
        profile.WriteProfileInt("Zoom", "Type", type);
        if (type == 0) profile.WriteProfileInt("Zoom", "FontSize", 0);
        MeasuredDialog dialog;
        // Taken before InitDialog, which applies the zoom; the size read afterwards is the zoomed
        // one.
        const wxSize design = dialog.GetSize();
        dialog.InitDialog();
        const ZoomScreen screen = GetZoomScreen();
        const wxSize size = dialog.GetSize();
        // The font height is stored negative and printed with its sign turned; without a zoom font
        // the dialog's own point size is shown. The temporary strings behind c_str() live until
        // the whole printf call is done.
        std::printf("screen %dx%d @%d dpi, type %2d: font %s, factors %.4f x %.4f, design %dx%d -> %dx%d "
                    "(%.0f%% x %.0f%% of the screen)\n",
                    screen.width, screen.height, screen.dpi, type,
                    GetZoomFontDesc() ? wxString::Format("%d px", -GetZoomFontDesc()->height).utf8_string().c_str()
                                      : wxString::Format("system %d pt", dialog.GetFont().GetPointSize()).utf8_string().c_str(),
                    GetZoomFactorH(), GetZoomFactorV(), design.x, design.y, size.x, size.y,
                    100.0 * size.x / screen.width, 100.0 * size.y / screen.height);
        QrUiServices::Process().zoomProfile.Set(nullptr);
    }
}
