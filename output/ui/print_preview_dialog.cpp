/*
 * Shows a journal's pages in a modal window whose size follows the paper's shape and the screen.
 * The window is laid out first, shrunk if it is too high and moved onto the screen; then the show
 * lambda asks pagePicture for a bitmap that fits the picture area. The paint handler draws that
 * bitmap, and the buttons call show with a neighbouring page. The current page is kept in a
 * file-level variable, which the handlers and QrJournalPreviewPage share.
 */
#include "output/ui/print_preview_dialog.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "output/print_printer.h"

namespace {

wxDialog* g_preview = nullptr;
size_t g_previewPage = 0;

}  // namespace

wxDialog* QrOpenJournalPreview() {
    return g_preview;
}

size_t QrJournalPreviewPage() {
    return g_previewPage;
}

void QrShowJournalPreview(wxWindow* parent, const QrPageJournal& journal, const QrPagePicture& pagePicture) {
    // Without pages there is nothing to number, and pages.size() - 1 in the Next handler would
    // wrap round to a huge value.
    if (journal.pages.empty()) return;
    wxDialog dialog(parent, wxID_ANY, "Print Preview", wxDefaultPosition, wxDefaultSize,
                    wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    constexpr int kWidth = 620;
    // The height follows the paper's proportions: paper of 827 by 1169 units gives a picture of
    // 620 by 876 pixels.
    auto* picture = new wxWindow(&dialog, wxID_ANY, wxDefaultPosition,
                                 wxSize(kWidth, kWidth * std::max(1, journal.paper.paperHeight) /
                                                    std::max(1, journal.paper.paperWidth)));
    auto* previous = new wxButton(&dialog, wxID_BACKWARD, "&Previous");
    auto* next = new wxButton(&dialog, wxID_FORWARD, "&Next");
    auto* number = new wxStaticText(&dialog, wxID_ANY, wxString());
    auto* close = new wxButton(&dialog, wxID_CLOSE, "Close");
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(previous, 0, wxRIGHT, 6);
    buttons->Add(next, 0, wxRIGHT, 12);
    buttons->Add(number, 1, wxALIGN_CENTER_VERTICAL);
    buttons->Add(close, 0);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(buttons, 0, wxALL | wxEXPAND, 8);
    sizer->Add(picture, 1, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 8);
    dialog.SetSizerAndFit(sizer);
    // The window whole within the screen's work area: a page too high for it is shown smaller. (The window
    // manager's frame is known once a window of the program has been shown; until then a title bar's
    // height is allowed for.)
    const int display = wxDisplay::GetFromWindow(parent ? parent : &dialog);
    // A window on no known display gives -1, which becomes the first display.
    const wxRect area = wxDisplay(static_cast<unsigned>(std::max(0, display))).GetClientArea();
    constexpr int kTitleBar = 32;
    const int frame = std::max(kTitleBar, dialog.GetSize().y - dialog.GetClientSize().y);
    // What the window would stick out below the work area. A client height of 930 with a frame of
    // 37 on an area 900 high gives 67, so a picture 876 high becomes 809 high and 572 wide.
    const int excess = dialog.GetClientSize().y + frame - area.height;
    if (excess > 0) {
        // However low the screen, the picture keeps at least 155 pixels of height.
        const int height = std::max(kWidth / 4, picture->GetSize().y - excess);
        picture->SetMinSize(wxSize(std::max(1, height * std::max(1, journal.paper.paperWidth) /
                                                   std::max(1, journal.paper.paperHeight)),
                                   height));
        dialog.SetSizerAndFit(sizer);
    }
    dialog.CentreOnParent();
    const wxRect placed = dialog.GetRect();
    // GetRight is the last column inside the area, hence the + 1: on an area 1920 wide a window
    // 640 wide goes no further right than 1280. The inner max keeps the upper bound from falling
    // below the lower one, which std::clamp requires; a window wider than the area starts at its
    // left edge.
    dialog.Move(std::clamp(placed.x, area.x, std::max(area.x, area.GetRight() + 1 - placed.width)),
                std::clamp(placed.y, area.y, std::max(area.y, area.GetBottom() + 1 - placed.height)));
    wxBitmap shown;
    const auto show = [&](size_t page) {
        g_previewPage = page;
        // The page as wide as the picture shows it whole (the buttons' row may make the window wider).
        const wxSize room = picture->GetClientSize();
        int width = room.x > 0 ? room.x : kWidth;
        // The height can be the tighter limit: in a room of 700 by 876, paper of 827 by 1169 units
        // is drawn 619 wide. The product is taken in long long so that it can't overflow an int.
        if (room.y > 0)
            width = std::min(width, static_cast<int>(static_cast<long long>(room.y) *
                                                     std::max(1, journal.paper.paperWidth) /
                                                     std::max(1, journal.paper.paperHeight)));
        shown = pagePicture(page, std::max(1, width));
        number->SetLabel(wxString::Format("Page %zu of %zu", page + 1, journal.pages.size()));
        previous->Enable(page > 0);
        next->Enable(page + 1 < journal.pages.size());
        picture->Refresh();
    };
    // The handlers capture locals by reference, which holds because ShowModal returns before those
    // locals go.
    picture->Bind(wxEVT_PAINT, [&](wxPaintEvent&) {
        wxPaintDC dc(picture);
        if (shown.IsOk()) dc.DrawBitmap(shown, 0, 0);
    });
    previous->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { show(g_previewPage > 0 ? g_previewPage - 1 : 0); });
    next->Bind(wxEVT_BUTTON,
               [&](wxCommandEvent&) { show(std::min(g_previewPage + 1, journal.pages.size() - 1)); });
    close->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { dialog.EndModal(wxID_CLOSE); });
    // Esc acts as the Close button.
    dialog.SetEscapeId(wxID_CLOSE);
    // Draws the first page before the window opens and resets the page number left by an earlier
    // preview.
    show(0);
    // The pointer is to a local dialog, so it is set just for the modal loop and cleared right
    // after.
    g_preview = &dialog;
    dialog.ShowModal();
    g_preview = nullptr;
}
