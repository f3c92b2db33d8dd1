// The application reads a text file as the driver does: a new file's "Text Data File" dialog opens with the
// definition the driver's detection finds (a count line before the field names skipped, a plain comma
// table with its names, a dd.mm.yyyy column as dates), and the user's OK on it, then F10, gives the rules
// and the suspect list the driver gives for the same file and settings, in this process and as the
// driver program.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/wx.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "app/input_commands.h"
#include "app/ui/app.h"
#include "app/ui/data_binding.h"
#include "app/ui/data_format_page.h"
#include "app/ui/document.h"
#include "app/ui/input_sheet.h"
#include "app/ui/input_view.h"
#include "common/environment.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/services.h"
#include "common/ui/commands.h"
#include "document/doc.h"
#include "engine/algorythm.h"
#include "input/input_result.h"
#include "input/ui/text_data_file_dialog.h"
#include "model/field.h"
#include "model/field_quantity.h"
#include "reports/ui/report_issuer_wx.h"
#include "tests/app/ui/overview_reading_notes.h"
#include "tests/support/gui_pump.h"
#include "tests/support/modal_hook.h"
#include "tests/support/service_answers.h"
#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"
#include "tools/tablegen/tablegen.h"

namespace {

using qrtest::ModalDialogAnswers;

// The definition dialog as the user found it when it opened.
struct DialogSeen {
    bool shown = false;
    bool delimited = false;
    bool comma = false;
    bool firstRecordNames = false;
    bool okEnabled = false;
    std::string notes;  // the detection's notes under the preview
    bool closedByOk = false;  // the click on OK ended the dialog
};

class DriverAgreementTest : public ::testing::Test {
protected:
    DriverAgreementTest() : m_sinkScope(sink) {}
    ~DriverAgreementTest() override {
        qrtest::Answer(QrDataFileDialogSlot(), nullptr);
        ModalDialogAnswers::Get().Clear();
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }
    void SetUp() override {
        QrApp()->GetDocManager()->CloseDocuments(true);
        ModalDialogAnswers::Get().Clear();
        // New documents list the deviations under their rules as the driver does, also after a test that
        // switched that setting off in the profile.
        QrProfile().WriteProfileInt("ReportDeviations", "PrintDevs", 1);
        qrtest::PumpEvents();
    }

    // A new document opens the text file as a user does: "Open Data of Type :" Text, the file chosen in
    // the prompt, and the definition dialog really shown; once it is up, what it shows is noted and its OK
    // button clicked. Null when no input window came.
    // `prepare` sets up the new document's settings first.
    CQrInputView* OpenAsUser(const std::filesystem::path& path, DialogSeen& seen,
                             const std::function<void(CQr2InputResult&)>& prepare = {}) {
        CQrDocument* doc = QrApp()->NewDocument();
        qrtest::PumpEvents();
        auto* view = doc ? wxDynamicCast(doc->FindView(CLASSINFO(CQrInputView)), CQrInputView) : nullptr;
        if (!view) return nullptr;
        if (prepare) prepare(doc->Core().GetContext());
        qrtest::Answer(QrDataFileDialogSlot(), [path](const QrDataFilePromptSetup&, std::string& name) {
            name = path.string();
            return true;
        });
        ModalDialogAnswers::Get().Queue([&seen](wxDialog* dialog) {
            auto* reader = dynamic_cast<CAsciiReader*>(dialog);
            if (!reader) return static_cast<int>(wxID_CANCEL);
            seen.shown = true;
            reader->CallAfter([reader, &seen] {
                seen.delimited = static_cast<wxRadioButton*>(reader->FindWindow(1000))->GetValue();
                seen.comma = static_cast<wxCheckBox*>(reader->FindWindow(1017))->GetValue();
                seen.firstRecordNames = static_cast<wxCheckBox*>(reader->FindWindow(1093))->GetValue();
                wxWindow* ok = reader->FindWindow(wxID_OK);
                seen.okEnabled = ok->IsEnabled();
                if (reader->Notes()) seen.notes = reader->Notes()->GetLabel().utf8_string();
                // The label wraps its lines to the dialog's width.
                std::replace(seen.notes.begin(), seen.notes.end(), '\n', ' ');
                if (seen.okEnabled) {
                    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
                    click.SetEventObject(ok);
                    ok->GetEventHandler()->ProcessEvent(click);
                }
                seen.closedByOk = !reader->IsModal();
                // A dialog the click could not end would wait for a person.
                if (reader->IsModal()) reader->EndModal(wxID_CANCEL);
            });
            return static_cast<int>(wxID_NONE);  // shown for real
        });
        CDataTypeCombo* combo = view->GetSheet()->GetMainPage()->GetTypeCombo();
        combo->SetSelection(0);  // "Text"
        wxCommandEvent choice(wxEVT_CHOICE, combo->GetId());
        choice.SetInt(0);
        choice.SetEventObject(combo);
        combo->ProcessWindowEvent(choice);
        qrtest::PumpEvents();
        ModalDialogAnswers::Get().DropAnswers();
        return view;
    }

