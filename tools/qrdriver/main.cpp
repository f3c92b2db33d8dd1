// Developer driver: runs the program's main job on one table without the application window, as far as the
// program is built: opens the table, reads it into the analysis fields and stores, builds the candidate
// conditions of every field and prints an overview. Progress goes to standard error; Ctrl-C (and SIGTERM,
// SIGHUP) cancels.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/qrdriver/driver_core.h"

namespace {

std::atomic<bool> g_cancel{false};

}  // namespace

int main(int argc, char** argv) {
    std::string path, error;
    QrDriverOptions options;
    if (!QrParseDriverArguments(std::vector<std::string>(argv + 1, argv + argc), path, options, error)) {
        if (!error.empty()) std::fprintf(stderr, "qrdriver: %s\n", error.c_str());
        std::fprintf(
            stderr,
            "usage: qrdriver [--decimal C] [--thousands C|none] TABLE\n"
            "Reads TABLE (a delimited text file .csv/.txt, or a dBase file .dbf), builds the candidate\n"
            "conditions of its fields and prints an overview. Ctrl-C, SIGTERM and SIGHUP cancel.\n"
            "Numbers are read with the decimal and thousands characters of the user's locale; --decimal and\n"
            "--thousands set them (\"none\": no thousands grouping).\n");
        return 2;
    }
    QrInstallCancelSignals(&g_cancel);

    CQrConsolePercentDialog progress(stderr, &g_cancel);
    const QrDriverResult result = QrRunDriver(path, &progress, options);
    progress.EndLine();
    for (const std::string& message : result.messages)
        std::fprintf(stderr, "qrdriver: note: %s\n", message.c_str());
    if (result.exitCode != 0) {
        std::fprintf(stderr, "qrdriver: %s\n", result.error.c_str());
        return result.exitCode;
    }
    std::fputs(result.report.c_str(), stdout);
    std::printf(
        "\nNot built yet: the rule search, the grading of deviating records and the report windows.\n");
    return 0;
}
