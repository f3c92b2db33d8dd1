// The window of a progress box with a Cancel button: a caption, a step text, a bar and Cancel, laid out
// one below the other. The export and send boxes build theirs with it and keep their own logic.
//
// Threading: interface thread only.
#pragma once

class wxButton;
class wxDialog;
class wxGauge;
class wxStaticText;
class wxWindow;

struct QrPercentBoxWindow {
    wxDialog* window = nullptr;
    wxStaticText* step = nullptr;
    wxGauge* gauge = nullptr;
    wxButton* cancel = nullptr;
};

// Makes the box's window over `parent` (not shown); the caller binds Cancel and shows it.
QrPercentBoxWindow QrMakePercentBoxWindow(wxWindow* parent);