    static void IssueReports(CQrInputView* view) {
        wxCommandEvent f10(wxEVT_MENU, qrcmd::WxId(qrinput::kIssueReports));
        view->ProcessEvent(f10);
        qrtest::PumpEvents();
    }

    // The driver's run on a file with the default settings; the application's profile is the process's
    // again afterwards.
    static QrDriverResult Driver(const std::filesystem::path& path, bool overviewOnly,
                                 const std::filesystem::path& save = {}) {
        QrDriverOptions options;
        options.overviewOnly = overviewOnly;
        options.saveDocument = save.string();
        QrDriverResult result = QrRunDriver(path.string(), nullptr, options);
        QrEnvironment::Process().profile.Set(&QrApp()->GetProfile());
        return result;
    }

    // The boxes shown since the last call (a closed document's save question among them).
    std::vector<std::string> NewBoxTexts() {
        std::vector<std::string> texts;
        for (size_t i = m_boxesSeen; i < sink.Boxes().size(); ++i) texts.push_back(sink.Boxes()[i].text);
        m_boxesSeen = sink.Boxes().size();
        return texts;
    }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;

private:
    ScopedMessageSink m_sinkScope;
    size_t m_boxesSeen = 0;
};

// One small file per layout the driver reads right and the dialog used to open wrongly.
struct LayoutCase {
    const char* name;
    const char* text;
    const char* firstField;     // the first column's name
    uint32_t records;           // records after the field names
    const char* checkedField;   // a column whose kind the layout used to lose
    int checkedKind;            // its kind (CQrField::GetKind)
    const char* note;           // a part of the notes the dialog shows ("" for none)
};

const LayoutCase kLayouts[] = {
    // A count line before the field names, with fewer fields than the table.
    {"count_line.csv",
     "8,4,low,high\n"
     "width,height,depth,area,grade\n"
     "1.5,2.25,3.5,3.375,low\n2.5,1.25,4.5,3.125,low\n3.5,2.75,1.5,9.625,high\n4.5,3.25,2.5,14.625,high\n"
     "1.75,2.5,3.25,4.375,low\n2.25,1.5,4.25,3.375,low\n3.25,2.25,1.25,7.3125,high\n4.25,3.75,2.75,15.9375,"
     "high\n",
     "width", 8, "height", QrKindNumeric, "\"8,4,low,high\" stands before the field names"},
    // A plain comma table with a field-name line.
    {"plain.csv",
     "Name,Age,Town\nAnn,34,Leeds\nBob,41,York\nCid,29,Leeds\nDee,52,Hull\nEve,38,York\nFay,45,Leeds\n",
     "Name", 6, "Age", QrKindNumeric, ""},
    // R's write.table: the names one short over row numbers; the note names the dialog's Name box.
    {"r_table.csv", "Name,Grade\n1,Ann,3\n2,Bob,4\n3,Cid,2\n4,Dee,5\n5,Eve,3\n6,Fay,1\n", "Field1", 6,
     "Grade", QrKindNumeric,
     "its names are those of the fields after the first; a column's Name box renames it."},
    // A stray text among numbers: the note names the kind that reads the column as text, not an option.
    {"stray.csv", "Item,Weight\na,10\nb,11\nc,12\nd,x\ne,14\nf,15\ng,16\nh,17\ni,18\nj,19\nk,20\nl,21\n",
     "Item", 12, "Weight", QrKindNumeric, "(\"x\"); the kind Quality reads the column as text."},
    // Dates written dd.mm.yyyy.
    {"hired.csv",
     "Id,Hired\n1,27.02.2002\n2,14.02.2002\n3,03.11.2010\n4,30.06.2015\n5,01.09.2018\n6,12.12.2012\n", "Id",
     6, "Hired", QrKindDateNumber, ""},
};

TEST_F(DriverAgreementTest, ANewTextFileOpensWithTheDriversDefinitionAndReadsAsTheDriverDoes) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = scratch / c.name;
        std::ofstream(path, std::ios::binary) << c.text;
        const QrDriverResult driver = Driver(path, true);
        ASSERT_EQ(driver.exitCode, 0) << driver.error;

