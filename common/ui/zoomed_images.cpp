/*
 * Flattens, recolours and scales bitmaps for the display zoom, and fills image lists and toolbar
 * sizes from the results. A render runs one way: the bitmap is drawn on a solid background,
 * becomes a WorkBitmap, may have its key colour replaced and be scaled, and returns as a wxBitmap
 * without transparency. The builders learn the scale through a reference that they preset to 1.0,
 * because the renderer writes it only when it scales. The gradient routines at the end stand apart
 * and draw straight on a device context.
 */
#include "common/ui/zoomed_images.h"

#include <wx/dcmemory.h>
#include <wx/settings.h>

#include "common/resampler.h"
#include "common/ui/images.h"
#include "common/ui/zoom_wx.h"

// wxImage holds packed RGB triples, row after row without padding, so pixel i starts at byte 3 * i
// and one loop covers the whole picture. Alpha and mask are not carried over, so an image that has
// them must be flattened first.
WorkBitmap WorkBitmapFromImage(const wxImage& image) {
    WorkBitmap b(image.GetWidth(), image.GetHeight(), 0);
    const unsigned char* rgb = image.GetData();
    for (size_t i = 0; i < b.pixels.size(); ++i)
        b.pixels[i] = WorkPixel(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    return b;
}

wxImage ImageFromWorkBitmap(const WorkBitmap& b) {
    // The false skips clearing the new buffer, which the loop fills anyway.
    wxImage image(b.width, b.height, false);
    unsigned char* rgb = image.GetData();
    for (size_t i = 0; i < b.pixels.size(); ++i) {
        rgb[3 * i] = static_cast<unsigned char>(WorkRed(b.pixels[i]));
        rgb[3 * i + 1] = static_cast<unsigned char>(WorkGreen(b.pixels[i]));
        rgb[3 * i + 2] = static_cast<unsigned char>(WorkBlue(b.pixels[i]));
    }
    return image;
}

namespace {

// The image drawn on a solid background at the size: transparent pixels take the background.
wxImage OnBackground(const wxBitmap& image, const wxSize& size, const wxColour& background) {
    wxImage src = image.ConvertToImage();
    // Nearest-neighbour resizing creates no new colours, so masked pixels still equal the mask
    // colour exactly in the test below; a smoothing resize would mix that colour into the edges.
    if (src.GetSize() != size) src.Rescale(size.x, size.y, wxIMAGE_QUALITY_NEAREST);
    wxImage out(size);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            // An alpha channel takes precedence: the mask colour is looked at only when there is
            // none.
            int a = 255;
            if (src.HasAlpha())
                a = src.GetAlpha(x, y);
            else if (src.HasMask() && src.GetRed(x, y) == src.GetMaskRed() &&
                     src.GetGreen(x, y) == src.GetMaskGreen() && src.GetBlue(x, y) == src.GetMaskBlue())
                a = 0;
            // Weighted mean in whole numbers: fg 200 on bg 100 with a = 128 gives 38300 / 255 =
            // 150. At 255 the image colour comes through exactly, at 0 the background.
            const auto blend = [&](int fg, int bg) {
                return static_cast<unsigned char>((fg * a + bg * (255 - a)) / 255);
            };
            out.SetRGB(x, y, blend(src.GetRed(x, y), background.Red()),
                       blend(src.GetGreen(x, y), background.Green()),
                       blend(src.GetBlue(x, y), background.Blue()));
        }
    return out;
}

wxColour WindowColour() {
    return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
}

// Both factors must reach the threshold; 1.5 across with 1.0 down counts as not zoomed.
bool Zoomed() {
    return GetZoomFactorH() >= kImageScalingThreshold && GetZoomFactorV() >= kImageScalingThreshold;
}

}  // namespace

wxBitmap RenderScaledImageWithFactors(const wxBitmap& image, const wxSize& size, const wxColour& key,
                                      const wxColour& background, double& scale, int flags, double hFactor,
                                      double vFactor) {
    if (!image.IsOk() || size.x <= 0 || size.y <= 0) return wxBitmap();
    WorkBitmap work = WorkBitmapFromImage(OnBackground(image, size, background));
    // Flags of 0 skip this step as well. The background is passed for both gradient colours, so
    // the replaced pixels get one flat colour.
    if (flags && !(flags & kRenderKeepKeyColor))
        ReplaceKeyColorWithGradient(work, ColorRefOf(key), ColorRefOf(background), ColorRefOf(background));
    if (flags & kRenderScale) {
        // Two factors go in but a single scale comes out, used for both directions, so the picture
        // keeps its proportions.
        const ImageScaleChoice choice = ChooseImageScale(hFactor, vFactor, size.x, size.y);
        const uint32_t bg = ColorRefOf(background);
        switch (choice.scaler) {
            case ImageScaler::None:
                break;
            case ImageScaler::Replication:
                work = ScaleBitmapByReplication(work, static_cast<int>(choice.scale), flags, bg);
                break;
            case ImageScaler::EdgePreserving:
                work = ScaleBitmapEdgePreserving(work, choice.scale, choice.scale, flags, bg);
                break;
            case ImageScaler::Bilinear:
                work = ScaleBitmapBilinear(work, choice.scale, choice.scale);
                break;
        }
        if (choice.scaler != ImageScaler::None) scale = choice.scale;
    }
    return wxBitmap(ImageFromWorkBitmap(work));
}

wxBitmap RenderScaledImage(const wxBitmap& image, const wxSize& size, const wxColour& key,
                           const wxColour& background, double& scale, int flags) {
    return RenderScaledImageWithFactors(image, size, key, background, scale, flags, GetZoomFactorH(),
                                        GetZoomFactorV());
}

