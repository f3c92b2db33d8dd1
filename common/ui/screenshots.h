// Pictures of windows for diagnostics and the window tests: what the screen shows of a window, written as
// PNG files. The program takes them when $QR_SCREENSHOT_DIR names a folder (QrSaveRequestedScreenshot); the
// window tests write theirs under build/screenshots/.
//
// Interface thread only.
#pragma once

#include <wx/image.h>
#include <wx/window.h>

#include <string>

// The picture of a window's client area as the screen shows it (an empty image for a window of no size).
wxImage QrWindowPicture(wxWindow* window);
// The picture of a window with its frame and bars, from the screen where it stands (the main window as the
// user sees it).
wxImage QrScreenPictureOf(wxWindow* window);
// Writes a picture as PNG, making its folder first; false when it cannot be written.
bool QrSavePicture(const wxImage& image, const std::string& path);

// The folder $QR_SCREENSHOT_DIR names; empty when no screenshots are asked for.
std::string QrRequestedScreenshotFolder();
// When screenshots are asked for, writes the window's client area (with its frame and bars when `whole`)
// as <folder>/<name>.png; false when none are asked for or the picture cannot be taken or written.
bool QrSaveRequestedScreenshot(wxWindow* window, const std::string& name, bool whole = false);
