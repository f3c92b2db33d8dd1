// The "Open Data" chooser's model over large sources: a SQLite database of 5,000 tables and one table of
// 1,000 columns through the ODBC entry (the system's SQLite3 driver, the file given as the driver's file
// source), and the Access fixtures through the Access entry. Made once in $TMPDIR; then:
//   OdbcOpen      the chooser's tree built and the source opened into its 5,000 table lines (what the
//                 dialog does when it shows a connected source);
//   OdbcFilter    the find filter narrowing those lines ("t49" keeps the 111 of T49, T490.., T4900..);
//   OdbcFields    the wide table opened into its 1,000 field lines; counter catalog_calls per opening;
//   AccessOpen/N  an Access fixture opened into its tables and queries (N: nwind, DateTestDatabase,
//                 ASampleDatabase).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/message_sink.h"
#include "database/access/dao_database.h"
#include "database/chooser_entries.h"
#include "database/odbc/odbc_chooser.h"
#include "join/source_chooser.h"

namespace {

constexpr int kTables = 5000;
constexpr int kColumns = 1000;

// An empty TMPDIR counts as unset, so both cases fall back to /tmp and the database never lands in
// the working directory by accident.
std::filesystem::path TempDir() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

// The initializer of the static runs at the first call only; later calls just return the path. A
// file left by an earlier run is removed first, because its tables would make the CREATE TABLE
// statements fail.
const std::filesystem::path& Database() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path file = TempDir() / "qr-bench-chooser.db";
        std::filesystem::remove(file);
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        // One transaction spans all the CREATE TABLE statements. Without it SQLite would commit
        // each of the 5,001 on its own, with a write to disk every time.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int t = 0; t < kTables; ++t) {
            const std::string sql = "CREATE TABLE T" + std::to_string(t) + "(a integer, b text)";
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        }
        std::string wide = "CREATE TABLE Wide(";
        // The separator goes before every column but the first: c0 gives "c0 integer", c1 gives ",
        // c1 integer".
        for (int c = 0; c < kColumns; ++c) wide += (c ? ", c" : "c") + std::to_string(c) + " integer";
        wide += ")";
        sqlite3_exec(db, wide.c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return file;
    }();
    return path;
}

// Stands in for the dialogs: the question for a file is answered with the generated database, and
// a login is declined, so no benchmark waits for input.
class FileUi : public COdbcChooserUi {
public:
    bool ChooseFile(const std::string&, const std::string&, const std::string&, std::string& path) override {
        path = Database().string();
        return true;
    }
    bool AskLogin(const std::string&, Login&) override { return false; }
};

// The ODBC entry's adapter, counting the catalog calls for field lists.
class CountingEntry : public CQrOdbcChooserEntry {
public:
    using CQrOdbcChooserEntry::CQrOdbcChooserEntry;
    // Counts the request before forwarding it, so the base class still does the real work and the
    // timing covers it.
    COrvSQLInputFieldDescriptionArray GetTableFields(int source, int table) override {
        ++fieldCalls;
        return CQrOdbcChooserEntry::GetTableFields(source, table);
    }
    int64_t fieldCalls = 0;
};

// A tree without a window, so that the model's own work is measured and no drawing.
class NoItems : public CQrTreeItems {
public:
    void DeleteAllItems() override {}
    // Handles are the running numbers 1, 2, 3 and so on: distinct and never null. They are only
    // tokens and must not be dereferenced.
    void* InsertItem(void*, const COrvTreeCtrlNode&) override { return reinterpret_cast<void*>(++m_n); }
    void DeleteItem(void*) override {}
    void ExpandItem(void*) override {}

private:
    intptr_t m_n = 0;
};

// The order of the members matters: odbc receives the address of ui, so ui is declared first and
// destroyed last. An index of -1 means that no driver name matched, and the benchmarks then skip.
struct OdbcSource {
    FileUi ui;
    COrvODBCSourcesInput odbc{&ui};
    int index = -1;
    OdbcSource() {
        // Builds the file here, outside the timed loops; otherwise the first ChooseFile would
        // build it in the middle of a measurement.
        Database();
        const auto& names = odbc.GetSourceNames();
        // The test is for a prefix, and the loop does not stop at a match, so the last matching
        // name wins.
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i].rfind("SQLite3", 0) == 0) index = static_cast<int>(i);
    }
};

// The position in the source names serves as the position among the root's children. The index
// must not be negative: -1 would become a huge size_t, which is why callers check it first.
COrvTreeCtrlNode* SourceNode(CQrChooserModel& model, int index) {
    return model.Tree().Root()->Children()[static_cast<size_t>(index)].get();
}

