/*
 * Scales pictures held as working pixels and computes the colours around them. ChooseImageScale
 * picks a scaler and a factor; the two scalers here fill their destination with kUnwrittenPixel,
 * write what the source reaches and finish by clearing the marks, so untouched pixels come out
 * white. Colour parameters hold red in the low byte while working pixels hold blue there, so
 * colours are carried over channel by channel, never copied whole. No state is shared, but
 * snapping and key colour replacement change the caller's buffer.
 */
#include "common/bitmap_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

ImageScaleChoice ChooseImageScale(double hFactor, double vFactor, int width, int height) {
    ImageScaleChoice choice;
    if (hFactor < kImageScaleStep || vFactor < kImageScaleStep) return choice;
    // The smaller factor decides, so the picture outgrows neither. A minimum of 1.9 gives 1.25;
    // 2.6 gives 2.5, which is then cut to 2 for replication. Below 2 the only possible result is
    // 1.25.
    const double scale = std::floor(std::min(hFactor, vFactor) / kImageScaleStep) * kImageScaleStep;
    if (scale >= 2.0) {
        choice.scale = std::floor(scale);
        choice.scaler = ImageScaler::Replication;
    } else {
        choice.scale = scale;
        choice.scaler = std::min(width, height) < kEdgePreservingLimit ? ImageScaler::EdgePreserving
                                                                       : ImageScaler::Bilinear;
    }
    return choice;
}

int ScaledLength(int length, double scale) {
    // Rounds to the nearest whole length: 11 at 1.25 is 13.75 and becomes 14.
    return static_cast<int>(length / (1.0 / scale) + 0.5);
}

namespace {

int ReplicatedLength(int length, int k) {
    // The small subtraction puts the quotient slightly above length * k, so the cut to a whole
    // number does not lose a pixel: 100 at 3 gives 300.
    return static_cast<int>(length / (1.0 / k - 0.0000001) + 0.5);
}

int Channel(double value) {
    return std::clamp(static_cast<int>(value), 0, 255);
}

}  // namespace

WorkBitmap ScaleBitmapByReplication(const WorkBitmap& source, int k, int flags, uint32_t background) {
    WorkBitmap dest(ReplicatedLength(source.width, k), ReplicatedLength(source.height, k), kUnwrittenPixel);
    for (int row = 0; row < source.height; ++row)
        for (int x = 0; x < source.width; ++x) {
            const uint32_t p = source.At(x, row);
            for (int dy = 0; dy < k; ++dy)
                for (int dx = 0; dx < k; ++dx) {
                    const int tx = k * x + dx, ty = k * row + dy;
                    // The destination size comes from floating-point rounding, not from k * width,
                    // so each write is checked against it.
                    if (tx < dest.width && ty < dest.height) dest.At(tx, ty) = p;
                }
        }
    ClearMarks(dest.pixels);
    if (flags & kRenderSnap) SnapToBackground(dest.pixels, background);
    return dest;
}

WorkBitmap ScaleBitmapBilinear(const WorkBitmap& source, double sx, double sy) {
    WorkBitmap dest(ScaledLength(source.width, sx), ScaledLength(source.height, sy), kUnwrittenPixel);
    // Rows are counted from the bottom in both pictures.
    auto src = [&](int x, int y) { return source.At(x, source.height - 1 - y); };
    for (int drow = 0; drow < dest.height; ++drow) {
        const int y = dest.height - 1 - drow;
        const double py = y / sy;
        // Truncation picks the source row at or below the position and fy is the way to the next
        // one up. Destination row 3 at 1.25 lies at 2.4, so row 2 weighs 0.6 and row 3 weighs 0.4.
        const int y0 = static_cast<int>(py);
        const double fy = py - y0;
        if (y0 >= source.height) continue;
        for (int x = 0; x < dest.width; ++x) {
            const double px = x / sx;
            const int x0 = static_cast<int>(px);
            const double fx = px - x0;
            if (x0 >= source.width) continue;
            const bool right = x0 + 1 < source.width, above = y0 + 1 < source.height;
            const uint32_t p = src(x0, y0);
            // The weights add up to 1 in each case below. At the right or top edge the missing
            // neighbours keep weight 0, so the loop can add up all four entries without reading
            // outside the source.
            double w[4] = {1, 0, 0, 0};  // p, right, above-right, above
            uint32_t q[4] = {p, p, p, p};
            if (right && above) {
                w[0] = (1 - fx) * (1 - fy), w[1] = fx * (1 - fy), w[2] = fx * fy, w[3] = (1 - fx) * fy;
                q[1] = src(x0 + 1, y0), q[2] = src(x0 + 1, y0 + 1), q[3] = src(x0, y0 + 1);
            } else if (right) {
                w[0] = 1 - fx, w[1] = fx;
                q[1] = src(x0 + 1, y0);
            } else if (above) {
                w[0] = 1 - fy, w[3] = fy;
                q[3] = src(x0, y0 + 1);
            }
            double r = 0, g = 0, b = 0;
            for (int i = 0; i < 4; ++i) {
                r += w[i] * WorkRed(q[i]);
                g += w[i] * WorkGreen(q[i]);
                b += w[i] * WorkBlue(q[i]);
            }
            dest.At(x, drow) = WorkPixel(Channel(r), Channel(g), Channel(b));
        }
    }
    ClearMarks(dest.pixels);
    return dest;
}