        NewBoxTexts();
        DialogSeen seen;
        CQrInputView* view = OpenAsUser(path, seen);
        ASSERT_NE(view, nullptr);
        // The dialog proposed the delimited comma layout with its field names, ready for OK.
        ASSERT_TRUE(seen.shown);
        EXPECT_TRUE(seen.delimited);
        EXPECT_TRUE(seen.comma);
        EXPECT_TRUE(seen.firstRecordNames);
        EXPECT_TRUE(seen.okEnabled);
        if (*c.note) {
            EXPECT_NE(seen.notes.find(c.note), std::string::npos) << seen.notes;
        } else {
            EXPECT_EQ(seen.notes, "");
        }
        ASSERT_TRUE(seen.closedByOk);
        const std::vector<std::string> boxes = NewBoxTexts();
        EXPECT_TRUE(boxes.empty()) << boxes.front();

        // The fields and records the application read are the driver's.
        const CQr2InputResult& context = view->GetQrDocument()->Core().GetContext();
        EXPECT_EQ(context.GetRecordCount(), driver.records);
        EXPECT_EQ(driver.records, c.records);
        ASSERT_EQ(static_cast<size_t>(context.GetFieldCount()), driver.fields.size());
        for (size_t i = 0; i < driver.fields.size(); ++i) {
            const CQrField* field = context.GetFieldAt(static_cast<int>(i));
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->GetName(), driver.fields[i].name);
            EXPECT_EQ(field->GetKind(), driver.fields[i].kind) << driver.fields[i].name;
            if (driver.fields[i].name == c.checkedField) {
                EXPECT_EQ(field->GetKind(), c.checkedKind);
            }
        }
        ASSERT_FALSE(driver.fields.empty());
        EXPECT_EQ(driver.fields.front().name, c.firstField);
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }
}

// A table written the German way: semicolons, decimal commas ("11,5") and points grouping thousands
// ("1.037"), with a formula rule (Betrag = 2 * Preis + 5) and an if-then rule (Gruppe a gives Art x).
std::filesystem::path GermanTable(const std::filesystem::path& folder) {
    const std::filesystem::path table = folder / "german.csv";
    std::ofstream out(table, std::ios::binary);
    out << "Nr;Preis;Menge;Betrag;Gruppe;Art\n";
    auto decimalComma = [](double value) {
        std::string text = std::to_string(value);
        text = text.substr(0, text.find('.') + 2);
        text[text.find('.')] = ',';
        return text;
    };
    for (int i = 0; i < 40; ++i) {
        const double price = 10 + (i % 8) * 1.5;
        const int amount = 1000 + i * 37;
        out << i + 1 << ';' << decimalComma(price) << ';' << amount / 1000 << '.'
            << std::to_string(1000 + amount % 1000).substr(1) << ';' << decimalComma(price * 2 + 5) << ';'
            << (i % 2 ? "b" : "a") << ';' << (i % 2 ? "y" : "x") << '\n';
    }
    return table;
}

