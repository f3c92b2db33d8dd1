/*
 * Writes reports as plain text and asks the user for the names of output files. WriteText has
 * OpenFile create the file at the first write, and OpenFile keeps asking for another name until a
 * file opens or the user gives up. m_bFailed ties the steps together: once it is set, OpenFile
 * refuses, so later writes do nothing and a file being written whole cannot be completed. The Ask
 * functions lead to one save prompt and differ in filter, extension and whether the document's
 * file rules apply.
 */
#include "output/printtofile.h"

#include <new>
#include <utility>
#include <vector>

#include "common/exceptions.h"
#include "common/stringtable.h"
#include "input/output_target.h"
#include "output/print_dialog_model.h"
#include "output/printui.h"

namespace {

// "desc|pattern|desc|pattern|...||" into its (description, pattern) pairs.
std::vector<std::pair<std::string, std::string>> SplitFilter(const std::string& filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= filter.size()) {
        const size_t bar = filter.find('|', start);
        if (bar == std::string::npos) {
            parts.push_back(filter.substr(start));
            break;
        }
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<std::pair<std::string, std::string>> entries;
    // The closing "||" leaves empty parts, and the first empty description ends the list:
    // "A|*.a||" splits into "A", "*.a", "" and "" and yields one pair. A last description without
    // a pattern is dropped.
    for (size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2)
        entries.emplace_back(parts[i], parts[i + 1]);
    return entries;
}

std::string JoinFilter(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out;
    for (const auto& [description, pattern] : entries) out += description + "|" + pattern + "|";
    return out + "|";
}

}  // namespace

// ---- CQrPrintToFile ----

QR_IMPLEMENT_DYNAMIC(CQrPrintToFile, CQrPrintInfo)
QR_IMPLEMENT_DYNAMIC(CQrPrintToString, CQrPrintToFile)

CQrPrintToFile::CQrPrintToFile(CQrPrintContext* context, const std::string& path) : CQrPrintInfo(context) {
    m_bFailed = true;
    m_path = path;
    if (m_path.empty()) m_path = AskContextReportFile(context, QrTargetText, std::string());
    if (!m_path.empty()) m_bFailed = false;
}

CQrPrintToFile::~CQrPrintToFile() = default;

int CQrPrintToFile::ReserveLines(int lines) {
    // The room does not depend on `lines`: with a LineSize of 300 it is 1600 characters, and the
    // full count is still granted.
    ReserveChars(static_cast<size_t>(2) * LineSize() + 1000);
    return lines;
}

bool CQrPrintToFile::OpenFile() {
    if (m_bFailed) return false;
    if (m_file) return true;
    // Counts as failed until a file is open, so every other way out of the loop, an exception too,
    // leaves the target failed.
    m_bFailed = true;
    for (;;) {
        try {
            auto file = std::make_unique<CWin32File>();
            // Evaluated anew on each try, so the partial name follows a path changed below.
            file->Open(m_whole ? m_partial.Begin(m_path) : m_path, CWin32File::accessWrite,
                       CWin32File::createAlways);
            m_file = std::move(file);
            m_bFailed = false;
            return true;
        } catch (const CFileException& error) {
            // Rebuilt with m_path because the file opened may have been the partial one, whose
            // name the user never chose.
            const CFileException named(error.m_cause, error.m_lOsError, m_path);
            if (!QrPrintUi(QrPrintServices(m_pContext)).AskRetryAfterFileError(named)) return false;
        }
        const std::string other = AskContextReportFile(m_pContext, QrTargetText, m_path);
        if (other.empty()) return false;
        m_path = other;
    }
}

bool CQrPrintToFile::CompleteFile() {
    if (!m_whole) return true;
    // Creates the file when nothing was written yet, and stops here if an earlier write failed, so
    // a broken report does not take the user's file name.
    if (!OpenFile()) return false;
    if (!QrCommitPartialFile(m_partial, m_file)) {
        m_bFailed = true;
        return false;
    }
    // A second call then returns true without committing again.
    m_whole = false;
    return true;
}

// The last line gets its CR LF too: "a\r\nb" becomes "a\r\nb\r\n", while "a\r\n" stays as it is,
// with no blank line added. A lone "\n" is not taken as a line end. Empty text writes nothing but
// still creates the file.
void CQrPrintToFile::WriteText(const std::string& text) {
    if (!OpenFile()) return;
    try {
        std::string out;
        out.reserve(text.size() + text.size() / 16 + 2);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find("\r\n", start);
            if (end == std::string::npos) end = text.size();
            out.append(text, start, end - start);
            out += "\r\n";
            start = end == text.size() ? end : end + 2;
        }
        if (!out.empty()) m_file->Write(out.data(), out.size());
    } catch (const std::bad_alloc&) {
        m_bFailed = true;
    } catch (const CMemoryException&) {
        m_bFailed = true;
    } catch (const CFileException& error) {
        // A write that failed (a full disk among others) ends the file: told once, naming the user's file;
        // the partial file goes and an earlier file of the name stays as it was.
        m_bFailed = true;
        QrShowFileError(CFileException(error.m_cause, error.m_lOsError, m_path));
    }
}

