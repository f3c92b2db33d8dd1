// The user's work on a document is kept. On the bundled sample, analysed and opened with its reports, the
// commands go through the main window as the menus send them: "&Overview" leaves the results, the report
// windows and the file as they were; a run writes nothing, enables Save and makes closing ask; every kind of
// changed setting enables Save; a setting changed before a run comes back with that run's results after Save
// and a new opening; and deleting the rules of an If field for a Then field leaves the deviation report with
// exactly the deviations of the rules kept.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/wx.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/analysed_sample.h"
#include "tests/app/ui/document_commands.h"
#include "app/input_commands.h"
#include "app/ui/app.h"
#include "app/ui/document.h"
#include "app/ui/input_sheet.h"
#include "app/ui/input_view.h"
#include "app/ui/main_frame.h"
#include "app/ui/rule_type_page.h"
#include "common/message_sink.h"
#include "common/ui/commands.h"
#include "engine/algorythm.h"
#include "engine/quality_law.h"
#include "input/input_result.h"
#include "tests/support/modal_hook.h"
#include "reports/ui/deviation_index_pane.h"
#include "reports/ui/deviation_report_frame.h"
#include "reports/ui/overview_frame.h"
#include "reports/ui/rule_options_sheet.h"
#include "reports/ui/rule_report_frame.h"
#include "tests/support/gui_pump.h"
#include "tests/support/test_support.h"

namespace {

using qrtest::ModalDialogAnswers;

using Deviations = qrtest::ShownDeviations;

class DocumentWorkTest : public qrtest::DocumentCommandsTest {
protected:
    void Open() {
        std::string error;
        doc = qrtest::OpenAnalysedSample(scratch.path(), error);
        ASSERT_NE(doc, nullptr) << error;
        ASSERT_TRUE(doc->Core().HasResults());
        path = doc->GetFilename().utf8_string();
    }
    // Whether the menu shows the command enabled (its update asked through the main window).
    bool Enabled(int id) {
        wxUpdateUIEvent event(qrcmd::WxId(id));
        event.SetEventObject(&Frame());
        Frame().ProcessWindowEvent(event);
        return event.GetSetEnabled() ? event.GetEnabled() : true;
    }
    CQrInputView* Input() const {
        return wxDynamicCast(doc->FindView(CLASSINFO(CQrInputView)), CQrInputView);
    }
    // The Main Window in front, as View > Main Window brings it.
    void ShowInput() {
        Command(qrcmd::kViewMainWindow);
        ASSERT_NE(Input(), nullptr);
    }
    CQrTabOptionsDialog& RuleTypePage() {
        ShowInput();
        Command(qrinput::kPageRuleType);
        return *Input()->GetSheet()->GetRuleTypePage();
    }
    std::string Bytes() const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const RecordedMessage& m : sink.Boxes()) texts.push_back(m.text);
        return texts;
    }

    std::string path;
};