// imageSize goes in as the design size of one image and comes out as the size the list was made
// with. If the strip cannot be loaded, the size stays as it was and the list ends up empty.
int BuildZoomedImageList(wxImageList& list, int bitmapId, const wxSize& wholeSize, wxSize& imageSize,
                         const wxColour& mask) {
    const wxBitmap strip = QrLoadImage(bitmapId, wholeSize);
    wxBitmap source = strip;
    if (Zoomed() && strip.IsOk()) {
        double f = 1.0;
        source = RenderScaledImage(strip, wholeSize, mask, WindowColour(), f, kRenderBitmapFlags);
        // With f = 1.5 a 16 by 16 image becomes 24 by 23: the scaled strip is 24 rows high, and
        // its last row is cut off when the images are taken out below.
        imageSize = wxSize(static_cast<int>(imageSize.x * f), static_cast<int>(imageSize.y * f) - 1);
    }
    // Creating a list again keeps its old images: they go first, so the list is rebuilt, not extended.
    list.RemoveAll();
    list.Create(imageSize.x, imageSize.y, true, 1);
    if (source.IsOk()) {
        const wxImage all = source.ConvertToImage();
        // The width is also the step, so it must be above zero. A remainder narrower than one
        // image is dropped: a strip 50 wide with images of 16 gives those at 0, 16 and 32. The
        // height is capped because GetSubImage needs a rectangle inside the strip.
        for (int x = 0; x + imageSize.x <= all.GetWidth(); x += imageSize.x)
            list.Add(
                wxBitmap(all.GetSubImage(wxRect(x, 0, imageSize.x, std::min(imageSize.y, all.GetHeight())))));
    }
    return imageSize.y;
}

// The renderings are collected in a second list, since the old images are still being read, and
// copied back at the end. The caller's imageSize is not updated; the new size has to be asked of
// the list.
int BuildZoomedIconImageList(wxImageList& list, const wxSize& imageSize, int count, const wxColour& key) {
    if (!Zoomed()) return imageSize.y;
    wxImageList zoomed;
    bool created = false;
    // A count larger than the list is cut to the images present.
    for (int i = 0; i < count && i < list.GetImageCount(); ++i) {
        double f = 1.0;
        const wxBitmap bitmap =
            RenderScaledImage(list.GetBitmap(i), imageSize, key, WindowColour(), f, kRenderIconFlags);
        // A later image that fails is left out, and those after it move down one index.
        if (!bitmap.IsOk()) {
            if (i == 0) break;  // no image 0: no new list
            continue;
        }
        // The list can be created only after the first rendering, which tells the scale. Here 16
        // by 16 at 1.5 gives a full 24 by 24, without the row taken off in BuildZoomedImageList.
        if (!created) {
            zoomed.Create(static_cast<int>(imageSize.x * f), static_cast<int>(imageSize.y * f), true, count);
            created = true;
        }
        zoomed.Add(bitmap);
    }
    list.RemoveAll();
    if (created) {
        list.Create(zoomed.GetSize().x, zoomed.GetSize().y, true, count);
        for (int i = 0; i < zoomed.GetImageCount(); ++i) list.Add(zoomed.GetBitmap(i));
    }
    return imageSize.y;
}

int BuildZoomedToolbarImages(wxToolBar* toolbar, int bitmapId, const wxSize& wholeSize, wxSize& imageSize,
                             const wxColour& mask) {
    if (Zoomed()) {
        const wxBitmap strip = QrLoadImage(bitmapId, wholeSize);
        double f = 1.0;
        if (strip.IsOk())
            RenderScaledImage(strip, wholeSize, mask, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE), f,
                              kRenderBitmapFlags);
        imageSize = wxSize(static_cast<int>(imageSize.x * f), static_cast<int>(imageSize.y * f));
    }
    // A null toolbar is accepted: the size and height are still worked out.
    if (toolbar) {
        toolbar->SetToolBitmapSize(imageSize);
        // Buttons are the image plus 7 by 6 pixels: half of that on each side.
        toolbar->SetMargins(7 / 2, 6 / 2);
    }
    // An image height of 24 gives a toolbar height of 40.
    return imageSize.y + 16;
}

void FillVerticalGradient(wxDC& dc, const wxRect& rect, const wxColour& top, const wxColour& bottom) {
    // The end passed is the row just past the rectangle, not GetBottom(), which is the last row
    // inside: top 10 and height 20 give 10 to 30. Band heights are therefore bottom - top with
    // nothing added.
    for (const GradientBand& band : VerticalGradientBands(rect.GetTop(), rect.GetTop() + rect.GetHeight(),
                                                          ColorRefOf(top), ColorRefOf(bottom))) {
        dc.SetBrush(wxBrush(ColourOf(band.color)));
        // With a visible pen each band would get an outline in the pen's colour.
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(rect.GetLeft(), band.top, rect.GetWidth(), band.bottom - band.top);
    }
}

void DrawShadedEdge(wxDC& dc, const wxRect& rect, const wxColour& colour) {
    const wxColour light = ColourOf(AdjustColor(ColorRefOf(colour), 50, 50, 50));
    dc.SetPen(wxPen(light));
    // wx leaves out the end point of a line, so stopping at GetRight() spares the last column just
    // as + 1 spares the first: left 0 and width 10 colour pixels 1 to 8.
    dc.DrawLine(rect.GetLeft() + 1, rect.GetTop(), rect.GetRight(), rect.GetTop());
    // One row less for the line above and one for the untouched bottom row: with top 0 and height
    // 10 the gradient covers rows 1 to 8.
    FillVerticalGradient(dc, wxRect(rect.GetLeft(), rect.GetTop() + 1, rect.GetWidth(), rect.GetHeight() - 2),
                         light, colour);
}
