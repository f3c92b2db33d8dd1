// A canvas that draws nothing and keeps every call, for testing chart geometry without a display. Text
// extents are fixed: each UTF-8 code point is `charWidth` wide (bold adds one unit) and a line is
// `lineHeight` high, so expected positions can be worked out by hand.
//
// Not thread-safe; one test uses one canvas.
#pragma once

#include "common/canvas.h"

enum class QrCanvasOp { Line, Polyline, Rectangle, Ellipse, FillRect, Text, RotatedText };

struct QrCanvasCall {
    QrCanvasOp op = QrCanvasOp::Line;
    std::vector<QrPoint> points;  // Line: from, to; Polyline: all; Text: the anchor
    QrRect rect;                  // Rectangle, Ellipse, FillRect
    std::string text;
    double degrees = 0;
    QrPen pen;      // the pen current at the call
    QrBrush brush;  // the brush current at the call (FillRect: its own)
    QrFont font;
    QrColour textColour;
};

class QrRecordingCanvas final : public QrCanvas {
public:
    explicit QrRecordingCanvas(QrRect clip = {0, 0, 1000, 1000}, int charWidth = 8, int lineHeight = 16);

    void SetPen(const QrPen& pen) override { pen_ = pen; }
    void SetBrush(const QrBrush& brush) override { brush_ = brush; }
    void SetFont(const QrFont& font) override { font_ = font; }
    void SetTextColour(QrColour colour) override { textColour_ = colour; }

    void DrawLine(QrPoint from, QrPoint to) override;
    void DrawPolyline(const std::vector<QrPoint>& points) override;
    void DrawRectangle(const QrRect& rect) override;
    void DrawEllipse(const QrRect& rect) override;
    void FillRect(const QrRect& rect, const QrBrush& brush) override;
    QrRect ClipBox() const override { return clip_; }
    void DrawText(const std::string& text, QrPoint at) override;
    void DrawRotatedText(const std::string& text, QrPoint at, double degrees) override;
    QrSize TextExtent(const std::string& text) const override;

    const std::vector<QrCanvasCall>& Calls() const { return calls_; }
    // The calls of one kind, in drawing order.
    std::vector<QrCanvasCall> CallsOf(QrCanvasOp op) const;
    // The first text call whose text equals `text`, or null.
    const QrCanvasCall* FindText(const std::string& text) const;
    void Clear() { calls_.clear(); }

private:
    QrCanvasCall Make(QrCanvasOp op) const;

    QrRect clip_;
    int charWidth_;
    int lineHeight_;
    QrPen pen_;
    QrBrush brush_;
    QrFont font_;
    QrColour textColour_;
    std::vector<QrCanvasCall> calls_;
};
