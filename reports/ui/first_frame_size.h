// The first size of a new report window, before the main window places it among its children.
// Interface thread only.
#pragma once

#include <wx/mdi.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/window.h>

#include <algorithm>
#include <functional>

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

// A pane whose scrolled control takes what the pane's other rows leave: at least those rows and the
// control's least length, so that no splitter lays the control's scroll bars out in less.
inline void QrKeepScrolledControlRoom(wxWindow* pane, wxWindow* control, int least) {
    const wxSize frame = control->GetWindowBorderSize();
    const wxSize own = control->GetMinSize();
    control->SetMinSize(wxSize(std::max(own.x, least + frame.x), std::max(own.y, least + frame.y)));
    const wxSize rows = pane->GetSizer() ? pane->GetSizer()->GetMinSize() : control->GetMinSize();
    const wxSize border = pane->GetWindowBorderSize();
    pane->SetMinSize(wxSize(control->GetMinSize().x, rows.y) + border);
}

// Keeps each pane of a split window the room its scroll bars need, whoever moves a sash (a drag to the
// splitter's end, a smaller window, a zoom's new sizes; a splitter reads its panes' least sizes as it places
// the sash): a pane holding a scrolled control (scrolledOf names it, else null) that control's least length
// and the pane's other rows, any other pane the least length each way, and a splitter that is itself a pane
// its panes' room side by side or one above the other. Call it once the splitters are split, and again when
// the font changes. Answers the room the splitter's panes need.
inline wxSize QrKeepPaneRoom(wxSplitterWindow* splitter, int least,
                             const std::function<wxWindow*(wxWindow*)>& scrolledOf) {
    splitter->SetMinimumPaneSize(least);
    const bool sideBySide = splitter->GetSplitMode() == wxSPLIT_VERTICAL;
    wxSize room = splitter->IsSplit() ? (sideBySide ? wxSize(splitter->GetSashSize(), 0)
                                                    : wxSize(0, splitter->GetSashSize()))
                                      : wxSize();
    for (wxWindow* pane : {splitter->GetWindow1(), splitter->GetWindow2()}) {
        if (!pane) continue;
        if (auto* inner = wxDynamicCast(pane, wxSplitterWindow)) {
            inner->SetMinSize(QrKeepPaneRoom(inner, least, scrolledOf) + inner->GetWindowBorderSize());
        } else if (wxWindow* control = scrolledOf(pane)) {
            QrKeepScrolledControlRoom(pane, control, least);
        } else {
            pane->SetMinSize(wxSize(least, least) + pane->GetWindowBorderSize());
        }
        const wxSize need(std::max(pane->GetMinSize().x, least), std::max(pane->GetMinSize().y, least));
        if (sideBySide)
            room = wxSize(room.x + need.x, std::max(room.y, need.y));
        else
            room = wxSize(std::max(room.x, need.x), room.y + need.y);
    }
    return room;
}