// ---- CQrPrintToString ----

CQrPrintToString::CQrPrintToString(CQrPrintContext* context) : CQrPrintToFile(context, "000.txt") {}

// ---- File names ----

QrReportFileRules QrReportFileRulesOf(const CQrPrintContext* context) {
    return context ? context->GetReportFileRules() : QrReportFileRules();
}

std::string AskContextReportFile(const CQrPrintContext* context, int target, const std::string& startPath) {
    const QrReportFileRules rules = QrReportFileRulesOf(context);
    const std::string extension = CQrReportPrintDialogModel::ExtensionOfCode(target);
    // The dialog goes in as a callback so that it can be shown again after a refused name. A
    // proposed name is given only when there is no start path, so the two never compete.
    return QrAskReportFile(
        rules, extension,
        [context, target](const std::string& name, const std::string& path) {
            return AskReportFileOfTarget(QrPrintServices(context), target, name, path);
        },
        startPath.empty() ? rules.Proposal(extension) : std::string(), startPath);
}

std::string AskReportFileOfTarget(QrServices& services, int target, const std::string& startName,
                                  const std::string& startPath) {
    switch (target) {
        case QrTargetText:
            return AskTextFileName(services, startName, startPath);
        case QrTargetSqlite:
            return AskAccessFileName(services, startName, startPath);
        case QrTargetDb:
            return AskAccess2007FileName(services, startName, startPath);
        default:
            return AskRtfFileName(services, startName, startPath);
    }
}

std::string AskTextFileName(QrServices& services, const std::string& startName, const std::string& startPath,
                            const std::string& filter) {
    return QrPrintUi(services).PromptForSaveFileName(
        startName, startPath, filter.empty() ? QrLoadString(IDS_QR_FILTER_TEXT) : filter, "txt");
}

std::string AskRtfFileName(QrServices& services, const std::string& startName, const std::string& startPath) {
    return QrPrintUi(services).PromptForSaveFileName(startName, startPath, QrLoadString(IDS_QR_FILTER_RTF), "rtf");
}

std::string AskAccessFileName(QrServices& services, const std::string& startName, const std::string& startPath) {
    // AskAccess2007FileName uses the same filter; the two differ only in the extension handed
    // over.
    return QrPrintUi(services).PromptForSaveFileName(startName, startPath, QrLoadString(IDS_QR_FILTER_SQLITE),
                                             "sqlite");
}

std::string AskAccess2007FileName(QrServices& services, const std::string& startName,
                                  const std::string& startPath) {
    return QrPrintUi(services).PromptForSaveFileName(startName, startPath, QrLoadString(IDS_QR_FILTER_SQLITE), "db");
}

std::string BuildExportFilter(const std::string& filter) {
    // A given filter must end in a single bar, not "||": SplitFilter stops at an empty description
    // and would lose the entries appended below.
    std::string out = filter.empty() ? QrLoadString(IDS_QR_FILTER_EXPORT_TEXT) : filter;
    // Spreadsheets are written by the program's own xlsx writer, which needs no installed driver.
    out += QrLoadString(IDS_QR_FILTER_XLSX);
    out += QrLoadString(IDS_QR_FILTER_ALL);
    return out;
}

std::string MoveFilterEntryToFront(const std::string& filter, const std::string& extension) {
    auto entries = SplitFilter(filter);
    const std::string pattern = "*." + extension;
    for (size_t i = 0; i < entries.size(); ++i) {
        // The whole pattern must match, case included: "db" does not find "*.sqlite;*.db". Without
        // a match the order stays as it was.
        if (entries[i].second == pattern) {
            // Copied out first, since erase removes the original: txt, csv, xlsx with "xlsx"
            // becomes xlsx, txt, csv.
            auto entry = entries[i];
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            entries.insert(entries.begin(), std::move(entry));
            break;
        }
    }
    return JoinFilter(entries);
}

std::string AskExportFileName(QrServices& services, const std::string& startName, const std::string& startPath,
                              const std::string& defaultExtension) {
    const std::string filter = MoveFilterEntryToFront(BuildExportFilter(std::string()), defaultExtension);
    return QrPrintUi(services).PromptForSaveFileName(startName, startPath, filter, defaultExtension);
}
