// The display zoom's arithmetic: the zoom factors of the three zoom types for a screen size and logical
// resolution, the ratios by which a window is rescaled when the zoom changes, the rescaling of rectangles,
// and the heights and character sets of the default dialog font and the zoom font.
//
// Pure computations without a display: the window library only applies their results (common/ui/zoom_wx.h).
// Free functions, safe to call from any thread.
#pragma once

#include <cstdint>
#include <string>

// Zoom types as stored in the "Zoom" section's "Type" key.
enum QrZoomType : int {
    kZoomSmall = 0,    // "Small Size": factor 1
    kZoomMedium = -1,  // "Medium Size": the default
    kZoomLarge = -2,   // "Large Size"
};

// The screen as the zoom sees it: size in pixels and logical resolution (pixels per inch, vertical).
struct ZoomScreen {
    int width = 0;
    int height = 0;
    int dpi = 96;
};

// A window rectangle (left, top, right, bottom), as the zoom scales it.
struct ZoomRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const ZoomRect&) const = default;
};

// Converts to an integer as the zoom does everywhere: plus 0.5, then truncated toward zero.
int ZoomRound(double value);

// Horizontal factor of a zoom type for a screen width L at resolution D:
// Large L*0.15/D; Medium (D+120)*(L+800)*0.0003125/D; any other type 1.0.
double ZoomFactorH(int type, double length, int dpi);

// Vertical factor of a zoom type for a screen height L at resolution D:
// Large L*0.2/D; Medium (D+120)*(L+600)/2400/D; any other type 1.0.
double ZoomFactorV(int type, double length, int dpi);

// The scale that the display-font command proposes for a point size (called with the screen height and
// 600.0): Large size/base*120/D; Medium (size+base)*0.5/base*(D+120)*0.5/D; any other type 1.0.
double ComputeZoomScale(int type, double size, double base, int dpi);

// The factors and ratios of one window rescale.
struct ZoomRescale {
    double hFactor = 1.0;  // absolute factors of the current type on this screen
    double vFactor = 1.0;
    double hRatio = 1.0;   // new factor divided by the window's previous factor
    double vRatio = 1.0;
    bool apply = false;    // whether the window's rectangles are changed at all
};

// The rescale of a window from a previous zoom (previous type and screen size; sizes 0 = the window is at
// its unzoomed design size) to the current type on the given screen. A window at its design size is only
// enlarged, and only by at least 4 per cent; a window zoomed before follows any new ratio, also downwards.
// Only the vertical values decide.
ZoomRescale ComputeZoomRescale(int type, const ZoomScreen& screen, int previousType, int previousWidth,
                               int previousHeight);

// A rectangle with left and right scaled by h and top and bottom by v, each rounded.
ZoomRect ScaleZoomRect(const ZoomRect& rect, double h, double v);

// Code page of a Windows language id, by its primary language (id & 0x3FF); 0 for languages without one.
int LanguageToCodePage(uint16_t languageId);

// Font character set of a code page (932 -> 128, 1250 -> 238, ...); 1 (the default set) for the others.
int CodePageToCharset(int codePage);

// Height of the default dialog font, the base every zoom starts from: a font of the desktop's interface
// point size at the resolution, in logical units (negative), so a zoomed text is never smaller than the
// desktop's own (10 points: -13 at 96 pixels per inch, -17 at 120; 8 points: -11 at 96).
int DefaultDialogFontHeight(double desktopPointSize, int dpi);

// Height of the zoom font made from the default dialog font's height h for a zoom type, given the type's
// vertical factor v: Large h*v+0.5 truncated, Medium h*v-0.5 truncated, other types h.
int ZoomFontHeight(int type, int defaultHeight, double v);

// Pixel size of a font height in logical units (a negative height is the character height itself).
int ZoomFontPixelHeight(int height);

// A font as the zoom stores and makes it: height in logical units (negative = character height in pixels),
// weight (400 normal, 700 bold), italic flag, character set and face name.
struct ZoomFontDesc {
    int height = 0;
    int weight = 400;
    bool italic = false;
    int charset = 1;
    std::string face;
    bool operator==(const ZoomFontDesc&) const = default;
};

// The desktop's default interface font as the zoom sees it: point size and face name.
struct DesktopFont {
    double pointSize = 10.0;
    std::string face;
};

// The default dialog font's description at a resolution: the desktop font's size and face, weight 400,
// the character set of the system's default language (a language id as LanguageToCodePage takes it).
ZoomFontDesc DefaultDialogFontDesc(const DesktopFont& desktop, int dpi, uint16_t systemLanguageId);

// The Windows language id of a POSIX locale name ("de_DE.UTF-8" -> 0x07, German); 0 when unknown.
uint16_t LanguageIdFromLocaleName(const std::string& localeName);
