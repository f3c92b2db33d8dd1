// Runs the formula search on a generated table the way a run does: the table is written by the test-table
// generator, opened and read through the analysis context (text reader with column detection, both
// reading passes, interval rebuild, conditions), and the formula container is driven through its record
// passes and steps, then a listing pass gives each law its deviating records.
//
// Used by the formula tests and the formula search benchmark. Test or benchmark thread only.
#pragma once

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/profile.h"
#include "input/ascii_settings.h"
#include "input/file_readers.h"
#include "input/input_result.h"
#include "input/text_chars.h"
#include "input/text_reader.h"
#include "input/text_reader_ui.h"
#include "input/text_record_engine.h"
#include "laws/formula_container.h"
#include "model/field.h"
#include "tests/support/csv_table.h"
#include "tools/tablegen/tablegen.h"

namespace qrtest {

// A comma-separated table read into an analysis context (ReadCsvTable), its fields that take part prepared
// for the analysis; false with the reason when it cannot be read.
inline bool ReadGeneratedTable(const std::string& path, CQr2InputResult& context, std::string& error) {
    if (!ReadCsvTable(path, context, error)) return false;
    for (int i = 0; i < context.GetFieldCount(); ++i)
        if (CQrField* field = context.GetFieldAt(i); field && field->GetStorePosition() >= 0)
            field->PrepareAnalysis(context);
    return true;
}

// Generates the table of `spec` into a scratch file, reads it into the context and removes the file (the
// stores hold the records); the deviations the generator planted go to `deviations` when given.
inline bool ReadDescribedTable(const qrgen::TableDescription& spec, CQr2InputResult& context,
                               std::string& error, std::vector<qrgen::Deviation>* deviations = nullptr) {
    static int serial = 0;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("qr_formula_table_" + std::to_string(::getpid()) + "_" + std::to_string(++serial) + ".csv");
    std::vector<qrgen::Deviation> planted = qrgen::WriteTableFiles(spec, path.string(), "");
    if (deviations) *deviations = std::move(planted);
    const bool read = ReadGeneratedTable(path.string(), context, error);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return read;
}

// The record passes of a run over the context's stores.
class FormulaRun {
public:
    explicit FormulaRun(CQr2InputResult& context) : m_context(context) {
        for (int i = 0; i < context.GetFieldCount(); ++i) {
            const CQrField* f = context.GetFieldAt(i);
            if (!f || f->GetStorePosition() < 0) continue;
            ((f->GetKind() & 1) ? m_categorical : m_numeric).push_back({i, f->GetStorePosition()});
        }
        m_numbers.assign(static_cast<size_t>(context.GetNumericFieldCount()) + 1, 0);
        m_intervals.assign(static_cast<size_t>(context.GetNumericFieldCount()) + 1, kQrMissingCode);
        m_codes.assign(static_cast<size_t>(context.GetCategoricalFieldCount()) + 1, 0);
        const double accuracy = context.Thresholds().accuracy;
        m_allowance = accuracy >= 1 || context.DeviationReport().rulesChoice == 2
                          ? 0
                          : static_cast<uint32_t>((1 - accuracy) * context.GetRecordCount() + 0.5);
    }

    // One pass over all records; `test` answers 0 to stop. Answers whether every record was taken.
    template <class Test>
    bool Pass(int listing, Test test) {
        CQrReadingTarget& target = m_context.GetReadingTarget();
        target.RewindTempStores();
        CQrRecordContext record;
        record.numbers = m_numbers.data();
        record.intervalCodes = m_intervals.data();
        record.valueCodes = m_codes.data();
        record.recordCount = m_context.GetRecordCount();
        record.deviationPass = listing;
        record.exceptionAllowance = m_allowance;
        record.context = &m_context;
        for (uint32_t j = 0; j < m_context.GetRecordCount(); ++j) {
            CQrRecordCells& row = target.MoveToRecord(j);
            for (const Slot& s : m_numeric) {
                const auto item = static_cast<uint16_t>(s.position);
                m_numbers[static_cast<size_t>(s.position)] = row.ReadNumber(item);
                m_intervals[static_cast<size_t>(s.position)] =
                    row.ReadCode(CQrRecordCells::IntervalCodesStore, item);
            }
            for (const Slot& s : m_categorical)
                m_codes[static_cast<size_t>(s.position)] =
                    row.ReadCode(CQrRecordCells::CodesStore, static_cast<uint16_t>(s.position));
            record.recordIndex = j;
            if (!test(record)) return false;
        }
        return true;
    }

    // The whole search: constant laws, the search passes and steps, the rules choice, the end of the
    // search, then a listing pass. False when a step failed.
    bool Search(CQrQuantityLawContainer& container) {
        container.FindConstantLaws();
        int step = 1;
        do {
            if (!Pass(0, [&](const CQrRecordContext& r) { return container.AddRecord(r); })) return false;
            if (!container.SearchStep(step++)) return false;
        } while (container.IsSearchOpen() && step < 100);
        container.PruneRules();
        container.EndSearch();
        for (int i = 0; i < container.GetSize(); ++i) container.GetLaw(i)->ClearExceptions();
        return Pass(1, [&](const CQrRecordContext& r) { return container.CheckRecord(r); });
    }

    int NumericCount() const { return m_context.GetNumericFieldCount(); }

private:
    struct Slot {
        int field;
        int position;
    };
    CQr2InputResult& m_context;
    std::vector<Slot> m_numeric, m_categorical;
    std::vector<double> m_numbers;
    std::vector<uint16_t> m_intervals, m_codes;
    uint32_t m_allowance = 0;
};

// The field-list index of a field by name; -1 when there is none.
inline int FieldIndex(const CQr2InputResult& context, const std::string& name) {
    for (int i = 0; i < context.GetFieldCount(); ++i)
        if (const CQrField* f = context.GetFieldAt(i); f && f->GetName() == name) return i;
    return -1;
}

}  // namespace qrtest
