// Pixel arithmetic of the zoomed images: 32-bit working pixels (red in bits 16-23, green 8-15, blue 0-7,
// bits 24-31 free for marks), the choice of the scale from the zoom factors, the three scalers (pixel
// replication for whole factors, the edge-preserving resampler in common/resampler.h for 1.25 on small
// pictures, bilinear interpolation for large ones), channel snapping and the colour routines report windows
// draw with.
//
// Pure computations on buffers, without a display; the window side (common/ui/zoomed_images.h) only moves
// images in and out. Safe to call from any thread on distinct buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A picture as working pixels, rows in memory order (top row first). Vertical positions in the scalers
// are counted from the bottom row, as the pictures were stored originally.
struct WorkBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // width * height

    WorkBitmap() = default;
    WorkBitmap(int w, int h, uint32_t fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    uint32_t& At(int x, int row) { return pixels[static_cast<size_t>(row) * width + x]; }
    uint32_t At(int x, int row) const { return pixels[static_cast<size_t>(row) * width + x]; }
    bool operator==(const WorkBitmap&) const = default;
};

inline constexpr uint32_t kUnwrittenPixel = 0xFFFFFFFF;  // destination pixels start so, and end white
inline constexpr double kImageScaleStep = 1.25;          // images are scaled only by multiples of this
inline constexpr int kEdgePreservingLimit = 2000;        // smaller side from which bilinear takes over

// Render flags of the image renderer.
enum : int {
    kRenderScale = 0x1,          // scale the image
    kRenderAsIcon = 0x8,         // draw the icon on a solid background
    kRenderKeepKeyColor = 0x10,  // do not replace the key colour
    kRenderSnap = 0x20,          // snap the scaled channels to the background and four levels
    kRenderBitmapFlags = 0x21,   // what the bitmap builders use
    kRenderIconFlags = 0x19,     // what the icon-list builder uses
};

inline constexpr int WorkRed(uint32_t p) {
    return (p >> 16) & 0xFF;
}
inline constexpr int WorkGreen(uint32_t p) {
    return (p >> 8) & 0xFF;
}
inline constexpr int WorkBlue(uint32_t p) {
    return p & 0xFF;
}
inline constexpr uint32_t WorkPixel(int r, int g, int b) {
    return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

// A COLORREF (0x00BBGGRR) and its channels.
inline constexpr int ColorRed(uint32_t c) {
    return c & 0xFF;
}
inline constexpr int ColorGreen(uint32_t c) {
    return (c >> 8) & 0xFF;
}
inline constexpr int ColorBlue(uint32_t c) {
    return (c >> 16) & 0xFF;
}
inline constexpr uint32_t MakeColor(int r, int g, int b) {
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}

// Which scaler a render uses.
enum class ImageScaler { None, Replication, EdgePreserving, Bilinear };

struct ImageScaleChoice {
    ImageScaler scaler = ImageScaler::None;
    double scale = 1.0;  // the scale applied (1.0 when none); a whole number for replication
};

// The scale for the absolute zoom factors and a picture of width x height: none below 1.25 on either
// factor; otherwise (whole part of min / 1.25) * 1.25, cut to its whole part and replicated from 2 on;
// 1.25 edge-preserving while the smaller side is below 2000 pixels, else bilinear.
ImageScaleChoice ChooseImageScale(double hFactor, double vFactor, int width, int height);

// Destination length of the common frame: whole part of (length / (1 / scale) + 0.5).
int ScaledLength(int length, double scale);

// Every source pixel fills a k x k block. With kRenderSnap the result is snapped to the background.
WorkBitmap ScaleBitmapByReplication(const WorkBitmap& source, int k, int flags, uint32_t background);

// Bilinear interpolation; destination pixels whose source position falls outside stay white.
WorkBitmap ScaleBitmapBilinear(const WorkBitmap& source, double sx, double sy);

// For every pixel, the byte of the channel (0 blue, 1 green, 2 red): below 255 and within [c-32, c+32)
// it becomes c; otherwise 0..63 -> 0, 64..159 -> 128, 160..223 -> 192, 224..255 -> 255.
void SnapChannel(int key, int channel, std::vector<uint32_t>& pixels);
int SnapChannelValue(int key, int value);

// Snaps the three channels to a background COLORREF (blue, green, red in turn).
void SnapToBackground(std::vector<uint32_t>& pixels, uint32_t background);

// Clears the mark bits; an unwritten pixel becomes white.
void ClearMarks(std::vector<uint32_t>& pixels);

// Adds signed amounts to the channels of a COLORREF, each clamped to 0..255.
uint32_t AdjustColor(uint32_t color, int dRed, int dGreen, int dBlue);

// The background of odd rows in the lists: the window colour less 10 per channel, clamped at 0.
uint32_t OddRowColor(uint32_t windowColor);

// One band of a vertical gradient: rows [top, bottom) of the rectangle filled with a COLORREF.
struct GradientBand {
    int top = 0;
    int bottom = 0;
    uint32_t color = 0;
    bool operator==(const GradientBand&) const = default;
};

// The bands FillVerticalGradient paints over rows [top, bottom): n = the largest channel difference
// (1 when 0), band height (bottom - top) / n in single precision, band i in colour a + i * (b - a) / n;
// a last band in b fills what the bands leave at the bottom.
std::vector<GradientBand> VerticalGradientBands(int top, int bottom, uint32_t a, uint32_t b);

// Replaces pixels near the key colour (each channel in [key - 2, key + 6]) by the row colour of a gradient
// from a (top row) to b over the picture's height.
void ReplaceKeyColorWithGradient(WorkBitmap& picture, uint32_t key, uint32_t a, uint32_t b);
