// The developer driver run as a user runs it: each run starts the qrdriver executable as a process and is
// timed from its start to its exit; a small timed driver that prints one table (not a Google Benchmark: a
// run takes a fraction of a second to minutes and its figure is the whole process's).
//
// Cases: tables of 200 records of 100, 500 and 2,000 fields of random digits 0 to 9 (no rule holds, but
// the formula search's field pairs and the condition fits grow with the fields), and the mushroom table of
// the shared fixtures with If parts of up to six conditions, once at a minimum of 1,625 cases (20 % of its
// records) and probability 0.9, once at the default thresholds (many thousand rules, each new one checked
// against the rules that share a condition with it).
//
// Cases of the formula search under conditions: the 18-field mixed table (ten categories with planted
// if-then relations and a misspelling, four numbers, three formulas over all records and one under a
// category value, 1 % errors) at 1,000,000 records; a table like a sign-language set of 360 records of 90
// real numbers and a class; a table like a cardiac record set of 420 records of 279 fields (age, sex,
// height, weight, 200 counts of small whole numbers, 74 real numbers of one decimal, a class).
//
// A case of many if-then rules: the cardiac-like table with 50 of its counts mostly zero (hundreds of
// thousands of rules between them), where what follows the search (the rules put in order, the report
// composed and written) takes seconds.
//
// Cases of values that cannot be read: u50, 100,000 records of two categories and eight number columns, one
// digit of about half the numbers made "x" (about 400,000 such values, each listed as a suspected error),
// the number columns read as numbers: "u50" runs it, "u50-save" runs it and saves the document, and
// "u50-reopen" opens the document each driver saved in "u50-save" (run it after that case) and writes its
// reports; what the listing of those values costs in time and memory.
//
// Several drivers may be given (--driver PATH, repeated): each case runs every driver in turn, round after
// round, so that builds of the code before and after a change are measured in the same minutes under the
// same load. Columns per driver: the median wall time of the rounds from process start to exit, the seconds
// of that run after the finished calculation's line ("Calculating: 100%") reached standard error (what the
// user waits for after the search), the CPU seconds (user and system, from the child's resource use), the
// peak resident memory, the exit code and the driver's last line on standard error (its closing note or
// the last phase's line).
// The processors the benchmark may use (its affinity: start it under `taskset -c 2-7` to leave cores
// free) and the load average are printed before each case.
//
// Options: --driver PATH (repeatable; default: qrdriver beside this executable's build folder),
// --rounds N (default 3), --limit SECONDS (a run still going then is ended and marked; default none),
// --workers N (the driver's --workers; default: the driver's own), --case NAME (repeatable: digits100,
// digits500, digits2000, mushroom-deep, mushroom-default, mixed1m, reals360x91, cardiac420x279,
// sparse420x279, u50, u50-save, u50-reopen; default all),
// --mushroom PATH (default: fixtures/bench/mushroom.csv of the shared folder).
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/mixed_table.h"
#include "tools/tablegen/tablegen.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Case {
    std::string name;
    std::string title;
    std::vector<std::string> arguments;  // the table and its options
};

struct RunFigures {
    double wall = 0;
    double afterSearch = -1;  // seconds from the finished calculation's line to the exit; -1 without one
    double cpu = 0;
    double peakMB = 0;
    int exitCode = -1;
    bool timedOut = false;
    std::string lastLine;
};

std::string LoadText() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The u50 table: two categories, eight number columns (whole numbers x1..x4, numbers with two decimals
// f1..f4), one digit of about half the numbers made "x".
void WriteU50Table(const std::string& path, int records) {
    std::ofstream out(path);
    out << "c1,c2,x1,x2,x3,x4,f1,f2,f3,f4\n";
    uint64_t state = 50;
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    };
    for (int r = 0; r < records; ++r) {
        out << static_cast<char>('a' + next() % 3) << ',' << static_cast<char>('p' + next() % 2);
        for (int c = 0; c < 8; ++c) {
            std::string value = std::to_string(100 + next() % 99900);
            if (c >= 4) value += "." + std::to_string(10 + next() % 90);
            if (next() % 2) {
                size_t at = next() % value.size();
                if (value[at] == '.') ++at;
                value[at] = 'x';
            }
            out << ',' << value;
        }
        out << '\n';
    }
}

