// The mouse wheel over a form: it scrolls the form and never changes a choice the pointer passes over.
//
// GTK turns a wheel notch over a drop-down list, a spin button or a slider into a new choice (one entry, one
// step), whether the control has the focus or not; a user scrolling a long page changes settings without
// seeing it. QrWheelScrollsOverChoices makes the wheel over every such control of a window scroll the
// nearest scrolled window that holds it instead, as if the pointer were over that window's background; the
// keyboard and the mouse buttons still change them.
//
// Interface thread only.
#pragma once

class wxWindow;

// Applies the rule to the controls under `root` (call once, after they are made).
void QrWheelScrollsOverChoices(wxWindow* root);
