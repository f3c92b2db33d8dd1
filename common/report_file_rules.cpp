#include "common/report_file_rules.h"

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/columnstring.h"
#include "common/exceptions.h"
#include "common/message_sink.h"
#include "common/stringtable.h"
#include "common/win32file.h"

namespace {

constexpr uint32_t IDS_QR_REPORT_OVER_DOCUMENT = 47930;      // "\"%1\" is the open document. ..."
constexpr uint32_t IDS_QR_REPORT_OVER_ANY_DOCUMENT = 47931;  // "\"%1\" is a Quarnel document. ..."
constexpr uint32_t IDS_QR_REPORT_OVER_SOURCE = 47932;        // "\"%1\" is a file of the data ..."

std::filesystem::path Normal(const std::string& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    return absolute.lexically_normal();
}

// Where a write to `path` lands: its links followed (QrWriteTarget), then the links of its folders, as far
// as they exist; the path as it stands when a link cannot be read.
std::filesystem::path Resolved(const std::string& path) {
    std::string target = path;
    try {
        target = QrWriteTarget(path);
    } catch (const CFileException&) {
    }
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(Normal(target), ec);
    return ec ? Normal(target) : resolved;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) !=
            std::tolower(static_cast<unsigned char>(end[i])))
            return false;
    return true;
}

// Whether `path` is one of the program's documents by its name, or by the name of the file it links to.
bool IsDocumentName(const std::string& path) {
    return EndsWithIgnoringCase(path, kQrDocumentExtension) ||
           EndsWithIgnoringCase(Resolved(path).string(), kQrDocumentExtension);
}

std::string Told(uint32_t id, const std::string& path) {
    std::string text = QrLoadString(id);
    ReplaceAll(text, "%1", path);
    return text;
}

}  // namespace

bool QrSameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    if (Normal(a) == Normal(b) || Resolved(a) == Resolved(b)) return true;
    // Two names of one file (a hard link, a folder reached twice): the same device and file number.
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string QrFirstLineOfSourceName(const std::string& name) {
    for (size_t i = 0; i + 1 < name.size(); ++i)
        if (name[i] == '/' && (name[i + 1] == '\r' || name[i + 1] == '\n')) return name.substr(0, i);
    const size_t lineEnd = name.find_first_of("\r\n");
    return lineEnd == std::string::npos ? name : name.substr(0, lineEnd);
}

QrReportFileRules::QrReportFileRules(std::string documentPath, std::vector<std::string> sourceFiles)
    : m_documentPath(std::move(documentPath)) {
    for (const std::string& file : sourceFiles) AddSourceFile(file);
}

void QrReportFileRules::AddSourceFile(const std::string& path) {
    if (!path.empty()) m_sourceFiles.push_back(path);
}

std::string QrReportFileRules::Proposal(std::string_view extension) const {
    const size_t slash = m_documentPath.find_last_of('/');
    const size_t dot = m_documentPath.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = m_documentPath.empty() ? std::string("report")
                             : hasExtension         ? m_documentPath.substr(0, dot)
                                                    : m_documentPath;
    std::string proposal = stem + "." + std::string(extension);
    // A name the rules refuse (the data file of the document's name) is never proposed: the report's own
    // name beside it, numbered while that is refused too.
    for (int number = 1; number < 100 && !Refusal(proposal).empty(); ++number)
        proposal = stem + "-report" + (number > 1 ? std::to_string(number) : std::string()) + "." +
                   std::string(extension);
    return proposal;
}

std::string QrReportFileRules::Refusal(const std::string& path) const {
    if (path.empty()) return {};
    if (QrSameFile(path, m_documentPath)) return Told(IDS_QR_REPORT_OVER_DOCUMENT, path);
    if (IsDocumentName(path)) return Told(IDS_QR_REPORT_OVER_ANY_DOCUMENT, path);
    for (const std::string& file : m_sourceFiles)
        if (QrSameFile(path, file)) return Told(IDS_QR_REPORT_OVER_SOURCE, path);
    return {};
}

bool QrReportFileRules::IsSourceFile(const std::string& path) const {
    for (const std::string& file : m_sourceFiles)
        if (QrSameFile(path, file)) return true;
    return false;
}

std::string QrAskReportFile(const QrReportFileRules& rules, std::string_view extension,
                            const std::function<std::string(const std::string&, const std::string&)>& ask,
                            const std::string& startName, const std::string& startPath) {
    std::string name = startName;
    std::string path = startPath;
    for (;;) {
        const std::string chosen = ask(name, path);
        if (chosen.empty()) return {};
        const std::string refusal = rules.Refusal(chosen);
        if (refusal.empty()) return chosen;
        ShowMessageText(refusal, MB_OK | MB_ICONEXCLAMATION, 0);
        // Again in the refused file's folder, on the name the report would take there.
        const std::string proposal = rules.Proposal(extension);
        const size_t slash = chosen.find_last_of('/');
        const size_t proposalSlash = proposal.find_last_of('/');
        const std::string proposedName =
            proposalSlash == std::string::npos ? proposal : proposal.substr(proposalSlash + 1);
        name = proposedName;
        path = slash == std::string::npos ? proposedName : chosen.substr(0, slash + 1) + proposedName;
        // That name may be a refused file of the other folder: the proposal itself then.
        if (!rules.Refusal(path).empty()) path = proposal;
    }
}
