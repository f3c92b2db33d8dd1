/*
 * Computes how far windows and fonts grow for a zoom type, and which character set the dialog font
 * gets. A rescale divides the current type's factors by those the window had before, and the
 * resulting ratios are meant for ScaleZoomRect. Fonts take a separate path: a locale name gives a
 * language id, then a code page, then a character set, while the desktop's point size gives the
 * base height that ZoomFontHeight multiplies. The formulas divide by the resolution, so it must
 * not be zero.
 */
#include "common/zoom.h"

#include <cstdlib>

// Halves go up, and negative values lean toward zero: 2.5 gives 3, but -2.7 gives -2.
int ZoomRound(double value) { return static_cast<int>(value + 0.5); }

double ZoomFactorH(int type, double length, int dpi) {
    const double d = dpi;
    switch (type) {
        case kZoomLarge:
            return length * 0.15 / d;
        case kZoomMedium:
            // The mean of the width and 800, over 800, times the mean of the resolution and 120,
            // over the resolution; 0.0003125 is 1/3200. Width 1280 at 96 gives 1.4625, where Large
            // gives 2.0.
            return (d + 120.0) * (length + 800.0) * 0.0003125 / d;
        default:
            return 1.0;
    }
}

double ZoomFactorV(int type, double length, int dpi) {
    const double d = dpi;
    switch (type) {
        case kZoomLarge:
            return length * 0.2 / d;
        case kZoomMedium:
            return (d + 120.0) * (length + 600.0) * 0.0004166666666666667 / d;
        default:
            return 1.0;
    }
}

// With base 600 this equals ZoomFactorV for the same size, so a change to one formula belongs in
// the other as well.
double ComputeZoomScale(int type, double size, double base, int dpi) {
    const double d = dpi;
    switch (type) {
        case kZoomLarge:
            return size / base * 120.0 / d;
        case kZoomMedium:
            return (size + base) * 0.5 / base * (d + 120.0) * 0.5 / d;
        default:
            return 1.0;
    }
}

ZoomRescale ComputeZoomRescale(int type, const ZoomScreen& screen, int previousType, int previousWidth,
                               int previousHeight) {
    ZoomRescale r;
    r.hFactor = ZoomFactorH(type, screen.width, screen.dpi);
    r.vFactor = ZoomFactorV(type, screen.height, screen.dpi);
    // Only the earlier screen size is known, so the earlier factor is worked out at the present
    // resolution. A size of 0 leaves the divisor at 1.0.
    const double px = previousWidth > 0 ? ZoomFactorH(previousType, previousWidth, screen.dpi) : 1.0;
    const double py = previousHeight > 0 ? ZoomFactorV(previousType, previousHeight, screen.dpi) : 1.0;
    r.hRatio = r.hFactor / px;
    r.vRatio = r.vFactor / py;
    // Height 1024 at 96 in Medium gives 1.5225, so an unzoomed window is enlarged. Going back to
    // Small gives a ratio of about 0.66, which still applies because the earlier factor is above
    // 1.04. The ratios are filled in even when `apply` is false.
    r.apply = !(r.vRatio < 1.04 && py <= 1.04);
    return r;
}

// Edges are rounded one by one, so rectangles that share an edge still share it afterwards. A
// width can therefore differ from its own rounded product: edges 1 and 2 at 1.5 become 2 and 3, a
// width of 1.
ZoomRect ScaleZoomRect(const ZoomRect& rect, double h, double v) {
    return ZoomRect{ZoomRound(rect.left * h), ZoomRound(rect.top * v), ZoomRound(rect.right * h),
                    ZoomRound(rect.bottom * v)};
}

int LanguageToCodePage(uint16_t languageId) {
    // The mask drops the sublanguage bits: 0x0407 becomes 0x07 and gives 1252.
    switch (languageId & 0x3FF) {
        case 0x01:
            return 1256;
        case 0x05:
        case 0x0E:
        case 0x15:
        case 0x24:
            return 1250;
        case 0x06:
        case 0x07:
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0F:
        case 0x13:
        case 0x14:
        case 0x18:
        case 0x1D:
            return 1252;
        case 0x08:
            return 1253;
        case 0x0D:
            return 1255;
        case 0x11:
            return 932;
        case 0x12:
            return 949;
        case 0x19:
            return 1251;
        case 0x1F:
            return 1254;
        default:
            return 0;
    }
}

int CodePageToCharset(int codePage) {
    switch (codePage) {
        case 932:
            return 128;
        case 1250:
            return 238;
        case 1251:
            return 204;
        case 1252:
            return 0;
        case 1253:
            return 161;
        case 1254:
            return 162;
        case 1255:
            return 177;
        case 1256:
            return 178;
        default:
            // 0 cannot mark an unknown code page, being the character set of 1252.
            return 1;
    }
}

// The sign is applied after rounding: 10 points at 96 is 13.33, giving 13 and then -13, whereas
// rounding -13.33 would give -12.
int DefaultDialogFontHeight(double desktopPointSize, int dpi) { return -ZoomRound(dpi * desktopPointSize / 72.0); }

int ZoomFontHeight(int type, int defaultHeight, double v) {
    switch (type) {
        case kZoomLarge:
            return static_cast<int>(defaultHeight * v + 0.5);
        case kZoomMedium:
            // For a negative height, taking off a half before truncation rounds to the nearest:
            // -13 at 1.5225 is -19.79, then -20.29, giving -20.
            return static_cast<int>(defaultHeight * v - 0.5);
        default:
            return defaultHeight;
    }
}

int ZoomFontPixelHeight(int height) { return std::abs(height); }

ZoomFontDesc DefaultDialogFontDesc(const DesktopFont& desktop, int dpi, uint16_t systemLanguageId) {
    ZoomFontDesc desc;
    desc.height = DefaultDialogFontHeight(desktop.pointSize, dpi);
    desc.weight = 400;
    desc.italic = false;
    desc.charset = CodePageToCharset(LanguageToCodePage(systemLanguageId));
    desc.face = desktop.face;
    return desc;
}

uint16_t LanguageIdFromLocaleName(const std::string& localeName) {
    static const struct {
        const char* code;
        uint16_t id;
    } kLanguages[] = {
        {"ar", 0x01}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07}, {"el", 0x08}, {"en", 0x09},
        {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E}, {"is", 0x0F},
        {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14},
        {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18}, {"ru", 0x19}, {"sv", 0x1D},
        {"tr", 0x1F}, {"sl", 0x24},
    };
    // Without a separator, find_first_of returns npos and the whole name is the code. The
    // comparison is exact, so "pt_BR" gives 0x16 but "PT" gives 0.
    const std::string code = localeName.substr(0, localeName.find_first_of("_.@"));
    for (const auto& l : kLanguages)
        if (code == l.code) return l.id;
    return 0;
}
