// The windowed text reader interface called from a worker: every dialog runs on the interface thread.
#include "input/ui/text_reader_ui_wx.h"

#include <gtest/gtest.h>
#include <wx/wx.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/message_pump.h"
#include "common/message_sink.h"
#include "common/ui/context_menu.h"
#include "common/ui/ui_services.h"
#include "common/ui/wx_message_pump.h"
#include "input/ascii_settings.h"
#include "input/ui/text_data_file_dialog.h"
#include "tests/common/ui/gui_fixture.h"
#include "tests/support/service_answers.h"

namespace {

// Calls CWxTextReaderUi and checks what its dialogs leave in the caller's C_ASCII_File_Settings.
// The dialogs go through the textChildDialog service, where a handler set by each test plays the
// user: it works the controls or edits the state, then returns the id that closes the dialog.
// OnWorker makes the calls from a second thread while the interface thread pumps; the other tests
// call directly. Handlers may refer to locals of a test, so TearDown removes them.
class WxTextReaderUiTest : public qrtest::GuiTest {
protected:
    void TearDown() override {
        qrtest::Answer(QrUiServices::Process().textChildDialog, nullptr);
        GuiTest::TearDown();
    }
    // Runs work on a worker while the interface thread pumps.
    void OnWorker(const std::function<void()>& work) {
        // Atomic because the worker writes it while the interface thread reads it in the pump's
        // condition.
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            // Set before the wake-up; in the other order the pump could wake, still find false and
            // go back to sleep.
            done = true;
            // The interface thread may be asleep waiting for events: wake it to see the end.
            pump.Wake();
        });
        // The worker's dialogs need this thread, so it has to keep handling events. Joining
        // straight away would leave both threads waiting for each other.
        pump.PumpUntil([&] { return done.load(); });
        // The worker uses locals of this function, and destroying a thread that was not joined
        // ends the program.
        worker.join();
    }
    WxMessagePump pump;
    ScopedMessagePump scoped{pump};
    RecordingMessageSink sink;
    ScopedMessageSink scopedSink{sink};
};

TEST_F(WxTextReaderUiTest, DefinitionDialogAndWarningsRunOnTheInterfaceThreadForAWorker) {
    const auto path =
        std::filesystem::temp_directory_path() / ("qr_textui_" + std::to_string(::getpid()) + ".csv");
    std::ofstream(path) << "A;B\nx;1\ny;2\n";
    // Filled in the handler, one entry for each dialog, and read after the worker has been joined.
    std::vector<bool> onInterface;
    qrtest::Answer(QrUiServices::Process().textChildDialog, [&](wxDialog& d) {
        onInterface.push_back(wxIsMainThread());
        // The same handler receives both dialogs; the cast tells the definition dialog from the
        // warnings dialog.
        if (auto* reader = dynamic_cast<CAsciiReader*>(&d)) {
            reader->Show();
            auto send = [&](int id, wxEventType type) {
                wxCommandEvent e(type, id);
                e.SetInt(1);
                wxWindow* w = reader->FindWindow(id);
                // The setters send no event, so the control is switched on first and the event
                // sent after it. For the Parse button both casts fail and only the event is sent.
                if (auto* c = dynamic_cast<wxCheckBox*>(w)) c->SetValue(true);
                if (auto* r = dynamic_cast<wxRadioButton*>(w)) r->SetValue(true);
                e.SetEventObject(w);
                w->GetEventHandler()->ProcessEvent(e);
            };
            send(1000, wxEVT_RADIOBUTTON);
            send(1012, wxEVT_CHECKBOX);
            send(1093, wxEVT_CHECKBOX);
            // Parse comes last because it locks the choice of format. By then the semicolon is on
            // and the first record is taken as the names A and B.
            send(QrMenuItemId(32835), wxEVT_BUTTON);
            return reader->TransferDataFromWindow() ? static_cast<int>(wxID_OK)
                                                    : static_cast<int>(wxID_CANCEL);
        }
        return static_cast<int>(wxID_OK);  // the warnings dialog: "Change &Settings" is not pressed
    });
    CWxTextReaderUi ui;
    C_ASCII_File_Settings settings;
    bool accepted = false;
    // Starts at -1 so that the 0 expected below must come from the call.
    int warningAnswer = -1;
    OnWorker([&] {
        accepted = ui.EditDefinition(settings, path.string());
        warningAnswer = ui.ShowReaderWarnings({{"B", 0, false}});
        ui.ShowReaderWarnings({{"B", 3, false}});
    });
    std::filesystem::remove(path);
    EXPECT_TRUE(accepted);
    ASSERT_EQ(settings.GetFieldCount(), 2u);
    EXPECT_EQ(settings.GetField(1).m_strName, "B");
    // Column B holds 1 and 2, hence the numeric kind.
    EXPECT_EQ(settings.GetField(1).m_nKind, kAsciiNumeric);
    // No column with warnings: no dialog.
    EXPECT_EQ(warningAnswer, 0);
    // Two entries: the definition dialog and the warnings dialog for the count of 3. The call with
    // a count of 0 adds none.
    EXPECT_EQ(onInterface, (std::vector<bool>{true, true}));
}

