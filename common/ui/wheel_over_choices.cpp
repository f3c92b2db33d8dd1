/*
 * Walks a window tree once and binds a wheel handler to each control whose value the wheel would
 * change; the handler passes the event to the nearest scrolled ancestor. The handler does not call
 * Skip itself, which keeps the control's own wheel handling from running. Controls added after the
 * walk are not bound.
 */
#include "common/ui/wheel_over_choices.h"

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobox.h>
#include <wx/scrolwin.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>
#include <wx/window.h>

namespace {

bool ChangesWithTheWheel(wxWindow* window) {
    return wxDynamicCast(window, wxChoice) || wxDynamicCast(window, wxComboBox) ||
           wxDynamicCast(window, wxSpinButton) || wxDynamicCast(window, wxSpinCtrl) ||
           wxDynamicCast(window, wxSpinCtrlDouble) || wxDynamicCast(window, wxSlider) ||
           wxDynamicCast(window, wxRadioBox);
}

// The wheel turns the nearest scrolled window above the control; with none it does nothing.
void ScrollTheFormInstead(wxMouseEvent& event) {
    auto* control = dynamic_cast<wxWindow*>(event.GetEventObject());
    for (wxWindow* up = control ? control->GetParent() : nullptr; up; up = up->GetParent()) {
        if (auto* scrolled = dynamic_cast<wxScrollHelperBase*>(up)) {
            scrolled->HandleOnMouseWheel(event);
            return;
        }
        // The search ends at the top-level window, so the wheel over a dialog does not scroll the
        // window that owns it.
        if (up->IsTopLevel()) return;
    }
}

void Guard(wxWindow* window) {
    if (ChangesWithTheWheel(window)) window->Bind(wxEVT_MOUSEWHEEL, &ScrollTheFormInstead);
    for (wxWindow* child : window->GetChildren()) Guard(child);
}

}  // namespace

void QrWheelScrollsOverChoices(wxWindow* root) {
    if (!root) return;
    Guard(root);
}
