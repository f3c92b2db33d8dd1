// The driver's outputs on a few tables, compared byte for byte with outputs committed in
// tests/tools/expected/: the overview, the run report, the deviating values and the spelling findings as
// the CSV options write them. A change to the code that is meant to leave the results alone (a move, a
// faster pass) must leave these files alone too. After a change that is meant to change the results, run
// the program with QR_UPDATE_EXPECTED=1 to write the new outputs, and read their difference before
// committing them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/tools/driver_tables.h"
#include "tools/qrdriver/driver_core.h"
#include "tools/tablegen/tablegen.h"

namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every occurrence of `from` in `text` replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The run's outputs as one text; the scratch folder's name is replaced, so that the text does not depend on
// where the table was written.
std::string Outputs(const fs::path& table, QrDriverOptions options, const qrtest::ScratchDir& dir) {
    options.deviationsCsv = (dir / "deviations.csv").string();
    options.spellingCsv = (dir / "spelling.csv").string();
    const QrDriverResult result = QrRunDriver(table.string(), nullptr, options);
    std::string text = "exit " + std::to_string(result.exitCode) + " " + result.error + "\n" + result.report +
                       "== run report\n" + result.runReport + "== deviations.csv\n" +
                       FileText(options.deviationsCsv) + "== spelling.csv\n" + FileText(options.spellingCsv);
    return ReplaceAll(text, dir.path().string(), "<scratch>");
}

// Number characters and the date form are set, so that the outputs do not follow the locale the tests
// run under.
QrDriverOptions Fixed() {
    QrDriverOptions options;
    options.decimal = ".";
    options.thousands = "none";
    options.dateFormat = "yyyy-mm-dd";
    options.workers = 2;
    return options;
}

struct Case {
    const char* name;  // the expected output's file name, without ".txt"
    std::string table;
    QrDriverOptions options;
};

TEST(DriverExpectedOutputs, OutputsEqualTheCommittedOnes) {
    qrtest::ScratchDir dir;
    const fs::path expectedDir = qrtest::TestsDir() / "tools" / "expected";

    fs::copy_file(qrtest::TestsDir().parent_path() / "resources" / "samples" / "staff.csv", dir / "staff.csv");

    qrgen::TableDescription mixed;
    mixed.seed = 4711;
    mixed.records = 12000;
    mixed.errorRate = 0.004;
    mixed.Add("x1: number 1..1000")
        .Add("x2: number 1..1000 empty 0.05")
        .Add("x3: number 1..100 decimals 2")
        .Add("g: category p*3 q r s")
        .Add("h: category u v w")
        .Add("k: category alpha beta gamma delta")
        .Add("z: category m n")
        .Add("s = x1 + x2")
        .Add("p = x3 * x1 if g = p")
        .Add("r = x1 / 4 + 10 noise 0.01")
        .Add("if g = p then h = u")
        .Add("if k = alpha then z = m")
        .Add("misspell k");
    qrgen::WriteTableFiles(mixed, (dir / "mixed.csv").string(), "");
    qrtest::WriteHandTable(dir / "dated.csv", 6000);

    QrDriverOptions staffFour = Fixed();
    staffFour.digits = 4;
    staffFour.thresholds[QrThreshold::MaxConditions] = 3;
    QrDriverOptions datedParts = Fixed();
    datedParts.ruleOptions.push_back({QrRuleOption::StartsWith, 1});
    const std::vector<Case> cases = {
        {"staff", (dir / "staff.csv").string(), Fixed()},
        {"staff-four-digits-three-conditions", (dir / "staff.csv").string(), staffFour},
        {"mixed", (dir / "mixed.csv").string(), Fixed()},
        {"dated-value-parts", (dir / "dated.csv").string(), datedParts},
    };

    const bool update = std::getenv("QR_UPDATE_EXPECTED") != nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string actual = Outputs(c.table, c.options, dir);
        const fs::path expectedFile = expectedDir / (std::string(c.name) + ".txt");
        if (update) {
            fs::create_directories(expectedDir);
            std::ofstream(expectedFile, std::ios::binary) << actual;
            continue;
        }
        ASSERT_TRUE(fs::exists(expectedFile)) << expectedFile << " is missing (QR_UPDATE_EXPECTED=1 writes it)";
        EXPECT_EQ(qrtest::FirstDifference(FileText(expectedFile), actual), "")
            << "the outputs differ from " << expectedFile;
    }
}

}  // namespace
