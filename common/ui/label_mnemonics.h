// Keyboard mnemonics of static labels: Alt and a label's underlined letter moves the focus to the control the
// label names, the next focusable control after it in the order the layout shows them (for a group box's
// caption, the first control inside the box), as a form or dialog does. GTK on its own activates a label's
// mnemonic only where the label was given a target widget; wx gives none, so the key ended in a toolkit
// warning and did nothing. A label with no such control left drops its mnemonic, so the key goes to the menu
// bar the next time.
//
// Interface thread only.
#pragma once

class wxWindow;

// Hooks every label the toolkit shows from now on (idempotent; a no-op where the toolkit is not GTK).
void QrInstallLabelMnemonics();

// The control that a static label's (or a static box's) mnemonic gives the focus to, or nullptr where none
// follows it.
wxWindow* QrLabelMnemonicTarget(wxWindow& label);
