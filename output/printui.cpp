/*
 * Answers the questions a print target has when a file fails or a name is needed, with or without
 * a window. QrPrintServices turns a context into its services, and QrPrintUi turns those into an
 * interface. Each step falls back to a static object, so callers get a reference to something
 * usable and need no null test.
 */
#include "output/printui.h"

#include "common/exception_report.h"
#include "common/exceptions.h"
#include "common/message_sink.h"
#include "common/services.h"
#include "common/win32file.h"
#include "model/printcontext.h"
#include "output/output_services.h"

namespace {

class CHeadlessPrintUi final : public CQrPrintUi {
public:
    std::string PromptForSaveFileName(const std::string&, const std::string&, const std::string&,
                                      const std::string&) override {
        return {};
    }
};

CHeadlessPrintUi g_headlessUi;

}  // namespace

bool CQrPrintUi::AskRetryAfterFileError(const CFileException& error) {
    return ShowMessageText(ErrorMessageOf(error), MB_RETRYCANCEL | MB_ICONEXCLAMATION, 0) == IDRETRY;
}

void QrShowFileError(const CFileException& error) {
    ShowMessageText(ErrorMessageOf(error), MB_OK | MB_ICONEXCLAMATION, 0);
}

bool QrCommitPartialFile(CPartialFileName& partial, std::unique_ptr<CWin32File>& file) {
    try {
        partial.Commit();
        return true;
    } catch (const CFileException& error) {
        // The file is closed before the box goes up, so it isn't held open while the user reads
        // the message.
        file.reset();
        QrShowFileError(error);
        return false;
    }
}

QrServices& QrPrintServices(const CQrPrintContext* context) {
    QrServices* own = context ? context->GetServices() : nullptr;
    if (own) return *own;
    // Static, because a reference to it is returned; callers without services share this one
    // object.
    static QrServices none;  // empty: the headless print interface
    return none;
}

CQrPrintUi& QrPrintUi(QrServices& services) {
    CQrPrintUi* ui = QrOutputServices::Of(services).printUi.Get();
    return ui ? *ui : g_headlessUi;
}
