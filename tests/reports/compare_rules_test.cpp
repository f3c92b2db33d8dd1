// Compare Rules: the part sizes, the selection passes, the part file's path, the enabling rule, and the
// command on three documents without windows (its report, its clean-up on every way out).
#include "reports/compare_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "reports/report_issuing.h"
#include "common/run_counter.h"
#include "engine/algorythm.h"
#include "output/printtofile.h"
#include "tests/reports/compare_test_support.h"
#include "tests/document/doc_test_support.h"

namespace {

TEST(CompareRulesParts, PartSize) {
    EXPECT_EQ(QrComparePartSize(11, 100), 5u);
    EXPECT_EQ(QrComparePartSize(100, 30), 30u);
    EXPECT_EQ(QrComparePartSize(1, 100), 0u);
}

TEST(CompareRulesParts, ScriptedSelections) {
    QrScriptedRandom first({1, 2, 3, 4, 5, 7});
    std::vector<uint8_t> bytes(6);
    EXPECT_EQ(QrSelectFirstPart(bytes, 3, first.Source()), 3u);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(first.Drawn(), 6u);
    EXPECT_EQ(QrSelectSecondPart(bytes, 3), 3u);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(first.Drawn(), 6u);  // the second pass draws nothing

    QrScriptedRandom sample({2, 4, 1, 6, 3, 5});
    std::vector<uint8_t> b(4, 1);  // cleared before the passes
    EXPECT_EQ(QrSelectSamplePart(b, 3, sample.Source()), 3u);
    EXPECT_EQ(b, (std::vector<uint8_t>{1, 1, 1, 0}));
    EXPECT_EQ(sample.Drawn(), 6u);

    // A part larger than the records takes them all and stops.
    QrScriptedRandom odd({1});
    std::vector<uint8_t> small(2);
    EXPECT_EQ(QrSelectSamplePart(small, 5, odd.Source()), 2u);
}

TEST(CompareRulesParts, DefaultSourceIsTheSameInEveryRun) {
    QrCompareRandom one = QrDefaultCompareRandom(), two = QrDefaultCompareRandom();
    int odd = 0;
    for (int i = 0; i < 1000; ++i) {
        const uint32_t a = one();
        EXPECT_EQ(a, two());
        odd += static_cast<int>(a & 1u);
    }
    EXPECT_GT(odd, 400);
    EXPECT_LT(odd, 600);
}

TEST(CompareRulesParts, SubPaths) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/U/Data/Sales.qnl", "/home/U/Data/Sales_sub.qnl"},
        {"/home/U/Data/Sales.QNL", "/home/U/Data/Sales_sub.qnl"},
        {"/home/U/x", "/home/U/x_sub.qnl"},
        {"/home/U/My.Files/Sales.qnl.bak", "/home/U/My.Files/Sales.qnl.bak_sub.qnl"},
    };
    for (const auto& [path, sub] : cases) {
        EXPECT_EQ(QrCompareSubPath(path), sub);
        EXPECT_NE(QrCompareSubPath(path), path);
        EXPECT_TRUE(QrIsCompareSubPath(sub));
    }
    EXPECT_FALSE(QrIsCompareSubPath("/home/U/Data/Sales.qnl"));
    EXPECT_TRUE(QrIsCompareSubPath("/home/U/Data/SALES_SUB.QNL"));
}

