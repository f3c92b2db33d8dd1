// A whole run for the results tests: a small comma-separated table is written, read through the analysis
// context (text reader, both reading passes, interval rebuild), and the run driver runs over it.
//
// The table: categorical fields A (a1, a2) and B (b1, b2, b3) with the pattern of 200 records that gives
// "If A is a1 Then B is b1" and "If B is b3 Then A is a2"; numeric fields X and Y with Y = 2 X + 3 on
// every record but a few, and a categorical City beside a numeric Age for the record filter.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "common/archive.h"
#include "engine/algorythm.h"
#include "engine/quality_container.h"
#include "input/input_result.h"
#include "output/printtofile.h"
#include "tests/laws/formula_run_support.h"
#include "tests/support/fake_print_context.h"

namespace qrtest {

// The analysis context as the report writers reach it.
struct ResultsPrintContext : qrtest::FakePrintContext {
    explicit ResultsPrintContext(const CQr2InputResult& context)
        : FakePrintContext(std::vector<std::string>{}, NumberFormat::kAsSet) {
        fieldCount = context.GetFieldCount();
        naming = Naming::kDisplayNameOrName;
    }
};

// The table's text, record by record (1-based record n is line n + 1).
inline std::string ResultsTableText() {
    std::ostringstream out;
    out << "A,B,X,Y,City,Age\n";
    struct Block {
        const char* a;
        const char* b;
        int n;
    };
    const Block blocks[] = {{"a1", "b1", 96}, {"a1", "b2", 3}, {"a1", "b3", 1},
                            {"a2", "b1", 20}, {"a2", "b2", 1}, {"a2", "b3", 79}};
    const char* cities[] = {"Paris", "Rome", "Oslo", "Lima"};
    int row = 0;
    for (const Block& block : blocks) {
        for (int i = 0; i < block.n; ++i, ++row) {
            const int x = row % 40 + 1;
            const int y = row % 50 == 7 ? 3 * x + 40 : 2 * x + 3;
            out << block.a << ',' << block.b << ',' << x << ',' << y << ',' << cities[row % 4] << ','
                << 18 + row % 30 << '\n';
        }
    }
    return out.str();
}

// The table read into a context, ready for a run.
class ResultsRunFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("qr_results_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        m_path = (m_dir / "sales.txt").string();
        std::ofstream(m_path) << TableText();
        std::string error;
        ASSERT_TRUE(ReadGeneratedTable(m_path, context, error)) << error;
        context.Thresholds().minCases = 20;
        context.Thresholds().probability = 0.95;
        context.Thresholds().accuracy = 0.95;
    }
    // The table the fixture reads; ResultsTableText unless a test's fixture gives another.
    virtual std::string TableText() const { return ResultsTableText(); }

    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // A run over the context; null with a test failure when it does not complete.
    std::unique_ptr<CQrAlgorythm> Run() {
        auto run = std::make_unique<CQrAlgorythm>(&context);
        EXPECT_EQ(run->GetState(), CQrAlgorythm::StateReady);
        // The document lets the formula container find its constant laws right after building the driver.
        run->FindConstantLaws();
        EXPECT_EQ(run->Run(), 1);
        return run;
    }

    // A driver for loading, built as the document builds it before reading the results.
    std::unique_ptr<CQrAlgorythm> LoadingDriver() {
        auto run = std::make_unique<CQrAlgorythm>(&context);
        EXPECT_EQ(run->GetState(), CQrAlgorythm::StateReady);
        run->PruneRules();
        run->EndSearch();
        return run;
    }

    static std::vector<uint8_t> Save(CQrAlgorythm& run) {
        CMemoryArchiveStream stream;
        CArchive ar(stream, CArchive::store);
        run.SerializeResults(ar);
        ar.Close();
        return stream.GetData();
    }

    static void Load(CQrAlgorythm& run, const std::vector<uint8_t>& bytes) {
        CMemoryArchiveStream stream(bytes);
        CArchive ar(stream, CArchive::load);
        run.SerializeResults(ar);
    }

    std::string Report(CQrAlgorythm& run) {
        ResultsPrintContext printContext(context);
        CQrPrintToString target(&printContext);
        EXPECT_EQ(run.PrintReport(target, nullptr), 1);
        return target.GetText();
    }

    CQr2InputResult context;
    std::filesystem::path m_dir;
    std::string m_path;
};

}  // namespace qrtest
