/*
 * Checks how grids, icons, image lists and toolbar images follow the zoom, which is computed from
 * the screen size the fixture injects. Most tests let a zoom call compute the factors first, then
 * build a grid or image and compare exact pixel sizes, so a changed rounding rule shows up here.
 * To change the zoom within a test, assign the fixture's screen member and call
 * RescaleWindowForZoom before building anything. The renderer test passes its factors directly and
 * needs no fixture.
 */
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/xrc/xmlres.h>

#include <cstdlib>

#include "common/resampler.h"
#include "common/ui/grid_wnd.h"
#include "common/ui/images.h"
#include "common/ui/zoomed_images.h"
#include "tests/common/ui/gui_fixture.h"

namespace {

class GridWindow : public qrtest::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        EXPECT_STREQ(CMyGridWnd::RegisterWindowClass(), "CMyGridWnd");
        EXPECT_STREQ(CMyGridWnd::RegisterWindowClass(), "CMyGridWnd");  // registered once
        wxXmlResource::Get()->InitAllHandlers();
        // The resource handlers must be registered before Load can be of use. A fatal failure in
        // SetUp also keeps the test body from running without its dialog.
        ASSERT_TRUE(wxXmlResource::Get()->Load(QR_TESTS_DIR "/common/ui/grid_dialog.xrc"));
    }
};

// A 16 x 16 icon: white with a black diagonal and a red bar.
wxBitmap SampleIcon() {
    wxImage image(16, 16);
    image.SetRGB(wxRect(0, 0, 16, 16), 255, 255, 255);
    // The diagonal runs from the top right (15, 0) to the bottom left (0, 15). The bar is drawn
    // afterwards and covers the diagonal's pixel at (3, 12).
    for (int i = 0; i < 16; ++i) image.SetRGB(15 - i, i, 0, 0, 0);
    for (int x = 2; x < 14; ++x) image.SetRGB(x, 12, 200, 0, 0);
    return wxBitmap(image);
}

}  // namespace