TEST(CompareRulesParts, EnablingTable) {
    const std::vector<std::string> fields{"a", "b"};
    auto doc = [&](bool current, const std::string& path, std::vector<std::string> names, bool busy = false) {
        return QrCompareCandidate{busy, current, path, std::move(names)};
    };
    struct Case {
        const char* what;
        std::vector<QrCompareCandidate> docs;
        bool enabled;
        int other;
    };
    const Case cases[] = {
        {"two alike", {doc(true, "/d/a.qnl", fields), doc(false, "/d/b.qnl", fields)}, true, 1},
        {"three alike",
         {doc(true, "/d/a.qnl", fields), doc(false, "/d/b.qnl", fields), doc(false, "/d/c.qnl", fields)},
         false,
         2},
        {"other busy", {doc(true, "/d/a.qnl", fields), doc(false, "/d/b.qnl", fields, true)}, false, -1},
        {"this busy", {doc(true, "/d/a.qnl", fields, true), doc(false, "/d/b.qnl", fields)}, false, 1},
        {"this a part file", {doc(true, "/d/a_sub.qnl", fields), doc(false, "/d/b.qnl", fields)}, false, 1},
        {"other a part file", {doc(true, "/d/a.qnl", fields), doc(false, "/d/b_SUB.qnl", fields)}, false, -1},
        {"names differ", {doc(true, "/d/a.qnl", fields), doc(false, "/d/b.qnl", {"a", "B"})}, false, 1},
        {"order differs", {doc(true, "/d/a.qnl", fields), doc(false, "/d/b.qnl", {"b", "a"})}, false, 1},
        {"busy third",
         {doc(true, "/d/a.qnl", fields), doc(false, "/d/b.qnl", fields),
          doc(false, "/d/c.qnl", fields, true)},
         true,
         1},
        {"untitled without fields last",
         {doc(true, "/d/a.qnl", fields), doc(false, "/d/b.qnl", fields), doc(false, "", {})},
         true,
         1},
        {"alone", {doc(true, "/d/a.qnl", fields)}, false, -1},
    };
    for (const Case& c : cases) {
        const QrCompareChoice choice = QrChooseCompareRules(c.docs);
        EXPECT_EQ(choice.enabled, c.enabled) << c.what;
        EXPECT_EQ(choice.other, c.other) << c.what;
    }
}

// ---- the command on documents ----------------------------------------------------------------------------

class CompareRulesCommand : public qrtest::DocFixture {
protected:
    // The application as the command sees it: documents it owns, saves through their own save, a save
    // prompt that names a file in the scratch folder or is cancelled.
    class Host : public CQrCompareHost {
    public:
        explicit Host(CompareRulesCommand& test) : m_test(test) {}
        std::vector<CQrDoc*> OpenDocuments() override {
            std::vector<CQrDoc*> docs;
            for (auto& doc : m_test.docs) docs.push_back(doc.get());
            return docs;
        }
        bool SaveDocument(CQrDoc& doc) override {
            std::string path = doc.GetPathName();
            if (path.empty()) {
                if (cancelPrompt) return false;
                path = (m_test.scratch / "named.qnl").string();
            }
            return doc.SaveToFile(path);
        }
        void CloseDocument(CQrDoc& doc) override {
            closed.push_back(doc.GetPathName());
            auto& docs = m_test.docs;
            docs.erase(std::remove_if(docs.begin(), docs.end(), [&](auto& d) { return d.get() == &doc; }),
                       docs.end());
        }
        CQrDoc* OpenDocument(const std::string& path) override {
            auto doc = m_test.NewDoc();
            if (!doc->LoadFromFile(path)) return nullptr;
            m_test.docs.push_back(std::move(doc));
            return m_test.docs.back().get();
        }
        int ShowCompareReport(CQrDoc& sample, CQrDoc&, CQrDoc&,
                              const QrSimilarityReportData& shown) override {
            shownIn = &sample;
            if (failReport) throw std::runtime_error("report failed");
            CQrPrintToString target(nullptr);
            if (!PrintSimilarityReport(target, {}, shown)) return 0;
            report = target.GetText();
            data = shown;
            return 1;
        }
        std::unique_ptr<CQrNullPercentDialog> MakeMatchingProgress() override {
            if (meanwhile) meanwhile();
            return nullptr;
        }

        std::function<void()> meanwhile;  // runs while the comparison matches rules
        bool cancelPrompt = false;
        bool failReport = false;
        std::vector<std::string> closed;
        CQrDoc* shownIn = nullptr;
        std::string report;
        QrSimilarityReportData data;

    private:
        CompareRulesCommand& m_test;
    };

