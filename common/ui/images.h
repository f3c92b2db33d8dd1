// The program's images by numeric id: a PNG "<id>.png" in the image folder of the resources when there is
// one, else the program's own drawing of the image (the eight frames of the progress animation, 3001 to
// 3008, and the start-up banner's picture, 194).
//
// The image folders are those of common/data_folders.h ($QR_RESOURCE_DIR/images, the installed data folder,
// the checkout's resources/quarnel/images); the first that holds the file gives it. Interface thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/gdicmn.h>

#include <vector>

inline constexpr int kAnimationFirstIconId = 3001;  // eight consecutive frames
inline constexpr int kBannerBitmapId = 194;

// The image with this id at the given size (the file's own size when it comes from a file and size is
// wxDefaultSize); an invalid bitmap when there is no such image.
wxBitmap QrLoadImage(int id, const wxSize& size = wxDefaultSize);

// The icons handed to the list controls: icon i is the image added i-th (an empty bundle when the image
// does not exist, so positions stay stable).
class COrvHIconArray {
public:
    // Loads the image with this id and appends it; answers its index.
    int AddIcon(int id, const wxSize& size = wxSize(16, 16));
    // Appends an image the window drew itself; answers its index.
    int AddBitmap(const wxBitmapBundle& bitmap);
    const std::vector<wxBitmapBundle>& Icons() const { return m_icons; }
    size_t GetSize() const { return m_icons.size(); }
    const wxBitmapBundle& operator[](size_t i) const { return m_icons[i]; }

private:
    std::vector<wxBitmapBundle> m_icons;
};
