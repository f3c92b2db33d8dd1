// Shared set-up of the window tests of the common library: an in-memory profile for the zoom, an injected
// screen, a help viewer and a menu tracker that record what would open, and a place for screenshots.
#pragma once

#include <gtest/gtest.h>
#include <wx/wx.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/profile.h"
#include "common/ui/context_menu.h"
#include "common/ui/help_viewer.h"
#include "common/ui/screenshots.h"
#include "common/ui/ui_services.h"
#include "common/ui/zoom_wx.h"
#include "tests/support/gui_pump.h"

namespace qrtest {

struct HelpRequest {
    bool popup = false;  // false: a topic
    int id = 0;          // context id of the topic, or the control id of the popup
};

class RecordingHelpViewer : public HelpViewer {
public:
    void ShowTopic(wxWindow*, int contextId) override { requests.push_back({false, contextId}); }
    void ShowControlPopup(wxWindow*, int controlId) override { requests.push_back({true, controlId}); }
    std::vector<HelpRequest> requests;
};

struct TrackedMenu {
    int submenuItems = 0;
    int firstItemId = 0;
    wxPoint point;
};

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        QrUiServices& ui = QrUiServices::Process();
        ui.zoomProfile.Set(&profile);
        ui.zoomScreen.Set(&screen);  // the zoom's fonts and factors start afresh
        ui.help.Set(&help);
        ui.popupMenu.Set(&m_tracker);
    }
    void TearDown() override {
        QrUiServices& ui = QrUiServices::Process();
        ui.popupMenu.Set(nullptr);
        ui.help.Set(nullptr);
        ui.zoomScreen.Set(nullptr);
        ui.zoomProfile.Set(nullptr);
    }

    // Runs pending events for a while (painting, timers).
    static void Pump(int milliseconds = 0) { PumpEvents(milliseconds); }

    // build/screenshots/<name>.png (the test runs in the build folder).
    static std::string ScreenshotPath(const std::string& name) {
        std::filesystem::create_directories("screenshots");
        return (std::filesystem::current_path() / "screenshots" / (name + ".png")).string();
    }

    // What the window's client area shows on the screen.
    static wxImage WindowShot(wxWindow* window) { return QrWindowPicture(window); }

    // Saves what the window shows on the screen.
    static bool SaveWindowShot(wxWindow* window, const std::string& path) {
        return QrSavePicture(QrWindowPicture(window), path);
    }
    // Writes a picture as PNG.
    static bool SaveShot(const wxImage& image, const std::string& path) { return QrSavePicture(image, path); }

    CMemoryProfile profile;
    RecordingHelpViewer help;
    ZoomScreen screen{1024, 768, 96};  // the screen the zoom computes with
    std::vector<TrackedMenu> menus;    // the context menus that would have popped up

private:
    const QrPopupMenuTracker m_tracker = [this](wxWindow*, wxMenu& menu, const wxPoint& point) {
        TrackedMenu t;
        t.submenuItems = static_cast<int>(menu.GetMenuItemCount());
        t.firstItemId = t.submenuItems ? QrCommandIdOfMenuItem(menu.FindItemByPosition(0)->GetId()) : 0;
        t.point = point;
        menus.push_back(t);
    };
};

}  // namespace qrtest
