// Small layout helpers of the input window's pages and dialogs: a vertical spin button, an edit with its
// spin, and labels fitted to the zoom font.
//
// Interface thread only.
#pragma once

#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/string.h>

wxSpinButton* MakeSpin(wxWindow* parent, int id, int minimum, int maximum);

// An edit with its spin in one row.
wxSizer* EditWithSpin(wxWindow* edit, wxWindow* spin, const wxString& after = wxString());

// The labels take the size their text needs with the zoom font (their first size was the design font's),
// and the dialog fits them. Called once the toolkit has taken the new font (after the initialisation).
void FitLabels(wxWindow* dialog);
