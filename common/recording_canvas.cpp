#include "common/recording_canvas.h"

#include "common/utf8.h"

QrRecordingCanvas::QrRecordingCanvas(QrRect clip, int charWidth, int lineHeight)
    : clip_(clip), charWidth_(charWidth), lineHeight_(lineHeight) {}

QrCanvasCall QrRecordingCanvas::Make(QrCanvasOp op) const {
    QrCanvasCall call;
    call.op = op;
    call.pen = pen_;
    call.brush = brush_;
    call.font = font_;
    call.textColour = textColour_;
    return call;
}

void QrRecordingCanvas::DrawLine(QrPoint from, QrPoint to) {
    QrCanvasCall call = Make(QrCanvasOp::Line);
    call.points = {from, to};
    calls_.push_back(std::move(call));
}

void QrRecordingCanvas::DrawPolyline(const std::vector<QrPoint>& points) {
    QrCanvasCall call = Make(QrCanvasOp::Polyline);
    call.points = points;
    calls_.push_back(std::move(call));
}

void QrRecordingCanvas::DrawRectangle(const QrRect& rect) {
    QrCanvasCall call = Make(QrCanvasOp::Rectangle);
    call.rect = rect;
    calls_.push_back(std::move(call));
}

void QrRecordingCanvas::DrawEllipse(const QrRect& rect) {
    QrCanvasCall call = Make(QrCanvasOp::Ellipse);
    call.rect = rect;
    calls_.push_back(std::move(call));
}

void QrRecordingCanvas::FillRect(const QrRect& rect, const QrBrush& brush) {
    QrCanvasCall call = Make(QrCanvasOp::FillRect);
    call.rect = rect;
    call.brush = brush;
    calls_.push_back(std::move(call));
}

void QrRecordingCanvas::DrawText(const std::string& text, QrPoint at) {
    QrCanvasCall call = Make(QrCanvasOp::Text);
    call.points = {at};
    call.text = text;
    calls_.push_back(std::move(call));
}

void QrRecordingCanvas::DrawRotatedText(const std::string& text, QrPoint at, double degrees) {
    QrCanvasCall call = Make(QrCanvasOp::RotatedText);
    call.points = {at};
    call.text = text;
    call.degrees = degrees;
    calls_.push_back(std::move(call));
}

QrSize QrRecordingCanvas::TextExtent(const std::string& text) const {
    const int codePoints = static_cast<int>(QrUtf8Length(text));
    const int width = charWidth_ + (font_.bold ? 1 : 0);
    return {codePoints * width, lineHeight_};
}

std::vector<QrCanvasCall> QrRecordingCanvas::CallsOf(QrCanvasOp op) const {
    std::vector<QrCanvasCall> out;
    for (const QrCanvasCall& call : calls_)
        if (call.op == op) out.push_back(call);
    return out;
}

const QrCanvasCall* QrRecordingCanvas::FindText(const std::string& text) const {
    for (const QrCanvasCall& call : calls_)
        if ((call.op == QrCanvasOp::Text || call.op == QrCanvasOp::RotatedText) && call.text == text) return &call;
    return nullptr;
}
