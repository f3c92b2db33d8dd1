// The developer driver's whole analysis, phase by phase, for 1, 2, 4 and 8 workers; a small timed driver
// that prints one table (not a Google Benchmark: a run takes seconds to minutes and has five phases).
//
// Tables: generated tables of 100,000 and 1,000,000 records (and 5,000,000 with --big: it takes about
// 1 GB of disk and minutes) with 20 mixed columns (numbers with planted formula relations, categories with
// planted if-then relations, 0.1 % errors; the table generator with a fixed seed), the mushroom table of the
// shared fixtures (minimum number of cases 20 % of the records, minimum probability 0.9, If depth 2 and 6),
// and a series of 10,000 records with 20, 40, 60 and 100 numeric fields. Each run is made in a child
// process, so its peak memory (the child's largest resident size) is its own.
//
// Columns: the wall time of each phase (reading: column detection, reading and the interval rebuild;
// search: the record passes and search steps; pruning; deviation pass; report: the outstanding rules, the
// overview, the run report and the lists), the whole run, the peak memory, the rules and suspected errors
// found. Beside each table:
// the time of `wc -l` over the same file and, when python3 can import pandas or polars, of its read_csv.
//
// Options: --records N[,N...] (default 100000,1000000), --big (adds 5000000), --workers N[,N...] (default
// 1,2,4,8), --no-series, --no-mushroom, --no-generated, --series-fields N[,N...] (default 20,40,60,100),
// --mushroom PATH (default: fixtures/bench/mushroom.csv of the shared folder), --many-rules N[,N...] (a
// table of N records with about 98,000 if-then rules), --check-every-rule (with --many-rules: one more run
// that tries every rule on every record, on one thread), --digits RxF[,RxF...] (tables of R records of F
// fields of random digits 0 to 9, e.g. 10000x100,200x100,200x2000).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/qrdriver/driver_core.h"
#include "tools/tablegen/tablegen.h"

namespace {

using Clock = std::chrono::steady_clock;

// The phases of a run, told apart by what the driver reports: the step texts of reading and the percents
// the run sets when the search ends (86: pruning), the deviation pass starts (88) and ends (95); the
// report phase also holds the outstanding rules and the driver's lists.
enum Phase { Reading, Search, Pruning, Deviations, Report, PhaseCount };
const char* const kPhaseNames[PhaseCount] = {"reading", "search", "pruning", "deviations", "report"};

class PhaseClock : public CQrNullPercentDialog {
public:
    PhaseClock() : m_start(Clock::now()) { m_marks.fill(-1); }

    bool SetPercent(int percent) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (std::getenv("QR_BENCH_TRACE")) std::fprintf(stderr, "%.3f %d\n", Elapsed(), percent);
        if (!m_calculating) return true;
        // The search shows percents up to 86 (and 0 between its steps, also later); the run's end sets 86
        // (pruning), 87, 88 (the deviation pass, whose percents follow) and 95 (its end; the last 95 counts).
        const double now = Elapsed();
        if (percent == 86 && !m_seen87) {
            m_lastPruning = now;
        } else if (percent == 87 && !m_seen87) {
            m_seen87 = true;
            m_marks[Pruning] = m_lastPruning >= 0 ? m_lastPruning : now;
        } else if (percent == 88 && m_seen87 && m_marks[Deviations] < 0) {
            m_marks[Deviations] = now;
        } else if (percent == 95 && m_marks[Deviations] >= 0) {
            m_marks[Report] = now;
        }
        return true;
    }
    void SetStepText(const std::string& text, bool keepPercent) override {
        if (keepPercent) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (text.rfind("Calculating", 0) == 0 || text.rfind("Calc", 0) == 0) {
            m_calculating = true;
            Mark(Search);
        }
    }
    // Seconds of each phase for a run that ended `end` seconds after the start.
    std::array<double, PhaseCount> Seconds(double end) const {
        std::array<double, PhaseCount> marks = m_marks;
        marks[Reading] = 0;
        // A phase not seen (no search: an overview) takes no time: it starts where the next one does.
        double next = end;
        for (int p = PhaseCount - 1; p >= 0; --p) {
            if (marks[p] < 0) marks[p] = next;
            next = marks[p];
        }
        std::array<double, PhaseCount> seconds{};
        for (int p = 0; p < PhaseCount; ++p)
            seconds[p] = (p + 1 < PhaseCount ? marks[p + 1] : end) - marks[p];
        return seconds;
    }
    double Elapsed() const { return std::chrono::duration<double>(Clock::now() - m_start).count(); }

private:
    void Mark(Phase p) {
        if (m_marks[p] < 0) m_marks[p] = Elapsed();
    }
    std::mutex m_mutex;
    Clock::time_point m_start;
    std::array<double, PhaseCount> m_marks;
    bool m_calculating = false;
    bool m_seen87 = false;
    double m_lastPruning = -1;
};