    // A calculated document over a generated table, saved under `name`.qnl unless untitled.
    CQrDoc& AddDoc(const std::string& name, uint64_t seed, bool otherRules, bool untitled = false) {
        auto doc = NewDoc();
        EXPECT_TRUE(BindTable(*doc, qrtest::CompareTableText(seed, 600, otherRules), name + ".csv"));
        EXPECT_EQ(doc->Calculate(), 1);
        if (!untitled) {
            EXPECT_TRUE(doc->SaveToFile((scratch / (name + ".qnl")).string()));
        }
        docs.push_back(std::move(doc));
        return *docs.back();
    }

    static void SetOptions(CQrDoc& doc, int32_t dateComp, int32_t startsWith) {
        doc.GetContext().RuleOptions().m_bDateComp = dateComp;
        doc.GetContext().RuleOptions().m_bStartsWith = startsWith;
    }
    static std::pair<int32_t, int32_t> Options(const CQrDoc& doc) {
        const CQrOptionInfo& options = doc.GetContext().RuleOptions();
        return {options.m_bDateComp, options.m_bStartsWith};
    }
    void ExpectIdle() {
        EXPECT_EQ(g_RunCounter.m_nMode, QrCompareIdle);
        for (auto& doc : docs) EXPECT_FALSE(doc->GetContext().GetComparePart().Runs());
    }
    static int32_t Ratio(const QrSimilarityReportData& data) {
        return QrMatchingRate(data.sample.rules, data.sample.rulesWithoutMatch) * 100 /
               std::max(1, QrMatchingRate(data.second.rules, data.second.rulesWithoutMatch));
    }

    // The document's rule report as the report window writes it (its header names the record count).
    static std::string RuleReport(CQrDoc& doc) {
        if (!doc.HasResults()) return "no results";
        CQrDocPrintContext context(doc.GetContext());
        CQrPrintToString target(&context);
        target.BeginOutput();
        doc.GetResults()->PrintReport(target, nullptr);
        target.EndOutput();
        return target.GetText();
    }

    void TearDown() override { g_RunCounter = CQrRunCounter{}; }

    std::vector<std::unique_ptr<CQrDoc>> docs;
};

TEST_F(CompareRulesCommand, AlikeFilesRateNearOneAndOtherRulesLower) {
    CQrDoc& a = AddDoc("north", 1, false);
    CQrDoc& b = AddDoc("south", 2, false);
    SetOptions(a, 1, 0);
    SetOptions(b, 0, 1);
    Host host(*this);
    ASSERT_EQ(QrRunCompareRules(host, a, QrDefaultCompareRandom()), 1)
        << ::testing::PrintToString(BoxTexts());
    ASSERT_EQ(docs.size(), 3u);
    CQrDoc& a1 = *docs[2];
    EXPECT_EQ(host.shownIn, &b);
    EXPECT_EQ(a.GetPathName(), (scratch / "north_sub.qnl").string());
    EXPECT_EQ(a1.GetPathName(), (scratch / "north.qnl").string());
    EXPECT_TRUE(std::filesystem::exists(scratch / "north_sub.qnl"));
    // K = min(600 / 2, 600): both halves and the sample have 300 records.
    EXPECT_EQ(host.data.first.records, 300u);
    EXPECT_EQ(host.data.second.records, 300u);
    EXPECT_EQ(host.data.sample.records, 300u);
    EXPECT_EQ(a.GetContext().GetLeftOutRecords(), 0u) << "the part file's document has its own results back";
    EXPECT_GT(host.data.second.rules, 0);
    EXPECT_GT(host.data.sample.rules, 0);
    const int32_t alike = Ratio(host.data);
    EXPECT_GE(alike, 80) << host.report;
    EXPECT_NE(host.report.find("in the second sub-file: north_sub\r\n"), std::string::npos) << host.report;
    EXPECT_NE(host.report.find("in this sample of file: south\r\n"), std::string::npos);
    EXPECT_NE(host.report.find("\r\n1.\tg\t"), std::string::npos);
    EXPECT_EQ(Options(a), std::make_pair(1, 0));
    EXPECT_EQ(Options(b), std::make_pair(0, 1));
    EXPECT_EQ(Options(a1), Options(a));
    for (auto& doc : docs) EXPECT_FALSE(doc->IsInComparison());
    ExpectIdle();

    // A second comparison of another pair: the file with other rules rates clearly lower.
    docs.clear();
    CQrDoc& c = AddDoc("east", 3, false);
    CQrDoc& d = AddDoc("west", 4, true);
    Host other(*this);
    ASSERT_EQ(QrRunCompareRules(other, c, QrDefaultCompareRandom()), 1);
    EXPECT_LT(Ratio(other.data), alike - 30) << other.report;
    EXPECT_EQ(other.shownIn, &d);
}

