#include "common/ui/label_mnemonics.h"

#include <wx/control.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <vector>

#include "common/ui/toolkit_entry.h"

namespace {

// GObject and GTK entry points, looked up at run time in the libraries wxWidgets has loaded (so this file
// needs no toolkit headers). The types are the C declarations' with the handles kept opaque.
using GType = unsigned long;
using Lookup = unsigned (*)(const char* name, GType type);
using GetType = GType (*)();
using AddEmissionHook = unsigned long (*)(unsigned signal, unsigned detail, void* hook, void* data,
                                          void* destroy);
using ConnectData = unsigned long (*)(void* instance, const char* signal, void* handler, void* data,
                                      void* destroy, int flags);
using IsA = int (*)(void* instance, GType type);
using ValueGetObject = void* (*)(const void* value);
using GetData = void* (*)(void* object, const char* key);
using SetData = void (*)(void* object, const char* key, void* data);
using GetWidget = void* (*)(void* widget);

struct Toolkit {
    Lookup lookup = QrToolkitEntry<Lookup>("g_signal_lookup");
    AddEmissionHook addHook = QrToolkitEntry<AddEmissionHook>("g_signal_add_emission_hook");
    ConnectData connect = QrToolkitEntry<ConnectData>("g_signal_connect_data");
    IsA isA = QrToolkitEntry<IsA>("g_type_check_instance_is_a");
    ValueGetObject valueObject = QrToolkitEntry<ValueGetObject>("g_value_get_object");
    GetData getData = QrToolkitEntry<GetData>("g_object_get_data");
    SetData setData = QrToolkitEntry<SetData>("g_object_set_data");
    GetType widgetType = QrToolkitEntry<GetType>("gtk_widget_get_type");
    GetType labelType = QrToolkitEntry<GetType>("gtk_label_get_type");
    GetWidget parent = QrToolkitEntry<GetWidget>("gtk_widget_get_parent");

