// Developer driver: runs the program's main job on one table without the application window, as far as the
// program is built: opens the table, reads it into the analysis fields and stores, builds the candidate
// conditions of every field and prints an overview. Progress goes to standard error; Ctrl-C cancels.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/qrdriver/driver_core.h"

namespace {

std::atomic<bool> g_cancel{false};

// The first Ctrl-C asks the work to stop at its next progress step; a second one ends the program at once.
extern "C" void OnInterrupt(int) {
    g_cancel.store(true);
    std::signal(SIGINT, SIG_DFL);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fprintf(
            stderr,
            "usage: qrdriver TABLE\n"
            "Reads TABLE (a delimited text file .csv/.txt, or a dBase file .dbf), builds the candidate\n"
            "conditions of its fields and prints an overview. Ctrl-C cancels.\n");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);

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
