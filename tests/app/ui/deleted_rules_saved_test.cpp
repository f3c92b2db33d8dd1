// Rules deleted through Edit > Display Rule Options stay deleted in the document's file: on the bundled
// sample, the rules of the If field City for the Then field Postcode are deleted on the "Delete Rules" page,
// the document is saved with File > Save, closed and opened again, and it shows what it showed when it was
// saved: the same rule report, the same deviations with the same levels, and City still deleted on the
// page.
#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/wx.h>

#include <map>
#include <string>
#include <utility>

#include "common/environment.h"
#include "tests/support/analysed_sample.h"
#include "tests/app/ui/document_commands.h"
#include "app/ui/app.h"
#include "app/ui/document.h"
#include "app/ui/main_frame.h"
#include "common/message_sink.h"
#include "common/services.h"
#include "common/ui/commands.h"
#include "engine/algorythm.h"
#include "input/input_result.h"
#include "tests/support/modal_hook.h"
#include "reports/ui/deviation_index_pane.h"
#include "reports/ui/deviation_report_frame.h"
#include "reports/ui/rule_options_sheet.h"
#include "reports/ui/rule_report_frame.h"
#include "tests/support/gui_pump.h"
#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"

namespace {

using qrtest::ModalDialogAnswers;

using Deviations = qrtest::ShownDeviations;

// What the user sees of a document's results.
struct Seen {
    std::string rules;       // the rule report's text
    std::string deviations;  // the deviation report's count
    Deviations summary;
};

class DeletedRulesSaved : public qrtest::DocumentCommandsTest {
protected:
    int FieldNamed(const std::string& name) const {
        const CQr2InputResult& context = doc->Core().GetContext();
        for (int f = 0; f < context.GetFieldCount(); ++f)
            if (context.GetFieldAt(f)->GetName() == name) return f;
        return -1;
    }
    Seen Look() const {
        Seen seen;
        if (CQrResultsSplitFrame* frame = QrFindRuleReportFrame(*doc))
            seen.rules = frame->GetRulesPane()->GetReportText().GetText();
        if (CQrNewResultsSplitFrame* frame = QrFindDeviationFrame(*doc))
            seen.deviations = frame->GetNewIndexPane()->Model()->GetCountText();
        seen.summary = Shown();
        return seen;
    }
    // Whether the hidden-rules table lists the If field under the Then field as deleted.
    bool Deleted(int then, int ifField) const {
        int state = 1;
        const bool listed = doc->Core().GetContext().HiddenRules().FindShownFlag(
            static_cast<uint16_t>(then), static_cast<uint16_t>(ifField), state);
        return listed && state == 0;
    }
};

TEST_F(DeletedRulesSaved, ADocumentSavedAfterDeletingRulesOpensShowingWhatItShowed) {
    std::string error;
    doc = qrtest::OpenAnalysedSample(scratch.path(), error);
    ASSERT_NE(doc, nullptr) << error;
    ASSERT_TRUE(doc->Core().HasResults());
    const std::string path = doc->GetFilename().utf8_string();
    const int postcode = FieldNamed("Postcode"), city = FieldNamed("City");
    ASSERT_GE(postcode, 0);
    ASSERT_GE(city, 0);
    const Seen before = Look();

    ASSERT_NO_FATAL_FAILURE(DeleteRules("Postcode", "City"));
    ASSERT_TRUE(Deleted(postcode, city));
    const Seen saved = Look();
    ASSERT_FALSE(saved.rules.empty());
    ASSERT_NE(saved.rules, before.rules) << "deleting the rules changed the rule report";
    ASSERT_NE(saved.summary, before.summary) << "deleting the rules changed the deviations";
    ASSERT_TRUE(doc->IsModified());
    Command(qrcmd::kFileSave);
    ASSERT_FALSE(doc->IsModified());

    QrApp()->GetDocManager()->CloseDocuments(true);
    qrtest::PumpEvents();
    doc = QrApp()->OpenDocumentFile(path);
    qrtest::PumpEvents(50);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->Core().HasResults());
    EXPECT_TRUE(Deleted(postcode, city)) << "City is still deleted for Postcode on the Delete Rules page";
    const Seen reopened = Look();
    EXPECT_EQ(reopened.rules, saved.rules);
    EXPECT_EQ(reopened.deviations, saved.deviations);
    EXPECT_EQ(reopened.summary, saved.summary);
    EXPECT_FALSE(doc->IsModified());
}

