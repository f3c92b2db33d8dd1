// The document's results database export after a run, through the real table server: output target 4,
// the deviation export, and what the user is told when an export fails.

#include <map>
#include <set>

#include "common/run_counter.h"
#include "engine/algorythm.h"
#include "engine/deviations_summary.h"
#include "engine/quality_law.h"
#include "input/input_result.h"
#include "laws/law_container.h"
#include "output/output_services.h"
#include "output/printui.h"
#include "reports/report_issuing.h"
#include "tests/document/doc_test_support.h"
#include "tests/output/print_fakes.h"
#include "tests/support/built_files.h"
#include "tests/support/test_support.h"

namespace qrtest {
namespace {

// Cells come back as text, so callers either convert them with stoi or stod or compare them with
// to_string results.
std::vector<std::vector<std::string>> Rows(const std::filesystem::path& file, const std::string& sql) {
    return SqliteRows(file, sql);
}

// The number of single conditions of a rule side (the always-true side counts as one).
int PartCount(const CQrCondition* side) {
    // Never returns less than 1, so a side without conditions cannot turn the product of both
    // sides' counts into zero.
    return !side || side->GetCount() == 0 ? 1 : side->GetCount();
}

// Runs each test on a freshly calculated document whose issuer talks to the table server program.
// A test sets the target and file in the document's context or passes the file directly, lets the
// issuer export, then reads the file back with SQL and the shown messages with BoxTexts.
class DatabaseExport : public DocFixture {
protected:
    void SetUp() override {
        m_doc = CalculatedDoc();
        m_issuer = std::make_unique<CQrReportIssuer>(*m_doc);
        m_issuer->SetOutputClientFactory(QrTabrixOutputClientFactory(qrtest::BuiltFile("tabrix")));
    }
    std::filesystem::path m_file = scratch / "results.sqlite";
    std::unique_ptr<CQrDoc> m_doc;
    // Built on a reference to the document, so it is declared after m_doc: members are destroyed
    // in reverse order and the issuer goes first.
    std::unique_ptr<CQrReportIssuer> m_issuer;
};

// Each combination of a Then and an If condition gives a line, once for the rule and once more for
// each alternative: one Then condition, two If conditions and one alternative give 1 * 2 * (1 + 1)
// = 4 lines.
TEST_F(DatabaseExport, OutputTargetWritesOneLinePerConditionOfEachRule) {
    CQr2InputResult& context = m_doc->GetContext();
    context.SetOutputTarget(4);
    context.SetOutputFile(m_file.string());
    m_issuer->ServeOutputTarget();
    // A failed export would show a message, so this is checked before the file is read.
    EXPECT_TRUE(BoxTexts().empty());

    const CQrContainer* rules = m_doc->GetResults()->GetIfThenContainer();
    ASSERT_TRUE(rules);
    ASSERT_GT(rules->GetSize(), 0);
    // The checks below address the columns by position: 0 RuleNum, 1 ThenField, 2 Probability, 3
    // Cases.
    const auto lines = Rows(m_file,
                            "SELECT RuleNum, ThenField, Probability, Cases "
                            "FROM [QR If-Then Rules (one condition in line)]");
    std::map<int, int> linesOfRule;
    for (const auto& line : lines) ++linesOfRule[std::stoi(line[0])];
    // Rule numbers in the database start at 1, container indexes at 0, hence the i + 1 below. A
    // rule without lines reads as 0 from the map and fails the count check.
    for (int i = 0; i < rules->GetSize(); ++i) {
        const auto* rule = dynamic_cast<const CQrQualityLaw*>(rules->GetLaw(i));
        ASSERT_TRUE(rule);
        const int thenParts = PartCount(rule->GetThenCondition().get());
        const int ifParts = PartCount(rule->GetIfCondition().get());
        EXPECT_EQ(linesOfRule[i + 1], thenParts * ifParts * (1 + rule->GetAlternativeCount()))
            << "rule " << i + 1;
        for (const auto& line : lines) {
            if (std::stoi(line[0]) != i + 1) continue;
            // The probability has gone through text, so it is compared with a tolerance; the case
            // count is a whole number and must match exactly.
            EXPECT_NEAR(std::stod(line[2]), rule->accLevel, 1e-6);
            EXPECT_EQ(line[3], std::to_string(rule->caseCount));
            const CQrField* thenField = rule->GetThenCondition()->GetField();
            // Only with a single Then condition is it certain which field a line must name.
            if (thenParts == 1 && thenField) {
                EXPECT_EQ(line[1], thenField->GetName());
            }
        }
    }
    // Every field and every view are there.
    EXPECT_EQ(Rows(m_file, "SELECT count(*) FROM [QR Fields]")[0][0],
              std::to_string(context.GetFieldCount() + 1));
    // sqlite_master is SQLite's own list of the schema, so this counts the views the export
    // created.
    EXPECT_EQ(Rows(m_file, "SELECT count(*) FROM sqlite_master WHERE type = 'view'")[0][0], "5");
}

// After Compare Rules ran once in the program, a rule its matching did not mark valid stays out of the
// rule table; before, every rule goes in.
TEST_F(DatabaseExport, AfterACompareInvalidRulesAreLeftOut) {
    CQrContainer* rules = m_doc->GetResults()->GetIfThenContainer();
    ASSERT_TRUE(rules && rules->GetSize() > 1);
    auto* first = dynamic_cast<CQrQualityLaw*>(rules->GetLaw(0));
    ASSERT_TRUE(first);
    for (int i = 0; i < rules->GetSize(); ++i)
        if (auto* rule = dynamic_cast<CQrQualityLaw*>(rules->GetLaw(i))) rule->valid = 1;
    // With every other rule set to valid just before, this is the only one that can be left out,
    // whatever the calculation had stored in the flags.
    first->valid = 0;
    CQr2InputResult& context = m_doc->GetContext();
    context.SetOutputTarget(4);
    context.SetOutputFile(m_file.string());
    // The counter is global to the program, so its mode is put back after the loop. The loop uses
    // EXPECT only, because a failing ASSERT would return before that.
    const int32_t mode = g_RunCounter.m_nMode;
    for (const int32_t state : {int32_t(QrCompareNotOffered), int32_t(QrCompareIdle)}) {
        // Each pass must read its own export and not the rows of the pass before. With 5 rules the
        // first pass expects 5 rows, the second 4 and no rule 1.
        std::filesystem::remove(m_file);
        g_RunCounter.m_nMode = state;
        m_issuer->ServeOutputTarget();
        const auto numbers = Rows(m_file, "SELECT RuleNum FROM [QR IfThen Rules]");
        bool hasFirst = false;
        for (const auto& row : numbers) hasFirst |= row[0] == "1";
        EXPECT_EQ(hasFirst, state == QrCompareNotOffered) << state;
        EXPECT_EQ(numbers.size(), size_t(rules->GetSize()) - (state == QrCompareNotOffered ? 0 : 1)) << state;
    }
    g_RunCounter.m_nMode = mode;
}

TEST_F(DatabaseExport, DeviationExportHoldsTheShownDeviatingRecords) {
    ASSERT_TRUE(m_issuer->ExportToAccess(QrDaoExportKind::Deviations, m_file.string()));
    const CQrDeviationsSummary& summary = m_doc->GetResults()->GetDeviationsSummary();
    std::set<std::string> shown;
    size_t entries = 0;  // a record may deviate in several fields, each its own entry
    for (int j = 0; j < summary.GetShownCount(); ++j) {
        // An entry whose first rule number is negative is expected neither among the exported
        // records nor in the value count.
        if (summary.GetAtIndex(j).GetFirstRuleNumber() < 0) continue;
        shown.insert(std::to_string(summary.GetAtIndex(j).recordNumber));
        ++entries;
    }
    // Two empty sets would be equal and prove nothing.
    ASSERT_FALSE(shown.empty());
    std::set<std::string> exported;
    for (const auto& row : Rows(m_file, "SELECT DISTINCT RecordNum FROM [QR Deviations (one field in line)]"))
        exported.insert(row[0]);
    EXPECT_EQ(exported, shown);
    const auto values = Rows(m_file, "SELECT count(*) FROM [QR Devation Values]");
    // Each entry carries one value per field of the document: 3 entries in a document of 5 fields
    // give 15 rows.
    EXPECT_EQ(values[0][0], std::to_string(entries * size_t(m_doc->GetContext().GetFieldCount())));
}

TEST_F(DatabaseExport, FailuresAreShownAfterTheWorker) {
    // The server's message for a file that is no database; the file keeps its bytes.
    std::ofstream(m_file) << "notes";
    // The stream above is a temporary, closed at the end of its statement, so the five bytes are
    // on disk before the server opens the file.
    EXPECT_FALSE(m_issuer->ExportResultsToAccess(m_file.string()));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"file is not a database"});
    EXPECT_EQ(ReadFileBytes(m_file), (std::vector<uint8_t>{'n', 'o', 't', 'e', 's'}));