TEST_F(DriverAgreementTest, ANewFileWrittenWithOtherNumberCharactersReadsAsTheDriverReadsIt) {
    const std::filesystem::path table = GermanTable(scratch.path());
    const QrDriverResult driver = Driver(table, false);
    ASSERT_EQ(driver.exitCode, 0) << driver.error;
    ASSERT_GT(driver.formulaRules, 0);

    NewBoxTexts();
    DialogSeen seen;
    CQrInputView* view = OpenAsUser(table, seen);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(seen.closedByOk);
    EXPECT_NE(seen.notes.find("Numbers use ',' as the decimal character and '.' as the thousands character; "
                              "the Data Format page's settings override."),
              std::string::npos)
        << seen.notes;
    CQrDocument* doc = view->GetQrDocument();
    IssueReports(view);
    ASSERT_TRUE(doc->Core().HasResults());
    const std::vector<std::string> boxes = NewBoxTexts();
    EXPECT_TRUE(boxes.empty()) << boxes.front();

    // The fields, their kinds and means, and the rules are the driver's; the means are the file's own.
    const CQr2InputResult& context = doc->Core().GetContext();
    EXPECT_EQ(context.GetRecordCount(), driver.records);
    ASSERT_EQ(static_cast<size_t>(context.GetFieldCount()), driver.fields.size());
    for (size_t i = 0; i < driver.fields.size(); ++i) {
        const CQrField* field = context.GetFieldAt(static_cast<int>(i));
        ASSERT_NE(field, nullptr);
        SCOPED_TRACE(driver.fields[i].name);
        EXPECT_EQ(field->GetKind(), driver.fields[i].kind);
        if (const auto* numeric = dynamic_cast<const CQrQuantityField*>(field)) {
            ASSERT_TRUE(driver.fields[i].hasStatistics);
            EXPECT_NEAR(numeric->StatisticsOfValues().m_dMean, driver.fields[i].mean, 1e-9);
        }
    }
    const std::map<std::string, double> means = {{"Preis", 15.25}, {"Menge", 1721.5}, {"Betrag", 35.5}};
    for (const QrDriverField& field : driver.fields)
        if (means.count(field.name)) {
            EXPECT_NEAR(field.mean, means.at(field.name), 1e-9) << field.name;
        }
    EXPECT_EQ(doc->Core().GetResults()->GetIfThenRuleCount(), driver.ifThenRules);
    EXPECT_EQ(doc->Core().GetResults()->GetFormulaRuleCount(), driver.formulaRules);

    // The document keeps the file's characters as its own number settings.
    EXPECT_EQ(context.GetRegional().decimal, ",");
    EXPECT_EQ(context.GetRegional().thousand, ".");
    EXPECT_EQ(context.Prefs().m_bNumberSystem, 0);
    EXPECT_EQ(context.Prefs().m_strDecimal, ",");
    EXPECT_EQ(context.Prefs().m_strThousand, ".");

    // Saved and opened again, the document reads the file with them, and a new run finds the same rules.
    const std::filesystem::path saved = scratch / "german.qnl";
    ASSERT_TRUE(doc->OnSaveDocument(wxString::FromUTF8(saved.string())));
    QrApp()->GetDocManager()->CloseDocuments(true);
    qrtest::PumpEvents();
    doc = QrApp()->OpenDocumentFile(saved.string());
    qrtest::PumpEvents(50);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(NewBoxTexts().empty());
    const CQr2InputResult& reopened = doc->Core().GetContext();
    EXPECT_EQ(reopened.GetRegional().decimal, ",");
    auto* reopenedView = wxDynamicCast(doc->FindView(CLASSINFO(CQrInputView)), CQrInputView);
    ASSERT_NE(reopenedView, nullptr);
    IssueReports(reopenedView);
    ASSERT_TRUE(doc->Core().HasResults());
    EXPECT_EQ(doc->Core().GetResults()->GetFormulaRuleCount(), driver.formulaRules);
    for (int i = 0; i < reopened.GetFieldCount(); ++i)
        if (const auto* numeric = dynamic_cast<const CQrQuantityField*>(reopened.GetFieldAt(i))) {
            EXPECT_NEAR(numeric->StatisticsOfValues().m_dMean, driver.fields[static_cast<size_t>(i)].mean, 1e-9)
                << numeric->GetName();
        }
}

TEST_F(DriverAgreementTest, NumberCharactersTheUserSetForTheDocumentWinOverTheFiles) {
    const std::filesystem::path table = GermanTable(scratch.path());
    DialogSeen seen;
    // The document's Data Format page says '.' and ',' instead of following the system.
    CQrInputView* view = OpenAsUser(table, seen, [](CQr2InputResult& context) {
        context.Prefs().m_bNumberSystem = context.Prefs().m_bCurrencySystem = 0;
        context.Prefs().m_strDecimal = ".";
        context.Prefs().m_strThousand = ",";
    });
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.notes.find("Numbers use"), std::string::npos) << seen.notes;
    const CQr2InputResult& context = view->GetQrDocument()->Core().GetContext();
    EXPECT_EQ(context.GetRegional().decimal, ".");
    EXPECT_EQ(context.Prefs().m_strDecimal, ".");
    EXPECT_EQ(context.Prefs().m_strThousand, ",");
}

