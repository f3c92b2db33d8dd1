// Window tests of the "Text Data File" dialog, its preview and the reader's small dialogs: they drive the
// controls as the user does and check the definition that results. Screenshots go to build/screenshots.
#include "common/ui/ui_services.h"
#include "input/ui/reader_warnings_dialog.h"
#include "input/ui/text_data_file_dialog.h"
#include "input/ui/value_replacement_dialog.h"

#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/wx.h>

#include <filesystem>
#include <fstream>

#include "common/message_sink.h"
#include "common/ui/context_menu.h"
#include "input/text_chars.h"
#include "input/text_dialog_state.h"
#include "input/ui/text_preview.h"
#include "tests/common/ui/gui_fixture.h"
#include "tests/support/service_answers.h"

namespace {

// Drives the CAsciiReader dialog, its CTextWindow preview and two smaller dialogs by sending
// made-up wx events to their controls. A test builds a CTextDialogState first, often from a file
// made with Write, and then the dialog over that state, so what a control changes can be read back
// from state.Settings(). Questions and errors end up in a recording sink, whose answers must be
// queued before the step that asks. Child dialogs pass through the textChildDialog service, which
// the fixture answers with childAnswer.
const int kParse = QrMenuItemId(32835);
const int kReset = QrMenuItemId(32836);

class TextDialogTest : public qrtest::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The handler looks at childAnswer when a child dialog comes up, not now, so a test can
        // set it at any point in its body. With none set the answer is Cancel, and no test hangs
        // in a modal loop.
        qrtest::Answer(QrUiServices::Process().textChildDialog, [this](wxDialog& d) {
            return childAnswer ? childAnswer(d) : static_cast<int>(wxID_CANCEL);
        });
    }
    void TearDown() override {
        // The handler holds this fixture's pointer, so it has to go before the fixture is
        // destroyed.
        qrtest::Answer(QrUiServices::Process().textChildDialog, nullptr);
        for (const auto& p : files) std::filesystem::remove(p);
        GuiTest::TearDown();
    }
    std::string Write(const std::string& name, const std::string& content) {
        // The process id keeps test processes that run at the same time from sharing a file.
        const auto path = std::filesystem::temp_directory_path() /
                          ("qr_textwin_" + std::to_string(::getpid()) + "_" + name);
        // Binary mode keeps the bytes exactly as given, which the UTF-16 content needs. The
        // temporary stream closes at the end of the statement, so the file is complete before a
        // dialog opens it.
        std::ofstream(path, std::ios::binary) << content;
        files.push_back(path);
        return path.string();
    }
    // Sets a control as the user would and sends its notification.
    static void Check(wxWindow* dialog, int id, bool on) {
        wxWindow* w = dialog->FindWindow(id);
        // A failed ASSERT returns from this helper only; the test that called it carries on.
        ASSERT_NE(w, nullptr) << id;
        wxEventType type = wxEVT_CHECKBOX;
        // SetValue changes the control without sending an event, so the notification is built by
        // hand below. The id may belong to a check box or a radio button, and the cast that
        // succeeds decides the event type.
        if (auto* c = dynamic_cast<wxCheckBox*>(w)) c->SetValue(on);
        if (auto* r = dynamic_cast<wxRadioButton*>(w)) {
            r->SetValue(on);
            type = wxEVT_RADIOBUTTON;
        }
        wxCommandEvent e(type, id);
        e.SetEventObject(w);
        e.SetInt(on ? 1 : 0);
        w->GetEventHandler()->ProcessEvent(e);
    }
    static void Choose(wxWindow* dialog, int id, int index) {
        auto* c = dynamic_cast<wxChoice*>(dialog->FindWindow(id));
        ASSERT_NE(c, nullptr) << id;
        // SetSelection sends no event either. The index goes into the event as well, so a handler
        // finds the same value in the event and in the control.
        c->SetSelection(index);
        wxCommandEvent e(wxEVT_CHOICE, id);
        e.SetEventObject(c);
        e.SetInt(index);
        c->GetEventHandler()->ProcessEvent(e);
    }
    static void Press(wxWindow* dialog, int id) {
        wxWindow* w = dialog->FindWindow(id);
        ASSERT_NE(w, nullptr) << id;
        wxCommandEvent e(wxEVT_BUTTON, id);
        e.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(e);
    }
    // The id must belong to a window of the dialog. The result is also false when a parent of the
    // control is disabled.
    static bool Enabled(wxWindow* dialog, int id) { return dialog->FindWindow(id)->IsEnabled(); }
    static void Mouse(wxWindow* w, wxEventType type, int x, int y) {
        // The position is in the window's own coordinates and the real pointer does not move. The
        // event says nothing about held buttons, so a drag is expressed only by the order of down,
        // motion and up.
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(x, y));
        e.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(e);
    }

    RecordingMessageSink sink;
    // Declared after sink because it is built from it; members are destroyed in reverse order, so
    // the redirection ends while the sink still exists.
    ScopedMessageSink scoped{sink};
    std::function<int(wxDialog&)> childAnswer;
    // Paths made by Write, deleted in TearDown even when an ASSERT ends the test early.
    std::vector<std::filesystem::path> files;
};

