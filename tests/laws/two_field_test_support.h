// Helpers of the formula-law tests: numeric fields at store positions, an analysis context with the
// formula settings, records held in memory as a record pass hands them to a law, a string print target
// over the fields, and the archive round trip of a law's document piece.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/archive.h"
#include "common/intl.h"
#include "laws/law.h"
#include "model/field_quantity.h"
#include "model/field_services.h"
#include "output/printtofile.h"
#include "tests/support/fake_context.h"
#include "tests/support/fake_print_context.h"

namespace qrtest {

// The analysis context as the formula laws read it: field list, tolerance, minimum deviation; at most two
// conditions, probability 95 %.
struct FormulaContext : FakeFieldContext {
    FormulaContext() {
        maxConditions = 2;
        probability = 0.95;
    }
};

// Numeric fields f0, f1, ... numbered and stored in that order, listed in the context; the print
// context codes and names them.
class FormulaTable : public FakePrintContext {
public:
    explicit FormulaTable(const std::vector<std::string>& names)
        : FakePrintContext(std::vector<std::string>{}, NumberFormat::kAsSet) {
        for (size_t i = 0; i < names.size(); ++i) {
            auto field = std::make_unique<CQrQuantityField>(names[i], static_cast<int>(i), 1, 0, 1, 1, 1);
            field->SetStorePosition(static_cast<int>(i));
            field->SetDisplayName(names[i]);
            context.fields.push_back(field.get());
            fields.push_back(field.get());
            m_fields.push_back(std::move(field));
        }
        m_dummy = std::make_unique<CQrQuantityField>("Dummy", -2, 1, 0, 1, 1, 1);
    }

    CQrQuantityField* operator[](size_t i) const { return m_fields.at(i).get(); }
    CQrQuantityField* Dummy() const { return m_dummy.get(); }
    size_t Size() const { return m_fields.size(); }

    // The record with these numbers (interval code 0 each, missing where the number is a `kMissing`).
    CQrRecordContext Record(const std::vector<double>& numbers, uint32_t index = 0) {
        auto& row = m_rows.emplace_back();
        for (double v : numbers) {
            row.numbers.push_back(v == kMissing ? 0 : v);
            row.intervals.push_back(v == kMissing ? kQrMissingCode : 0);
        }
        row.codes.assign(numbers.size(), 0);
        CQrRecordContext r;
        r.numbers = row.numbers.data();
        r.intervalCodes = row.intervals.data();
        r.valueCodes = row.codes.data();
        r.recordIndex = index;
        r.recordCount = context.records;
        r.exceptionAllowance = allowance;
        r.deviationPass = listing;
        r.context = &context;
        return r;
    }
    // Sets the interval code, or the categorical value code, of the last record made.
    void SetInterval(CQrRecordContext& record, int position, uint16_t code) {
        m_rows.back().intervals[static_cast<size_t>(position)] = code;
        record.intervalCodes = m_rows.back().intervals.data();
    }
    void SetValueCode(CQrRecordContext& record, int position, uint16_t code) {
        m_rows.back().codes[static_cast<size_t>(position)] = code;
        record.valueCodes = m_rows.back().codes.data();
    }

    // Resolves document columns to the fields; 0xFFFE is the Dummy field.
    CQrLawFieldLookup Lookup() {
        return [this](int column) -> CQrField* {
            if (column == 0xFFFE) return m_dummy.get();
            return GetFieldAt(column);
        };
    }

    static constexpr double kMissing = -1.2345e300;
    FormulaContext context;
    uint32_t allowance = 1000000;
    int listing = 0;

private:
    struct Row {
        std::vector<double> numbers;
        std::vector<uint16_t> intervals;
        std::vector<uint16_t> codes;
    };
    std::vector<std::unique_ptr<CQrQuantityField>> m_fields;
    std::unique_ptr<CQrQuantityField> m_dummy;
    std::deque<Row> m_rows;  // records made stay where they are
};

// Fixes the regional settings (thousands ",", decimal ".", the given decimals) for the life of the object.
class NumberFormatGuard {
public:
    explicit NumberFormatGuard(int digits = 2)
        : m_thousand(QrProgramRegional().thousand),
          m_decimal(QrProgramRegional().decimal),
          m_digits(QrProgramRegional().digits) {
        QrProgramRegional().thousand = ",";
        QrProgramRegional().decimal = ".";
        QrProgramRegional().digits = digits;
    }
    ~NumberFormatGuard() {
        QrProgramRegional().thousand = m_thousand;
        QrProgramRegional().decimal = m_decimal;
        QrProgramRegional().digits = m_digits;
    }

private:
    std::string m_thousand, m_decimal;
    int m_digits;
};

// The whole rule text of a law on a numbering string target.
inline std::string RuleText(CQrLaw& law, CQrPrintContext& context, bool deviations = false) {
    CQrPrintToString target(&context);
    target.SetWideLines(deviations);
    law.PrintRule(target);
    return target.GetText();
}

// The bytes of a law's document piece.
inline std::vector<uint8_t> WritePiece(CQrQuantityLaw& law) {
    CMemoryArchiveStream stream;
    {
        CArchive ar(stream, CArchive::store);
        QrWriteFormulaLaw(ar, law);
        ar.Close();
    }
    return stream.GetData();
}

// Reads a piece as a document of the version holds it; every byte must be used.
inline std::unique_ptr<CQrQuantityLaw> ReadPiece(const std::vector<uint8_t>& bytes,
                                                 const CQrLawFieldLookup& fields, uint32_t version = 20) {
    CMemoryArchiveStream stream(bytes);
    CArchiveDocument document;
    document.m_nVersion = version;
    CArchive ar(stream, CArchive::load, &document);
    auto law = QrReadFormulaLaw(ar, fields);
    EXPECT_EQ(ar.GetBytesRemaining(), 0u);
    return law;
}

}  // namespace qrtest