int SnapChannelValue(int key, int v) {
    // The key is tested before the fixed levels and wins over them: with key 236, 250 becomes 236
    // rather than 255. A full 255 is exempt and stays 255. The upper bound is exclusive, so key
    // 192 does not catch 224.
    if (v < 255 && key - 32 <= v && v < key + 32) return key;
    if (v < 64) return 0;
    if (v < 160) return 128;
    if (v < 224) return 192;
    return 255;
}

void SnapChannel(int key, int channel, std::vector<uint32_t>& pixels) {
    const int shift = 8 * channel;
    for (uint32_t& p : pixels) {
        const int v = static_cast<int>((p >> shift) & 0xFF);
        // Only this channel's byte is replaced. Channels snap independently, so one pixel can take
        // the background's value in one channel and a fixed level in another.
        p = (p & ~(0xFFu << shift)) | (static_cast<uint32_t>(SnapChannelValue(key, v)) << shift);
    }
}

void SnapToBackground(std::vector<uint32_t>& pixels, uint32_t background) {
    SnapChannel(ColorBlue(background), 0, pixels);
    SnapChannel(ColorGreen(background), 1, pixels);
    SnapChannel(ColorRed(background), 2, pixels);
}

void ClearMarks(std::vector<uint32_t>& pixels) {
    for (uint32_t& p : pixels) p &= 0x00FFFFFF;
}

uint32_t AdjustColor(uint32_t color, int dRed, int dGreen, int dBlue) {
    // MakeColor does not mask its arguments, so without the clamp a sum below 0 or above 255 would
    // spill into the neighbouring channels.
    return MakeColor(std::clamp(ColorRed(color) + dRed, 0, 255),
                     std::clamp(ColorGreen(color) + dGreen, 0, 255),
                     std::clamp(ColorBlue(color) + dBlue, 0, 255));
}

uint32_t OddRowColor(uint32_t windowColor) {
    return AdjustColor(windowColor, -10, -10, -10);
}

std::vector<GradientBand> VerticalGradientBands(int top, int bottom, uint32_t a, uint32_t b) {
    const int dr = ColorRed(b) - ColorRed(a), dg = ColorGreen(b) - ColorGreen(a),
              db = ColorBlue(b) - ColorBlue(a);
    int n = std::max({std::abs(dr), std::abs(dg), std::abs(db)});
    // Equal colours would otherwise divide by zero; one step gives a single band in colour a.
    if (n == 0) n = 1;
    const float h = static_cast<float>(bottom - top) / static_cast<float>(n);
    std::vector<GradientBand> bands;
    bands.reserve(n + 1);
    int end = top;
    for (int i = 0; i < n; ++i) {
        // Edges are computed from top each time, so rounding does not add up: 10 rows in 4 steps
        // give edges 0, 2, 5, 7 and 10. With fewer rows than steps some bands are empty and still
        // stay in the list.
        const int from = top + static_cast<int>(i * h);
        end = top + static_cast<int>((i + 1) * h);
        const auto step = [&](int base, int diff) {
            return static_cast<int>(base + i * (static_cast<float>(diff) / static_cast<float>(n)));
        };
        bands.push_back(
            {from, end, MakeColor(step(ColorRed(a), dr), step(ColorGreen(a), dg), step(ColorBlue(a), db))});
    }
    // Truncating (i + 1) * h can leave the last edge short of bottom, and this band closes the
    // rest. The stepped bands stop before reaching b.
    if (end < bottom) bands.push_back({end, bottom, b});
    return bands;
}

void ReplaceKeyColorWithGradient(WorkBitmap& picture, uint32_t key, uint32_t a, uint32_t b) {
    const int height = picture.height;
    if (height <= 0) return;
    const auto near = [](int v, int k) { return k - 2 <= v && v <= k + 6; };
    for (int i = 0; i < height; ++i) {
        // The top row is exactly a and the last row stops one step short of b: from 0 to 200 over
        // 100 rows it ends at 198. Multiplying before dividing keeps small differences from
        // vanishing in integer arithmetic.
        const auto mix = [&](int ca, int cb) { return ca + i * (cb - ca) / height; };
        const uint32_t rowColor = WorkPixel(mix(ColorRed(a), ColorRed(b)), mix(ColorGreen(a), ColorGreen(b)),
                                            mix(ColorBlue(a), ColorBlue(b)));
        for (int j = 0; j < picture.width; ++j) {
            uint32_t& p = picture.At(j, i);
            // All three channels have to match. The range is lopsided: a key channel of 192
            // accepts 190 to 198. A replaced pixel also loses its mark bits, as WorkPixel leaves
            // them 0.
            if (near(WorkRed(p), ColorRed(key)) && near(WorkGreen(p), ColorGreen(key)) &&
                near(WorkBlue(p), ColorBlue(key)))
                p = rowColor;
        }
    }
}