// The numbers of the rules a report prints ("17)" at the start of a line).
std::set<uint32_t> PrintedRuleNumbers(const std::string& report) {
    std::set<uint32_t> numbers;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        const size_t digits = line.find_first_not_of("0123456789");
        if (digits > 0 && digits != std::string::npos && line[digits] == ')')
            numbers.insert(static_cast<uint32_t>(std::stoul(line.substr(0, digits))));
    }
    return numbers;
}

// The lines of a deviations CSV without their last column (the rules, by the numbers a report prints).
std::vector<std::string> SuspectLines(const std::filesystem::path& csv) {
    std::vector<std::string> lines;
    std::ifstream in(csv);
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.rfind(',')));
    return lines;
}

// The bundled sample and a generated table of 10^4 records with planted rules and errors.
std::filesystem::path Sample(const std::filesystem::path& folder) {
    const std::filesystem::path table = folder / "staff.csv";
    std::filesystem::copy_file(qrtest::TestsDir().parent_path() / "resources" / "samples" / "staff.csv", table,
                               std::filesystem::copy_options::overwrite_existing);
    return table;
}

std::filesystem::path GeneratedTable(const std::filesystem::path& folder) {
    qrgen::TableDescription spec;
    spec.seed = 7;
    spec.records = 10000;
    spec.errorRate = 0.003;
    spec.Add("x: number 1..100")
        .Add("y: number 1..50 decimals 2")
        .Add("g: category p*3 q r")
        .Add("h: category u v w")
        .Add("z = x * 2 + 5")
        .Add("if g = p then h = u")
        .Add("misspell g");
    const std::filesystem::path table = folder / "generated.csv";
    qrgen::WriteTableFiles(spec, table.string(), std::string());
    return table;
}

TEST_F(DriverAgreementTest, AfterTheDialogsOkAndF10TheApplicationHasTheDriversRulesAndSuspects) {
    for (const std::filesystem::path& table : {Sample(scratch.path()), GeneratedTable(scratch.path())}) {
        SCOPED_TRACE(table.filename().string());
        const std::filesystem::path driverDocument = scratch / (table.stem().string() + "_driver.qnl");
        const QrDriverResult driver = Driver(table, false, driverDocument);
        ASSERT_EQ(driver.exitCode, 0) << driver.error;
        ASSERT_FALSE(driver.deviations.empty());

        NewBoxTexts();
        DialogSeen seen;
        CQrInputView* view = OpenAsUser(table, seen);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(seen.closedByOk);
        CQrDocument* doc = view->GetQrDocument();
        IssueReports(view);
        ASSERT_TRUE(doc->Core().HasResults());
        const std::vector<std::string> boxes = NewBoxTexts();
        EXPECT_TRUE(boxes.empty()) << boxes.front();

        // The application's results as the driver lists a saved document's, beside the driver's own
        // document listed the same way (a listed document's report keeps its first page of rules).
        const std::filesystem::path appDocument = scratch / (table.stem().string() + "_app.qnl");
        ASSERT_TRUE(doc->OnSaveDocument(wxString::FromUTF8(appDocument.string())));
        const QrDriverResult app = Driver(appDocument, false);
        const QrDriverResult driverListed = Driver(driverDocument, false);
        ASSERT_EQ(app.exitCode, 0) << app.error;
        ASSERT_EQ(driverListed.exitCode, 0) << driverListed.error;
        ASSERT_TRUE(app.analysed);

        EXPECT_EQ(app.records, driver.records);
        EXPECT_EQ(app.ifThenRules, driver.ifThenRules);
        EXPECT_EQ(app.formulaRules, driver.formulaRules);
        // The application's report shows its first page of rules (100 by default): that page is the start
        // of the driver's report, and the whole report when all rules fit on it.
        const std::set<uint32_t> shown = PrintedRuleNumbers(app.runReport);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(driverListed.runReport.compare(0, app.runReport.size(), app.runReport), 0);
        if (shown.size() == static_cast<size_t>(driver.ifThenRules + driver.formulaRules)) {
            EXPECT_EQ(app.runReport, driverListed.runReport);
        }
        // The suspects: record numbers, fields, values and levels as the driver found them, and the rules
        // they break as the driver's listed document names them.
        ASSERT_EQ(app.deviations.size(), driver.deviations.size());
        ASSERT_EQ(driverListed.deviations.size(), driver.deviations.size());
        for (size_t i = 0; i < driver.deviations.size(); ++i) {
            const QrDriverDeviation& a = app.deviations[i];
            const QrDriverDeviation& d = driver.deviations[i];
            EXPECT_EQ(a.record, d.record) << i;
            EXPECT_EQ(a.field, d.field) << i;
            EXPECT_EQ(a.value, d.value) << i;
            EXPECT_EQ(a.level, d.level) << i;
            std::vector<uint32_t> rules;
            for (uint32_t rule : driverListed.deviations[i].rules)
                if (shown.count(rule)) rules.push_back(rule);
            EXPECT_EQ(a.rules, rules) << i;
        }
        // The driver program, which starts from no regional settings of the application, lists the same
        // suspects.
        const std::filesystem::path programCsv = scratch / (table.stem().string() + "_program.csv");
        const std::filesystem::path appCsv = scratch / (table.stem().string() + "_app.csv");
        const std::string command = std::string("\"") + QR_DRIVER_PATH + "\" --deviations-csv \"" +
                                    programCsv.string() + "\" \"" + table.string() + "\" >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        ASSERT_TRUE(QrWriteDeviationsCsv(appCsv.string(), app.deviations));
        EXPECT_EQ(SuspectLines(appCsv), SuspectLines(programCsv));
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }
}

