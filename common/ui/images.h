// The program's images by numeric id: a PNG "<id>.png" in the image folder of the resources when there is
// one, else the program's own drawing of the image (the eight frames of the progress animation, 3001 to
// 3008, and the start-up banner's picture, 194).
//
// The image folder is $QR_RESOURCE_DIR/images, else resources/quarnel/images beside the program or one
// folder above it. Interface thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/gdicmn.h>

inline constexpr int kAnimationFirstIconId = 3001;  // eight consecutive frames
inline constexpr int kBannerBitmapId = 194;

// The image with this id at the given size (the file's own size when it comes from a file and size is
// wxDefaultSize); an invalid bitmap when there is no such image.
wxBitmap QrLoadImage(int id, const wxSize& size = wxDefaultSize);
