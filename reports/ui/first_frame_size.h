// The first size of a new report window, before the main window places it among its children.
// Interface thread only.
#pragma once

#include <wx/mdi.h>
#include <wx/window.h>

#include <algorithm>

#include "common/ui/zoom_wx.h"

// Gives a new child window of the main window the room it will have, so that the panes it splits are
// first laid out at a useful size: a new child window has its default size (a few pixels) until the main
// window places it, and panes split from that would be squeezed below their scroll bars' least size (GTK
// warns). The child fills the main window's client area; before the main window has its own size, the
// window is 640 x 480 at least. Answers the client size given.
inline wxSize QrGiveNewChildItsRoom(wxWindow* child, const wxWindow* main) {
    const wxSize first(640, 480);
    // The room of the main window's child area (less its bars), else of its whole client area.
    const auto* parent = dynamic_cast<const wxMDIParentFrame*>(main);
    const wxWindow* areaWindow = parent && parent->GetClientWindow() ? parent->GetClientWindow() : main;
    const wxSize area = areaWindow ? areaWindow->GetClientSize() : wxSize();
    const wxSize own = child->GetClientSize();
    const wxSize client(std::max({own.x, area.x, first.x}), std::max({own.y, area.y, first.y}));
    child->SetClientSize(client);
    return client;
}

