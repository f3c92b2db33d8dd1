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

#include "tests/support/analysed_sample.h"
#include "tests/app/ui/document_commands.h"
#include "app/ui/app.h"
#include "app/ui/document.h"
#include "app/ui/main_frame.h"
#include "common/message_sink.h"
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

}  // namespace
