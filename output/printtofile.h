// The plain-text targets of the print interface and the save dialogs of the output files.
//
// CQrPrintToFile writes a report as plain text into a file: the style codes stay empty, so the file holds
// only the writers' words, tabs and line ends; every line ends with CR LF. The file is created by the first
// write; headings and blocks reach it section by section. A target told to write the file whole
// (WriteWholeFile) writes under a hidden partial name beside it and gives the file its name only at
// CompleteFile, so that a cancelled or failed report leaves an earlier file of that name as it was.
// CQrPrintToString keeps the whole report in its buffer for callers that need it as one text (the mailed text
// report, the export's glossary lookup).
//
// User-interface thread only (the save dialogs and the file-error box are asked through QrPrintUi()).
#pragma once

#include <memory>
#include <string>

#include "common/report_file_rules.h"
#include "common/win32file.h"
#include "model/printinfo.h"

// String-table ids of the file-dialog filters.
enum : uint32_t {
    IDS_QR_FILTER_TEXT = 47910,         // "Text Files(*.txt)|*.txt|All Files(*.*)|*.*||"
    IDS_QR_FILTER_RTF = 47911,          // "Rich Text Files(*.rtf)|*.rtf|All Files(*.*)|*.*||"
    IDS_QR_FILTER_EXPORT_TEXT = 47912,  // "Text Files (Tab delimited)(*.txt)|*.txt|Text Files (Comma ..."
    IDS_QR_FILTER_XLSX = 47913,         // "MS Excel 2007 Files (*.xlsx)|*.xlsx|"
    IDS_QR_FILTER_ALL = 47914,          // "All Files(*.*)|*.*||"
    IDS_QR_FILTER_SQLITE = 47915,  // "SQLite database (*.sqlite;*.db)|*.sqlite;*.db|All Files(*.*)|*.*||"
};

class CQrPrintContext;
class QrServices;
class CQrPrintToFile : public CQrPrintInfo {
    QR_DECLARE_DYNAMIC(CQrPrintToFile)
public:
    // With an empty path the user is asked for a text file name (AskContextReportFile: the document's name
    // with "txt" is offered, the user's own files are refused); a cancelled dialog leaves the target
    // failed. The file is not created yet.
    explicit CQrPrintToFile(CQrPrintContext* context, const std::string& path = {});
    ~CQrPrintToFile() override;

    // Opens the file on first use, then writes the text line by line, each line followed by CR LF. A
    // memory failure sets the failed flag; a file error passes to the writer.
    void WriteText(const std::string& text) override;
    void BeginHeading() override { Flush(); }
    void EndHeading() override { Flush(); }
    void FlushBlock() override { Flush(); }
    // The buffer is written out section by section: room for 2 lines is enough.
    int ReserveLines(int lines) override;
    int GrowLines(int lines) override { return lines; }

    const std::string& GetPath() const { return m_path; }
    bool IsFileOpen() const { return m_file != nullptr; }

    // From here on the file is written under a partial name and takes its own only at CompleteFile; a
    // target destroyed before that removes the partial file. Call before the first write.
    void WriteWholeFile() { m_whole = true; }
    // Gives the whole file its name (an empty report still makes the file). False when that fails, after
    // the file-error box; nothing is left under the partial name then. True at once for a target that
    // writes in place.
    bool CompleteFile();

protected:
    // Creates the file (emptying an existing one); on an error asks Retry (with a new name) or Cancel.
    bool OpenFile();

private:
    std::unique_ptr<CWin32File> m_file;
    std::string m_path;
    bool m_whole = false;
    CPartialFileName m_partial;
};

// Keeps the whole report in its buffer (line ends "\r\n"); its placeholder path "000.txt" is never opened.
class CQrPrintToString : public CQrPrintToFile {
    QR_DECLARE_DYNAMIC(CQrPrintToString)
public:
    explicit CQrPrintToString(CQrPrintContext* context);

    void Flush() override {}
    void WriteText(const std::string&) override {}
    void BeginHeading() override {}
    void EndHeading() override {}
    void FlushBlock() override {}

    // The report written so far.
    const std::string& GetText() const { return GetBuffer(); }
    // Hands the report written so far over to the caller (a large report is not copied) and empties the
    // buffer.
    std::string TakeText() {
        std::string text = std::move(Buffer());
        Buffer().clear();
        return text;
    }
};

// The rules of the files the reports of `context` may be written to (none refused without a context).
QrReportFileRules QrReportFileRulesOf(const CQrPrintContext* context);
// The save dialog of a report of `context` to a file target (input/output_target.h: text, RTF, the results
// database), started on `startPath`, or, when that is empty, on the proposal of the context's rules; a file
// the rules refuse is told and asked again. "" when cancelled.
std::string AskContextReportFile(const CQrPrintContext* context, int target, const std::string& startPath);
// The save dialog of the report file of an output target (input/output_target.h): a text file (2), the
// results database (4 ".sqlite", 5 ".db"), any other an RTF file; no rules of its own.
std::string AskReportFileOfTarget(QrServices& services, int target, const std::string& startName,
                                  const std::string& startPath);

// The save dialogs of the output files, through the print interface of `services` (the document's); each
// answers the chosen path, empty when cancelled.
std::string AskTextFileName(QrServices& services, const std::string& startName, const std::string& startPath,
                            const std::string& filter = {});
std::string AskRtfFileName(QrServices& services, const std::string& startName, const std::string& startPath);
// The output databases of the Access export are SQLite files: kind 4 ("sqlite") and kind 5 ("db").
std::string AskAccessFileName(QrServices& services, const std::string& startName, const std::string& startPath);
std::string AskAccess2007FileName(QrServices& services, const std::string& startName,
                                  const std::string& startPath);

// The filter of the list-export dialog: the given start (or the two delimited text kinds), the spreadsheet
// kind, then all files.
std::string BuildExportFilter(const std::string& filter);
// The export dialog, opening on the entry of the default extension.
std::string AskExportFileName(QrServices& services, const std::string& startName, const std::string& startPath,
                              const std::string& defaultExtension);
// Moves the entry whose pattern is "*." + extension to the front of a "desc|pattern|...||" filter.
std::string MoveFilterEntryToFront(const std::string& filter, const std::string& extension);
