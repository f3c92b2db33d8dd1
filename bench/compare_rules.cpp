// Compare Rules without windows on generated tables.
//
// Two tables of QR_BENCH_RECORDS records (100,000 by default) from the same value rules over four category
// columns and a number column (tests/reports/compare_test_support.h) are analysed once; the command benchmark
// then runs the whole comparison (save, part file, reopen, three runs and two rule matchings) on fresh
// copies of the two documents. The report benchmark gathers the similarity data of the three documents
// (every field rebuilds both compared documents' rule index under a field filter) on a wide table of
// QR_BENCH_FIELDS category columns (60 by default, 20,000 records) with value rules between neighbours.
// Counters: records, rules of the sample, fields.
#include "common/environment.h"
#include "input/input_services.h"
#include "reports/compare_rules.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/doc.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/run_counter.h"
#include "common/services.h"
#include "tests/reports/compare_test_support.h"
#include "tests/support/csv_table.h"
#include "tests/support/shared_services.h"
#include "tools/tablegen/tablegen.h"

namespace {

// Reads a positive number from the environment. An unset variable, text that does not start with a
// number, zero and a negative value all give the fallback, while "20k" reads as 20 because atol
// stops at the first character that is not a digit.
uint32_t EnvNumber(const char* name, uint32_t fallback) {
    const char* text = std::getenv(name);
    const long n = text ? std::atol(text) : 0;
    return n > 0 ? static_cast<uint32_t>(n) : fallback;
}

// Answers every message with 1 at once, so no dialog or beep can hold up a measurement.
class QuietSink : public MessageSink {
public:
    int ShowMessage(const std::string&, unsigned, unsigned) override { return 1; }
    void Beep(unsigned) override {}
};

// The setting both benchmarks share: a scratch directory plus a message sink and a reader
// interface registered in process-wide services. Those services keep pointers to members of this
// object, so only one Bench may live at a time. It must also outlive the documents, which are
// created with the address of its profile.
struct Bench {
    std::filesystem::path dir;
    CMemoryProfile profile;
    QuietSink sink;
    qrtest::FieldNameDetectingUi ui;

