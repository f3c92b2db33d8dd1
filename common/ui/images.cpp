/*
 * Finds an image by number, first as a PNG file and then as a drawing made in code. QrLoadImage
 * tries the data folders in order; a missing or unreadable file leads to the animation frames or
 * the banner picture, and other ids give an invalid bitmap. The drawings start from a fully
 * transparent bitmap. COrvHIconArray collects the results by index for the lists.
 */
#include "common/ui/images.h"

#include <wx/dcmemory.h>
#include <wx/filefn.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include <cmath>
#include <memory>

#include "common/data_folders.h"

namespace {

// The first layout's "<id>.png" that exists (common/data_folders.h), so a folder of a few images does not
// hide the others.
wxString ImageFile(int id) {
    for (const QrDataLayout& layout : QrProgramDataLayouts()) {
        const wxString file = wxString::Format("%s/%d.png", wxString::FromUTF8(layout.images), id);
        if (wxFileExists(file)) return file;
    }
    return {};
}

// A new wxImage has no alpha channel, so one is added and then cleared pixel by pixel.
wxBitmap Transparent(const wxSize& size) {
    wxImage image(size);
    image.InitAlpha();
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) image.SetAlpha(x, y, 0);
    return wxBitmap(image);
}

// A frame of the progress animation: a ring of eight dots with one highlighted, turning by one per frame.
wxBitmap DrawAnimationFrame(int frame, const wxSize& size) {
    wxBitmap bitmap = Transparent(size);
    wxMemoryDC dc(bitmap);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    // Without a graphics context the picture stays blank but valid.
    if (!gc) return bitmap;
    const double cx = size.x / 2.0, cy = size.y / 2.0;
    // The ring fits its frame: at 32 pixels the radius is 11.52 and a dot's 3.52, together 15.04
    // of the 16 available.
    const double radius = std::min(size.x, size.y) * 0.36;
    const double dot = std::min(size.x, size.y) * 0.11;
    for (int i = 0; i < 8; ++i) {
        // Dot 0 sits at the top (-90 degrees) and dot 2 at the right; as y grows downwards, the
        // dots run clockwise.
        const double angle = (i - 2) * M_PI / 4.0;
        // Adding 8 keeps the remainder from going negative: frame 0, dot 7 gives 1, the dot just
        // left behind.
        const int age = (frame - i + 8) % 8;  // 0: the highlighted dot, older ones fade
        // Age 1 gives 64 and age 6 gives 184; age 7 would give 208 and is held at 200.
        const unsigned char shade = static_cast<unsigned char>(std::min(200, 40 + age * 24));
        gc->SetBrush(wxBrush(age == 0 ? wxColour(0, 0, 160) : wxColour(shade, shade, 220)));
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->DrawEllipse(cx + radius * std::cos(angle) - dot, cy + radius * std::sin(angle) - dot, 2 * dot, 2 * dot);
    }
    return bitmap;
}

// The banner's picture: a magnifier over a small table of records, one of them marked.
wxBitmap DrawBannerPicture(const wxSize& size) {
    wxBitmap bitmap = Transparent(size);
    wxMemoryDC dc(bitmap);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return bitmap;
    const double w = size.x, h = size.y;
    gc->SetPen(wxPen(wxColour(0, 0, 128), 2));
    gc->SetBrush(wxBrush(wxColour(255, 255, 255)));
    gc->DrawRectangle(w * 0.05, h * 0.1, w * 0.6, h * 0.7);
    // Four lines make five equal rows, as 5 * 0.14 is the table's height of 0.7.
    for (int row = 1; row < 5; ++row) {
        const double y = h * 0.1 + row * h * 0.14;
        gc->StrokeLine(w * 0.05, y, w * 0.65, y);
    }
    gc->SetBrush(wxBrush(wxColour(220, 40, 40, 160)));
    gc->SetPen(*wxTRANSPARENT_PEN);
    // Fills the third row, two pixels short of the lines above and below.
    gc->DrawRectangle(w * 0.06, h * 0.1 + 2 * h * 0.14 + 2, w * 0.58, h * 0.14 - 4);
    gc->SetPen(wxPen(wxColour(0, 0, 128), std::max(2.0, w / 16)));
    gc->SetBrush(wxBrush(wxColour(200, 220, 255, 120)));
    gc->DrawEllipse(w * 0.4, h * 0.35, w * 0.4, h * 0.4);
    gc->StrokeLine(w * 0.75, h * 0.7, w * 0.95, h * 0.92);
    return bitmap;
}

}  // namespace

wxBitmap QrLoadImage(int id, const wxSize& size) {
    const wxString file = ImageFile(id);
    if (!file.empty()) {
        // wxImage cannot read a PNG without its handler; the check avoids adding a second one.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        wxImage image(file, wxBITMAP_TYPE_PNG);
        if (image.IsOk()) {
            if (size != wxDefaultSize && image.GetSize() != size)
                image.Rescale(size.x, size.y, wxIMAGE_QUALITY_HIGH);
            return wxBitmap(image);
        }
    }
    // Id 3003 is frame 2. A drawing has no size of its own, so a default is put in for
    // wxDefaultSize.
    if (id >= kAnimationFirstIconId && id < kAnimationFirstIconId + 8)
        return DrawAnimationFrame(id - kAnimationFirstIconId, size == wxDefaultSize ? wxSize(32, 32) : size);
    if (id == kBannerBitmapId) return DrawBannerPicture(size == wxDefaultSize ? wxSize(96, 96) : size);
    return wxNullBitmap;
}

int COrvHIconArray::AddBitmap(const wxBitmapBundle& bitmap) {
    m_icons.push_back(bitmap);
    return static_cast<int>(m_icons.size()) - 1;
}

int COrvHIconArray::AddIcon(int id, const wxSize& size) {
    const wxBitmap bitmap = QrLoadImage(id, size);
    // A failed load still takes a place, so the indexes of later icons do not shift.
    m_icons.push_back(bitmap.IsOk() ? wxBitmapBundle(bitmap) : wxBitmapBundle());
    return static_cast<int>(m_icons.size()) - 1;
}
