// The Rule Type and Data Format pages and the Properties sheet in the running application: a document's
// settings shown and stored back unchanged, a stricter probability and case count giving fewer and stronger
// rules, a text output file written after the run, and the sheet opened from the rule report with its
// Result counts and a Rule Type change that reaches the input window.
#include "app/ui/data_format_page.h"
#include "app/ui/rule_type_page.h"

#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/filedlg.h>
#include <wx/scrolwin.h>
#include <wx/uiaction.h>
#include <wx/wx.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "app/input_commands.h"
#include "app/ui/app.h"
#include "app/ui/document.h"
#include "app/ui/input_sheet.h"
#include "app/ui/input_view.h"
#include "app/ui/properties_sheet.h"
#include "common/environment.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/services.h"
#include "common/ui/commands.h"
#include "common/ui/ui_services.h"
#include "output/output_services.h"
#include "output/ui/print_ui_wx.h"
#include "engine/algorythm.h"
#include "input/input_result.h"
#include "input/output_target.h"
#include "laws/law.h"
#include "laws/law_container.h"
#include "tests/support/modal_hook.h"
#include "model/field.h"
#include "model/field_services.h"
#include "reports/ui/rule_report_frame.h"
#include "tests/support/gui_pump.h"
#include "tests/support/service_answers.h"
#include "tests/support/test_support.h"
#include "tests/support/window_manager.h"
#include "tools/qrdriver/driver_core.h"

namespace {

using qrtest::ModalDialogAnswers;
using qrtest::ReadFile;

class SettingsPagesTest : public ::testing::Test {
protected:
    SettingsPagesTest() : m_sinkScope(sink) {}
    ~SettingsPagesTest() override {
        qrtest::Answer(QrUiServices::Process().reportFile, nullptr);
        qrtest::Answer(QrUiServices::Process().availableMemory, nullptr);
        ModalDialogAnswers::Get().Clear();
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }
    void SetUp() override {
        QrApp()->GetDocManager()->CloseDocuments(true);
        ModalDialogAnswers::Get().Clear();
        qrtest::PumpEvents();
    }

    // The bundled sample analysed by the driver (with extra options) and saved; the saved document's path.
    std::filesystem::path SavedSample(QrDriverOptions options = {}) {
        const std::filesystem::path table = scratch / "staff.csv";
        std::filesystem::copy_file(qrtest::TestsDir().parent_path() / "resources" / "samples" / "staff.csv",
                                   table, std::filesystem::copy_options::overwrite_existing);
        options.saveDocument = (scratch / "staff.qnl").string();
        const QrDriverResult result = QrRunDriver(table.string(), nullptr, options);
        QrEnvironment::Process().profile.Set(&QrApp()->GetProfile());
        EXPECT_EQ(result.exitCode, 0) << result.error;
        return options.saveDocument;
    }
    CQrInputView* Open(const std::filesystem::path& path) {
        CQrDocument* doc = QrApp()->OpenDocumentFile(path.string());
        qrtest::PumpEvents();
        return doc ? wxDynamicCast(doc->FindView(CLASSINFO(CQrInputView)), CQrInputView) : nullptr;
    }
    static void Run(CQrInputView* view, int id) {
        wxCommandEvent event(wxEVT_MENU, qrcmd::WxId(id));
        view->ProcessEvent(event);
        qrtest::PumpEvents();
    }
    // The input window in front (the rule report of a reopened document covers it).
    static void Front(CQrInputView* view) {
        if (auto* frame = dynamic_cast<wxMDIChildFrame*>(view->GetFrame())) frame->Activate();
        view->GetFrame()->Raise();
        qrtest::PumpEvents(300);
    }
    static CQrTabOptionsDialog& RuleType(CQrInputView* view) { return *view->GetSheet()->GetRuleTypePage(); }
    static CQrTabReportDialog& DataFormat(CQrInputView* view) {
        return *view->GetSheet()->GetDataFormatPage();
    }
    // The if-then rules of the results: (probability, cases) each.
    static std::vector<std::pair<double, uint32_t>> IfThenRules(const CQrDoc& core) {
        std::vector<std::pair<double, uint32_t>> rules;
        const CQrContainer* container = core.GetResults() ? core.GetResults()->GetIfThenContainer() : nullptr;
        for (int i = 0; container && i < container->GetSize(); ++i)
            if (const CQrLaw* law = container->GetLaw(i)) rules.emplace_back(law->accLevel, law->caseCount);
        return rules;
    }
    // The edit loses the focus (its check runs after the edit's own clamp).
    static void Leave(wxWindow* edit) {
        wxFocusEvent focus(wxEVT_KILL_FOCUS, edit->GetId());
        focus.SetEventObject(edit);
        edit->ProcessWindowEvent(focus);
        qrtest::PumpEvents(50);
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const RecordedMessage& m : sink.Boxes()) texts.push_back(m.text);
        return texts;
    }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;

private:
    ScopedMessageSink m_sinkScope;
};