const std::vector<std::string> Names(const C_ASCII_File_Settings& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.GetFieldCount(); ++i) out.push_back(s.GetField(i).m_strName);
    return out;
}

TEST_F(TextDialogTest, CommaFileWithQuotesIsDefinedThroughTheControls) {
    CTextDialogState state;
    // The comma inside "Smith, J" must not split the field. Without the qualifier set below, that
    // record would have four parts instead of three.
    state.OpenFile(Write("comma.csv",
                         "Name,Price,City\n\"Smith, J\",12.5,Paris\nLee,7,\"New York\"\n"
                         "Ng,3.25,Rome\n"));
    CAsciiReader dialog(nullptr, state);
    dialog.Show();
    Pump(250);
    // A new definition: fixed width, only the space slot, OK off.
    EXPECT_TRUE(static_cast<wxRadioButton*>(dialog.FindWindow(1003))->GetValue());
    EXPECT_TRUE(static_cast<wxCheckBox*>(dialog.FindWindow(1010))->GetValue());
    EXPECT_FALSE(static_cast<wxCheckBox*>(dialog.FindWindow(1017))->GetValue());
    EXPECT_FALSE(Enabled(&dialog, wxID_OK));

    Check(&dialog, 1000, true);
    Check(&dialog, 1017, true);
    Choose(&dialog, 1200, 1);
    Check(&dialog, 1093, true);
    EXPECT_EQ(state.Settings().m_cQualifier, U'"');
    Press(&dialog, kParse);
    ASSERT_TRUE(sink.Boxes().empty()) << sink.Boxes()[0].text;
    // This is a reference to the live definition, so the rename and the reset further down are
    // seen through it without fetching it again.
    const auto& s = state.Settings();
    EXPECT_TRUE(s.IsDelimited());
    EXPECT_EQ(Names(s), (std::vector<std::string>{"Name", "Price", "City"}));
    // The values under Price are 12.5, 7 and 3.25, all numbers, while Name holds text; the parse
    // derives the kinds from such values.
    EXPECT_EQ(s.GetField(1).m_nKind, kAsciiNumeric);
    EXPECT_EQ(s.GetField(0).m_nKind, kAsciiCategorical);
    // After the parse the format is locked until a reset; OK is on.
    EXPECT_TRUE(Enabled(&dialog, wxID_OK));
    for (int id : {kParse, 1000, 1003, 1017, 1200}) EXPECT_FALSE(Enabled(&dialog, id)) << id;
    // The name box shows "Name" because the first column is the selected one after a parse.
    EXPECT_EQ(static_cast<wxTextCtrl*>(dialog.FindWindow(1005))->GetValue(), "Name");
    Pump(250);
    EXPECT_TRUE(SaveWindowShot(&dialog, ScreenshotPath("text_dialog_comma")));
    EXPECT_TRUE(SaveWindowShot(dialog.Preview(), ScreenshotPath("text_preview_comma")));

    // Renaming the selected column through the name box reaches the definition.
    static_cast<wxTextCtrl*>(dialog.FindWindow(1005))->SetValue("Customer");
    EXPECT_EQ(s.GetField(0).m_strName, "Customer");

    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(s.m_nImported, 3u);

    // The reset drops the columns, returns to a format that is not delimited and unlocks the
    // controls that the parse had locked. OK goes off again with the columns gone.
    Press(&dialog, kReset);
    EXPECT_FALSE(state.HasColumns());
    EXPECT_FALSE(s.IsDelimited());
    for (int id : {kParse, 1000, 1003}) EXPECT_TRUE(Enabled(&dialog, id)) << id;
    EXPECT_FALSE(Enabled(&dialog, wxID_OK));
}

