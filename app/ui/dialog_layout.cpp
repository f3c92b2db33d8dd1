/*
 * Builds spin-button rows for dialogs and refits a dialog after its font changes. FitLabels walks
 * the window tree depth first, resetting label sizes, and lets the top-level sizer measure last.
 */
#include "app/ui/dialog_layout.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "common/ui/zoom_wx.h"

wxSpinButton* MakeSpin(wxWindow* parent, int id, int minimum, int maximum) {
    auto* spin =
        new wxSpinButton(parent, id, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
    spin->SetRange(minimum, maximum);
    return spin;
}

wxSizer* EditWithSpin(wxWindow* edit, wxWindow* spin, const wxString& after) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(edit, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(spin, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 1);
    FitSpinToToolkit(*spin);
    if (!after.empty())
        row->Add(new wxStaticText(edit->GetParent(), wxID_ANY, after), 0, wxALIGN_CENTER_VERTICAL | wxLEFT,
                 4);
    return row;
}

void FitLabels(wxWindow* dialog) {
    for (wxWindow* child : dialog->GetChildren()) {
        if (wxDynamicCast(child, wxStaticBox)) {
            // A group's frame is as wide as its title.
            child->SetMinSize(
                wxSize(child->GetTextExtent(child->GetLabel()).x + child->GetCharWidth() * 4, -1));
        } else if (wxDynamicCast(child, wxStaticText) || wxDynamicCast(child, wxCheckBox) ||
                   wxDynamicCast(child, wxRadioButton) || wxDynamicCast(child, wxButton)) {
            // Both the fixed minimum and the cached best size must go; either one left in place
            // would keep the sizer on the old font's measure.
            child->SetMinSize(wxDefaultSize);
            child->InvalidateBestSize();
        }
        // A nested top-level window is skipped, since recursing into it would also resize and
        // centre it.
        if (!child->IsTopLevel()) FitLabels(child);
    }
    // Recursive calls for plain panels stop here, so the dialog is fitted once, after its
    // children.
    if (dialog->IsTopLevel() && dialog->GetSizer()) {
        dialog->SetMinSize(wxDefaultSize);
        dialog->GetSizer()->SetSizeHints(dialog);
        dialog->Layout();
        dialog->Centre();
    }
}
