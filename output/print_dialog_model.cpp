#include "output/print_dialog_model.h"

#include <algorithm>
#include <cctype>

#include "common/stringtable.h"

namespace {

std::string LowerExtension(const std::string& name) {
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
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
    m_targets = {"Printer ", "ASCII Text File", "RTF File"};
    m_codes = {1, 2, 3};
}

void CQrReportPrintDialogModel::AddTarget(std::string text, int code) {
    m_targets.push_back(std::move(text));
    m_codes.push_back(code);
}

void CQrReportPrintDialogModel::AddDatabaseTargets() {
    AddTarget(QrLoadString(IDS_QR_TARGET_DATABASE), 4);
    AddTarget(QrLoadString(IDS_QR_TARGET_DATABASE_2007), 5);
}

void CQrReportPrintDialogModel::RemoveDatabaseTargets() {
    for (size_t i = m_codes.size(); i-- > 0;) {
        if (m_codes[i] == 4 || m_codes[i] == 5) {
            m_codes.erase(m_codes.begin() + static_cast<std::ptrdiff_t>(i));
            m_targets.erase(m_targets.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

int CQrReportPrintDialogModel::GetOutputTarget(int index, int selection) const {
    if (index < 0) index = selection;
    if (index < 0 || index >= static_cast<int>(m_codes.size())) return 1;
    return m_codes[static_cast<size_t>(index)];
}

int CQrReportPrintDialogModel::IndexOfTarget(int code) const {
    const auto at = std::find(m_codes.begin(), m_codes.end(), code);
    return at == m_codes.end() ? -1 : static_cast<int>(at - m_codes.begin());
}

std::string CQrReportPrintDialogModel::GetDefaultFileName(const std::string& extension) const {
    if (m_documentPath.empty()) return "report." + extension;
    // The document's own name with the output's extension: offering the document's path itself would
    // put the report over the document.
    const size_t slash = m_documentPath.find_last_of('/');
    const size_t dot = m_documentPath.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? m_documentPath.substr(0, dot) : m_documentPath) + "." + extension;
}

std::string CQrReportPrintDialogModel::ExtensionOfCode(int code) {
    switch (code) {
        case 2:
        case 6:
            return "txt";
        case 3:
            return "rtf";
        case 4:
            return "sqlite";
        case 5:
            return "db";
        case 7:
            return "csv";
        case 8:
        case 9:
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
    const bool table = (code == 8 || code == 9) && (extension == "mdb" || extension == "accdb");
    const bool fits = code == 4 || code == 5
                          ? extension == "sqlite" || extension == "db"
                          : table || (!extension.empty() && extension == ExtensionOfCode(code));
    return fits ? name : std::string();
}

bool CQrReportPrintDialogModel::NewPageEnabled(int selection) const {
    if (m_values.range == 0) return false;
    if (selection < 0) return true;
    const int code = GetOutputTarget(selection, selection);
    return code == 1 || code == 3;
}

QrPrintTargetState CQrReportPrintDialogModel::TargetState(int selection, const std::string& name) const {
    const int index = selection < 0 ? 0 : selection;
    const int code = GetOutputTarget(index, index);
    QrPrintTargetState state;
    if (WritesFile(code)) {
        state.fileFieldsShown = true;
        state.browseAtOnce = ValidateFileName(code, name).empty();
        state.chartsEnabled = false;
        state.chartsCleared = true;
    }
    state.contentEnabled = code == 1 || code == 2 || code == 3;
    state.notDatabase = code != 4 && code != 5;
    return state;
}
