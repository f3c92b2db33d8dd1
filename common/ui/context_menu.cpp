/*
 * Keeps menu descriptions by id and turns one of their submenus into a wxMenu for a single right
 * click. The constructor picks the point and builds the items, TrackFor may then refresh their
 * state through a handler, and Track shows the menu. Command ids too large for wx are swapped for
 * small ones when items are built, so handlers must bind the id from QrMenuItemId. The registry
 * and the id table are shared by the whole process and have no lock.
 */
#include "common/ui/context_menu.h"

#include <map>

#include "common/dialog_help.h"
#include "common/service_slot.h"
#include "common/ui/ui_services.h"

namespace {
std::map<int, ContextMenuResource>& Registry() {
    static std::map<int, ContextMenuResource> registry;
    return registry;
}

void UpdateItems(wxMenu& menu, wxEvtHandler* target, bool disableIfNoHandler) {
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator()) continue;
        if (wxMenu* sub = item->GetSubMenu()) {
            UpdateItems(*sub, target, disableIfNoHandler);
            // An entry that opens a submenu is not queried itself; only the items inside it are.
            continue;
        }
        wxUpdateUIEvent event(item->GetId());
        event.SetEventObject(&menu);
        const bool handled = target && target->ProcessEvent(event);
        if (handled) {
            // Only what the handler actually set is applied; the rest of the item's state stays as
            // it was.
            if (event.GetSetEnabled()) item->Enable(event.GetEnabled());
            if (event.GetSetChecked() && item->IsCheckable()) item->Check(event.GetChecked());
            if (event.GetSetText()) item->SetItemLabel(event.GetText());
        } else if (disableIfNoHandler) {
            item->Enable(false);
        }
    }
}
}  // namespace

namespace {
constexpr int kFirstMappedMenuId = 0x7800;
std::map<int, int>& MappedIds() {
    static std::map<int, int> ids;  // command id -> wx id
    return ids;
}
}  // namespace

int QrMenuItemId(int commandId) {
    if (commandId < 0x7FFF) return commandId;
    auto& ids = MappedIds();
    const auto it = ids.find(commandId);
    if (it != ids.end()) return it->second;
    // Entries are never removed, so the table's size yields the next free id: the first mapped
    // command gets 30720, the second 30721. The numbers depend on the order of first use and hold
    // only for this run. Commands from 0x7800 to 0x7FFE pass through unmapped and would clash with
    // them.
    const int id = kFirstMappedMenuId + static_cast<int>(ids.size());
    ids.emplace(commandId, id);
    return id;
}

int QrCommandIdOfMenuItem(int menuItemId) {
    for (const auto& [command, id] : MappedIds())
        if (id == menuItemId) return command;
    return menuItemId;
}

void RegisterContextMenu(int menuId, ContextMenuResource menu) { Registry()[menuId] = std::move(menu); }

const ContextMenuResource* FindContextMenu(int menuId) {
    const auto it = Registry().find(menuId);
    return it == Registry().end() ? nullptr : &it->second;
}

ContextMenuResource HelpContextMenu() {
    return ContextMenuResource{{{{ID_HELP, "Help\tF1"}}, {{ID_WHATS_THIS, "What's this?"}}}};
}

COrvPopUpMenu::COrvPopUpMenu(wxWindow* owner, int menuId, int submenuIndex, std::optional<wxPoint> point)
    : m_owner(owner), m_submenuIndex(submenuIndex) {
    if (point)
        m_point = *point;
    else if (owner && owner->GetHandle() && !owner->IsBeingDeleted())
        m_point = owner->GetScreenRect().GetPosition() + owner->GetSize() / 2;
    else
        m_point = wxPoint(10, 10);
    const ContextMenuResource* resource = FindContextMenu(menuId);
    // An unknown menu or an index out of range leaves m_menu null, and Track then answers false.
    if (resource && submenuIndex >= 0 && submenuIndex < static_cast<int>(resource->submenus.size())) {
        m_menu = std::make_unique<wxMenu>();
        for (const ContextMenuItem& item : resource->submenus[submenuIndex]) {
            if (item.id == 0)
                m_menu->AppendSeparator();
            else
                m_menu->Append(QrMenuItemId(item.id), wxString::FromUTF8(item.label));
        }
    }
}

COrvPopUpMenu::~COrvPopUpMenu() = default;

void COrvPopUpMenu::TrackFor(wxEvtHandler* target, bool disableIfNoHandler) {
    if (m_menu) UpdateItems(*m_menu, target, disableIfNoHandler);
}

bool COrvPopUpMenu::Track() {
    // PopupMenu handles events until the menu closes, so another right click can get here while it
    // is open; m_busy turns that call away.
    if (m_busy || !m_menu || !m_owner) return false;
    m_busy = true;
    if (const QrPopupMenuTracker* tracker = QrServiceFunction(QrUiServices::Process().popupMenu))
        (*tracker)(m_owner, *m_menu, m_point);
    else
        m_owner->PopupMenu(m_menu.get(), m_owner->ScreenToClient(m_point));
    m_busy = false;
    return true;
}