// The arguments of a case for driver d (0-based): "{doc}" becomes the document of that driver.
std::vector<std::string> DriverArguments(std::vector<std::string> arguments,
                                         const std::filesystem::path& folder, size_t d) {
    for (std::string& a : arguments)
        if (a == "{doc}") a = (folder / ("u50_" + std::to_string(d + 1) + ".qnl")).string();
    return arguments;
}

int AllowedProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// Whether the file holds the finished calculation's line.
bool HasFinishedCalculation(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.find("Calculating: 100%") != std::string::npos) return true;
    return false;
}

std::string LastLineOf(const std::string& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line)) {
        // A progress line rewritten in place keeps only its last state.
        const size_t cr = line.rfind('\r');
        if (cr != std::string::npos) line = line.substr(cr + 1);
        if (!line.empty()) last = line;
    }
    return last;
}

// Starts the driver with the arguments, its standard output thrown away and its standard error kept in a
// file, and waits for its exit (at most `limit` seconds when that is above 0).
RunFigures RunDriver(const std::string& driver, const std::vector<std::string>& arguments,
                     const std::string& errorPath, double limit) {
    RunFigures f;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(driver.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Emptied before the start: the last run's lines must not be taken for this one's.
    std::ofstream(errorPath, std::ios::trunc).close();
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open("/dev/null", O_WRONLY);
        const int err = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) ::dup2(out, 1);
        if (err >= 0) ::dup2(err, 2);
        ::execv(driver.c_str(), argv.data());
        ::_exit(127);
    }
    if (child < 0) return f;
    int status = 0;
    rusage usage{};
    // Past the time limit the run is ended (SIGKILL) and marked so. The standard error is looked at every
    // 20 ms for the finished calculation's line (the driver writes each phase's line when it ends). The
    // exit itself is waited for on a process descriptor, so the wall time is taken when it happens and not
    // at the next look (without one, on an old kernel, the wall times fall on the looks' 20 ms steps).
    const int exitSignal = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    Clock::time_point searched{};
    Clock::time_point ended{};
    bool searchEnded = false;
    while (::wait4(child, &status, WNOHANG, &usage) == 0) {
        if (!searchEnded && HasFinishedCalculation(errorPath)) {
            searchEnded = true;
            searched = Clock::now();
        }
        if (limit > 0 && std::chrono::duration<double>(Clock::now() - start).count() > limit) {
            ::kill(child, SIGKILL);
            ::wait4(child, &status, 0, &usage);
            f.timedOut = true;
            break;
        }
        if (exitSignal >= 0) {
            pollfd exited{exitSignal, POLLIN, 0};
            if (::poll(&exited, 1, 20) > 0) {
                ended = Clock::now();
                ::wait4(child, &status, 0, &usage);
                break;
            }
        } else {
            ::usleep(20000);
        }
    }
    if (ended == Clock::time_point{}) ended = Clock::now();
    if (exitSignal >= 0) ::close(exitSignal);
    f.wall = std::chrono::duration<double>(ended - start).count();
    if (!searchEnded && HasFinishedCalculation(errorPath)) searched = ended;  // ended within the last look
    if (searchEnded || HasFinishedCalculation(errorPath))
        f.afterSearch = std::chrono::duration<double>(ended - searched).count();
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    f.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    f.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    f.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    f.lastLine = LastLineOf(errorPath);
    return f;
}

qrgen::TableDescription DigitsTable(int records, int fields) {
    qrgen::TableDescription spec;
    spec.seed = 61;
    spec.records = static_cast<uint32_t>(records);
    for (int f = 0; f < fields; ++f) spec.Add("f" + std::to_string(f) + ": number 0..9");
    return spec;
}

// The 18 mixed fields: categories with if-then relations, numbers with formulas, one under a condition.
qrgen::TableDescription MixedTable(uint32_t records) {
    qrgen::TableDescription spec;
    spec.seed = 7;
    spec.records = records;
    spec.errorRate = 0.01;
    for (const std::string& line : qrtest::MixedTableDefinitions()) spec.Add(line);
    return spec;
}

// 360 records of 90 real numbers (coordinates between 0 and 1, five decimals) and a class of 15 values.
qrgen::TableDescription RealsTable() {
    qrgen::TableDescription spec;
    spec.seed = 13;
    spec.records = 360;
    for (int f = 1; f <= 90; ++f) spec.Add("r" + std::to_string(f) + ": number 0..1 decimals 5");
    spec.Add("class: number 1..15");
    return spec;
}