TEST_F(SettingsPagesTest, PagesShowTheDocumentAndAnUntouchedSaveIsByteIdentical) {
    QrDriverOptions options;
    options.thresholds[QrThreshold::Tolerance] = 0.07;
    options.thresholds[QrThreshold::MaxConditions] = 3;
    options.sort = 2;
    options.ruleOptions = {{QrRuleOption::Hyperbola, 0}, {QrRuleOption::FilterFalseAlarms, 0}};
    const std::filesystem::path saved = SavedSample(options);
    CQrInputView* view = Open(saved);
    ASSERT_NE(view, nullptr);
    CQrDocument* doc = view->GetQrDocument();
    const CQr2InputResult& context = doc->Core().GetContext();

    // Both pages shown as the user opens them.
    Front(view);
    view->GetSheet()->ShowPage(CQrTabbedDialog::RuleTypePage);
    qrtest::PumpEvents(300);
    CQrTabOptionsDialog& rules = RuleType(view);
    EXPECT_EQ(rules.GetEdit(CQrTabOptionsDialog::kTolerance)->GetValue(), "7");
    EXPECT_EQ(rules.GetEdit(CQrTabOptionsDialog::kConditions)->GetValue(), "3");
    EXPECT_EQ(rules.GetEdit(CQrTabOptionsDialog::kProbability)->GetValue().utf8_string(),
              QrPercentText(context.Thresholds().probability, context.GetRegional().decimal));
    EXPECT_EQ(rules.GetSortChoice()->GetStringSelection(), "Number of cases");
    EXPECT_TRUE(rules.GetCheck(CQrTabOptionsDialog::kFormula)->GetValue());
    EXPECT_FALSE(rules.GetCheck(CQrTabOptionsDialog::ControlOf(QrRuleOption::Hyperbola))->GetValue());
    EXPECT_TRUE(rules.GetCheck(CQrTabOptionsDialog::ControlOf(QrRuleOption::FilterFalseAlarms))->GetValue());
    EXPECT_FALSE(rules.GetCheck(CQrTabOptionsDialog::ControlOf(QrRuleOption::Basic))->IsShown());
    EXPECT_EQ(view->GetActivePageIndex(), 1);
    QrApp()->TakeRequestedScreenshot("rule_type_page", &rules);
    view->GetSheet()->ShowPage(CQrTabbedDialog::DataFormatPage);
    qrtest::PumpEvents(300);
    CQrTabReportDialog& format = DataFormat(view);
    EXPECT_EQ(format.GetTargetChoice()->GetCount(), 6u);
    EXPECT_EQ(format.GetTargetChoice()->GetSelection(), 0);
    EXPECT_FALSE(format.GetBrowseButton()->IsShown());
    EXPECT_FALSE(format.GetEdit(CQrTabReportDialog::kDateExample)->GetValue().empty());
    QrApp()->TakeRequestedScreenshot("data_format_page", &format);

    // Stored and saved without a touch: the same bytes.
    const std::filesystem::path again = scratch / "again.qnl";
    ASSERT_TRUE(doc->Core().SaveToFile(again.string()));
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts().front();
    EXPECT_EQ(ReadFile(again), ReadFile(saved));
}

// Every threshold row that names an edit of the Rule Type page finds it there, showing the document's value:
// a row whose edit the page lacks fails here (the page leaves such a row out).
TEST_F(SettingsPagesTest, EveryThresholdRowWithAPageEditFindsItOnThePage) {
    CQrInputView* view = Open(SavedSample());
    ASSERT_NE(view, nullptr);
    Front(view);
    view->GetSheet()->ShowPage(CQrTabbedDialog::RuleTypePage);
    qrtest::PumpEvents();
    CQrTabOptionsDialog& rules = RuleType(view);
    for (const QrThresholdRow& row : kQrThresholdRows) {
        if (!row.controlId) continue;
        SCOPED_TRACE(row.driverOption);
        const wxTextCtrl* edit = rules.GetEdit(row.controlId);
        ASSERT_NE(edit, nullptr) << "the Rule Type page has no edit " << row.controlId;
        EXPECT_FALSE(edit->GetValue().empty());
    }
}

TEST_F(SettingsPagesTest, AStricterProbabilityAndCaseCountGiveFewerStrongerRules) {
    CQrInputView* view = Open(SavedSample());
    ASSERT_NE(view, nullptr);
    CQrDocument* doc = view->GetQrDocument();
    view->GetSheet()->ShowPage(CQrTabbedDialog::RuleTypePage);
    qrtest::PumpEvents();
    Run(view, qrinput::kIssueReports);
    const auto defaults = IfThenRules(doc->Core());
    ASSERT_FALSE(defaults.empty());

    // The user types 99 and 50; the results go after the question (answered OK).
    CQrTabOptionsDialog& rules = RuleType(view);
    rules.GetEdit(CQrTabOptionsDialog::kProbability)->SetFocus();
    qrtest::PumpEvents();
    rules.GetEdit(CQrTabOptionsDialog::kProbability)->SetValue("99");
    rules.GetEdit(CQrTabOptionsDialog::kMinCases)->SetValue("50");
    Run(view, qrinput::kIssueReports);
    ASSERT_TRUE(doc->Core().HasResults());
    EXPECT_EQ(doc->Core().GetContext().Thresholds().minCases, 50u);
    const auto strict = IfThenRules(doc->Core());
    EXPECT_LT(strict.size(), defaults.size());
    for (const auto& [probability, cases] : strict) {
        EXPECT_GE(probability, 0.99 - 1e-12);
        EXPECT_GE(cases, 50u);
    }

    // Formula rules switched off: the next run finds none.
    wxCheckBox* formula = rules.GetCheck(CQrTabOptionsDialog::kFormula);
    formula->SetValue(false);
    wxCommandEvent click(wxEVT_CHECKBOX, formula->GetId());
    click.SetEventObject(formula);
    formula->GetEventHandler()->ProcessEvent(click);
    EXPECT_FALSE(rules.GetCheck(CQrTabOptionsDialog::ControlOf(QrRuleOption::Linear))->GetValue());
    Run(view, qrinput::kIssueReports);
    EXPECT_EQ(doc->Core().GetFormulaRuleCount(), 0);

    // A conditions value outside its edit's range never reaches the context.
    rules.GetEdit(CQrTabOptionsDialog::kProbability)->ChangeValue("95");
    rules.UpdateConditionsControls();
    rules.GetEdit(CQrTabOptionsDialog::kConditions)->ChangeValue("8");
    EXPECT_FALSE(rules.StorePage(doc->Core().GetContext()));
    EXPECT_EQ(doc->Core().GetContext().Thresholds().maxConditions, 6);
    EXPECT_EQ(rules.GetEdit(CQrTabOptionsDialog::kConditions)->GetValue(), "6");
}

