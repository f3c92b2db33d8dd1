// The drawing surface of the program's charts (rule chart, level strip, Overview graphs, printed chart
// slots). Chart layouts compute their geometry and draw through this small interface, so the same layout
// draws on a window, a bitmap, a printed page or, in tests, a recording canvas that keeps every call.
//
// Coordinates are device units of the target (pixels on screen, the printer's units on a page). A canvas
// is used by one thread at a time; the window implementation is interface-thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct QrColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const QrColour&, const QrColour&) = default;
};

struct QrPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const QrPoint&, const QrPoint&) = default;
};

struct QrSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const QrSize&, const QrSize&) = default;
};

// A rectangle by its edges; right and bottom are exclusive, as a window's client rectangle.
struct QrRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    friend bool operator==(const QrRect&, const QrRect&) = default;
};

enum class QrPenStyle { Solid, Dot, DotDash, Transparent };

struct QrPen {
    QrColour colour;
    int width = 1;
    QrPenStyle style = QrPenStyle::Solid;
    friend bool operator==(const QrPen&, const QrPen&) = default;
};

// Hatches as the Overview graphs use them: diagonal lines rising to the right, and crossed diagonals.
enum class QrBrushStyle { Solid, BDiagonalHatch, CrossDiagHatch, Transparent };

struct QrBrush {
    QrColour colour;
    QrBrushStyle style = QrBrushStyle::Solid;
    friend bool operator==(const QrBrush&, const QrBrush&) = default;
};

// A font asked for by face name (empty: the interface font) and height in device units (0: the
// interface font's height).
struct QrFont {
    std::string face;
    int height = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    friend bool operator==(const QrFont&, const QrFont&) = default;
};

class QrCanvas {
public:
    virtual ~QrCanvas() = default;

    virtual void SetPen(const QrPen& pen) = 0;
    virtual void SetBrush(const QrBrush& brush) = 0;
    virtual void SetFont(const QrFont& font) = 0;
    virtual void SetTextColour(QrColour colour) = 0;

    virtual void DrawLine(QrPoint from, QrPoint to) = 0;
    virtual void DrawPolyline(const std::vector<QrPoint>& points) = 0;
    // Outlined with the pen and filled with the brush.
    virtual void DrawRectangle(const QrRect& rect) = 0;
    virtual void DrawEllipse(const QrRect& rect) = 0;
    // Fills without an outline (the background of a clip box).
    virtual void FillRect(const QrRect& rect, const QrBrush& brush) = 0;
    // The area that drawing can reach.
    virtual QrRect ClipBox() const = 0;

    // Text in UTF-8 with its top-left corner at `at`, on a transparent background.
    virtual void DrawText(const std::string& text, QrPoint at) = 0;
    // Text turned counter-clockwise by `degrees` around `at`.
    virtual void DrawRotatedText(const std::string& text, QrPoint at, double degrees) = 0;
    // The size of the text in the current font.
    virtual QrSize TextExtent(const std::string& text) const = 0;
};