TEST_F(GridWindow, XrcGridShowsTheLayoutItsLabelNamesWithZoomedWidths) {
    wxDialog dialog;
    ASSERT_TRUE(wxXmlResource::Get()->LoadDialog(&dialog, nullptr, "GRID_DIALOG"));
    // XRCCTRL only promises a wxGrid; the dynamic_cast shows that the resource really created the
    // program's own grid class.
    auto* fields = dynamic_cast<CMyGridWnd*>(XRCCTRL(dialog, "fields", wxGrid));
    auto* plain = dynamic_cast<CMyGridWnd*>(XRCCTRL(dialog, "plain", wxGrid));
    ASSERT_NE(fields, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(fields->GetNumberCols(), 5);
    EXPECT_EQ(fields->GetColLabelValue(0), "Field Name");
    EXPECT_EQ(fields->GetColLabelValue(4), "Ignore \"Then\"");
    EXPECT_EQ(plain->GetNumberCols(), 0);  // an empty label: the default layout

    ZoomWindow(&dialog, 0, 0, 0);  // 1024 x 768, default type: ratio 1.2825
    fields->InitializeGrid();
    EXPECT_TRUE(fields->IsInitialised());
    const GridLayout* layout = FindGridLayout("SPREAD1");
    // The product is cut off, not rounded: a width of 60 would give 76.95 and so 76.
    EXPECT_EQ(fields->GetRowLabelSize(), static_cast<int>(layout->rowHeaderWidth * 1.2825));
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(fields->GetColSize(c), static_cast<int>(layout->widths[c] * 1.2825)) << c;
    EXPECT_EQ(fields->GetColSize(4), layout->widths[4]);  // the last data column keeps its width
    ASSERT_NE(GetZoomFont(&dialog), nullptr);
    EXPECT_EQ(fields->GetDefaultCellFont(), *GetZoomFont(&dialog));

    // No rows: no fitting happens.
    const int rowSize = fields->GetDefaultRowSize();
    fields->ApplyZoomFontAndFitRows();
    EXPECT_EQ(fields->GetDefaultRowSize(), rowSize);
    fields->SetCellValue(0, 0, "never shown");  // out of range: ignored by the grid
    dialog.Destroy();
}

TEST_F(GridWindow, ZoomedDialogWithAnImageAndAGridOfAMillionRows) {
    // The layout is registered before a grid is created with its name. It carries the titles, the
    // row header width of 60, the column widths and the row count that the grid reports after
    // InitializeGrid.
    RegisterGridLayout({"MILLION", {"Record", "Value", "Deviation"}, 60, {90, 120, 120}, 1000000});
    wxDialog dialog(nullptr, wxID_ANY, "Records");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    double scale = 1.0;
    RescaleWindowForZoom(nullptr, 0, 0, 0);  // the factors of the current zoom (1.2825)
    const wxBitmap icon = RenderScaledImage(SampleIcon(), wxSize(16, 16), wxColour(255, 0, 255),
                                            wxColour(255, 255, 255), scale, kRenderBitmapFlags);
    ASSERT_TRUE(icon.IsOk());
    // The zoom ratio 1.2825 is not used as it stands: the image is drawn at 1.25, which turns 16
    // pixels into exactly 20. The scale used comes back through the reference argument.
    EXPECT_DOUBLE_EQ(scale, 1.25);
    EXPECT_EQ(icon.GetSize(), wxSize(20, 20));
    sizer->Add(new wxStaticBitmap(&dialog, wxID_ANY, icon), 0, wxALL, 8);
    auto* grid = new CMyGridWnd(&dialog, 1001, "MILLION", wxDefaultPosition, wxSize(420, 260));
    sizer->Add(grid, 1, wxEXPAND | wxALL, 8);
    dialog.SetSizerAndFit(sizer);
    ZoomWindow(&dialog, 0, 0, 0);
    grid->InitializeGrid();
    grid->ApplyZoomFontAndFitRows();
    EXPECT_EQ(grid->GetNumberRows(), 1000000);
    // Rows count from zero, so 999999 is the last of the million.
    grid->SetCellValue(999999, 1, "last");
    EXPECT_EQ(grid->GetCellValue(999999, 1), "last");
    grid->MakeCellVisible(999990, 0);
    dialog.Show();
    Pump(100);
    EXPECT_TRUE(SaveWindowShot(&dialog, ScreenshotPath("zoomed_grid_and_image")));
    dialog.Destroy();
}

TEST(ZoomedImages, RendererChoosesTheScalerAndKeepsWholeScalesExact) {
    double scale = 1.0;
    // The factors differ by direction: 1.24 in one is enough to keep the icon at its own size,
    // although the other is 3.0.
    const wxBitmap none = RenderScaledImageWithFactors(SampleIcon(), wxSize(16, 16), *wxBLACK, *wxWHITE,
                                                       scale, kRenderBitmapFlags, 1.24, 3.0);
    EXPECT_EQ(none.GetSize(), wxSize(16, 16));
    EXPECT_DOUBLE_EQ(scale, 1.0);
    // Factors of 2.6 come down to the whole scale 2, so 16 pixels become 32 and each source pixel
    // can be copied as a block without blending.
    const wxBitmap doubled = RenderScaledImageWithFactors(SampleIcon(), wxSize(16, 16), wxColour(255, 0, 255),
                                                          *wxWHITE, scale, kRenderBitmapFlags, 2.6, 2.6);
    EXPECT_EQ(doubled.GetSize(), wxSize(32, 32));
    EXPECT_DOUBLE_EQ(scale, 2.0);
    const wxImage image = doubled.ConvertToImage();
    // Source pixel (15, 0) covers x 30 to 31 and y 0 to 1. Two opposite corners of that block must
    // be pure black, which blending with the white neighbours would spoil.
    EXPECT_EQ(image.GetRed(30, 0), 0);  // the diagonal's top-right pixel as a 2 x 2 block
    EXPECT_EQ(image.GetRed(31, 1), 0);
    EXPECT_EQ(image.GetRed(0, 0), 255);
    // An image that cannot be drawn gives no bitmap.
    EXPECT_FALSE(
        RenderScaledImageWithFactors(wxNullBitmap, wxSize(16, 16), *wxBLACK, *wxWHITE, scale, 1, 2, 2)
            .IsOk());
}

TEST_F(GridWindow, IconListsFollowTheZoomThreshold) {
    wxImageList icons(16, 16, true, 2);
    icons.Add(SampleIcon());
    icons.Add(SampleIcon());

    // The zoom service holds a pointer to this member, so assigning it changes the screen the zoom
    // sees; the call after it brings the factors up to date.
    screen = ZoomScreen{640, 480, 96};  // Medium: 1.0125, below the threshold
    RescaleWindowForZoom(nullptr, 0, 0, 0);
    EXPECT_EQ(BuildZoomedIconImageList(icons, wxSize(16, 16), 2, *wxWHITE), 16);
    EXPECT_EQ(icons.GetSize(), wxSize(16, 16));

    screen = ZoomScreen{1024, 768, 96};  // 1.2825: scaled by 1.25
    RescaleWindowForZoom(nullptr, 0, 0, 0);
    EXPECT_EQ(BuildZoomedIconImageList(icons, wxSize(16, 16), 2, *wxWHITE), 16);  // the caller keeps its size
    // The list is rebuilt in place with larger images while the return value stays 16, so the new
    // size must be read from the list.
    EXPECT_EQ(icons.GetSize(), wxSize(20, 20));
    EXPECT_EQ(icons.GetImageCount(), 2);
}

TEST_F(GridWindow, ImageStripBuildsImageListsAndToolbarImagesAtTheZoomScale) {
    // The navigation bar's strip: six 16 x 15 images on the grey mask colour.
    setenv("QR_RESOURCE_DIR", QR_TESTS_DIR "/../resources/quarnel", 1);
    constexpr int kStripId = 160;
    const wxSize whole(96, 15);
    const wxColour grey(192, 192, 192);
    // Stops here if the strip cannot be loaded, before the size checks below could fail for that
    // reason.
    ASSERT_TRUE(QrLoadImage(kStripId).IsOk());
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "strip");
    wxToolBar* toolbar = frame->CreateToolBar();

    screen = ZoomScreen{640, 480, 96};  // 1.0125: the strip at its own size
    RescaleWindowForZoom(nullptr, 0, 0, 0);
    wxImageList list;
    // This argument goes in as the size of one image and comes back as the zoomed size, so it is
    // set to 16 x 15 again before each later call.
    wxSize size(16, 15);
    EXPECT_EQ(BuildZoomedImageList(list, kStripId, whole, size, grey), 15);
    EXPECT_EQ(list.GetSize(), wxSize(16, 15));
    EXPECT_EQ(list.GetImageCount(), 6);
    wxSize buttons(16, 15);
    // The result is the button height plus 16: 15 gives 31 here, and 18 gives 34 at the larger
    // zoom below.
    EXPECT_EQ(BuildZoomedToolbarImages(toolbar, kStripId, whole, buttons, grey), 31);
    EXPECT_EQ(buttons, wxSize(16, 15));
    EXPECT_EQ(toolbar->GetToolBitmapSize(), wxSize(16, 15));

    screen = ZoomScreen{1024, 768, 96};  // 1.2825: scaled by 1.25
    RescaleWindowForZoom(nullptr, 0, 0, 0);
    size = wxSize(16, 15);
    EXPECT_EQ(BuildZoomedImageList(list, kStripId, whole, size, grey), 17);  // 18.75 -> 18, less one
    EXPECT_EQ(size, wxSize(20, 17));
    EXPECT_EQ(list.GetSize(), wxSize(20, 17));
    ASSERT_EQ(list.GetImageCount(), 6);  // the strip 120 wide: six whole images
    // The mask colour took the window colour; the red mark of image 4 kept its red.
    const wxImage mark = list.GetBitmap(4).ConvertToImage();
    const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    EXPECT_EQ(wxColour(mark.GetRed(0, 0), mark.GetGreen(0, 0), mark.GetBlue(0, 0)), window);
    // Counts clearly red pixels; the limits leave room for edge pixels that scaling has blended.
    // At its own size the mark has 20, so a higher count shows that it grew.
    int red = 0;
    for (int y = 0; y < mark.GetHeight(); ++y)
        for (int x = 0; x < mark.GetWidth(); ++x)
            red += mark.GetRed(x, y) >= 120 && mark.GetGreen(x, y) < 10 && mark.GetBlue(x, y) < 10;
    EXPECT_GT(red, 2 * 10);  // the 2 x 10 pixel mark, enlarged
    buttons = wxSize(16, 15);
    // The toolbar keeps the full 18 pixels of the cut-off 18.75, whereas the image list above
    // takes one less.
    EXPECT_EQ(BuildZoomedToolbarImages(toolbar, kStripId, whole, buttons, grey), 34);
    EXPECT_EQ(buttons, wxSize(20, 18));
    EXPECT_EQ(toolbar->GetToolBitmapSize(), wxSize(20, 18));

    // A strip that does not exist leaves an empty list of the requested size.
    size = wxSize(16, 15);
    // The list still holds the six images of the previous call, so a count of zero also shows that
    // the old contents were dropped.
    BuildZoomedImageList(list, 99999, whole, size, grey);
    EXPECT_EQ(list.GetImageCount(), 0);
    frame->Destroy();
    unsetenv("QR_RESOURCE_DIR");
}