struct RunFigures {
    bool ok = false;
    std::array<double, PhaseCount> phases{};
    double total = 0;
    double peakMB = 0;
    int ifThen = 0;
    int formulas = 0;
    int suspected = 0;
    std::string error;
};

// One driver run in a child process; the child reports its figures through a pipe.
RunFigures RunInChild(const std::string& path, int workers, const QrDriverOptions& options) {
    RunFigures figures;
    int fds[2];
    if (::pipe(fds) != 0) {
        figures.error = "no pipe";
        return figures;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        PhaseClock clock;
        QrDriverOptions run = options;
        run.workers = workers;  // the reading passes, the rule search and the grading
        const QrDriverResult result = QrRunDriver(path, &clock, run);
        const double total = clock.Elapsed();
        std::ostringstream out;
        out.precision(17);
        out << (result.exitCode == 0 ? 1 : 0) << ' ' << total;
        for (double s : clock.Seconds(total)) out << ' ' << s;
        out << ' ' << result.ifThenRules << ' ' << result.formulaRules << ' ' << result.deviations.size()
            << ' ' << (result.error.empty() ? "-" : result.error);
        const std::string text = out.str();
        [[maybe_unused]] const ssize_t written = ::write(fds[1], text.data(), text.size());
        ::close(fds[1]);
        std::_Exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) < 0) {
        figures.error = "no child";
        return figures;
    }
    figures.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::istringstream in(text);
    int ok = 0;
    in >> ok >> figures.total;
    for (double& s : figures.phases) in >> s;
    in >> figures.ifThen >> figures.formulas >> figures.suspected;
    std::getline(in, figures.error);
    figures.ok = ok == 1 && in;
    if (!figures.ok && figures.error.empty())
        figures.error = "the run failed (status " + std::to_string(status) + ")";
    return figures;
}