// 420 records of 279 fields: age, sex, height, weight, 200 counts of small whole numbers, 74 real numbers
// of one decimal and a class of 16 values.
qrgen::TableDescription CardiacTable() {
    qrgen::TableDescription spec;
    spec.seed = 17;
    spec.records = 420;
    spec.Add("age: number 1..90").Add("sex: number 0..1").Add("height: number 100..200");
    spec.Add("weight: number 20..150");
    for (int f = 1; f <= 200; ++f) spec.Add("n" + std::to_string(f) + ": number 0..20");
    for (int f = 1; f <= 74; ++f) spec.Add("v" + std::to_string(f) + ": number 0..40 decimals 1");
    spec.Add("class: number 1..16");
    return spec;
}

// The cardiac-like table with 50 of its counts mostly zero (0, 1 or 2, zero 30 times as often as each of
// the others) in place of 50 of the real numbers: hundreds of thousands of if-then rules between them.
qrgen::TableDescription SparseCardiacTable() {
    qrgen::TableDescription spec;
    spec.seed = 17;
    spec.records = 420;
    spec.Add("age: number 1..90").Add("sex: category 0 1").Add("height: number 100..200");
    spec.Add("weight: number 20..150");
    for (int f = 1; f <= 50; ++f) spec.Add("n" + std::to_string(f) + ": category 0*30 1 2");
    for (int f = 1; f <= 224; ++f) spec.Add("v" + std::to_string(f) + ": number 0..40 decimals 1");
    spec.Add("class: number 1..16");
    return spec;
}

