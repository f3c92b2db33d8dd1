// The user-facing questions of the file targets: the save dialog of an output file and the file-error box
// with Retry and Cancel. The application puts in the services a window implementation of the save dialog
// (output/ui/); without one, a headless implementation answers "cancelled". The file-error box goes through
// the program's message sink (common/message_sink.h). Tests put recording fakes there. The implementation is
// process-wide: one for the whole program, shared by every document.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <string>

class CFileException;
class CPartialFileName;
class CQrPrintContext;
class CWin32File;
class QrServices;

class CQrPrintUi {
public:
    virtual ~CQrPrintUi() = default;

    // The program's save dialog: overwrite prompt, the path must exist, the start folder and name taken
    // from startPath when it is not empty (else startName alone), defaultExtension appended to a name
    // without one. filter is in the "Description|*.ext|...||" form. Empty when the user cancelled.
    virtual std::string PromptForSaveFileName(const std::string& startName, const std::string& startPath,
                                              const std::string& filter,
                                              const std::string& defaultExtension) = 0;

    // The file-error box (the reporter's text of the error: its kind, "File " and the path) with Retry and
    // Cancel; true for Retry.
    virtual bool AskRetryAfterFileError(const CFileException& error);
};

// The file-error box with OK alone (the reporter's text of the error), for an error nothing can retry.
void QrShowFileError(const CFileException& error);

// Gives a file written under a partial name its own name (the open file keeps writing to it). On a
// failure the file is closed, the partial file removed and the file-error box shown; false then.
bool QrCommitPartialFile(CPartialFileName& partial, std::unique_ptr<CWin32File>& file);

// The services a print target asks: those of its context's document, else empty ones (a target made without
// a document asks through the headless print interface).
QrServices& QrPrintServices(const CQrPrintContext* context);
// The implementation in force in `services` (QrServices::printUi), else the headless one.
CQrPrintUi& QrPrintUi(QrServices& services);