    // A failure without a message of its own (no spelling finding to export).
    sink.Clear();
    // Without the text file in the way, the missing findings are the only cause left for the
    // failure.
    std::filesystem::remove(m_file);
    ASSERT_EQ(m_doc->GetResults()->GetSpellingFindings().GetSize(), 0);
    EXPECT_FALSE(m_issuer->ExportToAccess(QrDaoExportKind::Spelling, m_file.string()));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The printing was not completed."});

    // A server that cannot be started.
    sink.Clear();
    // The path names no program; the expected message is built from the same path.
    m_issuer->SetOutputClientFactory(QrTabrixOutputClientFactory((scratch / "none").string()));
    EXPECT_FALSE(m_issuer->ExportResultsToAccess(m_file.string()));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{QrDaoCannotOpenText((scratch / "none").string())});
}

// The results database as the output target: a file a loaded document names is confirmed in the save
// dialog opened on it (Cancel exports nothing); without one the dialog proposes the document's name with
// the target's extension and refuses the data file.
TEST_F(DatabaseExport, TheTargetsFileIsConfirmedOrProposedAndNeverTheData) {
    CQr2InputResult& context = m_doc->GetContext();
    const std::filesystem::path document = scratch / "t7.qnl";
    // The proposed name is made from this path: t7.qnl becomes t7.sqlite or t7.db in the same
    // folder.
    m_doc->SetPathName(document.string());
    for (const auto& [target, extension] : {std::pair{QrTargetSqlite, "sqlite"}, std::pair{QrTargetDb, "db"}}) {
        SCOPED_TRACE(extension);
        sink.Clear();
        const std::filesystem::path named = scratch / (std::string("named.") + extension);
        context.SetOutputTarget(target);
        context.SetOutputFile(named.string());
        context.SetOutputFileFromDocument(true);
        qrtest::RecordingPrintUi ui(m_doc->GetServices());
        m_issuer->ServeOutputTarget();
        // No answer has been set yet, so this prompt counts as cancelled: no file appears and the
        // general message is shown.
        ASSERT_EQ(ui.prompts.size(), 1u);
        EXPECT_EQ(ui.prompts[0].startPath, named.string());
        EXPECT_EQ(ui.prompts[0].extension, extension);
        EXPECT_FALSE(std::filesystem::exists(named));
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The printing was not completed."});

        sink.Clear();
        ui.answers = {named.string()};
        m_issuer->ServeOutputTarget();
        // The prompts add up over both calls, so the second call's prompt is at index 1.
        EXPECT_EQ(ui.prompts.at(1).startPath, named.string());
        EXPECT_FALSE(Rows(named, "SELECT RuleNum FROM [QR If-Then Rules (one condition in line)]").empty());
        EXPECT_TRUE(BoxTexts().empty()) << BoxTexts().front();

        context.SetOutputFile("");
        const std::filesystem::path chosen = scratch / (std::string("chosen.") + extension);
        ui.prompts.clear();
        // The first answer is the data file, which is refused with one message, and the dialog
        // asks again; the second is accepted. That makes two prompts and one message.
        ui.answers = {(scratch / "sales.txt").string(), chosen.string()};
        m_issuer->ServeOutputTarget();
        ASSERT_EQ(ui.prompts.size(), 2u);
        EXPECT_EQ(ui.prompts[0].startName, (scratch / (std::string("t7.") + extension)).string());
        ASSERT_EQ(BoxTexts().size(), 1u);
        EXPECT_NE(BoxTexts()[0].find("is a file of the data"), std::string::npos) << BoxTexts()[0];
        EXPECT_TRUE(std::filesystem::exists(chosen));
        EXPECT_EQ(context.GetOutputFile(), chosen.string());
    }
}

