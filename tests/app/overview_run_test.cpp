// "&Overview" without windows: the document reads its table and issues the Overview, which sees the fields'
// classes, their levels of uniformity for several minimum numbers of cases, and the "<Empty>" class that
// counts in the percentages but never in the level.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "output/printtofile.h"
#include "reports/overview_model.h"
#include "tests/document/doc_test_support.h"

namespace qrtest {
namespace {

// Services that take what the Overview would show when it is issued.
class OverviewServices : public CQrDocServices {
public:
    int IssueOverview(CQrDoc& doc) override {
        ++issued;
        const CQrContextOverviewSource source(doc.GetContext());
        levels.clear();
        for (int f = 0; f < source.GetFieldCount(); ++f) {
            levels[source.GetFieldName(f)] = source.GetUniformityLevel(f);
            participating[source.GetFieldName(f)] = source.IsParticipating(f);
        }
        // The block of "Shape" with its classes by value.
        for (int f = 0; f < source.GetFieldCount(); ++f) {
            if (source.GetFieldName(f) != "Shape") continue;
            CQrTrendRptSorter sorter;
            sorter.SortValues(source, f, {qroverview::kKeyValue});
            CQrPrintToString target(nullptr);
            QrWriteFieldOverview(source, f, sorter, target, 1);
            shape = target.GetText();
        }
        return 1;
    }
    int issued = 0;
    std::map<std::string, int> levels;
    std::map<std::string, bool> participating;
    std::string shape;
};

using OverviewRunTest = DocFixture;

TEST_F(OverviewRunTest, LevelsOfUniformityFollowTheMinimumNumberOfCases) {
    // 100 records: Colour 50 / 30 / 20; Shape 40 / 40 and 20 empty; Quarter 25 each; Id one value.
    std::string text = "Colour,Shape,Quarter,Id\n";
    for (int r = 0; r < 100; ++r) {
        text += r < 50 ? "red" : (r < 80 ? "blue" : "green");
        text += r % 5 == 0 ? "," : (r % 5 < 3 ? ",round" : ",square");
        text += ",q" + std::to_string(r % 4) + ",same\n";
    }
    const struct {
        uint32_t minCases;
        int colour;
    } cases[] = {{20, 13}, {25, 17}, {60, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minCases);
        auto doc = NewDoc();
        OverviewServices services;
        doc->SetServices(&services);
        ASSERT_TRUE(BindTable(*doc, text, "t" + std::to_string(c.minCases) + ".txt"));
        doc->GetContext().Thresholds().minCases = c.minCases;
        ASSERT_EQ(doc->RunOverview(), 1);
        ASSERT_EQ(services.issued, 1);
        EXPECT_EQ(services.levels["Colour"], c.colour);
        EXPECT_FALSE(services.participating["Id"]);  // one value: no part in the Overview
        EXPECT_TRUE(services.participating["Shape"]);
        if (c.minCases == 20) {
            EXPECT_EQ(services.levels["Quarter"], 6);
            // (40² + 40²) / 2 / 100 + 0.5: the empty class is left out of the level.
            EXPECT_EQ(services.levels["Shape"], 16);
            EXPECT_NE(services.shape.find("\t20.000\t\t\t20\t\t\t<Empty>"), std::string::npos)
                << services.shape;
            EXPECT_LT(services.shape.find("<Empty>"), services.shape.find("round"));
        }
        doc->SetServices(nullptr);
    }
}

TEST_F(OverviewRunTest, WithResultsItShowsTheAnalysedRecordsAndKeepsTheResults) {
    // The levels a document without results finds by reading the table.
    auto fresh = NewDoc();
    OverviewServices read;
    fresh->SetServices(&read);
    ASSERT_TRUE(BindTable(*fresh, ResultsTableText()));
    ASSERT_EQ(fresh->RunOverview(), 1);
    ASSERT_FALSE(read.levels.empty());
    fresh->SetServices(nullptr);

    auto analysed = CalculatedDoc();
    const std::filesystem::path path = scratch / "analysed.qnl";
    ASSERT_TRUE(analysed->SaveToFile(path.string()));
    auto reopened = NewDoc();
    ASSERT_TRUE(reopened->LoadFromFile(path.string()));
    ASSERT_TRUE(reopened->HasResults());
    for (CQrDoc* doc : {analysed.get(), reopened.get()}) {
        SCOPED_TRACE(doc == analysed.get() ? "after the run" : "reopened");
        const int rules = doc->GetRuleCount();
        const int deviations = doc->GetDeviationCount();
        OverviewServices services;
        doc->SetServices(&services);
        EXPECT_EQ(doc->RunOverview(), 1);
        EXPECT_EQ(services.issued, 1);
        EXPECT_EQ(services.levels, read.levels);
        ASSERT_TRUE(doc->HasResults());
        EXPECT_EQ(doc->GetRuleCount(), rules);
        EXPECT_EQ(doc->GetDeviationCount(), deviations);
        EXPECT_FALSE(doc->IsBusy());
        doc->SetServices(nullptr);
    }
}

}  // namespace
}  // namespace qrtest
