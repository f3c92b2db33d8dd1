// Zoomed images on wx: the image lists, icon lists and toolbar bitmaps that follow the display zoom's
// absolute factors (common/ui/zoom_wx.h), the renderer that draws one image on a background and scales it
// (common/bitmap_scale.h, common/resampler.h), and the gradient routines report windows draw with.
//
// Interface thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/toolbar.h>

#include "common/bitmap_scale.h"

WorkBitmap WorkBitmapFromImage(const wxImage& image);
wxImage ImageFromWorkBitmap(const WorkBitmap& bitmap);

inline uint32_t ColorRefOf(const wxColour& c) {
    return MakeColor(c.Red(), c.Green(), c.Blue());
}
inline wxColour ColourOf(uint32_t colorRef) {
    return wxColour(ColorRed(colorRef), ColorGreen(colorRef), ColorBlue(colorRef));
}

// Draws the image at `size` on the background (transparent parts take it); unless kRenderKeepKeyColor,
// pixels near the key colour take the background too; with kRenderScale and both zoom factors at least
// 1.25, scales the result by the chosen scaler. `scale` receives the scale applied (left alone when the
// image is not scaled). An invalid bitmap when the image cannot be drawn.
wxBitmap RenderScaledImage(const wxBitmap& image, const wxSize& size, const wxColour& key,
                           const wxColour& background, double& scale, int flags);

// The same with the zoom factors given (the renderer's arithmetic without the program-wide zoom).
wxBitmap RenderScaledImageWithFactors(const wxBitmap& image, const wxSize& size, const wxColour& key,
                                      const wxColour& background, double& scale, int flags, double hFactor,
                                      double vFactor);

// Rebuilds an image list from a strip of images (the program's image with that id) at the zoom's scale:
// below the threshold at its own size on the window colour; at or above it the whole strip is scaled and
// the image size becomes (width * f, height * f - 1). Answers the (new) image height.
int BuildZoomedImageList(wxImageList& list, int bitmapId, const wxSize& wholeSize, wxSize& imageSize,
                         const wxColour& mask);

// Replaces every image of the list by its zoomed rendering on the window colour (flags 0x19); nothing
// changes below the threshold. Answers the unchanged image height.
int BuildZoomedIconImageList(wxImageList& list, const wxSize& imageSize, int count, const wxColour& key);

// Gives the toolbar its images from a strip, zoomed at or above the threshold; button size = image size
// plus (7, 6); answers the toolbar height (image height + 16).
int BuildZoomedToolbarImages(wxToolBar* toolbar, int bitmapId, const wxSize& wholeSize, wxSize& imageSize,
                             const wxColour& mask);

// Bands of colour from `top` to `bottom` over the rectangle (see VerticalGradientBands).
void FillVerticalGradient(wxDC& dc, const wxRect& rect, const wxColour& top, const wxColour& bottom);

// A light line along the top (one pixel in from each end) and a gradient from the light colour down to
// the colour; the bottom pixel row is left alone.
void DrawShadedEdge(wxDC& dc, const wxRect& rect, const wxColour& colour);