// The save dialog of command 32850 in the document's services: answers a fixed name and keeps what it was
// asked.
class ChoosingPrintUi : public CQrPrintUi {
public:
    ChoosingPrintUi(QrServices& services, std::string answer) : m_services(services), m_answer(std::move(answer)) {
        QrOutputServices::Of(m_services).printUi.Set(this);
    }
    // Clears the registration and does not bring back an earlier dialog, so two of these must not
    // overlap in lifetime.
    ~ChoosingPrintUi() override { QrOutputServices::Of(m_services).printUi.Set(nullptr); }
    std::string PromptForSaveFileName(const std::string& startName, const std::string&,
                                      const std::string& filter, const std::string& extension) override {
        asked.push_back(startName + "|" + filter + "|" + extension);
        return m_answer;
    }
    std::vector<std::string> asked;

private:
    QrServices& m_services;
    std::string m_answer;
};

TEST_F(DatabaseExport, CommandAsksForTheFileStoresItAndExports) {
    m_doc->SetModifiedFlag(false);  // the run's results saved
    {
        ChoosingPrintUi cancelled(m_doc->GetServices(), "");
        EXPECT_EQ(m_issuer->ExportReportToAccessFile(), 0);
        // The recorded text joins name, filter and extension with bars. The filter itself ends in
        // two bars, so the third one before "sqlite" is the joint.
        EXPECT_EQ(cancelled.asked,
                  std::vector<std::string>{"report.sqlite|SQLite database (*.sqlite;*.db)|*.sqlite;*.db|All "
                                           "Files(*.*)|*.*|||sqlite"});
        EXPECT_FALSE(m_doc->IsModified());
    }
    // Created only after the block above has ended, since the cancelled dialog's destructor would
    // otherwise unregister this one.
    ChoosingPrintUi chosen(m_doc->GetServices(), m_file.string());
    EXPECT_EQ(m_issuer->ExportReportToAccessFile(), 1);
    // The flag was cleared at the start and a cancelled dialog left it so; the change comes from
    // this call.
    EXPECT_TRUE(m_doc->IsModified());
    EXPECT_EQ(m_doc->GetContext().GetOutputFile(), m_file.string());
    EXPECT_FALSE(Rows(m_file, "SELECT * FROM [QR IfThen Rules]").empty());
    EXPECT_FALSE(m_doc->IsBusy());
}

}  // namespace
}  // namespace qrtest
