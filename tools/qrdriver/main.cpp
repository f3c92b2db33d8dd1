// Developer driver: runs the program's main job on one table without the application window, as far as the
// program is built: opens the table, reads it into the analysis fields and stores, builds the candidate
// conditions of every field and prints an overview. Progress goes to standard error; Ctrl-C (and SIGTERM,
// SIGHUP) cancels.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/qrdriver/driver_core.h"

namespace {

std::atomic<bool> g_cancel{false};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fprintf(
            stderr,
            "usage: qrdriver TABLE\n"
            "Reads TABLE (a delimited text file .csv/.txt, or a dBase file .dbf), builds the candidate\n"
            "conditions of its fields and prints an overview. Ctrl-C, SIGTERM and SIGHUP cancel.\n");
        return 2;
    }
    QrInstallCancelSignals(&g_cancel);

    CQrConsolePercentDialog progress(stderr, &g_cancel);
    const QrDriverResult result = QrRunDriver(argv[1], &progress);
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