TEST_F(SettingsPagesTest, TheUsersFormatsShowTheirExamplesAndAreStored) {
    CQrInputView* view = Open(SavedSample());
    ASSERT_NE(view, nullptr);
    Front(view);
    view->GetSheet()->ShowPage(CQrTabbedDialog::DataFormatPage);
    qrtest::PumpEvents(100);
    CQrTabReportDialog& format = DataFormat(view);
    auto click = [](wxCheckBox* box, bool on) {
        box->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(event);
    };
    using D = CQrTabReportDialog;
    click(format.GetCheck(D::kNumberSystem), false);
    EXPECT_TRUE(format.GetEdit(D::kDecimal)->IsEnabled());
    format.GetEdit(D::kThousand)->SetValue(".");
    format.GetEdit(D::kDecimal)->SetValue(",");
    format.GetEdit(D::kNumberDigits)->SetValue("2");
    EXPECT_EQ(format.GetEdit(D::kNumberExample)->GetValue(), "123.456,78");
    format.GetEdit(D::kNumberDigits)->SetValue("9");
    EXPECT_EQ(format.GetEdit(D::kNumberDigits)->GetValue(), "8");
    format.GetEdit(D::kNumberDigits)->SetValue("x");
    EXPECT_EQ(format.GetEdit(D::kNumberDigits)->GetValue(), "0");

    // The user's date format: its example and the stored form.
    click(format.GetCheck(D::kDateSystem), false);
    format.GetDateChoice()->SetSelection(1);  // "dd.mm.yyyy"
    format.GetEdit(D::kDateSeparator)->SetValue("/");
    EXPECT_EQ(format.GetEdit(D::kDateExample)->GetValue(), "29/09/1995");
    CQr2InputResult& context = view->GetQrDocument()->Core().GetContext();
    view->StoreSettings(context);
    EXPECT_EQ(context.Prefs().m_strDateForm, "dd/mm/yyyy");
    EXPECT_EQ(context.Prefs().m_strDecimal, ",");
    EXPECT_EQ(context.Prefs().m_bNumberSystem, 0);
    EXPECT_TRUE(view->GetQrDocument()->IsModified());
}

TEST_F(SettingsPagesTest, ATextFileTargetWritesTheChosenFileAfterTheRun) {
    CQrInputView* view = Open(SavedSample());
    ASSERT_NE(view, nullptr);
    const std::filesystem::path out = scratch / "rules.txt";
    std::vector<int> asked;
    qrtest::Answer(QrUiServices::Process().reportFile,
                   [&](int target, const std::string&, const std::string&) {
                       asked.push_back(target);
                       return out.string();
                   });
    view->GetSheet()->ShowPage(CQrTabbedDialog::DataFormatPage);
    qrtest::PumpEvents();
    CQrTabReportDialog& format = DataFormat(view);
    wxChoice* target = format.GetTargetChoice();
    target->SetSelection(2);
    wxCommandEvent choose(wxEVT_CHOICE, target->GetId());
    choose.SetInt(2);
    choose.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(choose);
    EXPECT_EQ(asked, std::vector<int>{2});
    EXPECT_TRUE(format.GetBrowseButton()->IsShown());
    EXPECT_EQ(format.GetEdit(CQrTabReportDialog::kFileName)->GetValue().utf8_string(), out.string());

    Run(view, qrinput::kIssueReports);
    ASSERT_TRUE(view->GetQrDocument()->Core().HasResults());
    ASSERT_TRUE(std::filesystem::exists(out));
    EXPECT_GT(std::filesystem::file_size(out), 0u);

    // A database target with the dialog cancelled keeps the name with the kind's extension.
    qrtest::Answer(QrUiServices::Process().reportFile,
                   [](int, const std::string&, const std::string&) { return ""; });
    target->SetSelection(5);
    choose.SetInt(5);
    target->GetEventHandler()->ProcessEvent(choose);
    EXPECT_EQ(format.GetEdit(CQrTabReportDialog::kFileName)->GetValue().utf8_string(),
              (scratch / "rules.db").string());
}

// The output target of a saved document, a 16-bit word after the header's name (its length byte at offset 2)
// and the source type.
size_t TargetWordOffset(const std::string& bytes) {
    return 5 + static_cast<unsigned char>(bytes.at(2));
}
int16_t StoredTarget(const std::filesystem::path& document) {
    const std::string bytes = ReadFile(document);
    int16_t code = 0;
    std::memcpy(&code, bytes.data() + TargetWordOffset(bytes), sizeof code);
    return code;
}
// An earlier document with another target: the word rewritten and the checksum at the end made to hold.
void StoreTarget(const std::filesystem::path& document, int16_t code) {
    std::string bytes = ReadFile(document);
    std::memcpy(bytes.data() + TargetWordOffset(bytes), &code, sizeof code);
    const size_t covered = bytes.size() - 12;
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(covered)));
    std::memcpy(bytes.data() + bytes.size() - 4, &crc, sizeof crc);
    std::ofstream(document, std::ios::binary | std::ios::trunc) << bytes;
}

// The lists' targets (6 to 9) have no entry on the page: a document holding one keeps it through the page,
// a run and a save, with nothing selected and no file asked for, until the user picks an entry.
TEST_F(SettingsPagesTest, ATargetWithoutAnEntryIsKeptUntilTheUserPicksOne) {
    const std::filesystem::path original = SavedSample();
    ASSERT_EQ(StoredTarget(original), QrTargetViewer);
    for (const int code : {QrTargetTabList, QrTargetCommaList, QrTargetExcel97, QrTargetExcel2007}) {
        SCOPED_TRACE(code);
        const std::filesystem::path document = scratch / ("target" + std::to_string(code) + ".qnl");
        std::filesystem::copy_file(original, document, std::filesystem::copy_options::overwrite_existing);
        StoreTarget(document, static_cast<int16_t>(code));
        CQrInputView* view = Open(document);
        ASSERT_NE(view, nullptr);
        CQrDocument* doc = view->GetQrDocument();
        Front(view);
        view->GetSheet()->ShowPage(CQrTabbedDialog::DataFormatPage);
        qrtest::PumpEvents(100);
        CQrTabReportDialog& format = DataFormat(view);
        EXPECT_EQ(format.GetTargetChoice()->GetSelection(), wxNOT_FOUND);
        EXPECT_FALSE(format.GetBrowseButton()->IsShown());

        Run(view, qrinput::kIssueReports);
        ASSERT_TRUE(doc->Core().HasResults());
        EXPECT_EQ(doc->Core().GetContext().GetOutputTarget(), code);
        const std::filesystem::path saved = scratch / "saved.qnl";
        ASSERT_TRUE(doc->Core().SaveToFile(saved.string()));
        EXPECT_EQ(StoredTarget(saved), code);

        // The user's pick is stored.
        wxChoice* target = format.GetTargetChoice();
        target->SetSelection(1);
        wxCommandEvent choose(wxEVT_CHOICE, target->GetId());
        choose.SetInt(1);
        choose.SetEventObject(target);
        target->GetEventHandler()->ProcessEvent(choose);
        ASSERT_TRUE(doc->Core().SaveToFile(saved.string()));
        EXPECT_EQ(StoredTarget(saved), QrTargetPrinter);
        EXPECT_TRUE(BoxTexts().empty()) << BoxTexts().front();
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }
}

