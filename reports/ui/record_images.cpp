#include "reports/ui/record_images.h"

#include <wx/dcmemory.h>

#include "common/ui/images.h"

namespace {

// Drawn on a key colour that becomes the mask, so the pictures lie on any background.
const wxColour kKey(255, 0, 255);

class Canvas {
public:
    explicit Canvas(int size) : m_bitmap(size, size, 24), m_dc(m_bitmap), m_size(size) {
        m_dc.SetBackground(wxBrush(kKey));
        m_dc.Clear();
    }
    wxBitmap Finish() {
        m_dc.SelectObject(wxNullBitmap);
        m_bitmap.SetMask(new wxMask(m_bitmap, kKey));
        return m_bitmap;
    }
    wxMemoryDC& dc() { return m_dc; }
    // A coordinate of a 16-pixel design at the canvas's size.
    int s(int v) const { return v * m_size / 16; }
    void Fill(const wxColour& c) {
        m_dc.SetPen(wxPen(c));
        m_dc.SetBrush(wxBrush(c));
    }
    // A triangle pointing left or right with its tip at x.
    void Arrow(int tipX, bool right, const wxColour& c) {
        Fill(c);
        const int back = right ? tipX - 5 : tipX + 5;
        const wxPoint points[] = {wxPoint(s(tipX), s(8)), wxPoint(s(back), s(3)), wxPoint(s(back), s(13))};
        m_dc.DrawPolygon(3, points);
    }
    void Bar(int x, const wxColour& c) {
        Fill(c);
        m_dc.DrawRectangle(s(x), s(3), std::max(1, s(2)), s(11));
    }
    void Letter(const wxString& text, const wxColour& c) {
        wxFont font(wxFontInfo(std::max(6, m_size * 9 / 16)).Bold());
        m_dc.SetFont(font);
        m_dc.SetTextForeground(c);
        const wxSize extent = m_dc.GetTextExtent(text);
        m_dc.DrawText(text, (m_size - extent.x) / 2, (m_size - extent.y) / 2);
    }

private:
    wxBitmap m_bitmap;
    wxMemoryDC m_dc;
    int m_size;
};

const wxColour kNavy(0, 64, 128);
const wxColour kGreen(0, 128, 0);

wxBitmap Draw(int id, int size) {
    Canvas c(size);
    wxMemoryDC& dc = c.dc();
    switch (id) {
        case 150:  // categorical field: a lettered tag
        case 176:  // date field: a calendar leaf
        case 149:  // numeric field: a number tag
            c.Fill(id == 176 ? wxColour(255, 250, 230) : wxColour(235, 242, 255));
            dc.SetPen(wxPen(kNavy));
            dc.DrawRectangle(c.s(1), c.s(2), c.s(14), c.s(13));
            if (id == 176) {
                c.Fill(wxColour(200, 40, 40));
                dc.DrawRectangle(c.s(1), c.s(2), c.s(14), c.s(4));
            }
            c.Letter(id == 150 ? "A" : id == 176 ? "7" : "#", kNavy);
            break;
        case 156:  // mark 0: a field of the If part
        case 157:  // mark 1: a field of the Then part
        case 158:  // mark 2
            c.Fill(id == 156 ? wxColour(255, 200, 0) : id == 157 ? wxColour(220, 30, 30) : kGreen);
            dc.DrawCircle(c.s(11), c.s(11), std::max(2, c.s(4)));
            break;
        case 184:  // go to the typed record
            c.Arrow(14, true, kGreen);
            c.Fill(kGreen);
            dc.DrawRectangle(c.s(2), c.s(6), c.s(8), c.s(4));
            break;
        case 1902:
            c.Bar(2, kNavy);
            c.Arrow(4, false, kNavy);
            break;  // first
        case 1903:
            c.Arrow(12, true, kNavy);
            c.Bar(12, kNavy);
            break;  // last
        case 1904:
            c.Arrow(11, true, kNavy);
            break;  // next
        case 1905:
            c.Arrow(5, false, kNavy);
            break;  // previous
        case 1906:
            c.Arrow(9, true, kNavy);
            c.Arrow(15, true, kNavy);
            break;  // forward 10
        case 1907:
            c.Arrow(1, false, kNavy);
            c.Arrow(7, false, kNavy);
            break;  // back 10
        case 1908:  // stop reading
            c.Fill(wxColour(200, 30, 30));
            dc.DrawRectangle(c.s(3), c.s(3), c.s(10), c.s(10));
            break;
        default:
            return wxNullBitmap;
    }
    return c.Finish();
}

}  // namespace

wxBitmap QrRecordWindowImage(int id, int size) {
    const wxBitmap file = QrLoadImage(id, wxSize(size, size));
    return file.IsOk() ? file : Draw(id, size);
}

wxBitmap QrHideButtonImage(const std::string& name, int size) {
    // Lines of a list; with the unmarked ones hidden only the marked lines remain.
    const bool hiding = name == "HIDED";
    Canvas c(size);
    wxMemoryDC& dc = c.dc();
    for (int i = 0; i < 4; ++i) {
        const bool marked = i == 1 || i == 2;
        if (hiding && !marked) continue;
        const int y = 2 + i * 3 + 1;
        c.Fill(marked ? wxColour(220, 30, 30) : wxColour(120, 120, 120));
        dc.DrawRectangle(c.s(2), c.s(y), c.s(2), c.s(2));
        c.Fill(kNavy);
        dc.DrawRectangle(c.s(6), c.s(y), c.s(8), std::max(1, c.s(2) - 1));
    }
    return c.Finish();
}
