// The driver's whole analysis end to end: the bundled sample as a text file and as a dBase copy made here
// give the same rules and the same suspected records; the CSV lists and a saved document that lists the
// same results again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/input/dbf_fixture.h"
#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"

namespace {

std::filesystem::path SamplePath() {
    return qrtest::TestsDir().parent_path() / "resources" / "samples" / "staff.csv";
}

std::vector<std::vector<std::string>> ReadCsv(const std::filesystem::path& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        std::stringstream split(line);
        for (std::string cell; std::getline(split, cell, ',');) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// The sample as a dBase file: numbers as numeric columns, the D.M.Y dates as dBase dates, texts as texts.
std::string SampleAsDbf(const std::vector<std::vector<std::string>>& rows) {
    const std::vector<std::string>& names = rows.front();
    std::vector<qrtest::FieldSpec> fields;
    std::vector<char> types;
    for (size_t c = 0; c < names.size(); ++c) {
        bool number = true, date = true;
        size_t width = 1;
        for (size_t r = 1; r < rows.size(); ++r) {
            const std::string& v = c < rows[r].size() ? rows[r][c] : std::string();
            width = std::max(width, v.size());
            number = number && !v.empty() && v.find_first_not_of("0123456789.-") == std::string::npos;
            date = date && v.size() == 10 && v[2] == '.' && v[5] == '.';
        }
        const char type = date ? 'D' : number ? 'N' : 'C';
        types.push_back(type);
        fields.push_back({names[c], type, static_cast<uint8_t>(date ? 8 : width)});
    }
    std::vector<std::string> records;
    for (size_t r = 1; r < rows.size(); ++r) {
        std::string record = " ";
        for (size_t c = 0; c < names.size(); ++c) {
            std::string v = c < rows[r].size() ? rows[r][c] : std::string();
            if (types[c] == 'D' && v.size() == 10) v = v.substr(6, 4) + v.substr(3, 2) + v.substr(0, 2);
            if (types[c] == 'N') v.insert(0, fields[c].length - v.size(), ' ');
            v.resize(fields[c].length, ' ');
            record += v;
        }
        records.push_back(record);
    }
    return qrtest::MakeDbf(fields, records);
}

struct Finding {
    uint32_t record;
    std::string field;
    bool operator==(const Finding&) const = default;
};

std::vector<Finding> Suspected(const QrDriverResult& r) {
    std::vector<Finding> out;
    for (const QrDriverDeviation& d : r.deviations) out.push_back({d.record, d.field});
    for (const QrDriverSpelling& s : r.spelling) out.push_back({s.record, s.field});
    return out;
}

TEST(DriverAnalysis, TheSampleAsTextAndAsDBaseGivesTheSameRulesAndSuspectedRecords) {
    const std::filesystem::path sample = SamplePath();
    ASSERT_TRUE(std::filesystem::exists(sample)) << sample;
    qrtest::ScratchDir dir;
    const std::filesystem::path dbf = dir / "staff.dbf";
    {
        std::ofstream out(dbf, std::ios::binary);
        out << SampleAsDbf(ReadCsv(sample));
    }
    QrDriverOptions options;
    options.deviationsCsv = (dir / "deviations.csv").string();
    options.spellingCsv = (dir / "spelling.csv").string();
    options.saveDocument = (dir / "staff.qnl").string();
    const QrDriverResult text = QrRunDriver(sample.string(), nullptr, options);
    ASSERT_EQ(text.exitCode, 0) << text.error;
    const QrDriverResult base = QrRunDriver(dbf.string(), nullptr);
    ASSERT_EQ(base.exitCode, 0) << base.error;

    ASSERT_TRUE(text.analysed);
    EXPECT_GT(text.ifThenRules, 0);
    EXPECT_GT(text.formulaRules, 0);
    EXPECT_FALSE(Suspected(text).empty()) << "the sample holds planted errors";
    EXPECT_EQ(base.ifThenRules, text.ifThenRules);
    EXPECT_EQ(base.formulaRules, text.formulaRules);
    EXPECT_EQ(Suspected(base), Suspected(text));
    EXPECT_NE(text.runReport.find("RULES"), std::string::npos);
    EXPECT_NE(text.runReport.find("FORMULA RULES:"), std::string::npos);

    // The CSV lists hold a header and one line per finding.
    const auto deviations = ReadCsv(options.deviationsCsv);
    ASSERT_EQ(deviations.size(), text.deviations.size() + 1);
    EXPECT_EQ(deviations[0], (std::vector<std::string>{"record", "field", "value", "level", "rules"}));
    for (size_t i = 0; i < text.deviations.size(); ++i)
        EXPECT_EQ(deviations[i + 1][0], std::to_string(text.deviations[i].record));
    EXPECT_EQ(ReadCsv(options.spellingCsv).size(), text.spelling.size() + 1);

    // The saved document lists the same results.
    const QrDriverResult loaded = QrRunDriver(options.saveDocument, nullptr);
    ASSERT_EQ(loaded.exitCode, 0) << loaded.error;
    EXPECT_EQ(loaded.ifThenRules, text.ifThenRules);
    EXPECT_EQ(loaded.formulaRules, text.formulaRules);
    EXPECT_EQ(Suspected(loaded), Suspected(text));
}

TEST(DriverAnalysis, TheSamplesWrongSalaryBreaksItsFormulaAndIsASuspect) {
    // Salary follows Grade within a few per cent on every record but record 77 (302,300 for grade 3): one
    // formula rule over all records, no copies of it under conditions, and record 77 a suspect.
    const std::filesystem::path sample = SamplePath();
    ASSERT_TRUE(std::filesystem::exists(sample)) << sample;
    const QrDriverResult r = QrRunDriver(sample.string(), nullptr);
    ASSERT_EQ(r.exitCode, 0) << r.error;
    const size_t start = r.runReport.find("FORMULA RULES:");
    ASSERT_NE(start, std::string::npos);
    const std::string formulas = r.runReport.substr(start, r.runReport.find("\nRULES:", start) - start);
    EXPECT_EQ(r.formulaRules, 1) << formulas;
    EXPECT_EQ(formulas.find("If "), std::string::npos) << formulas;
    EXPECT_NE(formulas.find("A = Salary"), std::string::npos) << formulas;
    EXPECT_NE(formulas.find("B = Grade"), std::string::npos) << formulas;
    EXPECT_NE(formulas.find("Deviations (records' serial numbers): \n\t77\n"), std::string::npos) << formulas;
    const auto suspect = std::find_if(r.deviations.begin(), r.deviations.end(),
                                      [](const QrDriverDeviation& d) { return d.record == 77; });
    ASSERT_NE(suspect, r.deviations.end()) << r.runReport;
    EXPECT_EQ(suspect->field, "Salary");
    EXPECT_EQ(suspect->value, "302300");
    EXPECT_GT(suspect->level, 0.99);
}

TEST(DriverAnalysis, RuleKindOptionsReachTheSearch) {
    const std::filesystem::path sample = SamplePath();
    ASSERT_TRUE(std::filesystem::exists(sample)) << sample;
    std::string path, error;
    QrDriverOptions options;
    ASSERT_TRUE(
        QrParseDriverArguments({"--no-linear", "--no-hyperbola", "--no-multiparameters", "--no-percentage",
                                "--no-spelling", "--min-cases", "10", sample.string()},
                               path, options, error))
        << error;
    const QrDriverResult r = QrRunDriver(path, nullptr, options);
    ASSERT_EQ(r.exitCode, 0) << r.error;
    EXPECT_EQ(r.minCases, 10u);
    EXPECT_EQ(r.formulaRules, 0);
    EXPECT_TRUE(r.spelling.empty());
    EXPECT_GT(r.ifThenRules, 0);

    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--probability", "2", "t.csv"},
                                                {"--min-cases", "2", "t.csv"},
                                                {"--rules", "some", "t.csv"},
                                                {"--save-deviations", "t.csv"},
                                                {"--case-limit", "0", "t.csv"}}) {
        QrDriverOptions ignored;
        EXPECT_FALSE(QrParseDriverArguments(bad, path, ignored, error)) << bad[0];
        EXPECT_FALSE(error.empty()) << bad[0];
    }
}

}  // namespace