// One "5.9 cm" among 150 lengths is read as empty (the column stays numbers): after F10 the Overview names
// it for its field, and "Reading Notes..." lists it with its record and text, as the driver's
// --emptied-csv does; a field without such values says so.
TEST_F(DriverAgreementTest, TheOverviewNamesTheValuesReadAsEmpty) {
    const std::filesystem::path path = scratch / "lengths.csv";
    {
        std::ofstream out(path, std::ios::binary);
        out << "id,len,grp\n";
        for (int r = 1; r <= 150; ++r)
            out << r << "," << (r == 70 ? std::string("5.9 cm") : std::to_string(10 + r % 7) + ".5") << ","
                << (r % 3 == 0 ? "a" : r % 3 == 1 ? "b" : "c") << "\n";
    }
    QrDriverOptions options;
    options.overviewOnly = true;
    options.emptiedCsv = (scratch / "emptied.csv").string();
    const QrDriverResult driver = QrRunDriver(path.string(), nullptr, options);
    QrEnvironment::Process().profile.Set(&QrApp()->GetProfile());
    ASSERT_EQ(driver.exitCode, 0) << driver.error;
    ASSERT_EQ(driver.emptied.size(), 1u);

    DialogSeen seen;
    CQrInputView* view = OpenAsUser(path, seen);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(seen.closedByOk);
    CQrDocument* doc = view->GetQrDocument();
    IssueReports(view);
    ASSERT_TRUE(doc->Core().HasResults());

    const qrtest::SeenReadingNotes len = qrtest::SeeReadingNotes(*doc, "len", "text_len");
    ASSERT_TRUE(len.overview);
    EXPECT_TRUE(len.button);
    EXPECT_EQ(len.fieldLine, "1 value of this field was read as empty, in record 70: \"5.9 cm\".");
    ASSERT_TRUE(len.dialog);
    EXPECT_EQ(len.chosen, "len (1)");
    EXPECT_EQ(len.fields, (std::vector<std::string>{"All fields (1)", "len (1)"}));
    ASSERT_EQ(len.lines.size(), 1u);
    EXPECT_EQ(len.lines[0], (std::vector<std::string>{std::to_string(driver.emptied[0].record),
                                                      std::string(driver.emptied[0].field),
                                                      std::string(driver.emptied[0].value)}));
    EXPECT_EQ(len.lines[0], (std::vector<std::string>{"70", "len", "5.9 cm"}));
    EXPECT_TRUE(len.zoomed) << "the dialog in the zoom's font";
    EXPECT_EQ(len.helpId, qroverview::kGraphHelp) << "F1 shows the Overview chart pane's topic";
    const qrtest::SeenReadingNotes grp = qrtest::SeeReadingNotes(*doc, "grp", "text_grp");
    EXPECT_EQ(grp.fieldLine, "No value of this field was read as empty.");
    EXPECT_EQ(grp.chosen, "All fields (1)");

    // The notes are of the reading, not kept in the document file: saved and opened again, the document
    // has its results and its Overview shows no reading notes.
    const std::filesystem::path saved = scratch / "lengths.qnl";
    ASSERT_TRUE(doc->OnSaveDocument(wxString::FromUTF8(saved.string())));
    QrApp()->GetDocManager()->CloseDocuments(true);
    qrtest::PumpEvents();
    CQrDocument* reopened = QrApp()->OpenDocumentFile(saved.string());
    ASSERT_NE(reopened, nullptr);
    qrtest::PumpEvents();
    ASSERT_TRUE(reopened->Core().HasResults());
    auto* input = wxDynamicCast(reopened->FindView(CLASSINFO(CQrInputView)), CQrInputView);
    ASSERT_NE(input, nullptr);
    wxCommandEvent overview(wxEVT_MENU, qrcmd::WxId(qrinput::kOverview));
    input->ProcessEvent(overview);
    qrtest::PumpEvents();
    const qrtest::SeenReadingNotes again = qrtest::SeeReadingNotes(*reopened, "len", "text_reopened");
    ASSERT_TRUE(again.overview);
    EXPECT_FALSE(again.button);
    EXPECT_EQ(again.fieldLine, "");
}

