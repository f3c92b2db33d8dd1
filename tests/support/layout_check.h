// Window tests: finds what a user would see cut in a window. A static text, check box, radio button or
// button that is shown narrower or lower than its best size, or reaches past the edge of a window that does
// not scroll, shows only part of its text; so does a one-line edit box narrower than its value or lower
// than the height GTK asks for it, a list column narrower than its title, a choice lower than a line of its
// font or narrower than its chosen entry, a button lower or narrower than its text's own extent, and a text
// covered by a control beside it; a top-level window that reaches past the screen area it is given shows
// only part of itself.
//
// Interface thread only.
#pragma once

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/toplevel.h>

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/ui/zoom_wx.h"

namespace qrtest {

// The room a list column's title and an edit box's value need around their text.
inline constexpr int kHeaderTextMargin = 8;
inline constexpr int kEditTextMargin = 6;
// The least room a choice's or a button's frame takes around one line of text: GTK's smallest themes
// draw no less, so a control short of it shows its text clipped.
inline constexpr int kFrameTextMargin = 4;

// The width of the area a one-line edit box draws its value in, as the GTK entry lays it out; 0 where
// the toolkit does not tell (looked up at run time, so the checker needs no toolkit headers).
inline int EntryTextAreaWidth(wxTextCtrl* edit) {
    struct Rectangle {
        int x, y, width, height;
    };
    using TextArea = void (*)(void* entry, Rectangle* area);
    static const auto textArea = reinterpret_cast<TextArea>(dlsym(RTLD_DEFAULT, "gtk_entry_get_text_area"));
    if (!textArea || !edit->GetHandle() || !edit->IsShownOnScreen()) return 0;
    Rectangle area{};
    textArea(edit->GetHandle(), &area);
    return area.width;
}

// Lines for a list's columns narrower than their titles, and for a one-line edit box narrower than its
// value (each measured in the control's font).
inline void AddCutValues(wxWindow* window, std::vector<std::string>& cut) {
    if (auto* list = wxDynamicCast(window, wxListCtrl); list && list->InReportView()) {
        for (int column = 0; column < list->GetColumnCount(); ++column) {
            wxListItem info;
            info.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(column, info);
            const wxString title = info.GetText();
            if (title.Strip(wxString::both).empty()) continue;
            const int needed = list->GetTextExtent(title).x + kHeaderTextMargin;
            const int width = list->GetColumnWidth(column);
            if (width < needed)
                cut.push_back("column \"" + title.utf8_string() + "\" " + std::to_string(width) + " < " +
                              std::to_string(needed));
        }
    }
    // A choice and a button are measured by their text's extent in their own font: their best size may
    // still be the one GTK measured in the previous font.
    auto* choice = wxDynamicCast(window, wxChoice);
    auto* combo = wxDynamicCast(window, wxComboBox);
    auto* button = wxDynamicCast(window, wxButton);
    // (A button that shows a picture shows no text.)
    if (button && (button->GetLabelText().empty() || button->GetBitmap().IsOk() ||
                   wxDynamicCast(window, wxBitmapButton)))
        button = nullptr;
    if (choice || combo || button) {
        const wxString text = button   ? button->GetLabelText()
                              : combo  ? combo->GetValue()
                                       : choice->GetStringSelection();
        const wxSize extent = window->GetTextExtent(text.empty() ? wxString("Xy") : text);
        const wxSize size = window->GetSize();
        const char* kind = button ? "button" : "choice";
        if (size.y < extent.y + kFrameTextMargin || size.x < extent.x + kFrameTextMargin)
            cut.push_back(std::string(kind) + " \"" + text.utf8_string() + "\" " + std::to_string(size.x) +
                          "x" + std::to_string(size.y) + " holds no " + std::to_string(extent.x) + "x" +
                          std::to_string(extent.y) + " text");
    }
    if (auto* edit = wxDynamicCast(window, wxTextCtrl); edit && !edit->IsMultiLine()) {
        const wxString value = edit->GetValue();
        if (value.empty()) return;
        // The toolkit's entry draws its value inside its frame and padding: where it tells that text area,
        // the value must fit in it, else in the box less a margin.
        const int text = edit->GetTextExtent(value).x;
        const int area = EntryTextAreaWidth(edit);
        const int needed = area > 0 ? text + 1 : text + kEditTextMargin;
        const int width = area > 0 ? area : edit->GetClientSize().x;
        if (width < needed)
            cut.push_back("edit \"" + value.utf8_string() + "\" " + std::to_string(width) + " < " +
                          std::to_string(needed));
    }
}

// A line for a one-line edit box lower than a fresh edit box made in its present font: GTK draws its value
// and frame cramped or clipped in less. (A pixel is let pass: a shown dialog's entry is measured a pixel
// higher some time after the dialog has fitted its controls, which shows nothing cut.)
inline constexpr int kEditHeightSlack = 1;
inline void AddLowEdit(wxWindow* window, std::vector<std::string>& cut) {
    auto* edit = wxDynamicCast(window, wxTextCtrl);
    if (!edit || edit->IsMultiLine()) return;
    const int height = edit->GetSize().y;
    auto* fresh = new wxTextCtrl(wxGetTopLevelParent(edit), wxID_ANY, edit->GetValue());
    fresh->Hide();
    fresh->SetFont(edit->GetFont());
    const int asked = fresh->GetBestSize().y;
    fresh->Destroy();
    if (height + kEditHeightSlack < asked)
        cut.push_back("edit \"" + edit->GetValue().utf8_string() + "\" " + std::to_string(height) +
                      " px high < " + std::to_string(asked));
}

// One line per cut control: its kind, its text, its size and its best size.
inline std::vector<std::string> CutTexts(wxWindow* top) {
    std::vector<std::string> cut;
    const auto visit = [&cut](wxWindow* window, const auto& self) -> void {
        if (!window->IsShown()) return;
        const char* kind = nullptr;
        if (wxDynamicCast(window, wxStaticText))
            kind = "text";
        else if (wxDynamicCast(window, wxCheckBox))
            kind = "check box";
        else if (wxDynamicCast(window, wxRadioButton))
            kind = "radio button";
        else if (wxDynamicCast(window, wxButton) || wxDynamicCast(window, wxToggleButton))
            kind = "button";
        AddCutValues(window, cut);
        AddLowEdit(window, cut);
        const wxString label = window->GetLabel();
        if (kind && !label.empty()) {
            // Measured now, in the font the control shows (a best size kept from before may be stale).
            window->InvalidateBestSize();
            const wxSize size = window->GetSize();
            const wxSize best = window->GetBestSize();
            if (size.x < best.x || size.y < best.y)
                cut.push_back(std::string(kind) + " \"" + label.utf8_string() + "\" " +
                              std::to_string(size.x) + "x" + std::to_string(size.y) + " < " +
                              std::to_string(best.x) + "x" + std::to_string(best.y));
            // A window that does not scroll shows nothing of a control past its edge.
            wxWindow* parent = window->GetParent();
            const wxRect rect = window->GetRect();
            if (parent && !parent->IsTopLevel() ? !dynamic_cast<wxScrollHelperBase*>(parent)
                                                : parent != nullptr) {
                const wxSize room = parent->GetClientSize();
                if (rect.x < 0 || rect.y < 0 || rect.GetRight() >= room.x || rect.GetBottom() >= room.y)
                    cut.push_back(std::string(kind) + " \"" + label.utf8_string() + "\" at " +
                                  std::to_string(rect.x) + "," + std::to_string(rect.y) +
                                  " reaches past its window's " + std::to_string(room.x) + "x" +
                                  std::to_string(room.y));
            }
        }
        // A text covered by a control beside it (a caption and the control it names placed apart by
        // design, while the zoomed caption grew into it) shows only part of its text.
        if (kind && !label.empty() && window->GetParent()) {
            const wxRect own = window->GetRect();
            for (wxWindow* other : window->GetParent()->GetChildren()) {
                if (other == window || other->IsTopLevel() || !other->IsShown()) continue;
                if (!wxDynamicCast(other, wxControl) || wxDynamicCast(other, wxStaticBox)) continue;
                if (own.Intersects(other->GetRect()))
                    cut.push_back(std::string(kind) + " \"" + label.utf8_string() + "\" is covered by \"" +
                                  other->GetLabel().utf8_string() + "\"");
            }
        }
        // Another top-level window (a dialog owned by this one) is checked on its own.
        for (wxWindow* child : window->GetChildren())
            if (!child->IsTopLevel()) self(child, self);
    };
    visit(top, visit);
    return cut;
}

// Empty when the window lies within the area, else what reaches past it.
inline std::string PastTheArea(const wxWindow* window, const wxRect& area) {
    const wxRect rect = window->GetScreenRect();
    if (area.Contains(rect)) return {};
    return "window " + std::to_string(rect.width) + "x" + std::to_string(rect.height) + " at " +
           std::to_string(rect.x) + "," + std::to_string(rect.y) + " reaches past " +
           std::to_string(area.width) + "x" + std::to_string(area.height) + " at " + std::to_string(area.x) +
           "," + std::to_string(area.y);
}

}  // namespace qrtest