    bool Complete() const {
        return lookup && addHook && connect && isA && valueObject && getData && setData && widgetType &&
               labelType && parent;
    }
    static const Toolkit& Get() {
        static const Toolkit toolkit;
        return toolkit;
    }
};

constexpr const char* kHookedKey = "quarnel-label-mnemonic";

bool IsStatic(const wxWindow& window) {
    return wxDynamicCast(&window, wxStaticText) || wxDynamicCast(&window, wxStaticBox) ||
           wxDynamicCast(&window, wxStaticBitmap) || wxDynamicCast(&window, wxStaticLine);
}

// The first control in `window` (itself or, for a container, what it holds) that takes the focus from the
// keyboard.
wxWindow* FirstFocusable(wxWindow& window) {
    if (!window.IsShown() || !window.IsEnabled() ||
        (IsStatic(window) && !wxDynamicCast(&window, wxStaticBox)))
        return nullptr;
    if (!wxDynamicCast(&window, wxStaticBox) && window.CanAcceptFocusFromKeyboard()) return &window;
    for (wxWindow* child : window.GetChildren()) {
        if (child->IsTopLevel()) continue;
        if (wxWindow* found = FirstFocusable(*child)) return found;
    }
    return nullptr;
}

// The windows a sizer places, depth first in the order they are laid out.
void LayoutOrder(wxSizer& sizer, std::vector<wxWindow*>& order) {
    for (wxSizerItem* item : sizer.GetChildren()) {
        if (wxWindow* window = item->GetWindow())
            order.push_back(window);
        else if (wxSizer* inner = item->GetSizer())
            LayoutOrder(*inner, order);
    }
}

// The wx window whose toolkit widget is `widget`, searched through every top-level window's children.
wxWindow* FindWindowOf(wxWindow& root, void* widget) {
    if (root.GetHandle() == widget) return &root;
    for (wxWindow* child : root.GetChildren())
        if (wxWindow* found = FindWindowOf(*child, widget)) return found;
    return nullptr;
}

wxWindow* FindWindowOf(void* widget) {
    for (wxWindow* top : wxTopLevelWindows)
        if (wxWindow* found = FindWindowOf(*top, widget)) return found;
    return nullptr;
}

// The label's "mnemonic-activate": the focus goes to the control the label names. (wx points a static
// label's mnemonic at its parent's drawing area, which GTK cannot focus.) Labels of no static window of ours
// (a menu title's, a button's, a toolkit dialog's) are left to GTK.
int OnMnemonic(void* widget, int /*groupCycling*/, void* /*data*/) {
    const Toolkit& gtk = Toolkit::Get();
    // A static text's label may sit inside a widget of its own, a static box's caption inside the box's
    // frame.
    wxWindow* label = FindWindowOf(widget);
    if (!label) label = FindWindowOf(gtk.parent(widget));
    if (!label || !IsStatic(*label)) return 0;
    if (wxWindow* target = QrLabelMnemonicTarget(*label)) {
        target->SetFocus();
        return 1;
    }
    // Nothing to focus: the label shows its text without the mnemonic, and GTK drops its key with it.
    if (auto* text = wxDynamicCast(label, wxStaticText))
        text->SetLabelText(wxControl::RemoveMnemonics(text->GetLabel()));
    else if (auto* box = wxDynamicCast(label, wxStaticBox))
        box->SetLabelText(wxControl::RemoveMnemonics(box->GetLabel()));
    return 1;
}

// Every label that is realized gets the handler above, once.
int OnRealize(void* /*hint*/, unsigned count, const void* values, void* /*data*/) {
    const Toolkit& gtk = Toolkit::Get();
    if (count < 1) return 1;
    void* widget = gtk.valueObject(values);
    if (!widget || !gtk.isA(widget, gtk.labelType()) || gtk.getData(widget, kHookedKey)) return 1;
    gtk.setData(widget, kHookedKey, widget);
    gtk.connect(widget, "mnemonic-activate", reinterpret_cast<void*>(&OnMnemonic), nullptr, nullptr, 0);
    return 1;  // the hook stays
}

}  // namespace

wxWindow* QrLabelMnemonicTarget(wxWindow& label) {
    if (wxDynamicCast(&label, wxStaticBox))
        for (wxWindow* child : label.GetChildren())
            if (wxWindow* found = FirstFocusable(*child)) return found;
    wxWindow* parent = label.GetParent();
    if (!parent || label.IsTopLevel()) return nullptr;
    // The controls in the order the layout shows them (a label is often made after the control it names);
    // a control placed by no sizer follows in the order its window was made.
    wxWindow* holder = parent;
    while (holder && !holder->GetSizer() && !holder->IsTopLevel()) holder = holder->GetParent();
    std::vector<wxWindow*> order;
    if (holder && holder->GetSizer()) LayoutOrder(*holder->GetSizer(), order);
    if (std::find(order.begin(), order.end(), &label) == order.end()) {
        order.clear();
        for (wxWindow* sibling : parent->GetChildren()) order.push_back(sibling);
    }
    for (auto it = std::find(order.begin(), order.end(), &label) + 1; it < order.end(); ++it) {
        wxWindow* next = *it;
        if (next->IsTopLevel() || (IsStatic(*next) && !wxDynamicCast(next, wxStaticBox))) continue;
        if (wxWindow* found = FirstFocusable(*next)) return found;
    }
    return nullptr;
}

void QrInstallLabelMnemonics() {
    static bool installed = false;
    if (installed) return;
    const Toolkit& gtk = Toolkit::Get();
    if (!gtk.Complete()) return;
    const unsigned realize = gtk.lookup("realize", gtk.widgetType());
    if (realize == 0) return;
    gtk.addHook(realize, 0, reinterpret_cast<void*>(&OnRealize), nullptr, nullptr);
    installed = true;
}
