// Context menus of dialogs, pages, views and lists: menu "resources" registered by id, each with its
// submenus (0 "popup" for the background, 1 "controlpopup" for a control), and COrvPopUpMenu, the object
// that shows one submenu for one right click.
//
// Interface thread only.
#pragma once

#include <wx/menu.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ContextMenuItem {
    int id = 0;         // 0: a separator
    std::string label;  // "Help\tF1", "What's this?", ...
};

struct ContextMenuResource {
    std::vector<std::vector<ContextMenuItem>> submenus;
};

// Menu item ids of wx must lie below 0x7FFF; the program's command ids at or above it (57670 Help, 32817
// "What's this?", ...) get a stable wx id of their own from a reserved range. Handlers bind the wx id.
int QrMenuItemId(int commandId);
// The program's command id of a wx menu item id (the id itself when it was not mapped).
int QrCommandIdOfMenuItem(int menuItemId);

// Registers (or replaces) the menu resource with this id.
void RegisterContextMenu(int menuId, ContextMenuResource menu);
const ContextMenuResource* FindContextMenu(int menuId);

// The menu of a dialog background and controls holding only the help commands: submenu 0 "Help\tF1",
// submenu 1 "What's this?".
ContextMenuResource HelpContextMenu();

// A tracked menu shows as the owner's PopupMenu, or goes to the services' tracker (QrServices::popupMenu)
// when it holds one: tests see there which menu would open without the modal popup.

class COrvPopUpMenu {
public:
    // The point is in screen coordinates; without one, the centre of the owner's window, or (10, 10) when
    // the owner is gone.
    COrvPopUpMenu(wxWindow* owner, int menuId, int submenuIndex, std::optional<wxPoint> point = std::nullopt);
    virtual ~COrvPopUpMenu();

    // Brings the enabled state and check marks of every item (nested submenus too) up to date through the
    // target's update handlers, without showing the menu.
    virtual void TrackFor(wxEvtHandler* target, bool disableIfNoHandler);
    // Shows the submenu at the stored point; the owner receives the commands. A second call while the
    // menu is open does nothing; a missing submenu shows nothing. Answers whether a menu was shown.
    virtual bool Track();

    const wxPoint& Point() const { return m_point; }
    int SubmenuIndex() const { return m_submenuIndex; }
    wxMenu* Submenu() { return m_menu.get(); }

private:
    wxWindow* m_owner;
    wxPoint m_point;
    int m_submenuIndex;
    bool m_busy = false;
    std::unique_ptr<wxMenu> m_menu;
};