TEST_F(SettingsPagesTest, AnUnwritableTextFileTargetIsReportedOnceWithNoProgressBoxLeft) {
    CQrInputView* view = Open(SavedSample());
    ASSERT_NE(view, nullptr);
    const std::filesystem::path out = scratch / "no-such-folder" / "rules.txt";
    qrtest::Answer(QrUiServices::Process().reportFile,
                   [&](int, const std::string&, const std::string&) { return out.string(); });
    view->GetSheet()->ShowPage(CQrTabbedDialog::DataFormatPage);
    qrtest::PumpEvents();
    wxChoice* target = DataFormat(view).GetTargetChoice();
    target->SetSelection(2);
    wxCommandEvent choose(wxEVT_CHOICE, target->GetId());
    choose.SetInt(2);
    choose.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(choose);

    std::set<wxWindow*> shownBefore;
    for (wxWindow* top : wxTopLevelWindows)
        if (top->IsShown()) shownBefore.insert(top);
    Run(view, qrinput::kIssueReports);
    qrtest::PumpEvents(100);
    const std::vector<std::string> boxes = BoxTexts();
    EXPECT_EQ(
        std::count_if(boxes.begin(), boxes.end(),
                      [](const std::string& text) { return text.find("I/O Error") != std::string::npos; }),
        1)
        << "the error is told once";
    EXPECT_FALSE(std::filesystem::exists(out));
    // The run's boxes are gone: no window shown now that was not shown before the run.
    for (wxWindow* top : wxTopLevelWindows) {
        if (!shownBefore.count(top)) {
            EXPECT_FALSE(top->IsShown()) << top->GetLabel().utf8_string();
        }
    }
}

TEST_F(SettingsPagesTest, PropertiesFromTheRuleReportStartAtItsPageAndReachTheInputWindow) {
    CQrInputView* view = Open(SavedSample());
    ASSERT_NE(view, nullptr);
    CQrDocument* doc = view->GetQrDocument();
    CQrResultsSplitFrame* report = QrFindRuleReportFrame(*doc);
    ASSERT_NE(report, nullptr);

    int selection = -1;
    std::vector<std::string> counts, titles;
    bool reentered = true;
    ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
        auto* sheet = dynamic_cast<CQrProperties*>(dialog);
        if (!sheet) return static_cast<int>(wxID_CANCEL);
        selection = sheet->GetBookCtrl()->GetSelection();
        for (size_t i = 0; i < sheet->GetBookCtrl()->GetPageCount(); ++i)
            titles.push_back(sheet->GetBookCtrl()->GetPageText(i).utf8_string());
        for (CQrPropertiesPropertyPage* page : sheet->Pages())
            if (auto* result = dynamic_cast<CQrResultProperties*>(page))
                for (int row = 0; row < 4; ++row) counts.push_back(result->CountText(row));
        // A second request while the sheet is open does nothing.
        reentered = QrShowProperties(*doc, 0);
        // Formula rules off on the sheet's Rule Type page.
        for (CQrPropertiesPropertyPage* page : sheet->Pages())
            if (auto* rules = dynamic_cast<CQrRulesProppertyPage*>(page)) {
                wxCheckBox* group = rules->GetCheck(CQrRulesProppertyPage::kFormulaGroup);
                group->SetValue(false);
                wxCommandEvent click(wxEVT_CHECKBOX, group->GetId());
                click.SetEventObject(group);
                group->GetEventHandler()->ProcessEvent(click);
            }
        sheet->Show();
        qrtest::PumpEvents();
        QrApp()->TakeRequestedScreenshot("properties_sheet", sheet);
        sheet->Hide();
        return static_cast<int>(wxID_OK);
    });
    wxCommandEvent properties(wxEVT_MENU, qrcmd::WxId(qrcmd::kSettingsProperties));
    report->GetEventHandler()->ProcessEvent(properties);
    qrtest::PumpEvents();

    ASSERT_EQ(ModalDialogAnswers::Get().Dialogs().size(), 1u);
    EXPECT_EQ(ModalDialogAnswers::Get().Dialogs()[0].title, "Quarnel: Properties");
    EXPECT_EQ(selection, 2);
    EXPECT_EQ(titles, (std::vector<std::string>{"General", "Rule Type", "Data Format", "Result", "Delete Rules"}));
    const CQrDoc& core = doc->Core();
    const int spelling = core.GetResults()->GetSpellingFindings().GetSize();
    EXPECT_EQ(counts,
              (std::vector<std::string>{std::to_string(core.GetIfThenRuleCount()),
                                        std::to_string(core.GetFormulaRuleCount()), std::to_string(spelling),
                                        std::to_string(core.GetRuleCount() + spelling)}));
    EXPECT_FALSE(reentered);
    EXPECT_FALSE(core.IsSheetOpen());
    CQrTabOptionsDialog& rules = RuleType(view);
    EXPECT_FALSE(rules.GetCheck(CQrTabOptionsDialog::kFormula)->GetValue());
    EXPECT_FALSE(rules.GetCheck(CQrTabOptionsDialog::ControlOf(QrRuleOption::Linear))->GetValue());
    EXPECT_EQ(core.GetContext().RuleOptions().m_bLinear, 0);
    EXPECT_TRUE(doc->IsModified());

    // From the input window's context menu the sheet opens on its first page, the General page with the
    // source's records and fields.
    ModalDialogAnswers::Get().Clear();
    qrtest::Answer(QrUiServices::Process().availableMemory, [] { return uint64_t{0}; });
    std::string records, fields, size;
    ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
        auto* sheet = dynamic_cast<CQrProperties*>(dialog);
        if (!sheet) return static_cast<int>(wxID_CANCEL);
        selection = sheet->GetBookCtrl()->GetSelection();
        for (CQrPropertiesPropertyPage* page : sheet->Pages())
            if (auto* general = dynamic_cast<CQrGeneralPropertyPage*>(page)) {
                records = general->GetRecordsText()->GetLabel().utf8_string();
                fields = general->GetFieldsText()->GetLabel().utf8_string();
                size = general->GetSizeText()->GetLabel().utf8_string();
            }
        return static_cast<int>(wxID_CANCEL);
    });
    view->GetSheet()->ShowPage(CQrTabbedDialog::MainPage);
    QrShowProperties(*doc, 0);
    EXPECT_EQ(selection, 0);
    EXPECT_EQ(fields, std::to_string(core.GetContext().GetFieldCount()));
    EXPECT_EQ(records, std::to_string(core.GetContext().GetRecordCount()));
    // Without free memory both parts count: 8 bytes a number, 2 a category, per record.
    uint64_t numeric = 0, categorical = 0;
    for (int i = 0; i < core.GetContext().GetFieldCount(); ++i) {
        const int kind = core.GetContext().GetFieldAt(i)->GetKind();
        numeric += kind == QrKindNumeric || kind == QrKindDateNumber;
        categorical += kind == QrKindCategorical || kind == QrKindDateSplit;
    }
    EXPECT_EQ(size,
              QrSizeText(QrTemporaryFileSize(core.GetContext().GetRecordCount(), numeric, categorical, 0)));
    EXPECT_FALSE(size.empty());
}