TEST_F(TextDialogTest, SemicolonFileWithDecimalCommaAndOtherDelimiterBox) {
    CTextDialogState state;
    // The weights have a decimal comma, so splitting at commas would cut 12,5 in two. The three
    // names expected below come from the semicolon alone.
    state.OpenFile(Write("semi.csv", "Item;Weight;Grade\nbolt;12,5;A\nnut;7,25;B\nscrew;3,0;A\n"));
    CAsciiReader dialog(nullptr, state);
    dialog.Show();
    Check(&dialog, 1000, true);
    // A semicolon typed into the "other" box leaves the slot off: it has its own box.
    static_cast<wxTextCtrl*>(dialog.FindWindow(1015))->SetValue(";");
    EXPECT_FALSE(state.IsSlotOn(kSlotOther));
    Check(&dialog, 1012, true);
    Check(&dialog, 1093, true);
    Press(&dialog, kParse);
    EXPECT_EQ(Names(state.Settings()), (std::vector<std::string>{"Item", "Weight", "Grade"}));
    Pump(250);
    EXPECT_TRUE(SaveWindowShot(&dialog, ScreenshotPath("text_dialog_semicolon")));
}

TEST_F(TextDialogTest, Utf16FileIsReadAfterChoosingTheEncoding) {
    // The text starts with a byte order mark, and each of its characters fits in one 16-bit unit.
    std::u16string text = u"\uFEFFCity   Count\nK\u00F6ln   12\nZ\u00FCrich 7\n";
    std::string bytes;
    for (char16_t c : text) {
        // The low byte goes first, which makes the file little-endian: U+00F6 is written as F6 00
        // and the mark as FF FE.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    CTextDialogState state;
    const std::string path = Write("utf16.txt", bytes);
    state.OpenFile(path);
    CAsciiReader dialog(nullptr, state);
    dialog.Show();
    // Marked before the encoding changes, so that the check below can tell whether the mark
    // survives.
    state.Settings().AddSkippedRecord(2);
    Choose(&dialog, 1224, kEncodingUtf16);
    EXPECT_EQ(state.Settings().m_nEncoding, static_cast<uint32_t>(kEncodingUtf16));
    // The encoding change keeps the records already marked as skipped.
    EXPECT_EQ(state.Settings().SkippedRecords(), std::vector<uint32_t>{2});
    // The mark has served its purpose; the parse is to see all three records.
    state.Settings().RemoveSkippedRecord(2);
    Check(&dialog, 1093, true);
    Press(&dialog, kParse);
    ASSERT_EQ(state.Settings().GetFieldCount(), 2u);
    EXPECT_EQ(state.Settings().GetField(0).m_strName, "City");
    std::u32string record;
    // Records count from 0, so 1 is the line after the field names.
    ASSERT_TRUE(state.Engine().GetRecord(1, record, CTextRecordEngine::kDisplay));
    // The umlaut takes two bytes in UTF-8, so the four letters of the city fill five bytes.
    EXPECT_EQ(U32ToUtf8(record).substr(0, 5), "K\xC3\xB6ln");
    Pump(250);
    EXPECT_TRUE(SaveWindowShot(dialog.Preview(), ScreenshotPath("text_preview_utf16")));
}

TEST_F(TextDialogTest, PreviewClickSplitsDragMovesAndMarginTogglesSkipped) {
    CTextDialogState state;
    // The blanks at positions 6 and 10 separate three columns, which start at 0, 7 and 11.
    state.OpenFile(Write("fixed.txt", "AAAAAA 111 x\nBBBBBB 222 y\nCCCCCC 333 z\n"));
    CAsciiReader dialog(nullptr, state);
    dialog.Show();
    Press(&dialog, kParse);
    auto& s = state.Settings();
    ASSERT_EQ(s.GetFieldCount(), 3u);
    CTextWindow* p = dialog.Preview();
    // Two pixels below the top of the first line, so that the clicks land inside it.
    const int y = p->YOfLine(0) + 2;

    // A click inside the first column splits it there.
    Mouse(p, wxEVT_LEFT_DOWN, p->XOfPosition(3) + 1, y);
    Mouse(p, wxEVT_LEFT_UP, p->XOfPosition(3) + 1, y);
    ASSERT_EQ(s.GetFieldCount(), 4u);
    EXPECT_EQ(s.GetField(1).m_nStart, 3u);

    // A click inside the last column does not split: it starts a drag of nothing.
    Mouse(p, wxEVT_LEFT_DOWN, p->XOfPosition(s.GetField(3).m_nStart + 1) + 1, y);
    Mouse(p, wxEVT_LEFT_UP, p->XOfPosition(s.GetField(3).m_nStart + 1) + 1, y);
    EXPECT_EQ(s.GetFieldCount(), 4u);

    // Pressing on an edge and dragging moves it.
    Mouse(p, wxEVT_LEFT_DOWN, p->XOfPosition(3) + 1, y);
    EXPECT_TRUE(p->Dragging());
    Mouse(p, wxEVT_MOTION, p->XOfPosition(5) + 1, y);
    Mouse(p, wxEVT_LEFT_UP, p->XOfPosition(5) + 1, y);
    EXPECT_FALSE(p->Dragging());
    EXPECT_EQ(s.GetField(1).m_nStart, 5u);

    // A right click on the first column's start shows no menu; on another edge the separator menu.
    Mouse(p, wxEVT_RIGHT_DOWN, p->XOfPosition(0) + 1, y);
    EXPECT_TRUE(menus.empty());
    // The edge was dragged from 3 to 5, so the menu has to be asked for at 5.
    Mouse(p, wxEVT_RIGHT_DOWN, p->XOfPosition(5) + 1, y);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].firstItemId, CTextWindow::kDeleteSeparator);
    // The menu was recorded, not chosen from, so its command is run directly with the edge's
    // position. Removing the edge joins two columns and takes the count from 4 back to 3.
    p->RunEdgeCommand(CTextWindow::kDeleteSeparator, 5);
    EXPECT_EQ(s.GetFieldCount(), 3u);

    // Record numbers toggle the skipped mark.
    Mouse(p, wxEVT_LEFT_DOWN, 2, p->YOfLine(1) + 2);
    EXPECT_EQ(s.SkippedRecords(), std::vector<uint32_t>{1});
    Pump(250);
    EXPECT_TRUE(SaveWindowShot(p, ScreenshotPath("text_preview_fixed_skipped")));
    Mouse(p, wxEVT_LEFT_DOWN, 2, p->YOfLine(1) + 2);
    EXPECT_TRUE(s.SkippedRecords().empty());
    // The field-name record cannot be toggled.
    Check(&dialog, 1093, true);
    ASSERT_EQ(s.GetHeaderRecord(), 0);
    Mouse(p, wxEVT_LEFT_DOWN, 2, p->YOfLine(0) + 2);
    // Record 0 is in the skipped list because it holds the field names. Had the click toggled it,
    // the list would be empty.
    EXPECT_EQ(s.SkippedRecords(), std::vector<uint32_t>{0});
}

