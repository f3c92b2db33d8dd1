// Which files a report may be written to, and the name a report file's save dialog proposes.
//
// A report never goes over a file the user's analysis stands on: the open document, any other document of
// the program (".qnl", whatever its case) or a file of the data source the analysis reads (each file of a
// joined source). A report file the user picks is checked here before anything is written to it; a refused
// pick is told with its reason and the dialog asked again (QrAskReportFile). The proposal is the document's
// name with the report's extension ("report.<extension>" for a document without a file), never the data
// file or the document itself.
//
// Paths are compared as QrSameFile compares them (a link to the data file is the data file), and a name
// that links to a document counts as a document.
//
// A plain value; QrAskReportFile runs on the interface thread (it shows boxes and dialogs).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The extension of the program's documents.
inline constexpr std::string_view kQrDocumentExtension = ".qnl";

// The first line of a source name: up to the first "/" directly followed by CR or LF, else up to the first
// CR or LF, else all of it (so a path stays whole).
std::string QrFirstLineOfSourceName(const std::string& name);

// Whether two paths name one file: the same after making them absolute and lexically normal, or after
// following their links (of the file, also one to a file not there yet, and of its folders), or, when both
// exist, the same device and file number (a hard link). An empty path names no file.
bool QrSameFile(const std::string& a, const std::string& b);

class QrReportFileRules {
public:
    QrReportFileRules() = default;
    // The open document's path ("" for a document without a file) and the files of its data source.
    QrReportFileRules(std::string documentPath, std::vector<std::string> sourceFiles);

    const std::string& DocumentPath() const { return m_documentPath; }
    const std::vector<std::string>& SourceFiles() const { return m_sourceFiles; }
    void AddSourceFile(const std::string& path);

    // The name a save dialog of a report with `extension` ("txt", without the point) starts with: the
    // document's path with its extension replaced (or added), else "report." + extension; where the rules
    // refuse that name (a data file of the document's name), "<document>-report." + extension, numbered
    // ("-report2", ...) while refused too.
    std::string Proposal(std::string_view extension) const;
    // Why a report may not be written to `path`, as the box tells it; "" when it may.
    std::string Refusal(const std::string& path) const;
    // Whether `path` names a file of the data source (compared as Refusal compares).
    bool IsSourceFile(const std::string& path) const;

private:
    std::string m_documentPath;
    std::vector<std::string> m_sourceFiles;
};

// Asks for a report file with `ask` (a save dialog of the report's kind, given the start name and the start
// path) until the user picks a file the rules allow: a refused pick is told in a box with its reason, and the
// dialog opens again on the proposal. "" when the user cancels.
std::string QrAskReportFile(const QrReportFileRules& rules, std::string_view extension,
                            const std::function<std::string(const std::string& startName,
                                                            const std::string& startPath)>& ask,
                            const std::string& startName, const std::string& startPath);
