// Fakes shared by the print tests: an analysis context with named fields, a recording user interface.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "common/intl.h"
#include "common/services.h"
#include "model/field.h"
#include "model/printcontext.h"
#include "output/printprogress.h"
#include "output/printui.h"

namespace qrtest {

// Fixes the regional settings of the tests (thousands ",", decimal ".", 2 digits, 2 currency digits) and
// restores the program's afterwards.
class RegionalSettingsGuard {
public:
    RegionalSettingsGuard()
        : m_thousand(QrProgramRegional().thousand),
          m_decimal(QrProgramRegional().decimal),
          m_digits(QrProgramRegional().digits),
          m_currency(QrProgramRegional().currencyDigits) {
        Set(",", ".", 2, 2);
    }
    ~RegionalSettingsGuard() { Set(m_thousand, m_decimal, m_digits, m_currency); }
    static void Set(const std::string& thousand, const std::string& decimal, int digits, int currency) {
        QrProgramRegional().thousand = thousand;
        QrProgramRegional().decimal = decimal;
        QrProgramRegional().digits = digits;
        QrProgramRegional().currencyDigits = currency;
    }

private:
    std::string m_thousand, m_decimal;
    int m_digits, m_currency;
};

class FakePrintContext : public CQrPrintContext {
public:
    // Fields named as given, numbered 0, 1, ... in that order.
    explicit FakePrintContext(std::vector<std::string> names = {}) {
        for (size_t i = 0; i < names.size(); ++i)
            m_fields.push_back(
                std::make_unique<CQrField>(names[i], static_cast<int>(i), QrOriginText, 0, 1, 1));
    }

    const CQrField& Field(size_t i) const { return *m_fields.at(i); }

    int GetFieldCount() const override { return static_cast<int>(m_fields.size()); }
    std::string GetSourceName() const override { return source; }
    CQrPrintProgress* GetPrintProgress() const override { return progress; }

    std::string source;
    CQrPrintProgress* progress = nullptr;

private:
    RegionalSettingsGuard m_settings;
    std::vector<std::unique_ptr<CQrField>> m_fields;
};

// Answers the save dialogs from a queue (empty: cancelled), the file-error box with a fixed answer, and
// keeps every question.
class RecordingPrintUi : public CQrPrintUi {
public:
    RecordingPrintUi() { QrServices::Default().printUi.Set(this); }
    ~RecordingPrintUi() override { QrServices::Default().printUi.Set(nullptr); }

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
};

}  // namespace qrtest