TEST_F(CompareRulesCommand, RatesCountTheTablesRulesAndEveryDocumentKeepsItsOwnResults) {
    CQrDoc& a = AddDoc("north", 1, false);
    CQrDoc& b = AddDoc("south", 2, false);
    const std::string reportA = RuleReport(a), reportB = RuleReport(b);
    ASSERT_NE(reportA.find("Total No. of Records:  600"), std::string::npos) << reportA;
    // A third document, outside the comparison, calculated while the comparison matches rules.
    auto third = NewDoc();
    ASSERT_TRUE(BindTable(*third, qrtest::CompareTableText(7, 600, true), "third.csv"));
    ASSERT_EQ(third->Calculate(), 1);
    const std::string alone = RuleReport(*third);
    std::vector<std::string> meanwhile;
    Host host(*this);
    host.meanwhile = [&] {
        EXPECT_EQ(third->Calculate(), 1);
        meanwhile.push_back(RuleReport(*third));
    };
    ASSERT_EQ(QrRunCompareRules(host, a, QrDefaultCompareRandom()), 1);
    ASSERT_EQ(docs.size(), 3u);
    CQrDoc& a1 = *docs[2];

    // Every rule of a one-condition rule is counted under its If field and its Then field: the table's
    // columns add up to twice the rates' counts.
    const QrSimilarityReportData& data = host.data;
    int32_t rules1 = 0, rules2 = 0, matching = 0;
    for (const QrSimilarityFieldRow& row : data.fields) {
        rules1 += row.rules1;
        rules2 += row.rules2;
        matching += row.matching;
    }
    EXPECT_GT(data.sample.rules, 0);
    EXPECT_EQ(rules1, 2 * data.first.rules) << host.report;
    EXPECT_EQ(rules2, 2 * data.sample.rules) << host.report;
    EXPECT_EQ(matching, 2 * (data.sample.rules - data.sample.rulesWithoutMatch)) << host.report;

    // Afterwards each document shows the results of its whole file, not those of its part.
    EXPECT_EQ(RuleReport(b), reportB);
    EXPECT_EQ(RuleReport(a1), reportA);
    EXPECT_EQ(RuleReport(a), reportA);
    EXPECT_EQ(b.GetPathName(), (scratch / "south.qnl").string());
    EXPECT_FALSE(b.IsModified());
    // The third document read all of its records each time.
    ASSERT_EQ(meanwhile.size(), 2u);
    for (const std::string& report : meanwhile) EXPECT_EQ(report, alone);
    ExpectIdle();
}

