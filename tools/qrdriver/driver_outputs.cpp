// Where the driver's outputs may go: never over a file the run reads or over each other.
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "common/report_file_rules.h"
#include "database/odbc/odbc_connect.h"
#include "tools/qrdriver/driver_core.h"

namespace {

// A saved document as the driver tells it from a table: by its extension, ".qnl" or ".QNL".
bool IsDocumentPath(const std::string& path) {
    const std::string extension = std::filesystem::path(path).extension().string();
    return extension == ".qnl" || extension == ".QNL";
}

}  // namespace

std::string QrDriverOutputRefusal(const std::string& tablePath, const QrDriverOptions& options,
                                  const std::vector<std::string>& sourceFiles) {
    // The files the run reads: a saved document, else the table; the database file an ODBC connect string
    // names (the same rules as the application's reports).
    const bool odbc = !options.odbc.empty();
    const std::string document = !odbc && IsDocumentPath(tablePath) ? tablePath : std::string();
    std::vector<std::string> sources = sourceFiles;
    if (!odbc && document.empty()) sources.push_back(tablePath);
    if (odbc)
        sources.push_back(QrConnectDatabaseFile(
            options.odbc.compare(0, 5, "ODBC;") == 0 ? options.odbc.substr(5) : options.odbc));
    const QrReportFileRules rules(document, sources);

    const std::pair<const char*, const std::string*> outputs[] = {
        {"--save", &options.saveDocument},
        {"--deviations-csv", &options.deviationsCsv},
        {"--spelling-csv", &options.spellingCsv},
        {"--emptied-csv", &options.emptiedCsv},
    };
    for (size_t i = 0; i < std::size(outputs); ++i) {
        const auto& [option, path] = outputs[i];
        if (path->empty()) continue;
        // Told as the application tells a refused report file: the option, the file, why.
        const std::string named = std::string(option) + ": \"" + *path + "\" ";
        if (path == &options.saveDocument) {
            // The document is saved as a document: only the files the run reads are refused.
            if (QrSameFile(*path, document))
                return named +
                       "is the document this run reads.\nThe run never saves over it: choose another file.";
            for (const std::string& source : sources)
                if (QrSameFile(*path, source))
                    return named +
                           "is a file of the data this analysis reads.\nA document is never saved over it: "
                           "choose another file.";
        } else if (std::string refusal = rules.Refusal(*path); !refusal.empty()) {
            return std::string(option) + ": " + refusal;
        }
        // Two lists to one pipe or device (/dev/stdout) follow each other there; a file would keep one.
        struct stat st {};
        if (::stat(path->c_str(), &st) == 0 && !S_ISREG(st.st_mode)) continue;
        for (size_t j = 0; j < i; ++j)
            if (!outputs[j].second->empty() && QrSameFile(*path, *outputs[j].second))
                return named + "is also the file of " + outputs[j].first +
                       ".\nEach output needs a file of its own: choose another file.";
    }
    return {};
}