TEST_F(SettingsPagesTest, AChangeRefusedWhileResultsExistIsUndoneAndTheResultsStay) {
    CQrInputView* view = Open(SavedSample());
    ASSERT_NE(view, nullptr);
    CQrDocument* doc = view->GetQrDocument();
    ASSERT_TRUE(doc->Core().HasResults());
    Front(view);
    view->GetSheet()->ShowPage(CQrTabbedDialog::RuleTypePage);
    qrtest::PumpEvents(100);
    CQrTabOptionsDialog& rules = RuleType(view);
    wxTextCtrl* probability = rules.GetEdit(CQrTabOptionsDialog::kProbability);
    const wxString before = probability->GetValue();
    probability->SetFocus();
    qrtest::PumpEvents(100);
    if (!view->HasUserWorked()) GTEST_SKIP() << "the display gives no keyboard focus";

    // "&Undo changing": the page shows the context again and the results stay; the same for Defaults.
    ModalDialogAnswers::Get().Queue([](wxDialog*) { return static_cast<int>(wxID_CANCEL); });
    probability->SetValue("97");
    Leave(probability);
    EXPECT_EQ(probability->GetValue(), before);
    EXPECT_TRUE(doc->Core().HasResults());
    ModalDialogAnswers::Get().Queue([](wxDialog*) { return static_cast<int>(wxID_CANCEL); });
    Run(view, qrinput::kDefaults);
    EXPECT_EQ(probability->GetValue(), before);
    EXPECT_TRUE(doc->Core().HasResults());
    ASSERT_EQ(ModalDialogAnswers::Get().Dialogs().size(), 2u);

    // A display setting only marks the document modified: the results stay without a question.
    doc->Modify(false);
    wxChoice* sort = rules.GetSortChoice();
    sort->SetSelection(1);
    wxCommandEvent choose(wxEVT_CHOICE, sort->GetId());
    choose.SetEventObject(sort);
    sort->GetEventHandler()->ProcessEvent(choose);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(doc->Core().HasResults());
    EXPECT_EQ(doc->Core().GetContext().ReportWords()[kWordSort], 1);
    EXPECT_EQ(ModalDialogAnswers::Get().Dialogs().size(), 2u);

    // Accepted: the results go.
    probability->SetValue("97");
    Leave(probability);
    EXPECT_FALSE(doc->Core().HasResults());
}

// Typed as a user types: nothing is asked, stored or switched while the digits come; leaving the box
// checks the value once (the question about the results, the range, the conditions edit that follows).
TEST_F(SettingsPagesTest, ATypedProbabilityIsCheckedWhenTheUserLeavesTheBox) {
    CQrInputView* view = Open(SavedSample());
    ASSERT_NE(view, nullptr);
    CQrDocument* doc = view->GetQrDocument();
    ASSERT_TRUE(doc->Core().HasResults());
    Front(view);
    view->GetSheet()->ShowPage(CQrTabbedDialog::RuleTypePage);
    qrtest::PumpEvents(100);
    CQrTabOptionsDialog& rules = RuleType(view);
    wxTextCtrl* probability = rules.GetEdit(CQrTabOptionsDialog::kProbability);
    wxWindow* conditions = rules.GetEdit(CQrTabOptionsDialog::kConditions);
    const int conditionsStored = doc->Core().GetContext().Thresholds().maxConditions;
    wxUIActionSimulator sim;
    sim.MouseMove(probability->ClientToScreen(wxPoint(5, probability->GetClientSize().y / 2)));
    qrtest::PumpEvents(50);
    sim.MouseClick();
    qrtest::PumpEvents(100);
    if (!view->HasUserWorked()) GTEST_SKIP() << "the display gives no keyboard focus";

    const struct {
        const char* typed;
        std::string shownWhileTyping;
        double leftAs;  // the value after leaving the box
        bool conditionsShown;
    } cases[] = {{"99", "99", 99, true}, {"5", "5", 10, false}, {"75", "75", 75, true}};
    size_t asked = 0;
    for (const auto& c : cases) {
        probability->SetFocus();
        probability->SelectAll();
        qrtest::PumpEvents(50);
        const bool conditionsBefore = conditions->IsShown();
        sim.Text(c.typed);
        qrtest::PumpEvents(100);
        EXPECT_EQ(probability->GetValue().utf8_string(), c.shownWhileTyping) << c.typed;
        EXPECT_EQ(ModalDialogAnswers::Get().Dialogs().size(), asked) << c.typed;
        EXPECT_EQ(conditions->IsShown(), conditionsBefore) << c.typed;
        EXPECT_EQ(doc->Core().GetContext().Thresholds().maxConditions, conditionsStored) << c.typed;
        if (c.typed == cases[0].typed) {
            EXPECT_TRUE(doc->Core().HasResults());
        }

        sim.Char(WXK_TAB);
        qrtest::PumpEvents(150);
        if (c.typed == cases[0].typed) ++asked;  // only while results exist (answered OK: they go)
        EXPECT_EQ(ModalDialogAnswers::Get().Dialogs().size(), asked) << c.typed;
        double value = 0;
        EXPECT_TRUE(probability->GetValue().ToCDouble(&value)) << c.typed;
        EXPECT_DOUBLE_EQ(value, c.leftAs) << c.typed;
        EXPECT_EQ(conditions->IsShown(), c.conditionsShown) << c.typed;
    }
    EXPECT_FALSE(doc->Core().HasResults());
    QrApp()->TakeRequestedScreenshot("rule_type_page_typed", &rules);
}

