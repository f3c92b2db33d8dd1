#include "output/printui.h"

#include "common/exceptions.h"

namespace {

class CHeadlessPrintUi final : public CQrPrintUi {
public:
    std::string PromptForSaveFileName(const std::string&, const std::string&, const std::string&,
                                      const std::string&) override {
        return {};
    }
    bool AskRetryAfterFileError(const CFileException&) override { return false; }
    void ShowMessageText(const std::string&) override {}
};

CHeadlessPrintUi g_headlessUi;
CQrPrintUi* g_printUi = &g_headlessUi;

}  // namespace

CQrPrintUi& QrPrintUi() { return *g_printUi; }

void QrSetPrintUi(CQrPrintUi* ui) { g_printUi = ui ? ui : &g_headlessUi; }
