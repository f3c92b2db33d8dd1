// Fakes shared by the print tests: the print context of tests/support, a recording user interface.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "common/intl.h"
#include "common/services.h"
#include "model/field.h"
#include "model/printcontext.h"
#include "output/output_services.h"
#include "output/printprogress.h"
#include "output/printui.h"
#include "tests/support/fake_print_context.h"
#include "tests/support/shared_services.h"

namespace qrtest {

// Answers the save dialogs from a queue (empty: cancelled), the file-error box with a fixed answer, and
// keeps every question.
class RecordingPrintUi : public CQrPrintUi {
public:
    // The print interface of `services` while it lives.
    explicit RecordingPrintUi(QrServices& services = qrtest::Services()) : m_services(services) {
        QrOutputServices::Of(m_services).printUi.Set(this);
    }
    ~RecordingPrintUi() override { QrOutputServices::Of(m_services).printUi.Set(nullptr); }

    struct Prompt {
        std::string startName, startPath, filter, extension;
    };

    std::string PromptForSaveFileName(const std::string& startName, const std::string& startPath,
                                      const std::string& filter, const std::string& extension) override {
        prompts.push_back({startName, startPath, filter, extension});
        if (answers.empty()) return {};
        std::string answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    bool AskRetryAfterFileError(const CFileException& error) override {
        fileErrors.push_back(error.m_strFileName);
        return retry;
    }

    std::vector<std::string> answers;
    bool retry = false;
    std::vector<Prompt> prompts;
    std::vector<std::string> fileErrors;

private:
    QrServices& m_services;
};

}  // namespace qrtest
