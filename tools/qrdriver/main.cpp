// Developer driver: runs the program's whole analysis on one table without the application window: opens
// the table, reads it, reveals the rules, grades every record and prints an overview of the fields, the run
// report, the deviating records and the spelling findings. Progress goes to standard error; Ctrl-C (and
// SIGTERM, SIGHUP) cancels. --help and --version print to standard output and end with 0; a bad command line
// ends with 2.
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/exception_report.h"
#include "common/exceptions.h"
#include "common/memmapbuffer.h"
#include "common/run_folder.h"
#include "common/sysservices.h"
#include "common/visible_text.h"
#include "common/win32file.h"
#include "tools/qrdriver/driver_core.h"

namespace {

std::atomic<bool> g_cancel{false};

// The system's error of the first write to standard output that failed (0 while none has): results that did
// not reach their file, a full disk among others, fail the run and are never reported as written.
int g_outputError = 0;

// Notes a failed write to standard output; true while the output takes what is written.
// Whether standard output was closed when the program started: it then stands on /dev/null opened for
// reading only, so that every write to it fails (QrOpenClosedStandardStreams).
bool g_outputClosed = false;

bool OutputWritten() {
    if (g_outputError == 0 && std::ferror(stdout)) g_outputError = errno != 0 ? errno : EIO;
    return g_outputError == 0;
}

// The failure of standard output as the program's file-error text, naming the file it was sent to (a closed
// pipe as such).
std::string OutputErrorText() {
    // A reader that stopped early (`| head`) is no fault of a file: said in the console's own words.
    if (g_outputError == EPIPE)
        return "Broken pipe: the program reading the standard output ended before everything was written.";
    if (g_outputClosed) return "The standard output is closed: nothing could be written to it.";
    std::string file = "(standard output)";
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink("/proc/self/fd/1", ec);
    if (!ec && target.is_absolute()) file = target.string();
    std::string text = ErrorMessageOf(CFileException(FileCauseFromErrno(g_outputError), g_outputError, file));
    std::erase(text, '\r');
    return text;
}

void PrintLists(const QrDriverResult& result) {
    std::printf("\nRULES: %d if-then rules, %d formula rules\n", result.ifThenRules, result.formulaRules);
    std::printf(
        "\nSUSPECTED ERRORS (%zu deviating values above level 0.5; rules by their numbers in the "
        "report):\n",
        result.deviations.size());
    if (result.vouchedFormulaValues > 0)
        std::printf(
            "  (%u values that formula rules list are not among them: a rule that holds on the record "
            "vouches for the field there; --all-deviations lists them)\n",
            result.vouchedFormulaValues);
    // A failed write ends the lists: what follows would not reach the output either.
    if (!QrPrintDeviationLines(stdout, result.deviations)) return;
    std::printf("\nSPELLING FINDINGS (%zu):\n", result.spelling.size());
    for (const QrDriverSpelling& s : result.spelling)
        std::printf("  record %u  %s = \"%s\"  resembles \"%s\" (%u records)\n", s.record,
                    QrVisibleText(s.field).c_str(), QrVisibleText(s.value).c_str(),
                    QrVisibleText(s.frequentValue).c_str(), s.frequentCount);
}

// Writes the run report to standard output as a phase of the console's progress (a report of hundreds of
// thousands of rules is hundreds of megabytes, and a pipe may take it slowly): the part spilled to its
// temporary file, copied from that file to the output by the system, then the rest, in pieces, each
// answering a cancel unless the run was already finished after one (partial results). False when cancelled;
// `readError` is the system's error when the spilled part could not be read back. A failed write is noted
// as the output's failure and ends the report.
bool WriteRunReport(const QrDriverResult& done, CQrConsolePercentDialog& progress, bool answerCancel,
                    int& readError) {
    constexpr size_t kPiece = size_t{1} << 20;
    const std::string& text = done.runReport;
    const uint64_t total = done.runReportHead.size() + text.size();
    uint64_t written = 0;
    bool cancelled = false;
    const auto step = [&](uint64_t at) {
        if (!progress.SetPercent(static_cast<int>(at * 100 / total)) && answerCancel) {
            cancelled = true;
            return false;
        }
        return true;
    };
    progress.SetStepText("Writing the report", false);
    bool whole = true;
    if (!done.runReportHead.empty()) {
        // What the output's buffer holds goes first.
        if (std::fflush(stdout) != 0 && g_outputError == 0) g_outputError = errno != 0 ? errno : EIO;
        int writeError = 0;
        whole = OutputWritten() && done.runReportHead.CopyTo(::fileno(stdout), step, readError, writeError);
        if (writeError != 0 && g_outputError == 0) g_outputError = writeError;
        written = done.runReportHead.size();
    }
    for (size_t at = 0; whole && at < text.size(); at += kPiece) {
        if (!step(written + at)) break;
        const std::string_view piece = std::string_view(text).substr(at, kPiece);
        std::fwrite(piece.data(), 1, piece.size(), stdout);
        whole = OutputWritten();
    }
    if (cancelled) {
        progress.EndLine(false);
        return false;
    }
    progress.EndLine(readError == 0);
    return true;
}

void IgnoreSignal(int) {}

// A reader that stops early (`| head`) closes the pipe: a write to it then fails with "broken pipe" and
// the run ends as with any failed output (exit 1, its temporary folders removed) where the signal would
// kill it and leave them. A handler that does nothing rather than ignoring the signal, so that programs
// this one starts get the default back. A signal ignored when the program started stays ignored.
void SurviveBrokenPipes() {
    struct sigaction inherited {};
    if (sigaction(SIGPIPE, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = IgnoreSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

// The name the program was started under, for its messages: "qrdriver" in the build, "quarnel-cli" when
// installed.
std::string ProgramName(const char* argv0) {
    if (!argv0 || !*argv0) return "qrdriver";
    const char* slash = std::strrchr(argv0, '/');
    return slash ? slash + 1 : argv0;
}

}  // namespace

int main(int argc, char** argv) {
    g_outputClosed = (QrOpenClosedStandardStreams() & 2) != 0;
    QrLimitMallocArenas();  // before any thread runs
    const std::string program = ProgramName(argc > 0 ? argv[0] : nullptr);
    const char* name = program.c_str();
    std::string path, error;
    QrDriverOptions options;
    if (!QrParseDriverArguments(std::vector<std::string>(argv + 1, argv + argc), path, options, error)) {
        if (options.help || options.version) {
            std::fputs((options.help ? QrDriverUsage(program) : QrDriverVersion(program)).c_str(), stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
        if (error.empty()) {
            std::fputs(QrDriverUsage(program).c_str(), stderr);
        } else {
            std::fprintf(stderr, "%s: %s\n", name, error.c_str());
            std::fprintf(stderr, "Try \"%s --help\" for the options.\n", name);
        }
        return 2;
    }
    QrInstallCancelSignals(&g_cancel);
    SurviveBrokenPipes();
    // A cancelled run ends at its next progress step; one that waits outside the program is ended. A run
    // asked to finish with its partial results is given that time.
    if (!options.partialResults) QrEndLateCancelledRun(std::chrono::seconds(3));
    QrRemoveStaleTempFolders();  // what killed runs left behind

    // The run report is held in memory a quarter megabyte at a time (a piece that stays in the processor's
    // cache while it is made and written); the rest waits in a temporary file until it is written.
    options.reportSpillBytes = size_t{1} << 18;
    CQrConsolePercentDialog progress(stderr, &g_cancel);
    // The results, notes and error are written as soon as the run has them, before its memory is freed.
    const QrDriverResult result = QrRunDriver(path, &progress, options, [&](const QrDriverResult& done) {
        progress.EndLine(done.exitCode == 0);
        for (const std::string& message : done.messages)
            std::fprintf(stderr, "%s: note: %s\n", name, QrVisibleText(message).c_str());
        // A cancelled run that was finished on request (--partial-results) lists its partial results.
        if (done.exitCode == 0 || done.partial) {
            std::fputs(done.report.c_str(), stdout);
            OutputWritten();
            if (done.analysed) {
                std::printf("\n");
                int readError = 0;
                if (!WriteRunReport(done, progress, !done.partial, readError)) {
                    std::fprintf(stderr, "%s: Cancelled.\n", name);
                    std::fflush(stderr);
                    QrRemoveRunTempFolders();
                    std::_Exit(130);
                }
                if (readError != 0) {
                    // What the report's temporary file lost cannot be written: the output is not whole.
                    std::fflush(stdout);
                    std::fprintf(stderr,
                                 "%s: The report could not be read back from its temporary file: %s\n", name,
                                 std::strerror(readError));
                    std::fflush(stderr);
                    QrRemoveRunTempFolders();
                    std::_Exit(1);
                }
                PrintLists(done);
            }
            if (std::fflush(stdout) != 0 && g_outputError == 0) g_outputError = errno;
            OutputWritten();
        }
        if (done.exitCode != 0) std::fprintf(stderr, "%s: %s\n", name, done.error.c_str());
        if (g_outputError != 0) std::fprintf(stderr, "%s: %s\n", name, OutputErrorText().c_str());
        std::fflush(stderr);
        // Everything is written: the process ends here, without freeing the run's memory, which takes
        // seconds after a large search (millions of formula laws) and would only keep the user waiting.
        // The run's temporary folders are removed first, as at a normal exit.
        QrRemoveRunTempFolders();
        std::_Exit(done.exitCode == 0 && g_outputError != 0 ? 1 : done.exitCode);
    });
    return result.exitCode;
}