// Both arrows of the pages' spin buttons clicked as a user does, from the values the pages show.
TEST_F(SettingsPagesTest, TheSpinArrowsStepTheirEditsBothWays) {
    CQrInputView* view = Open(SavedSample());
    ASSERT_NE(view, nullptr);
    Front(view);
    wxUIActionSimulator sim;
    // GTK 3 lays the arrows out side by side ("-" left, "+" right); stacked, "+" is on top.
    auto click = [&sim](wxWindow* spin, bool up) {
        const wxSize size = spin->GetSize();
        const wxPoint at = size.x > size.y ? wxPoint(up ? size.x * 3 / 4 : size.x / 4, size.y / 2)
                                           : wxPoint(size.x / 2, up ? size.y / 4 : size.y * 3 / 4);
        sim.MouseMove(spin->ClientToScreen(at));
        qrtest::PumpEvents(50);
        sim.MouseClick();
        qrtest::PumpEvents(150);
    };
    auto number = [](wxTextCtrl* edit) {
        double value = -1;
        EXPECT_TRUE(edit->GetValue().ToCDouble(&value)) << edit->GetValue();
        return value;
    };

    view->GetSheet()->ShowPage(CQrTabbedDialog::RuleTypePage);
    qrtest::PumpEvents(100);
    CQrTabOptionsDialog& rules = RuleType(view);
    wxTextCtrl* probability = rules.GetEdit(CQrTabOptionsDialog::kProbability);
    wxWindow* probabilitySpin = rules.FindWindow(CQrTabOptionsDialog::kProbabilitySpin);
    ASSERT_NE(probabilitySpin, nullptr);
    const double before = number(probability);
    click(probabilitySpin, false);
    EXPECT_DOUBLE_EQ(number(probability), before - 1);
    click(probabilitySpin, true);
    click(probabilitySpin, true);
    EXPECT_DOUBLE_EQ(number(probability), before + 1);

    view->GetSheet()->ShowPage(CQrTabbedDialog::DataFormatPage);
    qrtest::PumpEvents(100);
    CQrTabReportDialog& format = DataFormat(view);
    using D = CQrTabReportDialog;
    wxCheckBox* system = format.GetCheck(D::kNumberSystem);
    system->SetValue(false);
    wxCommandEvent off(wxEVT_CHECKBOX, system->GetId());
    off.SetEventObject(system);
    system->GetEventHandler()->ProcessEvent(off);
    wxTextCtrl* digits = format.GetEdit(D::kNumberDigits);
    digits->SetValue("2");
    wxWindow* digitsSpin = format.FindWindow(D::kNumberSpin);
    ASSERT_NE(digitsSpin, nullptr);
    ASSERT_TRUE(digitsSpin->IsEnabled());
    click(digitsSpin, false);
    EXPECT_EQ(digits->GetValue(), "1");
    click(digitsSpin, true);
    click(digitsSpin, true);
    EXPECT_EQ(digits->GetValue(), "3");
    digits->SetValue("0");
    click(digitsSpin, false);
    EXPECT_EQ(digits->GetValue(), "0");
    digits->SetValue("8");
    click(digitsSpin, true);
    EXPECT_EQ(digits->GetValue(), "8");
}

// What a file chooser of the application opened on (its folder and name, as the user sees them).
struct ChooserSeen {
    std::filesystem::path folder;
    std::string name;
    std::string wildcard;
};
// The application's save dialog as the program makes and shows it; the modal hook answers it (below), and
// the file that answer picked is what the user chose (the toolkit's chooser reads no name from a dialog it
// never put on the screen).
class AnsweredPrintUi : public CWxPrintUi {
public:
    AnsweredPrintUi() : m_scope(QrOutputServices::Of(QrApp()->Services()).printUi, this) {}
    std::string PromptForSaveFileName(const std::string& startName, const std::string& startPath,
                                      const std::string& filter, const std::string& extension) override {
        picked.clear();
        CWxPrintUi::PromptForSaveFileName(startName, startPath, filter, extension);
        return picked;
    }
    std::string picked;

private:
    QrServiceScope<CQrPrintUi> m_scope;
};

// Answers the next modal dialog, the chooser, as a user would: what it shows is kept, and `path` is chosen
// (empty: Cancel).
void AnswerChooser(AnsweredPrintUi& ui, std::vector<ChooserSeen>& seen, const std::filesystem::path& path) {
    ModalDialogAnswers::Get().Queue([&ui, &seen, path](wxDialog* dialog) {
        auto* chooser = dynamic_cast<wxFileDialog*>(dialog);
        if (!chooser) {
            ADD_FAILURE() << "a dialog other than the file chooser: " << dialog->GetTitle().utf8_string();
            return static_cast<int>(wxID_CANCEL);
        }
        seen.push_back({chooser->GetDirectory().utf8_string(), chooser->GetFilename().utf8_string(),
                        chooser->GetWildcard().utf8_string()});
        ui.picked = path.string();
        return static_cast<int>(path.empty() ? wxID_CANCEL : wxID_OK);
    });
}

// F10 pressed as the user does, with the input window in front.
void PressF10(CQrInputView* view) {
    if (auto* frame = dynamic_cast<wxMDIChildFrame*>(view->GetFrame())) frame->Activate();
    wxTheApp->GetTopWindow()->Raise();
    view->GetSheet()->ShowPage(CQrTabbedDialog::DataFormatPage);
    qrtest::PumpEvents(100);
    view->GetSheet()->GetDataFormatPage()->GetTargetChoice()->SetFocus();
    qrtest::PumpEvents(200);
    wxUIActionSimulator().Char(WXK_F10);
}

