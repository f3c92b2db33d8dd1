// The pieces of one driver run that its source files share: how a run fails, the print interface's view of
// an analysis context, the overview of the fields (driver_overview.cpp), the result lists
// (driver_lists.cpp) and the sources read through the provider layer (driver_sources.cpp). The run itself
// is driver_core.cpp; the console progress driver_console.cpp; the command line driver_arguments.cpp.
//
// Threading: as QrRunDriver: every function works on the run and the context it is handed and changes
// nothing process-wide.
#pragma once

#include <string>
#include <vector>

#include "database/oledb/sheet_notes.h"
#include "input/input_result.h"
#include "model/printcontext.h"
#include "tools/qrdriver/driver_core.h"

class C_ASCII_File_Settings;
class CQrDoc;

namespace qrdriver {

// Ends the progress line of the current phase when the progress is the console's.
void EndProgressLine(CQrNullPercentDialog* progress, bool done);

// Ends the run with exit code `code` and the reason `text`.
void Fail(QrDriverResult& r, int code, std::string text);

// The print interface's view of the context: the field list and the source name.
class CDriverPrintContext : public CQrPrintContext {
public:
    explicit CDriverPrintContext(const CQr2InputResult& context) : m_context(context) {}
    int GetFieldCount() const override { return m_context.GetFieldCount(); }
    CQrField* GetFieldAt(int position) const override { return m_context.GetFieldAt(position); }
    std::string GetSourceName() const override { return m_context.GetSourceName(); }
    CQrPrintProgress* GetPrintProgress() const override { return nullptr; }
    QrServices* GetServices() const override { return &m_context.Services(); }

private:
    const CQr2InputResult& m_context;
};

// ---- the overview -------------------------------------------------------------------------------------

// What is learnt of field `index` of the context.
QrDriverField DescribeField(const CQr2InputResult& context, int index);
// The readable overview of the source and its fields in `r` (line ends "\n").
std::string WriteOverview(const CQr2InputResult& context, const QrDriverResult& r);
// A text file's definition in one line: delimiters or fixed widths, encoding, field-name record, columns.
std::string DefinitionText(const C_ASCII_File_Settings& s);

// ---- the result lists ---------------------------------------------------------------------------------

// The run report, the deviating values and the spelling findings of the document's results into `r`.
// With `progress`, putting the rules in order and writing the report are phases on it that answer its
// cancel: false then, with the run failed as cancelled. With `spillBytes`, the report is held in memory
// only in pieces of about that size, its beginning in r.runReportHead.
bool CollectResults(CQrDoc& doc, QrDriverResult& r, CQrNullPercentDialog* progress, size_t spillBytes = 0);

// ---- sources of the provider layer --------------------------------------------------------------------

// The sources the driver reads through the provider layer.
enum class ProviderSource { Workbook, Access, Odbc };

// Makes the table the options name (several are joined) the context's related tables; false with the
// run failed when the source cannot be opened or has no such table.
bool ChooseTable(CQr2InputResult& context, const std::string& name, const std::string& initString,
                 ProviderSource source, const QrDriverOptions& options, QrDriverResult& r);

// The ODBC connect string as it may be shown: without "ODBC;" and without passwords.
std::string ShownConnect(const std::string& connect);
// The first 200 characters of a connect string shown in a message, "…" after them when there are more.
std::string ShownConnectBeginning(const std::string& connect);
// A provider error for a console line: the descriptions of its error records, one a line, without the
// "Source NAME : " heading each gets in a message box (the driver's sentence names the source).
std::string ProviderErrorText(const std::string& records);
// The tables of `names` (display names, "table :: schema" where the source has schemas) that are `table`
// in some schema: a table given without its schema is taken when this finds one.
std::vector<std::string> TablesOfName(const std::string& table, const std::vector<std::string>& names);

// What the driver tells of a workbook's sheet besides the reading (see QrReadSheetNotes).
using CSheetNotes = QrSheetNotes;

// The notes of the sheet the run reads; none when the file is no workbook or cannot be read (the run then
// says why).
CSheetNotes SheetNotes(const std::string& path, const QrDriverOptions& options);

}  // namespace qrdriver
