/*
 * Registers one context menu under a shared key and binds its opening, item enabling and Help
 * command to each pane it is given. The handlers are bound on the pane and capture its pointer, so
 * they need no cleanup of their own.
 */
#include "reports/ui/report_pane_menu.h"

#include <wx/event.h>
#include <wx/utils.h>

#include "common/ui/context_menu.h"
#include "common/ui/help_viewer.h"

namespace {

constexpr int kHelp = 57670;

// An existing registration is kept, so binding a second pane reuses the menu of the first.
void RegisterPaneMenu() {
    if (FindContextMenu(qrpanemenu::kMenuId)) return;
    ContextMenuResource menu;
    menu.submenus.push_back({{kHelp, "Help\tF1"},
                             {0, {}},
                             {32770, "Defaults"},
                             {32771, "Save as Defaults"},
                             {0, {}},
                             {32809, "Properties..."}});
    RegisterContextMenu(qrpanemenu::kMenuId, std::move(menu));
}

}  // namespace

void QrBindReportPaneMenu(wxWindow* pane, std::function<int()> helpContext, bool plainClicksOnly) {
    RegisterPaneMenu();
    pane->Bind(wxEVT_CONTEXT_MENU, [pane, plainClicksOnly](wxContextMenuEvent& event) {
        wxPoint point = event.GetPosition();
        // A keyboard request carries no position. It also skips the modifier test below, because
        // Shift+F10 holds Shift itself and would otherwise open nothing.
        const bool fromKeyboard = point == wxDefaultPosition;
        if (plainClicksOnly && !fromKeyboard && (wxGetKeyState(WXK_SHIFT) || wxGetKeyState(WXK_CONTROL)))
            return;
        if (fromKeyboard) point = pane->ClientToScreen(wxPoint(5, 5));
        COrvPopUpMenu menu(pane, qrpanemenu::kMenuId, 0, point);
        // Only the items the pane answers stay enabled.
        menu.TrackFor(pane, true);
        menu.Track();
    });
    pane->Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, QrMenuItemId(kHelp));
    pane->Bind(
        wxEVT_MENU,
        [pane, helpContext = std::move(helpContext)](wxCommandEvent&) {
            GetHelpViewer().ShowTopic(pane, helpContext());
        },
        QrMenuItemId(kHelp));
}