// The comparison leaves the user's files as they are: a document its file holds as it is is not written
// again, the only file it adds is the part file beside the first document, which the report names, and
// the sub-files' and the sample's minimum numbers of cases are named when they differ. A document with
// unsaved changes is saved first, as the reopened first file must hold them.
TEST_F(CompareRulesCommand, UnchangedFilesStayUntouchedAndTheReportNamesWhatItWrote) {
    CQrDoc& a = AddDoc("north", 1, false);
    CQrDoc& b = AddDoc("south", 2, false);
    const auto listing = [&] {
        std::map<std::string, std::filesystem::file_time_type> files;
        for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
            files[entry.path().filename().string()] = entry.last_write_time();
        return files;
    };
    const std::filesystem::file_time_type old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* name : {"north.qnl", "south.qnl"}) std::filesystem::last_write_time(scratch / name, old);
    const auto before = listing();
    Host host(*this);
    ASSERT_EQ(QrRunCompareRules(host, a, QrDefaultCompareRandom()), 1);
    auto after = listing();
    const std::string part = (scratch / "north_sub.qnl").string();
    ASSERT_EQ(after.count("north_sub.qnl"), 1u);
    after.erase("north_sub.qnl");
    EXPECT_EQ(after, before) << "no other file added or written";
    EXPECT_NE(host.report.find("The second sub-file was saved as " + part + "\r\n"), std::string::npos)
        << host.report;
    EXPECT_EQ(host.report.find("Minimum number of cases"), std::string::npos) << host.report;

    // B changed since its save, and its rules searched with another minimum: B is saved, and the report
    // says which minimum each side had.
    ASSERT_EQ(docs.size(), 3u);
    docs.erase(docs.begin() + 2);  // A1 leaves; A (now the part file) does not count
    CQrDoc& c = AddDoc("east", 3, false);
    std::filesystem::last_write_time(scratch / "east.qnl", old);
    b.GetContext().Thresholds().minCases = 10;
    b.SetModifiedFlag(true);
    Host again(*this);
    ASSERT_EQ(QrRunCompareRules(again, c, QrDefaultCompareRandom()), 1) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(std::filesystem::last_write_time(scratch / "east.qnl"), old);
    EXPECT_NE(std::filesystem::last_write_time(scratch / "south.qnl"), old) << "the changed document is saved";
    EXPECT_FALSE(b.IsModified());
    EXPECT_NE(again.report.find("Minimum number of cases of a rule: 20 in the sub-files of the First file, 10 in "
                                "the sample of the Second file.\r\n"),
              std::string::npos)
        << again.report;
    ExpectIdle();
}

