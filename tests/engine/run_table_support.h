// Reading a comma-separated table into an analysis context for the run tests and the run benchmark, with
// a minimum number of cases of the caller's (it decides which rare values keep their codes). Test or
// benchmark thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tests/laws/formula_run_support.h"

namespace qrtest {

// A comma-separated table read into an analysis context as ReadGeneratedTable does, with a minimum number
// of cases of its own (0: the default the record count gives), so that rare values keep their codes.
inline bool ReadTable(const std::string& path, CQr2InputResult& context, std::string& error,
                      uint32_t minCases) {
    QrRegisterFileReaders();
    context.SetTextSettings(QrNewDelimitedDefinition(U',', 0, kEncodingUtf8));
    FormulaDetectingUi ui;
    CTextReaderUi* previous = QrGetTextReaderUi();
    QrSetTextReaderUi(&ui);
    const bool opened = context.OpenDataSource(path, QrSourceText);
    bool read = false;
    if (opened) {
        context.ComputeDefaultMinimumCases();
        if (minCases) context.m_nMinCases = minCases;
        read = context.ReadSourceWithProgress() && context.RewriteIntervalCodesInThread();
    }
    QrSetTextReaderUi(previous);
    if (!opened || !read) {
        error = opened ? "cannot read " + path : "cannot open " + path;
        return false;
    }
    return true;
}

}  // namespace qrtest
