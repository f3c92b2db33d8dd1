/*
 * Computes what a start-up banner shows and how long it has to stay, as plain values without
 * drawing anything. ShowTimed fixes an end time, FinishStartup moves a timed banner on, and
 * RemainingWaitMs then gives the time left. The other functions keep no state: they derive the
 * window title, layout, background bands and text passes from their arguments alone.
 */
#include "common/banner.h"

#include <algorithm>
#include <cstdlib>

BannerClock SteadyBannerClock() {
    return [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
}

void CBannerState::ShowTimed(int minimumSeconds) {
    if (minimumSeconds == kNoMinimum) return;
    // With 3 seconds at clock 10000 the end is 13000, so a call to RemainingWaitMs at 11200 gives
    // 1800.
    m_endMs = m_clock() + int64_t{minimumSeconds} * 1000;
    m_state = kShownTimed;
}

int64_t CBannerState::RemainingWaitMs() const {
    if (m_state != kStartupFinished) return 0;
    return std::max<int64_t>(0, m_endMs - m_clock());
}

std::string BannerWindowTitle(const std::string& title) {
    std::string text = title;
    std::replace(text.begin(), text.end(), '$', ' ');
    return text + " Banner (Orvane Inc.)";
}

std::string BannerDrawnText(const std::string& text) { return BannerIsEmbossed(text) ? text.substr(1) : text; }

BannerLayout LayoutBanner(const BannerSpec& spec, BannerSize title, BannerSize line2, BannerSize line3,
                          BannerSize bitmap) {
    constexpr int kMargin = 16;
    const bool has2 = !spec.line2.empty();
    const bool has3 = !spec.line3.empty();
    // A zero size takes an empty line out of both the width and the height sums, whatever was
    // measured for it.
    if (!has2) line2 = {};
    if (!has3) line3 = {};

    BannerLayout layout;
    int width = std::max({line2.width, line3.width, title.width + 2 * bitmap.width + 32});
    width = std::max(width, 450);
    int height = line2.height + line3.height + std::max(bitmap.height, title.height) + 32;
    height = std::max(height, 300);
    layout.window = {std::max(width, spec.minWidth), std::max(height, spec.minHeight)};

    const int w = layout.window.width;
    const int h = layout.window.height;
    auto centred = [&](BannerSize size, int y) {
        return BannerBox{kMargin + (w - 2 * kMargin - size.width) / 2, y, size.width, size.height};
    };
    // The picture keeps its place from the top; the free height below it is shared out as equal gaps
    // above the title and each non-empty line, and one more below the last.
    layout.bitmap = centred(bitmap, spec.bitmapY);
    const int below = spec.bitmapY + bitmap.height;
    const int gaps = 2 + (has2 ? 1 : 0) + (has3 ? 1 : 0);
    // With h 300, below 120, a title 30 high and only line2, 20 high, the free 130 pixels make
    // three gaps of 43. The title lands at 163 and line2 at 236. When nothing is free the gap is 0
    // and the boxes stack directly.
    const int gap = std::max(0, (h - below - title.height - line2.height - line3.height) / gaps);
    int y = below + gap;
    layout.title = centred(title, y);
    y += title.height;
    if (has2) {
        y += gap;
        layout.line2 = centred(line2, y);
        y += line2.height;
    }
    if (has3) {
        y += gap;
        layout.line3 = centred(line3, y);
    }
    return layout;
}

std::vector<BannerBand> BannerGradientBands(BannerColor from, BannerColor to, int width) {
    std::vector<BannerBand> bands;
    if (width <= 0) return bands;
    const int dr = to.r - from.r;
    const int dg = to.g - from.g;
    const int db = to.b - from.b;
    const int count = std::max({std::abs(dr), std::abs(dg), std::abs(db)});
    if (count == 0) {
        bands.push_back({0, width, to});
        return bands;
    }
    for (int i = 0; i < count; ++i) {
        const int x = width * i / count;
        const int next = (i + 1 == count) ? width : width * (i + 1) / count;
        // With fewer pixels than colour steps some bands round to no width and are dropped. The
        // rest still abut, since each one ends where the next begins: width 10 in 4 steps starts
        // at 0, 2, 5 and 7.
        if (next <= x) continue;
        bands.push_back({x, next - x, {from.r + i * dr / count, from.g + i * dg / count, from.b + i * db / count}});
    }
    return bands;
}

// Needs the text with its "$" still in place, because BannerDrawnText removes the mark tested
// here. Passes are in drawing order, so the text colour ends on top.
std::vector<BannerTextPass> BannerTextPasses(const std::string& text, BannerColor textColor, BannerColor shadow) {
    if (!BannerIsEmbossed(text)) return {{1, 1, textColor}};
    return {{0, 0, shadow}, {-1, -1, shadow}, {-3, -3, {255, 255, 255}}, {-2, -2, textColor}};
}