// A run of a document that names its report file (text, RTF, results database): F10's chooser opens on that
// file and the report goes there; a document naming none is offered its own name with the target's
// extension, and the data file, a document and the open document are refused with the reason. The data
// file and the document keep their bytes.
TEST_F(SettingsPagesTest, ARunWritesToTheFileTheDocumentNamesOrOffersItsNameNeverTheUsersFiles) {
    qrtest::WindowManagerScope manager;
    if (!manager.Running()) GTEST_SKIP() << "openbox missing";
    const std::filesystem::path original = SavedSample();
    const std::filesystem::path data = scratch / "staff.csv";
    const std::string dataBytes = ReadFile(data);
    const struct {
        int target;
        const char* extension;
        const char* filterStart;
    } targets[] = {{QrTargetText, "txt", "Text Files"},
                   {QrTargetRtf, "rtf", "Rich Text Files"},
                   {QrTargetSqlite, "sqlite", "SQLite database"}};
    // The user chose the target and its file (or none) earlier and saved the document.
    auto saveWith = [&](int code, const std::filesystem::path& named, const std::filesystem::path& document) {
        CQrInputView* view = Open(original);
        ASSERT_NE(view, nullptr);
        qrtest::Answer(QrUiServices::Process().reportFile,
                       [&named](int, const std::string&, const std::string&) { return named.string(); });
        view->GetSheet()->ShowPage(CQrTabbedDialog::DataFormatPage);
        qrtest::PumpEvents(100);
        wxChoice* target = DataFormat(view).GetTargetChoice();
        target->SetSelection(code);
        wxCommandEvent choose(wxEVT_CHOICE, target->GetId());
        choose.SetInt(code);
        choose.SetEventObject(target);
        target->GetEventHandler()->ProcessEvent(choose);
        qrtest::Answer(QrUiServices::Process().reportFile, nullptr);
        ASSERT_TRUE(view->GetQrDocument()->Core().SaveToFile(document.string()));
        ASSERT_EQ(StoredTarget(document), code);
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.extension);
        const std::filesystem::path named = scratch / (std::string("rules.") + t.extension);
        const std::filesystem::path naming = scratch / (std::string("naming-") + t.extension + ".qnl");
        const std::filesystem::path document = scratch / (std::string("t7-") + t.extension + ".qnl");
        saveWith(t.target, named, naming);
        saveWith(t.target, {}, document);

        CQrInputView* view = Open(naming);
        ASSERT_NE(view, nullptr);
        Front(view);
        std::vector<ChooserSeen> seen;
        AnsweredPrintUi ui;
        ModalDialogAnswers::Get().Clear();
        AnswerChooser(ui, seen, named);
        sink.Clear();
        PressF10(view);
        ASSERT_TRUE(qrtest::PumpUntil([&] { return std::filesystem::exists(named); }, 60000))
            << "the report was not written; choosers shown " << seen.size() << ", boxes " << BoxTexts().size();
        qrtest::PumpEvents(300);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].folder, scratch.path());
        EXPECT_EQ(seen[0].name, named.filename().string()) << "the chooser confirms the document's file";
        EXPECT_EQ(seen[0].wildcard.rfind(t.filterStart, 0), 0u) << seen[0].wildcard;
        EXPECT_GT(std::filesystem::file_size(named), 0u);
        EXPECT_TRUE(BoxTexts().empty()) << BoxTexts().front();
        view->GetQrDocument()->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();

        // Without a file: the document's name with the extension; the user's own files refused.
        view = Open(document);
        ASSERT_NE(view, nullptr);
        Front(view);
        const std::string documentBytes = ReadFile(document);
        const std::filesystem::path chosen = scratch / (std::string("chosen.") + t.extension);
        seen.clear();
        ModalDialogAnswers::Get().Clear();
        for (const std::filesystem::path& pick : {data, document, scratch / "other.QNL", chosen})
            AnswerChooser(ui, seen, pick);
        sink.Clear();
        PressF10(view);
        ASSERT_TRUE(qrtest::PumpUntil([&] { return std::filesystem::exists(chosen); }, 60000))
            << "the report was not written";
        qrtest::PumpEvents(300);
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen[0].folder, scratch.path());
        EXPECT_EQ(seen[0].name, document.stem().string() + "." + t.extension);
        const std::vector<std::string> boxes = BoxTexts();
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_NE(boxes[0].find(data.string() + "\" is a file of the data"), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[1].find("is the open document"), std::string::npos) << boxes[1];
        EXPECT_NE(boxes[2].find("is a Quarnel document"), std::string::npos) << boxes[2];
        EXPECT_EQ(ReadFile(data), dataBytes);
        EXPECT_EQ(ReadFile(document), documentBytes);
        EXPECT_FALSE(std::filesystem::exists(scratch / "other.QNL"));
        view->GetQrDocument()->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }
}