// The bundled sample's first half (120 records, minimum 10 cases) compared with the whole sample (240
// records, minimum 20 cases): the halves of 60 records find rules with 10 cases, the sample of 60 records
// finds none with 20, so its rate is 0 for that alone. The report says which minimums were used.
TEST_F(CompareRulesCommand, ATableAgainstItsFirstHalfNamesTheDifferentMinimumCases) {
    std::ifstream in(qrtest::TestsDir().parent_path() / "resources" / "samples" / "staff.csv", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    for (int line = 0; line < 121 && at != std::string::npos; ++line) at = text.find('\n', at) + 1;
    auto whole = NewDoc();
    ASSERT_TRUE(BindTable(*whole, text, "staff.csv"));
    auto half = NewDoc();
    ASSERT_TRUE(BindTable(*half, text.substr(0, at), "half.csv"));
    half->GetContext().ComputeDefaultMinimumCases();
    whole->GetContext().ComputeDefaultMinimumCases();
    ASSERT_EQ(half->GetContext().GetRecordCount(), 120u);
    ASSERT_EQ(half->GetContext().Thresholds().minCases, 10u);
    ASSERT_EQ(whole->GetContext().Thresholds().minCases, 20u);
    for (auto* doc : {whole.get(), half.get()}) {
        ASSERT_EQ(doc->Calculate(), 1);
        ASSERT_TRUE(doc->SaveToFile((scratch / (doc == half.get() ? "half.qnl" : "staff.qnl")).string()));
    }
    CQrDoc& a = *half;
    docs.push_back(std::move(whole));
    docs.push_back(std::move(half));
    Host host(*this);
    ASSERT_EQ(QrRunCompareRules(host, a, QrDefaultCompareRandom()), 1);
    EXPECT_EQ(host.data.sample.records, 60u);
    EXPECT_GT(host.data.second.rules, 0) << host.report;
    EXPECT_EQ(host.data.sample.rules, 0) << host.report;
    EXPECT_NE(host.report.find("Minimum number of cases of a rule: 10 in the sub-files of the First file, 20 in "
                               "the sample of the Second file.\r\n"),
              std::string::npos)
        << host.report;
    EXPECT_NE(host.report.find("Second files:  0/"), std::string::npos) << host.report;
    ExpectIdle();
}

TEST_F(CompareRulesCommand, SecondComparisonReplacesThePartFile) {
    CQrDoc& a = AddDoc("north", 1, false);
    AddDoc("south", 2, false);
    Host host(*this);
    ASSERT_EQ(QrRunCompareRules(host, a, QrDefaultCompareRandom()), 1);
    // The reopened first file compares again: the open part file is closed and its file written anew.
    CQrDoc& a1 = *docs[2];
    docs.erase(docs.begin() + 1);  // the sample's document leaves; A1 and the part file's stay
    AddDoc("south2", 5, false);
    // Three qualify no more (the part file does not count): A1 and south2.
    Host again(*this);
    ASSERT_EQ(QrRunCompareRules(again, a1, QrDefaultCompareRandom()), 1);
    EXPECT_EQ(again.closed, (std::vector<std::string>{(scratch / "north_sub.qnl").string()}));
    ExpectIdle();
}

TEST_F(CompareRulesCommand, FailureRestoresOptionsAndMode) {
    CQrDoc& a = AddDoc("north", 1, false);
    CQrDoc& b = AddDoc("south", 2, false);
    SetOptions(a, 1, 1);
    SetOptions(b, 0, 1);
    b.GetContext().HiddenRules().m_bFieldFilter = 1;
    b.GetContext().HiddenRules().m_nFilterField = 2;
    Host host(*this);
    host.failReport = true;
    EXPECT_THROW(QrRunCompareRules(host, a, QrDefaultCompareRandom()), std::runtime_error);
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_EQ(Options(a), std::make_pair(1, 1));
    EXPECT_EQ(Options(b), std::make_pair(0, 1));
    EXPECT_EQ(Options(*docs[2]), std::make_pair(1, 1));
    for (auto& doc : docs) EXPECT_FALSE(doc->IsInComparison());
    ExpectIdle();

    // The report of the three documents keeps a user's field filter.
    CQrPrintToString target(nullptr);
    ASSERT_TRUE(PrintSimilarityReport(target, {}, *docs[2], b, a));
    EXPECT_EQ(b.GetContext().HiddenRules().m_bFieldFilter, 1);
    EXPECT_EQ(b.GetContext().HiddenRules().m_nFilterField, 2);
    EXPECT_EQ(docs[2]->GetContext().HiddenRules().m_bFieldFilter, 0);
}

TEST_F(CompareRulesCommand, CancelledSavePromptStopsAndClosesNothing) {
    CQrDoc& a = AddDoc("north", 1, false, true);
    AddDoc("south", 2, false);
    Host host(*this);
    host.cancelPrompt = true;
    EXPECT_EQ(QrRunCompareRules(host, a, QrDefaultCompareRandom()), 0);
    EXPECT_EQ(docs.size(), 2u);
    EXPECT_TRUE(host.closed.empty());
    EXPECT_TRUE(a.GetPathName().empty());
    EXPECT_EQ(host.shownIn, nullptr);
    ExpectIdle();
}

TEST_F(CompareRulesCommand, NotEnabledDoesNothing) {
    CQrDoc& a = AddDoc("north", 1, false);
    Host host(*this);
    EXPECT_EQ(QrRunCompareRules(host, a, QrDefaultCompareRandom()), 0);
    EXPECT_EQ(docs.size(), 1u);
    EXPECT_EQ(a.GetPathName(), (scratch / "north.qnl").string());
}

TEST_F(CompareRulesCommand, GuardedDocumentRefusesToClose) {
    CQrDoc& a = AddDoc("north", 1, false);
    a.SetInComparison(true);
    EXPECT_FALSE(a.CanClose());
    a.SetInComparison(false);
    EXPECT_TRUE(a.CanClose());
}

}  // namespace
