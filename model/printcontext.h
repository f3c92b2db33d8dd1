// What a print target needs of the analysis context: the size of its field list (the glossary has one slot
// per field), a field's position and printed name, the source name, the files a report may not go over and
// the name its save dialog proposes, and the progress box lent to the context while a report is written
// (CQrPrintProgress, which the print boxes of output/printprogress.h implement). Numbers are formatted with
// the program-wide regional settings of common/intl.h.
//
// The analysis context implements this interface; tests use small fakes. A target only holds a pointer to
// it (not owned) and calls it from the thread that writes the report.
#pragma once

#include <cstdint>
#include <string>

#include "common/report_file_rules.h"

class CQrField;

// What a print target asks of the progress box lent to the analysis context. The box throws its cancel
// exceptions (output/printprogress.h) out of the two steps.
class CQrPrintProgress {
public:
    virtual ~CQrPrintProgress() = default;
    // One item (rule, record) of the report is being written; item is the target's item counter.
    virtual bool StepItem(int32_t item) = 0;
    // One page or step of a closing section (the field index) is being written.
    virtual bool StepPage(int32_t step) = 0;
    // Shows a step text; with keepPercent the percent reached stays.
    virtual void SetStepText(const std::string& text, bool keepPercent) = 0;
    // The box goes out of sight for the rest of the work: the printer's own dialog follows, and any
    // message about the print must not sit under a stale box. A box without a window ignores it.
    virtual void Conceal() {}
};

class QrServices;

class CQrPrintContext {
public:
    virtual ~CQrPrintContext() = default;

    // Number of fields of the current analysis field list (0 without a list).
    virtual int GetFieldCount() const = 0;
    // A field's position in the analysis field list: by default its field number.
    virtual int GetFieldPosition(const CQrField& field) const { return FieldNumber(field); }
    // A field's name as the field index prints it: by default its name.
    virtual std::string GetFieldName(const CQrField& field) const { return FieldName(field); }
    // The field at a position of the analysis field list (the condition part of a rule names its field by
    // position); null past the end or without a list.
    virtual CQrField* GetFieldAt(int /*position*/) const { return nullptr; }

    // The name of the data source (a path, or a connection description that may span several lines).
    virtual std::string GetSourceName() const { return {}; }
    // Which files the context's reports may be written to and the name their save dialogs propose: by
    // default no document, and the source's first line as its file.
    virtual QrReportFileRules GetReportFileRules() const {
        return QrReportFileRules({}, {QrFirstLineOfSourceName(GetSourceName())});
    }

    // The print progress box lent to the context while a report is written; null when none is lent.
    virtual CQrPrintProgress* GetPrintProgress() const = 0;

    // The report font of the rich-text targets: face and size in tenths of a point.
    virtual std::string GetReportFontFace() const { return "Arial"; }
    virtual int GetReportFontSize() const { return 100; }
    // The report settings: right-to-left output, and the field index printed after the rules.
    virtual bool IsRightToLeftOutput() const { return false; }
    virtual bool IsPrintingFieldIndex() const { return false; }
    // The services the output of the context's document asks (its save dialogs, desktop colours, chart
    // painter); null for a context without a document of its own.
    virtual QrServices* GetServices() const { return nullptr; }

    // The field's own number and name: the defaults above, and what a target without a context uses.
    static int FieldNumber(const CQrField& field);
    static std::string FieldName(const CQrField& field);
};