double TimeCommand(const std::string& command, std::string& output) {
    const auto start = Clock::now();
    output.clear();
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) output += buffer;
        if (::pclose(p) != 0) output = "failed";
    } else {
        output = "failed";
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The reference readings of the file: the newline count and, where installed, a data-frame library's.
void PrintReferences(const std::string& path) {
    std::string out;
    const double wc = TimeCommand("wc -l < '" + path + "'", out);
    std::printf("  reference: wc -l %.3f s (%s lines, %.1f MB)\n", wc, out.c_str(),
                static_cast<double>(std::filesystem::file_size(path)) / 1e6);
    for (const char* library : {"polars", "pandas"}) {
        std::string probe;
        TimeCommand(std::string("python3 -c 'import ") + library + "' 2>/dev/null && echo yes", probe);
        if (probe != "yes") continue;
        const double s = TimeCommand(
            std::string("python3 -c 'import sys, time, ") + library +
                " as m; t = time.time(); m.read_csv(sys.argv[1]); print(time.time() - t)' '" + path + "'",
            out);
        std::printf("  reference: %s read_csv %s s (with start-up %.3f s)\n", library, out.c_str(), s);
        return;
    }
    std::printf("  reference: no data-frame library (python3 cannot import polars or pandas): skipped\n");
}

void PrintHeader() {
    std::printf("  %-7s", "workers");
    for (const char* name : kPhaseNames) std::printf(" %10s", name);
    std::printf(" %9s %8s %7s %8s %9s\n", "total s", "peak MB", "if-then", "formulas", "suspected");
}

void PrintRun(int workers, const RunFigures& f, int fields) {
    if (!f.ok) {
        std::printf("  %-7d failed: %s\n", workers, f.error.c_str());
        return;
    }
    std::printf("  %-7d", workers);
    for (double s : f.phases) std::printf(" %10.3f", s);
    std::printf(" %9.3f %8.0f %7d %8d %9d", f.total, f.peakMB, f.ifThen, f.formulas, f.suspected);
    if (fields > 0) std::printf("   search %.4f s per field", f.phases[Search] / fields);
    std::printf("\n");
    std::fflush(stdout);
}

std::string LoadText() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void RunTable(const std::string& title, const std::string& path, const std::vector<int>& workers,
              const QrDriverOptions& options, int fields = 0) {
    std::printf("\n%s  [load %s]\n", title.c_str(), LoadText().c_str());
    PrintReferences(path);
    PrintHeader();
    for (int w : workers) PrintRun(w, RunInChild(path, w, options), fields);
}

qrgen::TableDescription MixedTable(uint32_t records) {
    qrgen::TableDescription spec;
    spec.seed = 2026;
    spec.records = records;
    spec.errorRate = 0.001;
    for (int i = 1; i <= 10; ++i)
        spec.Add("x" + std::to_string(i) + ": number 1..1000" + (i % 3 ? "" : " decimals 2"));
    spec.Add("g: category north*3 south east west").Add("h: category a b c d e f g h");
    spec.Add("s = x1 + x2").Add("p = x3 * x4").Add("q = x5 / x6").Add("l = 2 * x7 + 3");
    spec.Add("m = x1 * x2 + x8").Add("n = 3 * x9 - 7").Add("r = x10 * x3 + x4").Add("t = x8 + x9 + 5");
    return spec;
}

// `fields` numeric columns: of every ten, six free numbers (integers 1..1000, decimals 0..100, digits
// 0..9) and four planted formulas of them (a sum, a product plus a number, a line, a three-field sum).
qrgen::TableDescription NumericTable(int fields) {
    qrgen::TableDescription spec;
    spec.seed = 59;
    spec.records = 10000;
    spec.errorRate = 0.001;
    for (int block = 0; block < fields / 10; ++block) {
        const std::string b = std::to_string(block);
        spec.Add("a" + b + ": number 1..1000").Add("b" + b + ": number 0..100 decimals 2");
        spec.Add("c" + b + ": number 0..9").Add("d" + b + ": number 1..1000");
        spec.Add("e" + b + ": number 1..50").Add("f" + b + ": number 0..9");
        spec.Add("s" + b + " = a" + b + " + d" + b).Add("p" + b + " = e" + b + " * c" + b + " + a" + b);
        spec.Add("l" + b + " = 3 * b" + b + " - 2").Add("t" + b + " = a" + b + " + e" + b + " + f" + b);
    }
    return spec;
}

// A table of random digits 0 to 9 (a survey of answers on a scale, say): no rule holds, but the formula
// search's combinations and the condition fits grow with the fields.
qrgen::TableDescription DigitsTable(int records, int fields) {
    qrgen::TableDescription spec;
    spec.seed = 61;
    spec.records = static_cast<uint32_t>(records);
    for (int f = 0; f < fields; ++f) spec.Add("f" + std::to_string(f) + ": number 0..9");
    return spec;
}

// Many if-then rules: 50 categories of 40 values that all determine each other through the first one
// (about 98,000 one-condition rules), and a number with a line; the deviation pass then has many rules to
// try on each record.
qrgen::TableDescription ManyRulesTable(uint32_t records) {
    qrgen::TableDescription spec;
    spec.seed = 33;
    spec.records = records;
    spec.errorRate = 0.0005;
    const int columns = 50, values = 40;
    auto value = [](int v) {
        char text[16];
        std::snprintf(text, sizeof text, "v%02d", v);
        return std::string(text);
    };
    std::string all;
    for (int v = 0; v < values; ++v) all += " " + value(v);
    for (int c = 1; c <= columns; ++c) spec.Add("c" + std::to_string(c) + ": category" + all);
    for (int c = 2; c <= columns; ++c)
        for (int v = 0; v < values; ++v)
            spec.Add("if c1 = " + value(v) + " then c" + std::to_string(c) + " = " + value((v + c) % values));
    spec.Add("x: number 1..1000").Add("y = 2 * x + 3");
    return spec;
}

std::vector<int> NumberList(const char* text) {
    std::vector<int> list;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) list.push_back(std::atoi(item.c_str()));
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> records{100000, 1000000};
    std::vector<int> workers{1, 2, 4, 8};
    std::vector<int> seriesFields{20, 40, 60, 100};
    std::vector<int> manyRules;
    std::vector<std::pair<int, int>> digitTables;  // records, fields
    bool checkEveryRule = false;
    bool series = true, mushroom = true, generated = true;
    std::string mushroomPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--big")
            records.push_back(5000000);
        else if (arg == "--no-series")
            series = false;
        else if (arg == "--no-mushroom")
            mushroom = false;
        else if (arg == "--no-generated")
            generated = false;
        else if (arg == "--records" && i + 1 < argc)
            records = NumberList(argv[++i]);
        else if (arg == "--workers" && i + 1 < argc)
            workers = NumberList(argv[++i]);
        else if (arg == "--series-fields" && i + 1 < argc)
            seriesFields = NumberList(argv[++i]);
        else if (arg == "--many-rules" && i + 1 < argc)
            manyRules = NumberList(argv[++i]);
        else if (arg == "--digits" && i + 1 < argc) {
            std::stringstream in(argv[++i]);
            for (std::string item; std::getline(in, item, ',');) {
                const size_t x = item.find('x');
                if (x != std::string::npos)
                    digitTables.emplace_back(std::atoi(item.substr(0, x).c_str()),
                                             std::atoi(item.substr(x + 1).c_str()));
            }
        } else if (arg == "--check-every-rule")
            checkEveryRule = true;
        else if (arg == "--mushroom" && i + 1 < argc)
            mushroomPath = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: %s [--records N,...] [--big] [--workers N,...] [--series-fields N,...] "
                         "[--no-series] [--no-mushroom] [--no-generated] [--many-rules N,...] "
                         "[--check-every-rule] [--digits RxF,...]\n",
                         argv[0]);
            return 2;
        }
    }
    std::printf("bench_driver_run: %u processors (nproc), load %s; times in seconds of wall time\n",
                std::max(1u, std::thread::hardware_concurrency()), LoadText().c_str());
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qr_bench_driver_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    if (generated) {
        for (int n : records) {
            const std::string path = (folder / ("mixed_" + std::to_string(n) + ".csv")).string();
            qrgen::WriteTableFiles(MixedTable(static_cast<uint32_t>(n)), path, "");
            RunTable("generated table: " + std::to_string(n) + " records x 20 mixed fields", path, workers,
                     {});
            std::filesystem::remove(path);
        }
    }
    for (int n : manyRules) {
        const std::string path = (folder / ("rules_" + std::to_string(n) + ".csv")).string();
        qrgen::WriteTableFiles(ManyRulesTable(static_cast<uint32_t>(n)), path, "");
        QrDriverOptions options;
        options.thresholds[QrThreshold::MinCases] = 5;
        options.thresholds[QrThreshold::MaxConditions] = 1;
        options.thresholds[QrThreshold::Probability] = 0.99;
        RunTable("many rules: " + std::to_string(n) + " records x 52 fields", path, workers, options);
        if (checkEveryRule) {
            options.checkEveryRule = true;
            RunTable("many rules, every rule tried on every record on one thread: " + std::to_string(n) +
                         " records",
                     path, {1}, options);
        }
        std::filesystem::remove(path);
    }
    if (mushroomPath.empty()) mushroomPath = std::string(QR_SHARED_DIR) + "/fixtures/bench/mushroom.csv";
    if (mushroom && std::filesystem::exists(mushroomPath)) {
        for (int depth : {2, 6}) {
            QrDriverOptions options;
            options.thresholds[QrThreshold::MinCases] = 1625;  // 20 % of its 8,124 records
            options.thresholds[QrThreshold::Probability] = 0.9;
            options.thresholds[QrThreshold::MaxConditions] = depth;
            RunTable("mushroom.csv: 20 % / 0.9, If depth " + std::to_string(depth), mushroomPath, workers,
                     options);
        }
    } else if (mushroom) {
        std::printf("\nmushroom.csv: not found at %s: skipped\n", mushroomPath.c_str());
    }
    if (series) {
        std::printf("\nnumeric fields: 10,000 records; search seconds per field beside each run\n");
        for (int fields : seriesFields) {
            const std::string path = (folder / ("numeric_" + std::to_string(fields) + ".csv")).string();
            qrgen::WriteTableFiles(NumericTable(fields), path, "");
            RunTable("numeric table: 10000 records x " + std::to_string(fields) + " numeric fields", path,
                     workers, {}, fields);
            std::filesystem::remove(path);
        }
    }
    for (const auto& [n, fields] : digitTables) {
        const std::string path =
            (folder / ("digits_" + std::to_string(n) + "x" + std::to_string(fields) + ".csv")).string();
        qrgen::WriteTableFiles(DigitsTable(n, fields), path, "");
        RunTable("random digits: " + std::to_string(n) + " records x " + std::to_string(fields) + " fields",
                 path, workers, {});
        std::filesystem::remove(path);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
