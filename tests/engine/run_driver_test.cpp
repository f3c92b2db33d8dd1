// The run driver: step counts, progress of the record passes, the worker pool's shares and section
// changes, failure, cancel and Finish, and the deviation pass over hand-made and found rules.
#include <gtest/gtest.h>

#include <cmath>

#include "common/progress.h"
#include "engine/run_services.h"
#include "input/tmpfile.h"
#include "laws/two_field_laws.h"
#include "tests/engine/run_test_support.h"
#include "tests/support/shared_services.h"

namespace {

using qrtest::CountingContainer;
using qrtest::RunFactoriesScope;

// A table read into an analysis context; the test is skipped when it cannot be read.
struct LoadedTable {
    explicit LoadedTable(const qrgen::TableDescription& spec) {
        path = dir / "table.csv";
        deviations = qrgen::WriteTableFiles(spec, path.string(), "");
        std::string error;
        ok = qrtest::ReadGeneratedTable(path.string(), context, error);
        EXPECT_TRUE(ok) << error;
    }
    qrtest::ScratchDir dir;
    std::filesystem::path path;
    std::vector<qrgen::Deviation> deviations;
    CQr2InputResult context{qrtest::Services()};
    bool ok = false;
};

qrgen::TableDescription MixedDescription(uint32_t records) {
    qrgen::TableDescription spec;
    spec.seed = 7;
    spec.records = records;
    spec.Add("x: number 1..100").Add("g: category p q r s").Add("h: category u v");
    return spec;
}

// Counting containers with T tables: the made container is kept for the test.
CQrRunContainerFactories CountingFactories(int tables, int iterations, CountingContainer** made,
                                           uint32_t failAt = 0xFFFFFFFF, uint32_t throwAt = 0xFFFFFFFF) {
    CQrRunContainerFactories f;
    f.makeIfThen = [=](CQr2InputResult& context, CQrRunContext&) -> std::unique_ptr<CQrContainer> {
        auto c = std::make_unique<CountingContainer>(&context, tables, iterations);
        c->failAt = failAt;
        c->throwAt = throwAt;
        *made = c.get();
        return c;
    };
    return f;
}

TEST(RunDriver, StepCountsAndExceptionAllowance) {
    struct Case {
        int c, n;
        int l, m;
    };
    for (const Case k : {Case{10, 0, 45, 45}, Case{10, 3, 45, 1000}, Case{300, 1, 44850, 89700},
                         Case{0, 3, 2, 2}, Case{1, 0, 0, 0}}) {
        CQr2InputResult context(qrtest::Services());
        context.SetRecordCount(1000);
        context.SetCategoricalFieldCount(k.c);
        context.SetNumericFieldCount(k.n);
        context.Thresholds().accuracy = 0.95;
        CQrAlgorythm driver(&context);
        EXPECT_EQ(driver.GetStepCountL(), k.l) << k.c << "/" << k.n;
        EXPECT_EQ(driver.GetStepCountM(), k.m) << k.c << "/" << k.n;
        EXPECT_EQ(driver.GetRecordContext().exceptionAllowance, 50u);
        EXPECT_EQ(driver.GetState(), 0);
    }
    struct Allowance {
        double accuracy;
        uint32_t records;
        int rulesChoice;
        uint32_t expected;
    };
    for (const Allowance a : {Allowance{0.95, 200, 0, 10}, Allowance{0.95, 60, 0, 3},
                              Allowance{0.99999995, 1000, 0, 0}, Allowance{0.95, 1000, 2, 0}}) {
        CQr2InputResult context(qrtest::Services());
        context.SetRecordCount(a.records);
        context.Thresholds().accuracy = a.accuracy;
        context.DeviationReport().rulesChoice = a.rulesChoice;
        EXPECT_EQ(CQrAlgorythm(&context).GetRecordContext().exceptionAllowance, a.expected);
        // A run handed its settings keeps to them, whatever the context holds.
        QrAnalysisSettings handed;
        handed.thresholds.accuracy = a.accuracy;
        handed.report.rulesChoice = a.rulesChoice;
        context.Thresholds().accuracy = 0.8;
        context.DeviationReport().rulesChoice = 0;
        const CQrAlgorythm run(&context, handed);
        EXPECT_EQ(run.GetRecordContext().exceptionAllowance, a.expected);
        EXPECT_EQ(run.GetSettings().thresholds, handed.thresholds);
    }
    CQr2InputResult two(qrtest::Services());
    two.SetRecordCount(2);
    CQrAlgorythm small(&two);
    EXPECT_EQ(small.GetState(), 1);
    EXPECT_EQ(small.GetIfThenContainer(), nullptr);
    EXPECT_EQ(small.GetIndexedRuleCount(2), 0);
}

TEST(RunDriver, PassPercentages) {
    struct Case {
        int k;
        double r;
        int l, m;
        int expected;
    };
    for (const Case c : {Case{1, 500, 45, 1000, 6}, Case{45, 1000, 45, 1000, 9}, Case{46, 0, 45, 1000, 10},
                         Case{1, 500, 2, 2, 26}, Case{2, 0, 2, 2, 47}, Case{2, 1000, 2, 2, 86},
                         Case{3, 0, 2, 2, 86}, Case{7, 500, 2, 2, 86}}) {
        const double p = QrRecordPassPercent(c.k, c.r, 1000, c.l, c.m);
        EXPECT_EQ(static_cast<int>(std::min(p, 86.4)), c.expected) << c.k << " " << c.r;
    }
}

// Every job runs once, on at most as many workers as there are jobs, and the workers are kept for the next
// pass; a failed job stops the pass and the pool.
TEST(WorkerPool, RunsEveryJobOnceAndStopsAtAFailedJob) {
    for (const int jobs : {1, 3, 4, 9}) {
        CQrWorkerPool pool(4);
        for (int round = 0; round < 2; ++round) {
            std::vector<std::atomic<int>> ran(static_cast<size_t>(jobs));
            const CQrWorkerPool::JobProcedure job = [&](CQrWorker&, int j) {
                ++ran[static_cast<size_t>(j)];
                return 1;
            };
            ASSERT_EQ(pool.RunJobs(jobs, job), 1);
            EXPECT_EQ(pool.GetMadeCount(), std::min(jobs, 4));
            for (const auto& count : ran) EXPECT_EQ(count.load(), 1) << jobs << " jobs";
        }
    }
    CQrWorkerPool pool(3);
    std::atomic<int> started{0};
    const CQrWorkerPool::JobProcedure job = [&](CQrWorker&, int j) {
        ++started;
        return j == 2 ? 0 : 1;
    };
    EXPECT_EQ(pool.RunJobs(100, job), 0);
    EXPECT_LT(started.load(), 100);
    EXPECT_EQ(pool.GetMadeCount(), 0);  // stopped and joined
}

TEST(WorkerPool, WorkerExceptionIsThrownOnceAndStopsEveryWorker) {
    CQrWorkerPool pool(4);
    const CQrWorkerPool::JobProcedure job = [&](CQrWorker& w, int j) -> int {
        if (j == 2) throw std::runtime_error(std::string(5000, 'x'));
        while (w.pool.IsRunning()) std::this_thread::yield();
        return 0;
    };
    try {
        pool.RunJobs(4, job);
        FAIL() << "no exception";
    } catch (const CQrThreadException& e) {
        EXPECT_LE(e.GetText().size(), CQrThreadException::kMaxTextLength);
    }
    EXPECT_EQ(pool.GetMadeCount(), 0);  // stopped and joined
}

// The same table counted with 1, 2, 4 and 8 workers gives the same table sums; with 600,000 records the
// number store spans three sections.
TEST(RunDriver, ParallelPassesCountLikeTheSingleThreadPassAcrossSections) {
    LoadedTable table(MixedDescription(600'000));
    ASSERT_TRUE(table.ok);
    ASSERT_GT(table.context.GetStore(0)->GetSectionCount(), 2u);
    std::vector<uint64_t> reference;
    for (const int workers : {1, 2, 4, 8}) {
        CountingContainer* made = nullptr;
        RunFactoriesScope scope(CountingFactories(5, 2, &made), workers);
        CQrAlgorythm driver(&table.context);
        ASSERT_EQ(driver.GetState(), 0);
        ASSERT_EQ(driver.Run(), 1) << workers;
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->steps, (std::vector<int>{1, 2}));
        for (const uint64_t count : made->counts) EXPECT_EQ(count, 2u * 600'000u) << workers;
        if (reference.empty())
            reference = made->sums;
        else
            EXPECT_EQ(made->sums, reference) << workers;
    }
}

TEST(RunDriver, ContainerFailureAndCancelEndTheRunWithTheirStates) {
    LoadedTable table(MixedDescription(3000));
    ASSERT_TRUE(table.ok);
    for (const int workers : {1, 4}) {
        {  // a container failure: state 7
            CountingContainer* made = nullptr;
            RunFactoriesScope scope(CountingFactories(6, 3, &made, 1500), workers);
            CQrAlgorythm driver(&table.context);
            EXPECT_EQ(driver.Run(), 0);
            EXPECT_EQ(driver.GetState(), 7) << workers;
            EXPECT_TRUE(made->steps.empty());  // no step builds rules from partly counted tables
        }
        {  // a cancel seen by the pass's own poll: state 0
            CountingContainer* made = nullptr;
            RunFactoriesScope scope(CountingFactories(6, 3, &made), workers);
            CQrRecordingPercentDialog dialog;
            dialog.CancelAtPercent(6);
            table.context.SetProgressDialog(&dialog);
            CQrAlgorythm driver(&table.context);
            EXPECT_EQ(driver.Run(), 0);
            EXPECT_EQ(driver.GetState(), 0) << workers;
            EXPECT_TRUE(made->steps.empty());
            table.context.SetProgressDialog(nullptr);
        }
        {  // an exception on a worker reaches the caller
            CountingContainer* made = nullptr;
            RunFactoriesScope scope(CountingFactories(6, 3, &made, 0xFFFFFFFF, 10), workers);
            CQrAlgorythm driver(&table.context);
            EXPECT_ANY_THROW(driver.Run()) << workers;
        }
    }
}

TEST(RunDriver, CancelAtEachStepAndFinishAfterTheSearch) {
    LoadedTable table(MixedDescription(2000));
    ASSERT_TRUE(table.ok);
    for (const int percent : {0, 6, 86, 87, 88, 89, 95}) {
        CountingContainer* made = nullptr;
        RunFactoriesScope scope(CountingFactories(4, 2, &made), 4);
        CQrRecordingPercentDialog dialog;
        dialog.CancelAtPercent(percent == 0 ? -1 : percent);
        if (percent == 0) dialog.CancelAfterCalls(2);
        table.context.SetProgressDialog(&dialog);
        CQrAlgorythm driver(&table.context);
        const int result = driver.Run();
        EXPECT_EQ(driver.GetState(), 0) << percent;
        if (percent <= 88) {
            EXPECT_EQ(result, 0) << percent;
        }
        if (percent == 86) {
            CQrRecordingPercentDialog calm;
            table.context.SetProgressDialog(&calm);
            EXPECT_EQ(driver.Finish(), 1);
            EXPECT_EQ(calm.Percents().front(), 86);
        }
        table.context.SetProgressDialog(nullptr);
    }
}

// Categorical fields A (a1, a2) and B (b1, b2, b3): a1 with b1 96, b2 3, b3 1; a2 with b1 20, b2 1, b3 79.
struct FixtureF {
    FixtureF() {
        path = dir / "f.csv";
        std::ofstream out(path);
        out << "A,B\n";
        const std::vector<std::tuple<const char*, const char*, int>> rows{{"a1", "b1", 96}, {"a1", "b2", 3},
                                                                          {"a1", "b3", 1},  {"a2", "b1", 20},
                                                                          {"a2", "b2", 1},  {"a2", "b3", 79}};
        for (const auto& [a, b, n] : rows)
            for (int i = 0; i < n; ++i) out << a << "," << b << "\n";
        out.close();
        std::string error;
        ok = qrtest::ReadCsvTable(path.string(), context, error, 1);
        EXPECT_TRUE(ok) << error;
    }
    qrtest::ScratchDir dir;
    std::filesystem::path path;
    CQr2InputResult context{qrtest::Services()};
    bool ok = false;
};

TEST(RunDriver, DeviationPassGradesTheRecordsThatBreakRules) {
    for (const bool filter : {false, true}) {
        FixtureF f;
        ASSERT_TRUE(f.ok);
        f.context.RuleOptions().m_bFilterFalseAlarms = filter ? 1 : 0;
        const int a1 = qrtest::ValueCode(f.context, "A", "a1"), a2 = qrtest::ValueCode(f.context, "A", "a2");
        const int b1 = qrtest::ValueCode(f.context, "B", "b1"), b2 = qrtest::ValueCode(f.context, "B", "b2"),
                  b3 = qrtest::ValueCode(f.context, "B", "b3");
        ASSERT_GE(std::min({a1, a2, b1, b2, b3}), 0);
        CQrRunContainerFactories factories;
        factories.makeIfThen = [&](CQr2InputResult& context,
                                   CQrRunContext&) -> std::unique_ptr<CQrContainer> {
            auto c = std::make_unique<CQrEmptyContainer>(&context);
            std::map<int, double> r1{{b3, 1.0}};
            if (!filter) r1[b2] = 0.6095;
            c->AddLaw(std::make_unique<qrtest::HandRule>(qrtest::ValueCondition(context, "A", a1),
                                                         qrtest::ValueCondition(context, "B", b1), r1),
                      1);
            c->AddLaw(std::make_unique<qrtest::HandRule>(qrtest::ValueCondition(context, "B", b3),
                                                         qrtest::ValueCondition(context, "A", a2),
                                                         std::map<int, double>{{a1, 1.0}}),
                      1);
            return c;
        };
        RunFactoriesScope scope(factories, 2);
        CQrAlgorythm driver(&f.context);
        ASSERT_EQ(driver.Run(), 1);
        CQrDeviationsSummary& s = driver.GetDeviationsSummary();
        ASSERT_EQ(s.GetSize(), filter ? 2 : 5) << filter;
        // Record 100 is the one (a1, b3): field A (0) before B (1) at level 1.
        EXPECT_EQ(s.GetAtIndex(0).recordNumber, 100u);
        EXPECT_EQ(s.GetAtIndex(0).field, 0);
        EXPECT_EQ(s.GetAtIndex(0).rules, (std::vector<CQrRuleRef>{{1, false}}));
        EXPECT_EQ(s.GetAtIndex(1).recordNumber, 100u);
        EXPECT_EQ(s.GetAtIndex(1).field, 1);
        EXPECT_EQ(s.GetAtIndex(1).value, b3);
        if (!filter)
            for (int i = 2; i < 5; ++i) {
                EXPECT_NEAR(s.GetAtIndex(i).level, 0.6095, 1e-12);
                EXPECT_EQ(s.GetAtIndex(i).recordNumber, 95u + static_cast<uint32_t>(i));
            }
    }
}

// With the false-alarm filter on, a formula law that does not list a record among its deviations vouches
// for its result field there, but only where it applies, as an if-then rule is only used where its If
// part holds. Y is 10 wherever G is g1 and 2X + 1 wherever G is g2; record 121 has G g1 and Y 500, which
// breaks "If G is g1 Then Y is <the interval of 10>". A law "Y = 2X + 1" under the condition "G is g2", or
// over all records on a record without X, says nothing about record 121, which stays a suspect; the same
// law over all records where the record's X makes it fit vouches for it.
TEST(RunDriver, FormulaLawVouchesOnlyForRecordsItAppliesTo) {
    enum class Law { UnderOtherCondition, ArgumentEmpty, Applies };
    for (const Law kind : {Law::UnderOtherCondition, Law::ArgumentEmpty, Law::Applies}) {
        SCOPED_TRACE(static_cast<int>(kind));
        qrtest::ScratchDir dir;
        const auto path = dir / "vouch.csv";
        {
            std::ofstream out(path);
            out << "X,Y,G\n";
            for (int i = 1; i <= 60; ++i) out << i << ",10,g1\n";
            for (int i = 1; i <= 60; ++i) out << i << "," << 2 * i + 1 << ",g2\n";
            out << (kind == Law::ArgumentEmpty ? "" : "249.5") << ",500,g1\n";
        }
        CQr2InputResult context(qrtest::Services());
        std::string error;
        ASSERT_TRUE(qrtest::ReadCsvTable(path.string(), context, error, 1)) << error;
        context.RuleOptions().m_bFilterFalseAlarms = 1;
        const int g1 = qrtest::ValueCode(context, "G", "g1"), g2 = qrtest::ValueCode(context, "G", "g2");
        ASSERT_GE(std::min(g1, g2), 0);
        const int x = qrtest::FieldIndex(context, "X"), y = qrtest::FieldIndex(context, "Y");
        ASSERT_NE(context.GetFieldAt(y)->GetThenUse(), 0);

        CQrRunContainerFactories factories;
        int usual = -1, odd = -1;
        factories.makeIfThen = [&](CQr2InputResult& c, CQrRunContext&) -> std::unique_ptr<CQrContainer> {
            // The driver has made the fields' conditions by now.
            usual = qrtest::IntervalOf(c, "Y", 10);
            odd = qrtest::IntervalOf(c, "Y", 500);
            auto rules = std::make_unique<CQrEmptyContainer>(&c);
            rules->AddLaw(std::make_unique<qrtest::HandRule>(qrtest::ValueCondition(c, "G", g1),
                                                             qrtest::ValueCondition(c, "Y", usual),
                                                             std::map<int, double>{{odd, 1.0}}),
                          1);
            return rules;
        };
        factories.makeFormula = [&](CQr2InputResult& c, CQrRunContext&,
                                    int) -> std::unique_ptr<CQrContainer> {
            auto laws = std::make_unique<CQrEmptyContainer>(&c);
            auto law = std::make_unique<CQrLinearLaw>(dynamic_cast<CQrQuantityField*>(c.GetFieldAt(x)),
                                                      dynamic_cast<CQrQuantityField*>(c.GetFieldAt(y)), 2, 1);
            if (kind == Law::UnderOtherCondition) law->SetCondition(qrtest::FieldIndex(c, "G"), g2);
            law->accLevel = 0.97;
            laws->AddLaw(std::move(law), 1);
            return laws;
        };
        RunFactoriesScope scope(factories, 1);
        CQrAlgorythm driver(&context);
        ASSERT_GE(std::min(usual, odd), 0);
        ASSERT_NE(usual, odd);
        ASSERT_EQ(driver.Run(), 1);
        CQrDeviationsSummary& s = driver.GetDeviationsSummary();
        if (kind == Law::Applies) {
            EXPECT_EQ(s.GetSize(), 0);
            continue;
        }
        EXPECT_EQ(s.GetSize(), 1);
        if (s.GetSize() != 1) continue;
        EXPECT_EQ(s.GetAtIndex(0).recordNumber, 121u);
        EXPECT_EQ(s.GetAtIndex(0).field, y);
        EXPECT_EQ(s.GetAtIndex(0).level, 1.0);
        EXPECT_EQ(s.GetAtIndex(0).rules, (std::vector<CQrRuleRef>{{0, false}}));
    }
}

TEST(RunDriver, NoGradingBelowProbabilitySixTenths) {
    FixtureF f;
    ASSERT_TRUE(f.ok);
    f.context.Thresholds().probability = 0.55;
    CQrAlgorythm driver(&f.context);
    ASSERT_EQ(driver.Run(), 1);
    EXPECT_EQ(driver.GetDeviationsSummary().GetSize(), 0);
}

}  // namespace
