// Drives a report pane's context menu as a user does: the context-menu key opens it, the probe records
// the items the menu shows (label, enabled) and clicks one of them (the command goes to the menu's owner,
// as a click on the item sends it); the help topics asked for are recorded.
#pragma once

#include <wx/menu.h>
#include <wx/window.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/service_slot.h"
#include "common/ui/context_menu.h"
#include "common/ui/help_viewer.h"
#include "common/ui/ui_services.h"

namespace qrtest {

class PaneMenuProbe : public HelpViewer {
public:
    struct Item {
        std::string label;  // empty for a separator
        bool enabled = false;
        bool operator==(const Item&) const = default;
        friend void PrintTo(const Item& item, std::ostream* out) {
            *out << '"' << item.label << '"' << (item.enabled ? " enabled" : " greyed");
        }
    };

    PaneMenuProbe() : m_viewer(QrUiServices::Process().help, this) {
        m_tracker = [this](wxWindow* owner, wxMenu& menu, const wxPoint& point) {
            ++shown;
            at = point;
            items.clear();
            for (const wxMenuItem* item : menu.GetMenuItems())
                items.push_back({item->IsSeparator() ? std::string() : item->GetItemLabel().utf8_string(),
                                 !item->IsSeparator() && item->IsEnabled()});
            if (m_click == 0) return;
            const wxMenuItem* chosen = menu.FindItem(QrMenuItemId(m_click));
            if (!chosen || !chosen->IsEnabled()) return;
            wxCommandEvent command(wxEVT_MENU, chosen->GetId());
            command.SetEventObject(&menu);
            owner->GetEventHandler()->ProcessEvent(command);
        };
        m_previousTracker = QrUiServices::Process().popupMenu.Exchange(&m_tracker);
    }
    ~PaneMenuProbe() override { QrUiServices::Process().popupMenu.Set(m_previousTracker); }

    // The context-menu key pressed over the pane, and the item with this command id clicked (0: none).
    void Open(wxWindow* pane, int click) {
        m_click = click;
        wxContextMenuEvent key(wxEVT_CONTEXT_MENU, pane->GetId(), wxDefaultPosition);
        key.SetEventObject(pane);
        pane->GetEventHandler()->ProcessEvent(key);
    }

    void ShowTopic(wxWindow*, int contextId) override { topics.push_back(contextId); }
    void ShowControlPopup(wxWindow*, int) override {}

    // What a report pane's menu shows: Help and Properties..., and the defaults items, which a report
    // has nothing to act on, greyed.
    static std::vector<Item> ReportPaneItems() {
        return {{"Help\tF1", true},          {"", false}, {"Defaults", false},
                {"Save as Defaults", false}, {"", false}, {"Properties...", true}};
    }

    int shown = 0;
    wxPoint at;
    std::vector<Item> items;
    std::vector<int> topics;

private:
    QrServiceScope<HelpViewer> m_viewer;
    QrPopupMenuTracker m_tracker;
    const QrPopupMenuTracker* m_previousTracker = nullptr;
    int m_click = 0;
};

}  // namespace qrtest
