// The start-up banner's logic without a window: its display states and minimum showing time (read from an
// injectable clock), the window title, the layout of the bitmap and the three text lines, and the colour
// bands of its shaded background.
//
// Interface thread only (the banner is a window of the interface thread).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The clock the banner waits by: milliseconds on a monotonic scale. Tests inject their own.
using BannerClock = std::function<int64_t()>;
BannerClock SteadyBannerClock();

// What the application gives the banner.
struct BannerSpec {
    std::string title;  // a leading "$" draws it embossed
    std::string line2;  // may be empty
    std::string line3;  // may be empty
    int minimumSeconds = -10;  // -10: no minimum
    int bitmapId = 0;
    int bitmapX = 0;
    int bitmapY = 0;
    int minWidth = 0;
    int minHeight = 0;
};

class CBannerState {
public:
    static constexpr int kNoMinimum = -10;

    enum State : int {
        kCreated = 0,         // created, or shown without a minimum time
        kShownTimed = 1,      // shown with a minimum time
        kStartupFinished = 2, // start-up went through; destruction honours the minimum time
        kClosed = 3,
    };

    explicit CBannerState(BannerClock clock = SteadyBannerClock()) : m_clock(std::move(clock)) {}

    // The window is shown: with a minimum time the end time is now + the minimum and the state becomes 1.
    void ShowTimed(int minimumSeconds);
    // The application's start-up went through: state 1 becomes 2.
    void FinishStartup() {
        if (m_state == kShownTimed) m_state = kStartupFinished;
    }
    void SetState(State state) { m_state = state; }
    void Close() { m_state = kClosed; }

    State GetState() const { return m_state; }
    // Milliseconds that destruction still has to wait: the rest of the minimum time in state 2, else 0.
    int64_t RemainingWaitMs() const;
    int64_t Now() const { return m_clock(); }

private:
    BannerClock m_clock;
    State m_state = kCreated;
    int64_t m_endMs = 0;
};

// The window title: the title line with every "$" turned into a blank, followed by " Banner (Orvane Inc.)".
std::string BannerWindowTitle(const std::string& title);

// The title as drawn: without a leading "$".
std::string BannerDrawnText(const std::string& text);
inline bool BannerIsEmbossed(const std::string& text) { return !text.empty() && text[0] == '$'; }

struct BannerSize {
    int width = 0;
    int height = 0;
};
struct BannerBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The banner's window size and the places of its bitmap and lines.
struct BannerLayout {
    BannerSize window;
    BannerBox bitmap;
    BannerBox title;
    BannerBox line2;  // empty lines get a zero box
    BannerBox line3;
};

// Lays the banner out from the measured sizes of the title (in the title font), the two other lines and
// the bitmap: width 450 or the widest line (the title counts with twice the bitmap width plus 32), height
// the line heights plus the taller of bitmap and title plus 32, at least 300, both raised to the minimum
// size. The bitmap stays at its height from the top; the free height below it is divided by two plus the
// number of non-empty second and third lines and used as the gap above the title and each non-empty line
// (the rest stays below); everything is centred horizontally inside a 16-pixel margin.
BannerLayout LayoutBanner(const BannerSpec& spec, BannerSize title, BannerSize line2, BannerSize line3,
                          BannerSize bitmap);

struct BannerColor {
    int r = 0;
    int g = 0;
    int b = 0;
    bool operator==(const BannerColor&) const = default;
};
struct BannerBand {
    int x = 0;
    int width = 0;
    BannerColor color;
};

// The vertical bands of the shaded background over a width, from one colour to another: as many bands as
// the largest difference in one channel (one band of the end colour when the colours are equal); band i has
// the colour from + i * (to - from) / bands in each channel, and the last band reaches the right edge.
std::vector<BannerBand> BannerGradientBands(BannerColor from, BannerColor to, int width);

// One pass of drawing a banner text: the text at an offset from its rectangle in a colour.
struct BannerTextPass {
    int dx = 0;
    int dy = 0;
    BannerColor color;
};

// How a banner text is drawn: a text starting with "$" (drawn without it) first in the shadow colour at
// its rectangle and one pixel up and left of it, then in white three pixels up and left, then in the text
// colour one pixel down and right of that; any other text once in the text colour, one pixel down and
// right of its rectangle.
std::vector<BannerTextPass> BannerTextPasses(const std::string& text, BannerColor textColor, BannerColor shadow);