TEST_F(DocumentWorkTest, TheOverviewLeavesTheResultsTheReportsAndTheFileAsTheyWere) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string saved = Bytes();
    const int rules = doc->Core().GetRuleCount();
    const Deviations deviations = Shown();
    // An unsaved change waits for Save; the Overview neither asks about it nor writes it.
    doc->Modify(true);
    ShowInput();
    ASSERT_TRUE(Enabled(qrinput::kOverview));
    Command(qrinput::kOverview);
    qrtest::PumpEvents(50);
    EXPECT_NE(QrFindOverviewFrame(*doc), nullptr);
    EXPECT_TRUE(Bytes() == saved) << "the file was written";
    ASSERT_TRUE(doc->Core().HasResults());
    EXPECT_EQ(doc->Core().GetRuleCount(), rules);
    EXPECT_EQ(Shown(), deviations);
    EXPECT_NE(QrFindRuleReportFrame(*doc), nullptr);
    EXPECT_NE(QrFindDeviationFrame(*doc), nullptr);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(BoxTexts().empty());

    // Without results the Overview reads the table, and still writes nothing.
    doc->Core().DeleteResults();
    doc->Modify(true);
    ShowInput();
    Command(qrinput::kOverview);
    qrtest::PumpEvents(50);
    EXPECT_NE(QrFindOverviewFrame(*doc), nullptr);
    EXPECT_TRUE(Bytes() == saved) << "the file was written";
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(DocumentWorkTest, ARunWritesNothingEnablesSaveAndMakesClosingAsk) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string saved = Bytes();
    EXPECT_FALSE(Enabled(qrcmd::kFileSave));
    ShowInput();
    Command(qrinput::kIssueReports);
    qrtest::PumpEvents(50);
    ASSERT_TRUE(doc->Core().HasResults());
    EXPECT_TRUE(Bytes() == saved) << "the file was written";
    EXPECT_TRUE(Enabled(qrcmd::kFileSave));

    // The user closes the document's windows one after another: the last one asks, and Cancel keeps it.
    sink.QueueAnswers({IDCANCEL});
    for (size_t views = doc->GetViewsVector().size(); views > 0 && BoxTexts().empty(); --views) {
        doc->GetViewsVector().back()->GetFrame()->Close();
        qrtest::PumpEvents(20);
        ASSERT_EQ(QrApp()->GetDocManager()->GetDocumentsVector().size(), 1u) << "closed without asking";
    }
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find("Save changes to"), std::string::npos);
    const auto written = std::filesystem::last_write_time(path);
    Command(qrcmd::kFileSave);
    EXPECT_FALSE(Enabled(qrcmd::kFileSave));
    EXPECT_NE(std::filesystem::last_write_time(path), written) << "Save wrote the file";
}

TEST_F(DocumentWorkTest, EveryChangedSettingEnablesSave) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Each change as the user makes it: the menu's toggle, a typed value or a ticked box of the Rule Type
    // page. The analysis values ask first (dialog 178, answered OK) and delete the results.
    const std::vector<std::tuple<std::string, int, std::string>> changes = {
        {"Report deviations", qrcmd::kSettingsReportDeviations, ""},
        {"tolerance", CQrTabOptionsDialog::kTolerance, "15"},
        {"deviation threshold", CQrTabOptionsDialog::kThreshold, "2"},
        {"deviation case limit", CQrTabOptionsDialog::ControlOf(QrRuleOption::LimitDeviationCases), "on"},
        {"deviation cases", CQrTabOptionsDialog::kCaseCount, "7"},
        {"minimum number of cases", CQrTabOptionsDialog::kMinCases, "21"},
    };
    for (const auto& [name, id, value] : changes) {
        SCOPED_TRACE(name);
        Command(qrcmd::kFileSave);
        ASSERT_FALSE(Enabled(qrcmd::kFileSave));
        if (value.empty()) {
            Command(id);
        } else {
            CQrTabOptionsDialog& page = RuleTypePage();
            ASSERT_TRUE(page.IsShownOnScreen());
            wxWindow* control = page.FindWindow(id);
            ASSERT_NE(control, nullptr);
            control->SetFocus();
            qrtest::PumpEvents(10);
            if (auto* box = dynamic_cast<wxCheckBox*>(control)) {
                box->SetValue(!box->GetValue());
                wxCommandEvent click(wxEVT_CHECKBOX, id);
                click.SetEventObject(box);
                click.SetInt(box->GetValue() ? 1 : 0);
                box->ProcessWindowEvent(click);
            } else {
                // SetValue sends the text event typing sends.
                static_cast<wxTextCtrl*>(control)->SetValue(wxString::FromUTF8(value));
            }
            qrtest::PumpEvents(10);
        }
        EXPECT_TRUE(Enabled(qrcmd::kFileSave));
    }
}