// The driver reads a document saved after Delete Rules, with 5 rules on a page of the rule report, as the
// application shows it: the rules the application keeps (all of them, not the page), and the deviations of
// the deviation report with their levels and with the rules they break, none of the deleted ones.
TEST_F(DeletedRulesSaved, TheDriverReadsTheSavedDocumentAsTheApplicationShowsIt) {
    std::string error;
    doc = qrtest::OpenAnalysedSample(scratch.path(), error);
    ASSERT_NE(doc, nullptr) << error;
    const std::string path = doc->GetFilename().utf8_string();
    const int rulesBefore = doc->Core().GetResults()->GetTotalIndexedRuleCount();
    ASSERT_NO_FATAL_FAILURE(DeleteRules("Postcode", "City"));
    ASSERT_NO_FATAL_FAILURE(RulesPerPage("5"));
    ASSERT_EQ(doc->Core().GetContext().ReportWords()[kWordMaxDisplay], 5);
    Command(qrcmd::kFileSave);
    ASSERT_FALSE(doc->IsModified());

    // What the application shows: its rule index, and the deviation report's entries.
    QrApp()->GetDocManager()->CloseDocuments(true);
    qrtest::PumpEvents();
    doc = QrApp()->OpenDocumentFile(path);
    qrtest::PumpEvents(50);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->Core().HasResults());
    CQrResultsSplitFrame* ruleReport = QrFindRuleReportFrame(*doc);
    ASSERT_NE(ruleReport, nullptr);
    const int shownRules = doc->Core().GetResults()->GetTotalIndexedRuleCount();
    ASSERT_LT(shownRules, rulesBefore) << "the deleted rules are not shown";
    ASSERT_GT(shownRules, 5);
    const Deviations shown = Shown();
    ASSERT_FALSE(shown.empty());
    CQrNewResultsSplitFrame* deviationReport = QrFindDeviationFrame(*doc);
    ASSERT_NE(deviationReport, nullptr);
    EXPECT_NE(deviationReport->GetNewIndexPane()->Model()->GetCountText().find(std::to_string(shown.size())),
              std::string::npos);
    std::map<std::pair<uint32_t, std::string>, double> application;
    const CQr2InputResult& context = doc->Core().GetContext();
    for (const auto& [key, level] : shown) application[{key.first, context.GetFieldAt(key.second)->GetName()}] = level;

    // What the driver prints of the same file.
    const QrDriverResult driver = QrRunDriver(path, nullptr);
    QrEnvironment::Process().profile.Set(&QrApp()->GetProfile());
    ASSERT_EQ(driver.exitCode, 0) << driver.error;
    EXPECT_EQ(driver.ifThenRules + driver.formulaRules, shownRules);
    std::map<std::pair<uint32_t, std::string>, double> listed;
    for (const QrDriverDeviation& d : driver.deviations) {
        listed[{d.record, d.field}] = d.level;
        EXPECT_FALSE(d.rules.empty()) << "record " << d.record << " " << d.field << " names no rule";
    }
    EXPECT_EQ(listed, application);
    // Every rule is in the driver's report, numbered 1 to the last, not only the page of 5.
    for (int n : {1, 6, shownRules})
        EXPECT_NE(driver.runReport.find(std::to_string(n) + ")"), std::string::npos) << n;
    EXPECT_EQ(driver.runReport.find(std::to_string(shownRules + 1) + ")"), std::string::npos);
}

}  // namespace