TEST_F(TextDialogTest, OkAsksForUniqueNamesAndBlocksOnUndecidedKind) {
    CTextDialogState state;
    auto& s = state.Settings();
    // All three fields share a name, and the third also has no kind, so one OK runs into both
    // checks.
    s.AddField(0, 4, kAsciiNumeric, "Price");
    s.AddField(5, 9, kAsciiNumeric, "Price");
    s.AddField(10, 14, kAsciiUndecided, "Price");
    CAsciiReader dialog(nullptr, state);
    dialog.Show();
    // One answer for each name question. The third box reports the missing kind and has no answer
    // queued.
    sink.QueueAnswers({IDYES, IDYES});
    EXPECT_FALSE(dialog.TransferDataFromWindow());
    const auto boxes = sink.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].text.find("- Price_2"), std::string::npos);
    EXPECT_NE(boxes[1].text.find("- Price_3"), std::string::npos);
    EXPECT_EQ(boxes[2].text, "Type of field number 3 must be specified.");
    // The selection counts from 0 and the message from 1, so column 2 is field number 3. The
    // dialog selects the column that needs attention.
    EXPECT_EQ(dialog.Preview()->SelectedColumn(), 2u);
    EXPECT_EQ(Names(s), (std::vector<std::string>{"Price", "Price_2", "Price_3"}));

    // No to a name question leaves the dialog open and the name as it was.
    s.GetField(2).m_nKind = kAsciiCategorical;
    s.GetField(1).SetName("");
    sink.Clear();
    sink.QueueAnswers({IDNO});
    EXPECT_FALSE(dialog.TransferDataFromWindow());
    EXPECT_EQ(s.GetField(1).m_strName, "");
}

