// The user-facing questions of the file targets and the print interface: the save dialog of an output
// file, the file-error box with Retry and Cancel, and a plain message box. The application installs a
// window implementation (output/ui/); without one, a headless implementation answers "cancelled" and
// drops messages. Tests install recording fakes.
//
// User-interface thread only.
#pragma once

#include <string>

class CFileException;

class CQrPrintUi {
public:
    virtual ~CQrPrintUi() = default;

    // The program's save dialog: overwrite prompt, the path must exist, the start folder and name taken
    // from startPath when it is not empty (else startName alone), defaultExtension appended to a name
    // without one. filter is in the "Description|*.ext|...||" form. Empty when the user cancelled.
    virtual std::string PromptForSaveFileName(const std::string& startName, const std::string& startPath,
                                              const std::string& filter, const std::string& defaultExtension) = 0;

    // The file-error box (the kind of error, "File " and the path) with Retry and Cancel; true for Retry.
    virtual bool AskRetryAfterFileError(const CFileException& error) = 0;

    // A message box with an OK button.
    virtual void ShowMessageText(const std::string& text) = 0;
};

// The implementation in force (never null: the headless one until another is installed).
CQrPrintUi& QrPrintUi();

// Installs an implementation (not owned; it must outlive its use); null restores the headless one.
void QrSetPrintUi(CQrPrintUi* ui);
