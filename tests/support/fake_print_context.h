// The print context of the tests and benchmarks that write reports without a document: the field list is
// either fields it makes from names (text fields numbered 0, 1, ..., counted but not found by position) or
// fields the caller lends by position; the count the targets see, the names the field index prints, the
// source name, the progress box and the report font are public members the caller sets. By default it fixes
// the tests' number format (thousands ",", decimal ".", 2 digits, 2 currency digits) while it lives and
// restores the program's afterwards. One thread at a time.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/intl.h"
#include "model/field.h"
#include "model/printcontext.h"
#include "tests/support/shared_services.h"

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
    RegionalSettingsGuard(const RegionalSettingsGuard&) = delete;
    RegionalSettingsGuard& operator=(const RegionalSettingsGuard&) = delete;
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
    // The services of the context's document: the tests' shared ones unless set (null: none of its own).
    QrServices* GetServices() const override { return services; }
    QrServices* services = &qrtest::Services();
    // The number format the context lives with: the tests' own, or whatever is set.
    enum class NumberFormat { kTests, kAsSet };
    // How the field index names a field.
    enum class Naming { kName, kDisplayName, kDisplayNameOrName };

    // Fields named as given, numbered 0, 1, ... in that order.
    explicit FakePrintContext(std::vector<std::string> names = {},
                              NumberFormat format = NumberFormat::kTests) {
        if (format == NumberFormat::kTests) m_settings.emplace();
        for (size_t i = 0; i < names.size(); ++i) {
            m_named.push_back(
                std::make_unique<CQrField>(names[i], static_cast<int>(i), QrOriginText, 0, 1, 1));
        }
    }
    // Lent fields, by position, with the number format as it is set.
    explicit FakePrintContext(std::initializer_list<CQrField*> lent) : fields(lent) {}

    // A field made from a name (it counts in the field list but is not found by position).
    const CQrField& Field(size_t i) const { return *m_named.at(i); }

    int GetFieldCount() const override {
        return fieldCount >= 0 ? fieldCount : static_cast<int>(fields.size() + m_named.size());
    }
    CQrField* GetFieldAt(int position) const override {
        return position >= 0 && static_cast<size_t>(position) < fields.size()
                   ? fields[static_cast<size_t>(position)]
                   : nullptr;
    }
    std::string GetFieldName(const CQrField& field) const override {
        switch (naming) {
            case Naming::kDisplayName:
                return field.GetDisplayName();
            case Naming::kDisplayNameOrName:
                return field.GetDisplayName().empty() ? field.GetName() : field.GetDisplayName();
            default:
                return FieldName(field);
        }
    }
    std::string GetSourceName() const override { return source; }
    CQrPrintProgress* GetPrintProgress() const override { return progress; }
    std::string GetReportFontFace() const override { return fontFace; }
    int GetReportFontSize() const override { return fontSize; }
    bool IsRightToLeftOutput() const override { return rightToLeft; }
    bool IsPrintingFieldIndex() const override { return fieldIndex; }

    std::vector<CQrField*> fields;  // the field list by position; null where no field stands
    int fieldCount = -1;            // the count the targets see; -1: the size of `fields`
    Naming naming = Naming::kName;
    std::string source;
    CQrPrintProgress* progress = nullptr;
    std::string fontFace = "Arial";
    int fontSize = 100;  // tenths of a point
    bool rightToLeft = false;
    bool fieldIndex = false;

private:
    std::optional<RegionalSettingsGuard> m_settings;
    std::vector<std::unique_ptr<CQrField>> m_named;
};

}  // namespace qrtest
