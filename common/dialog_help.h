// The rules of the dialogs' context help and context menus, without windows: which control ids get a
// popup text of their own, which submenu a right click opens, where the help book lies, and the popup
// texts of the help book ("popup.txt").
//
// Plain functions and a value type: safe on any thread.
#pragma once

#include <map>
#include <string>

// Command ids of the dialogs' context menus.
inline constexpr int ID_HELP = 57670;             // "Help\tF1"
inline constexpr int ID_WHATS_THIS = 32817;       // "What's this?"
inline constexpr int ID_DEFAULTS = 32770;         // "Defaults"
inline constexpr int ID_SAVE_AS_DEFAULTS = 32771; // "Save as Defaults"
inline constexpr int ID_PROPERTIES = 32809;       // "Properties..."

// Control ids as the help rules see them (16 bits): 0 none, 1 OK, 2 Cancel, 0xFFFF a static text.
inline constexpr int kControlIdNone = 0;
inline constexpr int kControlIdOk = 1;
inline constexpr int kControlIdCancel = 2;
inline constexpr int kControlIdStatic = 0xFFFF;

// Submenus of a context-menu resource.
inline constexpr int kSubmenuBackground = 0;  // "popup"
inline constexpr int kSubmenuControl = 1;     // "controlpopup"

// F1 on a dialog: a control id above 2 other than 0xFFFF shows the control's popup, anything else the
// dialog's topic.
bool DialogHelpShowsControlPopup(int controlId);

// "What's this?" in a dialog or page: the popup for any id but 0, 1, 2 and 0xFFFF.
bool WhatsThisShowsControlPopup(int controlId);

// F1 on a property page: the popup when the id, taken as a signed 16-bit number, is above 2.
bool PageHelpShowsControlPopup(int controlId);

// Right button released on a property page: the control submenu when the point is over a child that is
// not the page itself, has an id above 0 (signed 16 bits) and is visible; else the background submenu.
int PageRightClickSubmenu(bool overChild, bool childIsPage, int childId, bool childVisible);

// The help book of a program: its folder and stem with the extension ".htb".
std::string HelpBookPath(const std::string& programPath);

// The popup texts of the help book, by control id: blocks that start with a line ".topic <id>" and run to
// the next such line; surrounding blank lines are dropped.
std::map<int, std::string> ParsePopupTopics(const std::string& text);