// The Data Format page: choosing a file target offers the document's name with the target's extension,
// refuses the data, the document and any document with the reason; the wheel over the page's lists and
// spins scrolls the window and changes none of them.
TEST_F(SettingsPagesTest, TheDataFormatPageOffersTheDocumentsNameAndTheWheelChangesNoChoice) {
    qrtest::WindowManagerScope manager;
    if (!manager.Running()) GTEST_SKIP() << "openbox missing";
    if (qrtest::Shell("command -v xdotool").empty()) GTEST_SKIP() << "xdotool missing";
    const std::filesystem::path document = SavedSample();
    const std::filesystem::path data = scratch / "staff.csv";
    CQrInputView* view = Open(document);
    ASSERT_NE(view, nullptr);
    Front(view);
    view->GetSheet()->ShowPage(CQrTabbedDialog::DataFormatPage);
    qrtest::PumpEvents(300);
    CQrTabReportDialog& format = DataFormat(view);
    wxChoice* target = format.GetTargetChoice();
    ASSERT_EQ(target->GetSelection(), 0);

    // The wheel over each list and spin: nothing chosen, the window scrolls where it can.
    auto* panel = dynamic_cast<wxScrolledWindow*>(format.GetGrandParent());
    wxUIActionSimulator sim;
    wxWindow* spin = format.FindWindow(CQrTabReportDialog::kNumberSpin);
    ASSERT_NE(spin, nullptr);
    for (wxWindow* control : {static_cast<wxWindow*>(target), static_cast<wxWindow*>(format.GetDateChoice()), spin}) {
        SCOPED_TRACE(control->GetName().utf8_string());
        if (panel) panel->Scroll(0, 0);
        qrtest::PumpEvents(100);
        const wxRect shown = control->GetScreenRect();
        ASSERT_FALSE(shown.IsEmpty());
        const wxPoint over = shown.GetPosition() + wxPoint(shown.width / 2, shown.height / 2);
        sim.MouseMove(over);
        qrtest::PumpUntil([&] { return wxGetMouseState().GetPosition() == over; });
        qrtest::PumpEvents(100);
        const int selection = target->GetSelection();
        const int date = format.GetDateChoice()->GetSelection();
        const wxString digits = format.GetEdit(CQrTabReportDialog::kNumberDigits)->GetValue();
        const std::string examples = format.GetEdit(CQrTabReportDialog::kNumberExample)->GetValue().utf8_string();
        for (const char* button : {"5", "4"}) {
            for (int notch = 0; notch < 5; ++notch) {
                qrtest::Shell(std::string("xdotool click ") + button);
                qrtest::PumpEvents(100);
            }
            qrtest::PumpEvents(200);
            EXPECT_EQ(target->GetSelection(), selection) << button;
            EXPECT_EQ(format.GetDateChoice()->GetSelection(), date) << button;
            EXPECT_EQ(format.GetEdit(CQrTabReportDialog::kNumberDigits)->GetValue(), digits) << button;
            EXPECT_EQ(format.GetEdit(CQrTabReportDialog::kNumberExample)->GetValue().utf8_string(), examples)
                << button;
            EXPECT_FALSE(view->GetQrDocument()->IsModified()) << button;
        }
    }
    if (panel && panel->GetVirtualSize().y > panel->GetClientSize().y) {
        // Down over the target list: the window moves, the list stays.
        const wxRect shown = target->GetScreenRect();
        sim.MouseMove(shown.GetPosition() + wxPoint(shown.width / 2, shown.height / 2));
        qrtest::PumpEvents(100);
        qrtest::Shell("xdotool click 5");
        qrtest::PumpEvents(200);
        EXPECT_GT(panel->GetViewStart().y, 0) << "the wheel scrolls the window";
        panel->Scroll(0, 0);
    }
    QrApp()->TakeRequestedScreenshot("data_format_page_wheel", &format);

    // "ASCII Text File" chosen with the keyboard; the chooser offers "staff.txt" beside the document.
    std::vector<ChooserSeen> seen;
    AnsweredPrintUi ui;
    const std::filesystem::path chosen = scratch / "rules.txt";
    for (const std::filesystem::path& pick : {data, document, scratch / "other.qnl", chosen})
        AnswerChooser(ui, seen, pick);
    sink.Clear();
    target->SetFocus();
    qrtest::PumpEvents(100);
    ASSERT_TRUE(sim.Select("ASCII Text File"));
    ASSERT_TRUE(qrtest::PumpUntil([&] { return seen.size() == 4; }, 10000)) << seen.size();
    EXPECT_EQ(seen[0].folder, scratch.path());
    EXPECT_EQ(seen[0].name, "staff.txt");
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].find("is a file of the data"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[1].find("is the open document"), std::string::npos) << boxes[1];
    EXPECT_NE(boxes[2].find("is a Quarnel document"), std::string::npos) << boxes[2];
    EXPECT_EQ(format.GetEdit(CQrTabReportDialog::kFileName)->GetValue().utf8_string(), chosen.string());
    // Another kind: the dialog starts on the chosen name's folder and the proposal stays the document's.
    seen.clear();
    AnswerChooser(ui, seen, {});
    target->SetFocus();
    qrtest::PumpEvents(100);
    ASSERT_TRUE(sim.Select("RTF File"));
    ASSERT_TRUE(qrtest::PumpUntil([&] { return seen.size() == 1; }, 10000));
    EXPECT_EQ(format.GetEdit(CQrTabReportDialog::kFileName)->GetValue().utf8_string(),
              (scratch / "rules.rtf").string())
        << "a cancelled dialog keeps the name with the kind's extension";
    view->GetQrDocument()->Modify(false);
}

// A document whose target is of no known kind: told once as it opens; a run with the rule report to
// serve says that no target is chosen, and the report writes nowhere.
TEST_F(SettingsPagesTest, AnUnknownTargetIsToldOnOpeningAndARunSaysNoTargetIsChosen) {
    qrtest::WindowManagerScope manager;
    if (!manager.Running()) GTEST_SKIP() << "openbox missing";
    const std::filesystem::path original = SavedSample();
    for (const int16_t code : {int16_t{10}, int16_t{12}, int16_t{255}, int16_t{-1}}) {
        SCOPED_TRACE(code);
        const std::filesystem::path document = scratch / ("unknown" + std::to_string(code) + ".qnl");
        std::filesystem::copy_file(original, document, std::filesystem::copy_options::overwrite_existing);
        StoreTarget(document, code);
        sink.Clear();
        CQrInputView* view = Open(document);
        ASSERT_NE(view, nullptr);
        std::vector<std::string> boxes = BoxTexts();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("does not know (" + std::to_string(code) + ")"), std::string::npos) << boxes[0];
        Front(view);
        view->GetSheet()->ShowPage(CQrTabbedDialog::DataFormatPage);
        qrtest::PumpEvents(100);
        EXPECT_EQ(DataFormat(view).GetTargetChoice()->GetSelection(), wxNOT_FOUND);
        EXPECT_TRUE(DataFormat(view).GetCheck(CQrTabReportDialog::kPrintRuleReport)->GetValue());
        sink.Clear();
        CQrDocument* doc = view->GetQrDocument();
        PressF10(view);
        ASSERT_TRUE(qrtest::PumpUntil([&] { return !BoxTexts().empty(); }, 60000)) << "nothing said";
        qrtest::PumpEvents(300);
        boxes = BoxTexts();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("No report target is chosen"), std::string::npos) << boxes[0];
        doc->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }
}

}  // namespace
