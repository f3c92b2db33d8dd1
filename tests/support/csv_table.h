// Reading a comma-separated UTF-8 table with its field names in the first record into an analysis context,
// as a run does: a new delimited definition, the columns detected as the definition dialog's "Parse" finds
// them, both reading passes and the interval rebuild. Used by the tests, the benchmarks and the fuzz
// targets that need a real table. Test, benchmark or fuzz thread only (the text reader's window hook is
// process-wide).
#pragma once

#include <cstdint>
#include <string>

#include "input/ascii_settings.h"
#include "input/file_readers.h"
#include "input/input_result.h"
#include "input/input_services.h"
#include "input/text_reader.h"
#include "input/text_reader_ui.h"
#include "input/text_record_engine.h"

class QrServices;

namespace qrtest {

// Completes a new text definition as the definition dialog's "Parse" with field names in the first record.
class FieldNameDetectingUi : public CHeadlessTextReaderUi {
public:
    bool EditDefinition(C_ASCII_File_Settings& settings, const std::string& path) override {
        CHeadlessTextReaderUi::EditDefinition(settings, path);
        CTextRecordEngine engine(settings, this);
        engine.SetRegional({U'.', U',', U'/'});
        engine.OpenFile(path);
        // The field-name record is marked before the parse so that its texts do not count in the kinds,
        // and named from once the columns exist.
        if (!engine.ComputeColumnWidths()) return false;
        engine.SetFieldNameRecord(true);
        if (engine.Parse() != 1) return false;
        engine.SetFieldNameRecord(false);
        engine.SetFieldNameRecord(true);
        return true;
    }
};

// Puts a text reader interface in the services for the life of the object; the earlier one comes back after.
class ScopedTextReaderUi {
public:
    ScopedTextReaderUi(QrServices& services, CTextReaderUi& ui)
        : m_services(services), m_previous(QrInputServices::Of(services).textReaderUi.Exchange(&ui)) {}
    ~ScopedTextReaderUi() { QrInputServices::Of(m_services).textReaderUi.Set(m_previous); }
    ScopedTextReaderUi(const ScopedTextReaderUi&) = delete;
    ScopedTextReaderUi& operator=(const ScopedTextReaderUi&) = delete;

private:
    QrServices& m_services;
    CTextReaderUi* m_previous;
};

// Gives the context a new comma-separated UTF-8 definition and opens the file as its text source; the
// installed text reader hook completes the definition (FieldNameDetectingUi finds the columns). False
// when the source cannot be opened.
inline bool OpenCsvTable(const std::string& path, CQr2InputResult& context) {
    QrRegisterFileReaders(context.Services());
    context.SetTextSettings(QrNewDelimitedDefinition(U',', 0, kEncodingUtf8));
    return context.OpenDataSource(path, QrSourceText);
}

// Opens the table with its columns detected and reads it, with the minimum number of cases of the caller
// (0: the default the record count gives; it decides which rare values keep their codes). False with the
// reason when it cannot be opened or read.
inline bool ReadCsvTable(const std::string& path, CQr2InputResult& context, std::string& error,
                         uint32_t minCases = 0) {
    FieldNameDetectingUi ui;
    ScopedTextReaderUi scope(context.Services(), ui);
    const bool opened = OpenCsvTable(path, context);
    bool read = false;
    if (opened) {
        context.ComputeDefaultMinimumCases();
        if (minCases) context.Thresholds().minCases = minCases;
        read = context.ReadSourceWithProgress() && context.RewriteIntervalCodesInThread();
    }
    if (!opened || !read) {
        error = opened ? "cannot read " + path : "cannot open " + path;
        return false;
    }
    return true;
}

}  // namespace qrtest