    Bench() {
        // The process id keeps the directories of benchmarks running side by side apart.
        dir = std::filesystem::temp_directory_path() / ("qr_bench_compare_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        QrEnvironment::Process().messages.Set(&sink);
        QrRegisterFileReaders(qrtest::Services());
        QrInputServices::Of(qrtest::Services()).textReaderUi.Set(&ui);
    }
    ~Bench() {
        // Both pointers are cleared before the members they point to are destroyed.
        QrEnvironment::Process().messages.Set(nullptr);
        QrInputServices::Of(qrtest::Services()).textReaderUi.Set(nullptr);
        // The overload with an error code reports a failed removal without throwing, as an
        // exception leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // A calculated document of the table text, saved as name.qnl.
    std::unique_ptr<CQrDoc> Analysed(const std::string& name, const std::string& text) {
        const std::string csv = (dir / (name + ".csv")).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the table is opened for reading.
        std::ofstream(csv) << text;
        auto doc = std::make_unique<CQrDoc>(qrtest::Services(), &profile);
        if (!qrtest::OpenCsvTable(csv, doc->GetContext())) return nullptr;
        // Set between opening and calculating, so that the calculation runs with this threshold. A
        // failure in opening, calculating or saving returns null, which the callers check.
        doc->GetContext().Thresholds().minCases = 20;
        if (doc->Calculate() != 1) return nullptr;
        if (!doc->SaveToFile((dir / (name + ".qnl")).string())) return nullptr;
        return doc;
    }
};

// Stands in for the application around the comparison. It works on the caller's own vector, so
// documents opened or closed during the run are added to or removed from what the benchmark sees
// afterwards.
class Host : public CQrCompareHost {
public:
    explicit Host(Bench& bench, std::vector<std::unique_ptr<CQrDoc>>& docs) : m_bench(bench), m_docs(docs) {}
    std::vector<CQrDoc*> OpenDocuments() override {
        std::vector<CQrDoc*> docs;
        for (auto& doc : m_docs) docs.push_back(doc.get());
        return docs;
    }
    bool SaveDocument(CQrDoc& doc) override { return doc.SaveToFile(doc.GetPathName()); }
    void CloseDocument(CQrDoc& doc) override {
        // Matches by address, and erasing the owner destroys the document, so the reference passed
        // in is dead after this call. A document not in the list changes nothing.
        m_docs.erase(std::remove_if(m_docs.begin(), m_docs.end(), [&](auto& d) { return d.get() == &doc; }),
                     m_docs.end());
    }
    CQrDoc* OpenDocument(const std::string& path) override {
        auto doc = std::make_unique<CQrDoc>(qrtest::Services(), &m_bench.profile);
        if (!doc->LoadFromFile(path)) return nullptr;
        // New documents go to the end. The vector may reallocate, but it holds only owning
        // pointers, so document addresses handed out earlier stay valid.
        m_docs.push_back(std::move(doc));
        return m_docs.back().get();
    }
    int ShowCompareReport(CQrDoc&, CQrDoc&, CQrDoc&, const QrSimilarityReportData& shown) override {
        // Kept as a copy, so the benchmark can read the counts after the comparison has returned.
        data = shown;
        return 1;
    }
    QrSimilarityReportData data;

private:
    Bench& m_bench;
    std::vector<std::unique_ptr<CQrDoc>>& m_docs;
};

// Builds the text of a table whose columns form a chain of rules: a in one column forces b in the
// next, c forces d, and b or d forces nothing. The seed varies the records while the rules stay
// the same.
std::string WideTable(uint32_t fields, uint32_t records, uint64_t seed) {
    qrgen::TableDescription table;
    table.seed = seed;
    table.records = records;
    for (uint32_t f = 0; f < fields; ++f) table.Add("c" + std::to_string(f) + ": category a b c d");
    // Written as f + 1 < fields because fields - 1 would wrap around for an unsigned zero. 60
    // fields give 59 neighbouring pairs and so 118 rules.
    for (uint32_t f = 0; f + 1 < fields; ++f) {
        const std::string from = "c" + std::to_string(f), to = "c" + std::to_string(f + 1);
        table.Add("if " + from + " = a then " + to + " = b").Add("if " + from + " = c then " + to + " = d");
    }
    std::ostringstream csv;
    qrgen::GenerateTable(table, csv);
    return csv.str();
}

void BM_CompareRulesCommand(benchmark::State& state) {
    Bench bench;
    const uint32_t records = EnvNumber("QR_BENCH_RECORDS", 100000);
    // The two analysed files, copied back before every comparison.
    {
        // The documents made here are freed at the end of the block; only their saved files are
        // used later.
        auto north = bench.Analysed("north", qrtest::CompareTableText(1, records, false));
        auto south = bench.Analysed("south", qrtest::CompareTableText(2, records, false));
        if (!north || !south) {
            state.SkipWithError("the tables could not be analysed");
            return;
        }
    }
    int32_t rules = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Loaded anew with the timer stopped, because a comparison can save, close and add
        // documents, and the next one must not start from that state.
        std::vector<std::unique_ptr<CQrDoc>> docs;
        for (const char* name : {"north", "south"}) {
            auto doc = std::make_unique<CQrDoc>(qrtest::Services(), &bench.profile);
            doc->LoadFromFile((bench.dir / (std::string(name) + ".qnl")).string());
            docs.push_back(std::move(doc));
        }
        Host host(bench, docs);
        state.ResumeTiming();
        if (QrRunCompareRules(host, *docs[0], QrDefaultCompareRandom()) != 1) {
            state.SkipWithError("the comparison failed");
            return;
        }
        rules = host.data.sample.rules;
    }
    state.counters["records"] = records;
    state.counters["rules"] = rules;
}
BENCHMARK(BM_CompareRulesCommand)->Unit(benchmark::kMillisecond)->Iterations(1);

// Times only the gathering of the report data. One full comparison runs first, outside the loop,
// to produce the third document that the gathering needs.
void BM_SimilarityReportData(benchmark::State& state) {
    Bench bench;
    const uint32_t fields = EnvNumber("QR_BENCH_FIELDS", 60);
    const uint32_t records = 20000;
    std::vector<std::unique_ptr<CQrDoc>> docs;
    docs.push_back(bench.Analysed("wide1", WideTable(fields, records, 1)));
    docs.push_back(bench.Analysed("wide2", WideTable(fields, records, 2)));
    // Analysed may have returned null for either table, so both are checked before anything
    // dereferences them.
    if (!docs[0] || !docs[1]) {
        state.SkipWithError("the tables could not be analysed");
        return;
    }
    Host host(bench, docs);
    if (QrRunCompareRules(host, *docs[0], QrDefaultCompareRandom()) != 1) {
        state.SkipWithError("the comparison failed");
        return;
    }
    // Taken only after the comparison, because the host may have erased documents or appended new
    // ones while it ran. The third entry exists only once the comparison has opened a further
    // document.
    CQrDoc& a = *docs[0];
    CQrDoc& b = *docs[1];
    CQrDoc& a1 = *docs[2];
    // Declared outside the loop so that the counters below can read the last result.
    QrSimilarityReportData data;
    for (auto _ : state) {
        data = QrGatherSimilarityData(a1, b, a);
        benchmark::DoNotOptimize(data);
    }
    state.counters["fields"] = static_cast<double>(data.fields.size());
    state.counters["rules"] = data.sample.rules;
}
BENCHMARK(BM_SimilarityReportData)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