TEST_F(TextDialogTest, QuantityOnAQualityColumnAsksAndNoKeepsQuality) {
    CTextDialogState state;
    state.Settings().AddField(0, 4, kAsciiCategorical, "A");
    CAsciiReader dialog(nullptr, state);
    dialog.Show();
    sink.QueueAnswers({IDNO});
    Check(&dialog, 1021, true);
    EXPECT_EQ(state.Settings().GetField(0).m_nKind, kAsciiCategorical);
    // Check had already switched button 1021 on before its event was handled, so after a No the
    // dialog must put both radio buttons back as well as keep the kind.
    EXPECT_TRUE(static_cast<wxRadioButton*>(dialog.FindWindow(1020))->GetValue());
    EXPECT_FALSE(static_cast<wxRadioButton*>(dialog.FindWindow(1021))->GetValue());
    Choose(&dialog, 1024, 2);
    EXPECT_EQ(state.Settings().GetField(0).m_nKind, kAsciiDateMDY);
}

TEST_F(TextDialogTest, LogPathPickedInTheDialogClearsTheDocumentFlag) {
    C_ASCII_File_Settings loaded;
    loaded.m_strLogFile = "/tmp/from_document.log";
    loaded.m_bLogPathFromDocument = true;
    loaded.AddField(0, 3, kAsciiCategorical, "A");
    CTextDialogState state(&loaded);
    CAsciiReader dialog(nullptr, state);
    dialog.Show();
    EXPECT_TRUE(static_cast<wxCheckBox*>(dialog.FindWindow(1203))->GetValue());
    std::string started;
    // The picker is replaced by a handler that notes the path it was offered and returns another
    // one.
    qrtest::Answer(QrUiServices::Process().textLogFile, [&](wxWindow*, const std::string& start) {
        started = start;
        return std::string("/tmp/mine.log");
    });
    // The box is already ticked for the loaded path; ticking it again is what brings up the
    // picker.
    Check(&dialog, 1203, true);
    // The handler refers to a local of this test, and TearDown clears only textChildDialog, so it
    // is removed here.
    qrtest::Answer(QrUiServices::Process().textLogFile, nullptr);
    EXPECT_EQ(started, "/tmp/from_document.log");
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(state.Settings().m_strLogFile, "/tmp/mine.log");
    EXPECT_FALSE(state.Settings().m_bLogPathFromDocument);
}

