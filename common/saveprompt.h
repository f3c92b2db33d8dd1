// The save-as prompt without its window: where the dialog starts, which filters it offers, what comes
// back. The window half (a wx file dialog with the overwrite prompt) implements SaveFileDialogRunner in
// common/ui/; tests use their own runner.
//
// Interface thread only (it drives a dialog).
#pragma once

#include <string>
#include <vector>

// What the save dialog is shown with.
struct SaveDialogSetup {
    std::string folder;            // start folder ("" = the dialog's own choice)
    std::string name;              // start file name
    std::string wildcard;          // "Text (*.txt)|*.txt|All (*.*)|*" (pairs of label and patterns)
    std::string defaultExtension;  // without the point ("txt")
};

// Turns a filter of the form "Text (*.txt)|*.txt|All (*.*)|*.*||" into the dialog's wildcard: the pairs up
// to the empty one, "*.*" written "*" (so that it also matches names without a point).
std::string FilterToWildcard(const std::string& filter);
// The number of label-and-pattern pairs of a filter.
int FilterCount(const std::string& filter);

// Where the dialog starts: folder and name of the start path, or, when that is empty, the name of the
// fallback path without its folder.
SaveDialogSetup PlanSavePrompt(const std::string& fallbackPath, const std::string& startPath,
                               const std::string& filter, const std::string& defaultExtension);

class SaveFileDialogRunner {
public:
    enum Result { ok, cancel, badStartName };
    virtual ~SaveFileDialogRunner() = default;
    // Shows the dialog (overwrite prompt on); on ok fills the chosen path and the 0-based filter index.
    // badStartName: the dialog could not start with the given name.
    virtual Result Show(const SaveDialogSetup& setup, std::string& chosenPath, int& filterIndex) = 0;
};

// Asks for a file name to save to: the chosen path (with the default extension added when the chosen name
// has none), or "" on Cancel. The 1-based filter index is stored when `filterIndex` is given. A start name
// the dialog refuses is dropped and the dialog shown once more.
std::string PromptForSaveFileName(SaveFileDialogRunner& runner, const std::string& fallbackPath,
                                  const std::string& startPath, const std::string& filter,
                                  const std::string& defaultExtension, int* filterIndex = nullptr);