std::string DefaultDriver(const char* self) {
    // bench_driver_process lives in build-bench/; the driver in build-bench/tools/qrdriver/.
    const std::filesystem::path here = std::filesystem::absolute(self).parent_path();
    return (here / "tools" / "qrdriver" / "qrdriver").string();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> drivers;
    std::vector<std::string> chosen;
    std::string workers;
    std::string mushroomPath;
    int rounds = 3;
    double limit = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--driver" && i + 1 < argc)
            drivers.push_back(std::filesystem::absolute(argv[++i]).string());
        else if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--limit" && i + 1 < argc)
            limit = std::atof(argv[++i]);
        else if (arg == "--workers" && i + 1 < argc)
            workers = argv[++i];
        else if (arg == "--case" && i + 1 < argc)
            chosen.emplace_back(argv[++i]);
        else if (arg == "--mushroom" && i + 1 < argc)
            mushroomPath = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: %s [--driver PATH]... [--rounds N] [--limit SECONDS] [--workers N] "
                         "[--case NAME]... [--mushroom PATH]\n",
                         argv[0]);
            return 2;
        }
    }
    if (drivers.empty()) drivers.push_back(DefaultDriver(argv[0]));
    if (mushroomPath.empty()) mushroomPath = std::string(QR_SHARED_DIR) + "/fixtures/bench/mushroom.csv";

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qr_bench_process_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<Case> cases;
    for (const int fields : {100, 500, 2000}) {
        const std::string path = (folder / ("digits_200x" + std::to_string(fields) + ".csv")).string();
        cases.push_back(
            {"digits" + std::to_string(fields),
             "random digits: 200 records x " + std::to_string(fields) + " fields, default thresholds",
             {path}});
    }
    cases.push_back({"mixed1m",
                     "18 mixed fields, a formula under a condition: 1,000,000 records",
                     {(folder / "mixed_1000000.csv").string()}});
    cases.push_back(
        {"reals360x91", "360 records x 90 real numbers and a class", {(folder / "reals.csv").string()}});
    cases.push_back({"cardiac420x279",
                     "420 records x 279 fields: counts, real numbers, a class",
                     {(folder / "cardiac.csv").string()}});
    cases.push_back(
        {"sparse420x279",
         "420 records x 279 fields, 50 counts mostly zero: hundreds of thousands of if-then rules",
         {(folder / "sparse.csv").string()}});
    cases.push_back({"mushroom-deep",
                     "mushroom: 1,625 cases, probability 0.9, up to 6 conditions",
                     {mushroomPath, "--min-cases", "1625", "--probability", "0.9", "--max-conditions", "6"}});
    cases.push_back({"mushroom-default",
                     "mushroom: default thresholds, up to 6 conditions",
                     {mushroomPath, "--max-conditions", "6"}});
    {
        // "{doc}" stands for the document of the driver that runs.
        std::vector<std::string> u50 = {(folder / "u50.csv").string()};
        for (const char* field : {"x1", "x2", "x3", "x4", "f1", "f2", "f3", "f4"}) {
            u50.push_back("--field");
            u50.push_back(std::string(field) + "=number");
        }
        cases.push_back(
            {"u50", "u50: 100,000 records, 8 number columns, about 400,000 values that are no numbers", u50});
        u50.push_back("--save");
        u50.push_back("{doc}");
        cases.push_back({"u50-save", "u50 run and saved", u50});
        cases.push_back({"u50-reopen", "u50's saved document opened and its reports written", {"{doc}"}});
    }

    std::printf(
        "bench_driver_process: %d processors allowed, load %s; wall seconds from process start to "
        "exit (median of %d rounds)\n",
        AllowedProcessors(), LoadText().c_str(), rounds);
    for (size_t d = 0; d < drivers.size(); ++d) std::printf("  driver %zu: %s\n", d + 1, drivers[d].c_str());
    const std::string errorPath = (folder / "stderr.txt").string();
    for (Case& c : cases) {
        if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), c.name) == chosen.end()) continue;
        // A copy: the worker options appended below may move the arguments.
        const std::string table = c.arguments.front();
        const bool generated = c.name.rfind("mushroom", 0) != 0;
        if (c.name.rfind("digits", 0) == 0) {
            qrgen::WriteTableFiles(DigitsTable(200, std::stoi(c.name.substr(6))), table, "");
        } else if (c.name == "mixed1m") {
            qrgen::WriteTableFiles(MixedTable(1000000), table, "");
        } else if (c.name == "reals360x91") {
            qrgen::WriteTableFiles(RealsTable(), table, "");
        } else if (c.name == "cardiac420x279") {
            qrgen::WriteTableFiles(CardiacTable(), table, "");
        } else if (c.name == "sparse420x279") {
            qrgen::WriteTableFiles(SparseCardiacTable(), table, "");
        } else if (c.name == "u50" || c.name == "u50-save") {
            if (!std::filesystem::exists(table)) WriteU50Table(table, 100000);
        } else if (c.name == "u50-reopen") {
            bool saved = true;
            for (size_t d = 0; d < drivers.size(); ++d)
                saved &= std::filesystem::exists(folder / ("u50_" + std::to_string(d + 1) + ".qnl"));
            if (!saved) {
                std::printf("\n%s: run the case u50-save first: skipped\n", c.title.c_str());
                continue;
            }
        } else if (!std::filesystem::exists(table)) {
            std::printf("\n%s: %s not found: skipped\n", c.title.c_str(), table.c_str());
            continue;
        }
        if (!workers.empty()) {
            c.arguments.push_back("--workers");
            c.arguments.push_back(workers);
        }
        std::printf("\n%s  [%d processors, load %s]\n", c.title.c_str(), AllowedProcessors(),
                    LoadText().c_str());
        std::vector<std::vector<RunFigures>> runs(drivers.size());
        for (int r = 0; r < rounds; ++r)
            for (size_t d = 0; d < drivers.size(); ++d)
                runs[d].push_back(
                    RunDriver(drivers[d], DriverArguments(c.arguments, folder, d), errorPath, limit));
        for (size_t d = 0; d < drivers.size(); ++d) {
            std::vector<RunFigures>& figures = runs[d];
            std::sort(figures.begin(), figures.end(),
                      [](const RunFigures& a, const RunFigures& b) { return a.wall < b.wall; });
            const RunFigures& median = figures[figures.size() / 2];
            char after[32] = "-";
            if (median.afterSearch >= 0) std::snprintf(after, sizeof after, "%.3f s", median.afterSearch);
            std::printf(
                "  driver %zu: wall %8.3f s (%.3f .. %.3f)  after the search %s  cpu %8.3f s  peak %7.1f MB  "
                "%s  | %s\n",
                d + 1, median.wall, figures.front().wall, figures.back().wall, after, median.cpu,
                median.peakMB,
                median.timedOut ? "ended at the limit" : ("exit " + std::to_string(median.exitCode)).c_str(),
                median.lastLine.c_str());
            std::fflush(stdout);
        }
        // The u50 table and documents stay for the cases after them; the folder goes at the end.
        if (generated && c.name.rfind("u50", 0) != 0) std::filesystem::remove(table);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
