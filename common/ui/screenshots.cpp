/*
 * Copies a window's pixels from the screen into an image and saves it as PNG. Both picture
 * functions finish the pending repaint first, then share one blit helper; the requested screenshot
 * reads its folder from the environment and passes the chosen picture to the writer. A missing
 * window or an empty area travels on as an invalid image, which the writer answers with false.
 */
#include "common/ui/screenshots.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/utils.h>

#include <filesystem>
#include <system_error>

namespace {

wxImage Copy(wxDC& source, const wxRect& rect) {
    if (rect.IsEmpty()) return wxImage();
    wxBitmap bitmap(rect.GetSize());
    {
        // The inner scope ends the memory DC, which releases the bitmap, before the bitmap is
        // converted; its pixels should not be read while a DC still has it selected.
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, rect.width, rect.height, &source, rect.x, rect.y);
    }
    return bitmap.ConvertToImage();
}

}  // namespace

wxImage QrWindowPicture(wxWindow* window) {
    if (!window) return wxImage();
    window->Update();
    wxClientDC client(window);
    return Copy(client, wxRect(window->GetClientSize()));
}

wxImage QrScreenPictureOf(wxWindow* window) {
    if (!window) return wxImage();
    window->Update();
    wxScreenDC screen;
    return Copy(screen, window->GetScreenRect());
}

bool QrSavePicture(const wxImage& image, const std::string& path) {
    if (!image.IsOk()) return false;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    // Each process adds the PNG handler once, when it first writes a picture.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    return image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

std::string QrRequestedScreenshotFolder() {
    wxString folder;
    if (!wxGetEnv("QR_SCREENSHOT_DIR", &folder)) return {};
    return folder.utf8_string();
}

bool QrSaveRequestedScreenshot(wxWindow* window, const std::string& name, bool whole) {
    const std::string folder = QrRequestedScreenshotFolder();
    if (folder.empty() || !window) return false;
    return QrSavePicture(whole ? QrScreenPictureOf(window) : QrWindowPicture(window),
                         folder + "/" + name + ".png");
}