// The Overview opened after the file changed ("Print Rule Report to:" unticked, so that the run issues none):
// it names what the run's reading noted (the stray at record 70), not what the file holds since (record 20
// and an "n/a mm" at 90), beside the classes that reading made.
TEST_F(DriverAgreementTest, TheOverviewOpenedAfterTheFileChangedNamesTheRunsReading) {
    const std::filesystem::path path = scratch / "lengths.csv";
    const auto write = [&](int stray, int other) {
        std::ofstream out(path, std::ios::binary);
        out << "id,len,grp\n";
        for (int r = 1; r <= 150; ++r)
            out << r << ","
                << (r == stray   ? std::string("5.9 cm")
                    : r == other ? std::string("n/a mm")
                                 : std::to_string(10 + r % 7) + ".5")
                << ","
                << (r % 3 == 0   ? "a"
                    : r % 3 == 1 ? "b"
                                 : "c")
                << "\n";
    };
    write(70, 0);
    DialogSeen seen;
    CQrInputView* view = OpenAsUser(path, seen);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(seen.closedByOk);
    CQrDocument* doc = view->GetQrDocument();
    view->GetSheet()->ShowPage(CQrTabbedDialog::DataFormatPage);
    qrtest::PumpEvents();
    wxCheckBox* ruleReport =
        view->GetSheet()->GetDataFormatPage()->GetCheck(CQrTabReportDialog::kPrintRuleReport);
    ASSERT_NE(ruleReport, nullptr);
    ruleReport->SetValue(false);
    wxCommandEvent untick(wxEVT_CHECKBOX, ruleReport->GetId());
    untick.SetEventObject(ruleReport);
    ruleReport->GetEventHandler()->ProcessEvent(untick);
    IssueReports(view);
    ASSERT_TRUE(doc->Core().HasResults());
    ASSERT_EQ(QrFindOverviewFrame(*doc), nullptr) << "the run issued no Overview";

    write(20, 90);
    wxCommandEvent overview(wxEVT_MENU, qrcmd::WxId(qrinput::kOverview));
    view->ProcessEvent(overview);
    qrtest::PumpEvents();
    const qrtest::SeenReadingNotes len = qrtest::SeeReadingNotes(*doc, "len", "text_len_changed");
    ASSERT_TRUE(len.overview);
    EXPECT_EQ(len.fieldLine, "1 value of this field was read as empty, in record 70: \"5.9 cm\".");
    EXPECT_EQ(len.lines, (std::vector<std::vector<std::string>>{{"70", "len", "5.9 cm"}}));
    doc->Modify(false);
}

}  // namespace