TEST_F(DocumentWorkTest, ASettingChangedBeforeARunComesBackWithItsResultsAfterSaveAndOpening) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const uint32_t minCases = doc->Core().GetContext().Thresholds().minCases;
    CQrTabOptionsDialog& page = RuleTypePage();
    wxWindow* edit = page.FindWindow(CQrTabOptionsDialog::kMinCases);
    ASSERT_NE(edit, nullptr);
    edit->SetFocus();
    qrtest::PumpEvents(10);
    static_cast<wxTextCtrl*>(edit)->SetValue(wxString::Format("%u", minCases + 1));
    qrtest::PumpEvents(10);
    ShowInput();
    Command(qrinput::kIssueReports);
    qrtest::PumpEvents(50);
    ASSERT_TRUE(doc->Core().HasResults());
    ASSERT_EQ(doc->Core().GetContext().Thresholds().minCases, minCases + 1);
    const int rules = doc->Core().GetRuleCount();
    const Deviations deviations = Shown();
    ASSERT_FALSE(deviations.empty());
    Command(qrcmd::kFileSave);

    QrApp()->GetDocManager()->CloseDocuments(true);
    qrtest::PumpEvents();
    doc = QrApp()->OpenDocumentFile(path);
    qrtest::PumpEvents(50);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->Core().GetContext().Thresholds().minCases, minCases + 1);
    ASSERT_TRUE(doc->Core().HasResults());
    EXPECT_EQ(doc->Core().GetRuleCount(), rules);
    EXPECT_EQ(Shown(), deviations);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(DocumentWorkTest, DeletingTheRulesOfAnIfFieldLeavesExactlyTheDeviationsOfTheRulesKept) {
    ASSERT_NO_FATAL_FAILURE(Open());
    CQrAlgorythm& results = *doc->Core().GetResults();
    const CQr2InputResult& context = doc->Core().GetContext();
    auto fieldNamed = [&](const std::string& name) {
        for (int f = 0; f < context.GetFieldCount(); ++f)
            if (context.GetFieldAt(f)->GetName() == name) return f;
        return -1;
    };
    const int postcode = fieldNamed("Postcode");
    const int city = fieldNamed("City");
    ASSERT_GE(postcode, 0);
    ASSERT_GE(city, 0);
    // Whether a rule of the summary has City among its If fields and Postcode as its Then field.
    auto deleted = [&](uint32_t number) {
        const auto* rule = dynamic_cast<const CQrQualityLaw*>(results.GetLaw(number));
        if (!rule || !rule->GetIfCondition() || rule->GetThenFieldNumber() != postcode) return false;
        std::vector<uint16_t> ifFields;
        rule->GetIfCondition()->AppendFieldIndex(ifFields);
        return std::find(ifFields.begin(), ifFields.end(), city) != ifFields.end();
    };
    // What should stay: every shown deviation none of whose rules goes, with its level.
    Deviations kept;
    int touched = 0;
    const CQrDeviationsSummary& summary = results.GetDeviationsSummary();
    for (int p = 0; p < summary.GetShownCount(); ++p) {
        const CQrRecordSummary& entry = summary.GetAtIndex(p);
        const bool goes = std::any_of(entry.rules.begin(), entry.rules.end(),
                                      [&](const CQrRuleRef& r) { return deleted(r.number); });
        if (goes)
            ++touched;
        else
            kept[{entry.recordNumber, entry.field}] = entry.shownLevel;
    }
    ASSERT_GT(touched, 0) << "the sample has deviations of City -> Postcode rules";
    ASSERT_FALSE(kept.empty());

    // Edit > Display Rule Options, "Delete Rules": Postcode, then City, then OK.
    ASSERT_NO_FATAL_FAILURE(
        DeleteRules(context.GetFieldAt(postcode)->GetName(), context.GetFieldAt(city)->GetName()));

    EXPECT_EQ(Shown(), kept);
    // The deviation report shows that many deviations.
    CQrNewResultsSplitFrame* frame = QrFindDeviationFrame(*doc);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetNewIndexPane()->Model()->GetCountText(), std::to_string(kept.size()));
}

}  // namespace
