/*
 * Builds the bare progress window and hands back its controls; the window owns them, and the
 * caller must destroy the window.
 */
#include "output/ui/percent_box.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

QrPercentBoxWindow QrMakePercentBoxWindow(wxWindow* parent) {
    QrPercentBoxWindow box;
    box.window = new wxDialog(parent, wxID_ANY, "Quarnel", wxDefaultPosition, wxDefaultSize, wxCAPTION);
    box.step = new wxStaticText(box.window, wxID_ANY, wxString(), wxDefaultPosition, wxSize(320, -1));
    box.gauge = new wxGauge(box.window, wxID_ANY, 100, wxDefaultPosition, wxSize(320, -1));
    // With the id wxID_CANCEL the Esc key presses this button too, so the caller's handler sees
    // both.
    box.cancel = new wxButton(box.window, wxID_CANCEL, "Cancel");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(box.step, 0, wxALL | wxEXPAND, 10);
    sizer->Add(box.gauge, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    sizer->Add(box.cancel, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 10);
    box.window->SetSizerAndFit(sizer);
    return box;
}