void OdbcOpen(benchmark::State& state) {
    OdbcSource source;
    if (source.index < 0) {
        state.SkipWithError("the SQLite3 ODBC driver is not installed");
        return;
    }
    for (auto _ : state) {
        // Entry and model are new in each iteration, so building the tree is part of the measured
        // time.
        CQrOdbcChooserEntry entry(source.odbc);
        CQrChooserModel model(entry);
        NoItems items;
        model.Tree().Rebuild(items, QrTreeRebuildClosed);
        model.ShowNode(items, SourceNode(model, source.index));
        benchmark::DoNotOptimize(model.Lines().size());
        state.counters["lines"] = static_cast<double>(model.Lines().size());
        state.PauseTiming();
        source.odbc.RefreshSources();  // the next opening connects again
        state.ResumeTiming();
    }
}
BENCHMARK(OdbcOpen)->Unit(benchmark::kMillisecond);

void OdbcFilter(benchmark::State& state) {
    OdbcSource source;
    if (source.index < 0) {
        state.SkipWithError("the SQLite3 ODBC driver is not installed");
        return;
    }
    // The source is opened once, before the loop, so that only the filter changes are timed.
    CQrOdbcChooserEntry entry(source.odbc);
    CQrChooserModel model(entry);
    NoItems items;
    model.Tree().Rebuild(items, QrTreeRebuildClosed);
    model.ShowNode(items, SourceNode(model, source.index));
    for (auto _ : state) {
        // Each iteration times two changes, the narrowing and its undoing; without the second, the
        // next iteration would set a filter already in force.
        model.SetFilter("t49");
        benchmark::DoNotOptimize(model.Lines().size());
        model.SetFilter("");
    }
    // The loop ends with the filter undone, so it is set once more, untimed, to count the kept
    // lines: 1 + 10 + 100 = 111.
    model.SetFilter("t49");
    state.counters["kept"] = static_cast<double>(model.Lines().size());
}
BENCHMARK(OdbcFilter)->Unit(benchmark::kMicrosecond);

void OdbcFields(benchmark::State& state) {
    OdbcSource source;
    if (source.index < 0) {
        state.SkipWithError("the SQLite3 ODBC driver is not installed");
        return;
    }
    // The entry outlives the loop so that its count adds up over all openings, while each
    // iteration gets a fresh model.
    CountingEntry entry(source.odbc);
    int64_t openings = 0;
    for (auto _ : state) {
        // Building the tree and opening the source stay untimed. They must come first, since the
        // Wide node is looked up among the tables of the opened source.
        state.PauseTiming();
        CQrChooserModel model(entry);
        NoItems items;
        model.Tree().Rebuild(items, QrTreeRebuildClosed);
        model.ShowNode(items, SourceNode(model, source.index));
        COrvTreeCtrlNode* wide = model.Tree().FindNode("Wide");
        state.ResumeTiming();
        model.ShowNode(items, wide);
        benchmark::DoNotOptimize(model.Lines().size());
        state.counters["fields"] = static_cast<double>(model.Lines().size());
        ++openings;
    }
    // An average over the openings: 6 calls in 3 openings give 2. The count includes calls made
    // while the timer was paused.
    state.counters["catalog_calls"] = openings ? static_cast<double>(entry.fieldCalls) / openings : 0;
}
BENCHMARK(OdbcFields)->Unit(benchmark::kMillisecond);

void AccessOpen(benchmark::State& state, const char* name) {
    const char* shared = std::getenv("QR_SHARED_DIR");
    // The environment variable, when set and not empty, takes precedence over the directory
    // compiled in.
    const std::filesystem::path file =
        std::filesystem::path(shared && *shared ? shared : QR_SHARED_DIR) / "fixtures" / "access" / name;
    if (!std::filesystem::exists(file)) {
        state.SkipWithError("the Access fixture is absent");
        return;
    }
    for (auto _ : state) {
        // The source is constructed inside the loop, so every iteration includes its setup. One
        // file is given, and its node is taken as the root's first child.
        COrvDaoSourcesInput dao({file.string()});
        CQrDaoChooserEntry entry(dao);
        CQrChooserModel model(entry);
        NoItems items;
        model.Tree().Rebuild(items, QrTreeRebuildClosed);
        model.ShowNode(items, model.Tree().Root()->FirstChild());
        benchmark::DoNotOptimize(model.Lines().size());
        state.counters["lines"] = static_cast<double>(model.Lines().size());
    }
}
// The second argument only names the case, as in AccessOpen/nwind; the third is passed on as the
// file name.
BENCHMARK_CAPTURE(AccessOpen, nwind, "nwind.mdb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AccessOpen, DateTestDatabase, "DateTestDatabase.mdb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AccessOpen, ASampleDatabase, "ASampleDatabase.accdb")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
