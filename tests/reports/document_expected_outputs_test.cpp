// The document's run on the sample table, compared byte for byte with outputs committed in
// tests/reports/expected/: the run report with its field index and the explanation of every deviating record
// of the deviation summary, as the document prints them. A change meant to leave the results alone must
// leave these files alone; after a change meant to change them, run the program with QR_UPDATE_EXPECTED=1
// and read the difference before committing the new files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/algorythm.h"
#include "engine/deviations_summary.h"
#include "input/input_result.h"
#include "output/printtofile.h"
#include "reports/report_issuing.h"
#include "tests/document/doc_test_support.h"

namespace {

namespace fs = std::filesystem;
using qrtest::DocFixture;

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AppExpectedOutputs : public DocFixture {};

TEST_F(AppExpectedOutputs, TheSampleRunPrintsTheCommittedReports) {
    auto doc = NewDoc();
    ASSERT_TRUE(BindTable(*doc, FileText(qrtest::TestsDir().parent_path() / "resources" / "samples" / "staff.csv"),
                          "staff.csv"));
    ASSERT_EQ(doc->Calculate(), 1);
    ASSERT_TRUE(doc->HasResults());

    CQrDocPrintContext context(doc->GetContext());
    CQrPrintToString target(&context);
    target.BeginOutput();
    ASSERT_EQ(doc->GetResults()->PrintReport(target, &target), 1);
    CQrDeviationsSummary& summary = doc->GetResults()->GetDeviationsSummary();
    for (int i = 0; i < summary.GetSize(); ++i) doc->GetResults()->PrintDeviationExplanation(target, summary[i]);
    target.EndOutput();
    std::string actual = target.GetText();
    const std::string folder = scratch.path().string();
    for (size_t at = actual.find(folder); at != std::string::npos; at = actual.find(folder, at))
        actual.replace(at, folder.size(), "<scratch>");

    const fs::path expected = qrtest::TestsDir() / "reports" / "expected" / "staff-run.txt";
    if (std::getenv("QR_UPDATE_EXPECTED") != nullptr) {
        fs::create_directories(expected.parent_path());
        std::ofstream(expected, std::ios::binary) << actual;
        return;
    }
    ASSERT_TRUE(fs::exists(expected)) << expected << " is missing (QR_UPDATE_EXPECTED=1 writes it)";
    EXPECT_TRUE(FileText(expected) == actual) << "the document's reports differ from " << expected;
}

}  // namespace
