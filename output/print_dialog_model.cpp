/*
 * Works out what the reports' print dialog offers and accepts, apart from the controls themselves.
 * The target list is kept as two parallel vectors, texts and codes, and GetOutputTarget turns a
 * list index into the code the other rules are written for. The static file name functions take
 * such a code and build on one another: ValidateFileName decides whether a name fits,
 * FileNameProblem explains a refusal, and TargetState uses the same answer to decide about
 * browsing.
 */
#include "output/print_dialog_model.h"

#include <algorithm>
#include <cctype>

#include "common/report_file_rules.h"
#include "common/stringtable.h"
#include "input/output_target.h"

namespace {

std::string LowerExtension(const std::string& name) {
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/out.d/report" has no extension, while
    // "/out.d/Report.DB" gives "db".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

CQrReportPrintDialogModel::CQrReportPrintDialogModel(std::string documentPath, int ruleCount,
                                                     std::string heading)
    : m_documentPath(std::move(documentPath)) {
    m_values.heading = std::move(heading);
    m_values.to = ruleCount;
    // Entries at the same position of m_targets and m_codes belong together, so both vectors must
    // be filled, extended and erased in step.
    m_targets = {"Printer ", "ASCII Text File", "RTF File"};
    m_codes = {QrTargetPrinter, QrTargetText, QrTargetRtf};
}

void CQrReportPrintDialogModel::AddTarget(std::string text, int code) {
    m_targets.push_back(std::move(text));
    m_codes.push_back(code);
}

void CQrReportPrintDialogModel::AddDatabaseTargets() {
    AddTarget(QrLoadString(IDS_QR_TARGET_DATABASE), QrTargetSqlite);
    AddTarget(QrLoadString(IDS_QR_TARGET_DATABASE_2007), QrTargetDb);
}

void CQrReportPrintDialogModel::RemoveDatabaseTargets() {
    // Runs from the back, since an erase shifts the entries behind it. The test comes before the
    // decrement, so the unsigned index reaches 0 in the body and the loop ends without using a
    // wrapped value.
    for (size_t i = m_codes.size(); i-- > 0;) {
        if (m_codes[i] == QrTargetSqlite || m_codes[i] == QrTargetDb) {
            m_codes.erase(m_codes.begin() + static_cast<std::ptrdiff_t>(i));
            m_targets.erase(m_targets.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

int CQrReportPrintDialogModel::GetOutputTarget(int index, int selection) const {
    if (index < 0) index = selection;
    // No selection at all, or an index beyond the list, counts as the printer, so the caller gets
    // a valid code either way.
    if (index < 0 || index >= static_cast<int>(m_codes.size())) return QrTargetPrinter;
    return m_codes[static_cast<size_t>(index)];
}

int CQrReportPrintDialogModel::IndexOfTarget(int code) const {
    const auto at = std::find(m_codes.begin(), m_codes.end(), code);
    return at == m_codes.end() ? -1 : static_cast<int>(at - m_codes.begin());
}

std::string CQrReportPrintDialogModel::GetDefaultFileName(const std::string& extension) const {
    // The document's own name with the output's extension: offering the document's path itself would
    // put the report over the document.
    return QrReportFileRules(m_documentPath, {}).Proposal(extension);
}

std::string CQrReportPrintDialogModel::ExtensionOfCode(int code) {
    switch (code) {
        case QrTargetText:
        case QrTargetTabList:
            return "txt";
        case QrTargetRtf:
            return "rtf";
        case QrTargetSqlite:
            return "sqlite";
        case QrTargetDb:
            return "db";
        case QrTargetCommaList:
            return "csv";
        case QrTargetExcel97:
        case QrTargetExcel2007:
            return "xlsx";
        default:
            return {};
    }
}

std::string CQrReportPrintDialogModel::ValidateFileName(int code, const std::string& name) {
    if (name.empty()) return {};
    if (!WritesFile(code)) return name;
    const std::string extension = LowerExtension(name);
    // The results database is a SQLite file: both its entries take either ending.
    // The spreadsheet lists also take a database name: the list then goes to a table of a data source.
    const bool table =
        (code == QrTargetExcel97 || code == QrTargetExcel2007) && (extension == "mdb" || extension == "accdb");
    // For an Excel code "list.XLSX" and "list.mdb" fit, but "list.xls" does not, as the only
    // workbook ending is xlsx. The test for an empty extension refuses a name without an ending
    // under a code that ExtensionOfCode has no ending for, where two empty strings would otherwise
    // match.
    const bool fits = code == QrTargetSqlite || code == QrTargetDb
                          ? extension == "sqlite" || extension == "db"
                          : table || (!extension.empty() && extension == ExtensionOfCode(code));
    return fits ? name : std::string();
}

bool CQrReportPrintDialogModel::ReplacesFile(int code, const std::string& name) {
    if (!WritesFile(code) || code == QrTargetSqlite || code == QrTargetDb) return false;
    const std::string extension = LowerExtension(name);
    const bool list = code == QrTargetExcel97 || code == QrTargetExcel2007;
    return !(list && (extension == "mdb" || extension == "accdb"));
}

std::string CQrReportPrintDialogModel::FileNameProblem(int code, const std::string& name) {
    if (!ValidateFileName(code, name).empty()) return {};
    // ValidateFileName answers an empty string for a missing name and for a wrong ending alike, so
    // the missing name is told apart first.
    if (name.empty()) return "Enter the name of the file to write.";
    std::string endings;
    if (code == QrTargetSqlite || code == QrTargetDb)
        endings = ".sqlite or .db";
    else if (code == QrTargetExcel97 || code == QrTargetExcel2007)
        endings = ".xlsx (or .mdb or .accdb for a table of a data source)";
    else
        endings = "." + ExtensionOfCode(code);
    return "The file name must end in " + endings + " for this destination.";
}

bool CQrReportPrintDialogModel::NewPageEnabled(int selection) const {
    if (m_values.range == 0) return false;
    if (selection < 0) return true;
    const int code = GetOutputTarget(selection, selection);
    return code == QrTargetPrinter || code == QrTargetRtf;
}

QrPrintTargetState CQrReportPrintDialogModel::TargetState(int selection, const std::string& name) const {
    const int index = selection < 0 ? 0 : selection;
    const int code = GetOutputTarget(index, index);
    QrPrintTargetState state;
    // For the printer and a data source table the defaults of the state stand: charts enabled, no
    // file fields and no browsing.
    if (WritesFile(code)) {
        state.fileFieldsShown = true;
        state.browseAtOnce = ValidateFileName(code, name).empty();
        state.chartsEnabled = false;
        state.chartsCleared = true;
    }
    state.contentEnabled = code == QrTargetPrinter || code == QrTargetText || code == QrTargetRtf;
    state.notDatabase = code != QrTargetSqlite && code != QrTargetDb;
    return state;
}