TEST_F(WxTextReaderUiTest, CancelledDefinitionLeavesTheReadersCopyAlone) {
    qrtest::Answer(QrUiServices::Process().textChildDialog, [](wxDialog& d) {
        // The field goes straight into the dialog's own state. It must not reach the caller's
        // settings when the answer is Cancel.
        static_cast<CAsciiReader&>(d).State().Settings().AddField(0, 1, kAsciiCategorical, "X");
        return static_cast<int>(wxID_CANCEL);
    });
    const auto path = std::filesystem::temp_directory_path() / ("qr_textui2_" + std::to_string(::getpid()));
    std::ofstream(path) << "a b\n";
    CWxTextReaderUi ui;
    C_ASCII_File_Settings settings;
    EXPECT_FALSE(ui.EditDefinition(settings, path.string()));
    std::filesystem::remove(path);
    EXPECT_EQ(settings.GetFieldCount(), 0u);
}

// A file with a record wider than a table may be: the dialog opens saying why no columns were proposed, and
// Parse with the file's delimiter names the limit and its reason instead of a bare parser error.
TEST_F(WxTextReaderUiTest, ARecordWiderThanATableMayBeIsExplainedInTheDialog) {
    const auto path =
        std::filesystem::temp_directory_path() / ("qr_textui_wide_" + std::to_string(::getpid()) + ".csv");
    {
        std::string wide = "a,b\n1,2\n1";
        // The third line already starts with one field, so it ends up with 65,541, six over the
        // limit of 65,535.
        for (int i = 0; i < 65540; ++i) wide += ",1";
        std::ofstream(path) << wide << "\n3,4\n";
    }
    const std::string limit =
        "Line 3 has more than 65,535 fields, the most a table may have: the working files of the analysis "
        "number the fields of a record with 16 bits.";
    std::vector<std::string> shownNotes;
    // Starts at 1 so that the 0 expected at the end must have been read after the parse.
    size_t parsedFields = 1;
    qrtest::Answer(QrUiServices::Process().textChildDialog, [&](wxDialog& d) {
        auto* reader = dynamic_cast<CAsciiReader*>(&d);
        if (!reader) return static_cast<int>(wxID_CANCEL);
        reader->Show();
        // The note is looked for before any control is touched, so it must come from opening the
        // file, not from Parse.
        for (wxWindow* child : reader->GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(child)) {
                std::string label = text->GetLabel().utf8_string();  // wrapped to the dialog's width
                // Wrapping puts line breaks into the label; turning them into spaces lets the
                // one-line limit text be found in it.
                std::replace(label.begin(), label.end(), '\n', ' ');
                if (label.find("65,535") != std::string::npos) shownNotes.push_back(label);
            }
        // The steps of a user who knows the file: delimited format, the comma, then Parse. Each id
        // is paired with the event its kind of control sends.
        for (const auto& [id, type] : {std::pair{1000, wxEVT_RADIOBUTTON}, std::pair{1017, wxEVT_CHECKBOX},
                                       std::pair{QrMenuItemId(32835), wxEVT_BUTTON}}) {
            wxWindow* w = reader->FindWindow(id);
            if (auto* c = dynamic_cast<wxCheckBox*>(w)) c->SetValue(true);
            if (auto* r = dynamic_cast<wxRadioButton*>(w)) r->SetValue(true);
            wxCommandEvent e(type, id);
            e.SetInt(1);
            e.SetEventObject(w);
            w->GetEventHandler()->ProcessEvent(e);
        }
        parsedFields = reader->State().Settings().GetFieldCount();
        return static_cast<int>(wxID_CANCEL);
    });
    CWxTextReaderUi ui;
    C_ASCII_File_Settings settings;
    EXPECT_FALSE(ui.EditDefinition(settings, path.string()));
    std::filesystem::remove(path);
    ASSERT_EQ(shownNotes.size(), 1u);
    EXPECT_NE(shownNotes[0].find(limit), std::string::npos) << shownNotes[0];
    // Opening the dialog shows the limit only as a note in it; the single box comes from pressing
    // Parse.
    ASSERT_EQ(sink.Boxes().size(), 1u);
    EXPECT_NE(sink.Boxes()[0].text.find(limit), std::string::npos) << sink.Boxes()[0].text;
    EXPECT_NE(sink.Boxes()[0].text.find("split the table"), std::string::npos);
    EXPECT_EQ(parsedFields, 0u);  // no column holding whole lines
}

}  // namespace
