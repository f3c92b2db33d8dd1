// The context menu of the report frames' index and graph panes: "Help\tF1", "Defaults", "Save as
// Defaults" and "Properties...", the items of the input pages' menu. A report pane acts on Help only (its
// own help topic); the other items have nothing to act on in a report and are greyed. The menu is
// registered apart from the input pages' menu, so each shows its own items whichever registers first.
//
// Interface thread only.
#pragma once

#include <wx/window.h>

#include <functional>

namespace qrpanemenu {
// The registry key of the panes' menu (the input pages keep the key of their own menu).
inline constexpr int kMenuId = 0x10000 + 163;
}  // namespace qrpanemenu

// Binds the menu to a pane: a right click opens it at the pointer, Shift+F10 and the context-menu key
// 5 pixels inside the pane's top-left corner (with `plainClicksOnly`, a right click with Shift or Ctrl held
// opens nothing). The pane receives the menu's commands; Help opens the topic `helpContext` gives then.
void QrBindReportPaneMenu(wxWindow* pane, std::function<int()> helpContext, bool plainClicksOnly = false);