TEST_F(TextDialogTest, StringReplacementDialogChecks) {
    const struct {
        const char* special;
        const char* replacement;
        int message;  // 0 accepted
    } cases[] = {{"0", "0", 64047}, {"", "x", 64046}, {"N/A", "", 0}, {" ab ", " c", 0}, {"", "", 0}};
    for (const auto& c : cases) {
        sink.Clear();
        CAsciiSpecialValDialog d(nullptr, "", "");
        d.SpecialCtrl()->SetValue(c.special);
        d.ReplacementCtrl()->SetValue(c.replacement);
        EXPECT_EQ(d.TransferDataFromWindow(), c.message == 0) << c.special << "/" << c.replacement;
        if (c.message) {
            ASSERT_EQ(sink.Boxes().size(), 1u);
            EXPECT_EQ(sink.Boxes()[0].text, c.message == 64047
                                                ? "Equel values are not allowd."
                                                : "Replacment with a longer string not allowd.");
        } else {
            EXPECT_TRUE(sink.Boxes().empty());
        }
    }
    // Through the dialog's "&Define": N/A with nothing is padded to three spaces.
    CTextDialogState state;
    state.OpenFile(Write("na.txt", "a N/A\nb 3\n"));
    CAsciiReader dialog(nullptr, state);
    // No modal loop runs here, so the handler fills in the fields and calls TransferDataFromWindow
    // itself, then returns the id that closing the dialog would have given.
    childAnswer = [](wxDialog& d) {
        auto& special = static_cast<CAsciiSpecialValDialog&>(d);
        special.SpecialCtrl()->SetValue("N/A");
        special.ReplacementCtrl()->SetValue("");
        return special.TransferDataFromWindow() ? static_cast<int>(wxID_OK) : static_cast<int>(wxID_CANCEL);
    };
    Press(&dialog, 1002);
    EXPECT_EQ(state.Settings().m_strSpecial, "N/A");
    EXPECT_EQ(state.Settings().m_strReplacement, "   ");
}

TEST_F(TextDialogTest, WarningsDialogListsColumnsAndAnswers) {
    // The row with a count of 0 gets no line in the list, so "Born" moves up to index 1.
    const std::vector<CReaderWarningRow> rows = {{"Price", 4, false}, {"Empty", 0, false}, {"Born", 2, true}};
    C_ASCII_Reader_Warnings d(nullptr, rows);
    ASSERT_EQ(d.List()->GetItemCount(), 2);
    EXPECT_EQ(d.List()->GetItemText(0, 0), "Price");
    EXPECT_EQ(d.List()->GetItemText(0, 1), "4");
    EXPECT_EQ(d.List()->GetItemText(1, 0), "Born");
    d.Show();
    Pump(250);
    EXPECT_TRUE(SaveWindowShot(&d, ScreenshotPath("text_reader_warnings")));
    for (const auto& [button, answer] : {std::pair{1044, 1}, std::pair{1045, 0}}) {
        // ShowModal blocks, so the press is queued first and runs inside the modal loop. The
        // button id is copied into the lambda, because a structured binding cannot be captured
        // directly in C++17.
        wxTheApp->CallAfter([&d, button = button] { Press(&d, button); });
        // Neither button gives -1, so an answer left from the previous round cannot pass for a new
        // one.
        d.m_nAnswer = -1;
        // The dialog was shown without a modal loop for the screenshot; hide it before running it
        // modally.
        d.Hide();
        d.ShowModal();
        EXPECT_EQ(d.m_nAnswer, answer);
    }
}

}  // namespace
