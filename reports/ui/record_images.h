// The pictures of the record windows: the field-kind icons (150 categorical, 176 date, 149 numeric), the
// mark icons (156, 157, 158 for marks 0, 1 and 2), the browser's hide button ("HIDEU" all fields shown,
// "HIDED" unmarked fields hidden) and View Data's buttons (184 go, 1902 first, 1903 last, 1904 next,
// 1905 previous, 1906 forward 10, 1907 back 10, 1908 stop). An image file of the id in the program's image
// folder wins; otherwise the program draws its own.
//
// Interface thread only.
#pragma once

#include <wx/bitmap.h>

#include <string>

// The image with this id at size x size pixels.
wxBitmap QrRecordWindowImage(int id, int size = 16);
// The hide button's bitmap by name ("HIDEU" or "HIDED").
wxBitmap QrHideButtonImage(const std::string& name, int size = 16);
