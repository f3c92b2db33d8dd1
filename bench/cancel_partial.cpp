// How soon a run cancelled during the rule search ends, and what it lists, when it is finished with the
// rules found so far (--partial-results); a small timed driver that prints one table (not a Google
// Benchmark: each line is one cancel at its own moment of a run of seconds).
//
// Table: 2,000 generated records of 30 numeric fields (12 free numbers, 12 lines and 6 products of them),
// on which the formula search proposes hundreds of thousands of laws before a test pass verifies them. The
// whole run is timed first (after one run that warms the caches); then runs are cancelled at 10 %,
// 20 %, ... 90 % of its time. Columns: the moment of the cancel, the time from the cancel until the driver
// returned (the finishing included), the exit code, and the rules listed against the whole run's.
//
// Options: --records N (default 2000), --workers N (default: the process's default).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "tools/qrdriver/driver_core.h"
#include "tools/tablegen/tablegen.h"

namespace {

using Clock = std::chrono::steady_clock;

// Cancels once `at` has passed after the calculation began, noting when.
class CancelAfter : public CQrNullPercentDialog {
public:
    explicit CancelAfter(std::chrono::duration<double> at) : m_at(at) {}
    bool SetPercent(int) override { return Poll(); }
    bool ContinueStep() override { return Poll(); }
    bool IsNotCancelled() override { return Poll(); }
    void SetStepText(const std::string& text, bool keepPercent) override {
        if (keepPercent || text != "Calculating") return;
        std::lock_guard lock(m_mutex);
        if (!m_started) m_start = Clock::now(), m_started = true;
    }
    // Run on a thread of its own: marks the cancel at its moment, whether or not the run polls then.
    void Watch(const std::atomic<bool>& done) {
        while (!done.load()) {
            {
                std::lock_guard lock(m_mutex);
                if (m_started && Clock::now() - m_start >= m_at) {
                    m_cancelledAt = Clock::now();
                    MarkCancelled();
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    bool Cancelled(Clock::time_point& at) const {
        at = m_cancelledAt;
        return IsCancelled();
    }

private:
    bool Poll() { return !IsCancelled(); }
    const std::chrono::duration<double> m_at;
    std::mutex m_mutex;
    bool m_started = false;
    Clock::time_point m_start;
    Clock::time_point m_cancelledAt;
};

qrgen::TableDescription WideTable(uint32_t records) {
    qrgen::TableDescription spec;
    spec.seed = 3;
    spec.records = records;
    for (int i = 1; i <= 12; ++i) spec.Add("x" + std::to_string(i) + ": number 1..100 decimals 2");
    for (int i = 1; i <= 12; ++i)
        spec.Add("y" + std::to_string(i) + " = x" + std::to_string(i) + " * 2.5 + x" +
                 std::to_string(i % 12 + 1) + " noise 0.01 decimals 2");
    for (int i = 1; i <= 6; ++i)
        spec.Add("z" + std::to_string(i) + " = x" + std::to_string(i) + " * x" + std::to_string(i + 3) +
                 " noise 0.02 decimals 2");
    return spec;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t records = 2000;
    QrDriverOptions options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--records") == 0) records = static_cast<uint32_t>(std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--workers") == 0) options.workers = std::atoi(argv[i + 1]);
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qr_bench_cancel_partial";
    std::filesystem::create_directories(folder);
    const std::string table = (folder / "wide.csv").string();
    qrgen::WriteTableFiles(WideTable(records), table, "");

    QrRunDriver(table, nullptr, options);  // warms the caches and the file, so that the timed runs compare
    const Clock::time_point begin = Clock::now();
    const QrDriverResult full = QrRunDriver(table, nullptr, options);
    const double whole = std::chrono::duration<double>(Clock::now() - begin).count();
    std::printf("whole run: %.2f s, exit %d, %d if-then rules, %d formula rules\n", whole, full.exitCode,
                full.ifThenRules, full.formulaRules);
    std::printf("%10s %16s %5s %14s %14s\n", "cancel s", "cancel to end s", "exit", "if-then rules",
                "formula rules");
    options.partialResults = true;
    for (int tenths = 1; tenths <= 9; ++tenths) {
        CancelAfter progress(std::chrono::duration<double>(whole * tenths / 10));
        std::atomic<bool> done{false};
        std::thread watcher([&] { progress.Watch(done); });
        const QrDriverResult r = QrRunDriver(table, &progress, options);
        const Clock::time_point end = Clock::now();
        done = true;
        watcher.join();
        Clock::time_point at;
        if (!progress.Cancelled(at)) {
            std::printf("%10.2f %16s %5d %14d %14d\n", whole * tenths / 10, "(not cancelled)", r.exitCode,
                        r.ifThenRules, r.formulaRules);
            continue;
        }
        std::printf("%10.2f %16.3f %5d %14d %14d\n", whole * tenths / 10,
                    std::chrono::duration<double>(end - at).count(), r.exitCode, r.ifThenRules,
                    r.formulaRules);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
