#include "common/ui/file_dialogs.h"
#include "common/ui/find_dialog.h"

#include <wx/timer.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <fstream>

#include "common/message_sink.h"
#include "common/ui/progress_controls.h"
#include "tests/common/ui/gui_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/window_manager.h"

namespace {
class FileAndFindDialogs : public qrtest::GuiTest {};
}  // namespace

TEST_F(FileAndFindDialogs, FindDialogTakesTheTopAndRightEdgeOfItsRectangle) {
    wxFindReplaceData data;
    const wxRect rect(wxPoint(100, 50), wxPoint(599, 399));  // (100, 50, 600, 400)
    auto* dialog = new CFindDialog(nullptr, &data, &rect, "Find in Report");
    EXPECT_EQ(dialog->GetPosition().y, 50);
    EXPECT_EQ(dialog->GetPosition().x + dialog->GetSize().x, 600);
    EXPECT_EQ(dialog->GetTitle(), "Find in Report");
    dialog->Destroy();

    auto* centred = new CFindDialog(nullptr, &data, nullptr, "");
    EXPECT_EQ(centred->GetTitle(), "Find");
    centred->Destroy();
    EXPECT_EQ(CFindDialog::PlacedOrigin(wxRect(10, 20, 300, 100), wxSize(120, 80)), wxPoint(190, 20));
}

TEST_F(FileAndFindDialogs, FileDialogsTakeTheProgramsFiltersAndFlags) {
    qrtest::ScratchDir dir;
    CFileDialogEx open(true, "txt", (dir / "data.txt").string(), OFN_FILEMUSTEXIST,
                       "Text (*.txt)|*.txt|All (*.*)|*.*||", nullptr);
    EXPECT_EQ(open.GetWildcard(), "Text (*.txt)|*.txt|All (*.*)|*");
    EXPECT_EQ(open.GetDirectory(), wxString::FromUTF8(dir.path().string()));
    EXPECT_EQ(open.GetFilename(), "data.txt");
    EXPECT_TRUE(open.HasFlag(wxFD_FILE_MUST_EXIST));
    EXPECT_EQ(FileDialogStyle(false, OFN_OVERWRITEPROMPT), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    EXPECT_EQ(FileDialogStyle(true, OFN_ALLOWMULTISELECT), wxFD_OPEN | wxFD_MULTIPLE);

    CWxSaveFileDialogRunner runner;
    const SaveDialogSetup setup = PlanSavePrompt("/tmp/report.rtf", "", "Text (*.txt)|*.txt|All (*.*)|*.*||", "txt");
    std::unique_ptr<wxFileDialog> save(runner.MakeDialog(setup));
    EXPECT_TRUE(save->HasFlag(wxFD_OVERWRITE_PROMPT));
    EXPECT_EQ(FilterCount("Text (*.txt)|*.txt|All (*.*)|*.*||"), 2);
    EXPECT_EQ(save->GetWildcard(), "Text (*.txt)|*.txt|All (*.*)|*");
}

TEST_F(FileAndFindDialogs, ProgressBarMovesOnlyForward) {
    wxFrame frame(nullptr, wxID_ANY, "bar");
    auto* bar = new COrvProgressCtrl(&frame, 1086);
    bar->Reset();
    EXPECT_EQ(bar->GetRange(), 1000);
    EXPECT_EQ(bar->GetValue(), 10);
    const int expected[] = {300, 300, 400};
    const int percents[] = {30, 20, 40};
    for (int i = 0; i < 3; ++i) {
        bar->SetPercent(percents[i]);
        EXPECT_EQ(bar->GetValue(), expected[i]);
    }
}

// The save chooser on the screen under a window manager, a name typed without its extension with real keys
// and Return: the chooser asked only about the name as typed, so the completed name's existing file is
// asked about before it is taken (a report "notes" beside notes.txt, a document "other" beside other.qnl).
// No (the default) shows the chooser again, which Escape cancels: the file keeps its bytes. Yes takes it.
TEST_F(FileAndFindDialogs, ANameTypedWithoutItsExtensionIsAskedAboutWhenTheCompletedFileExists) {
    qrtest::WindowManagerScope manager;
    if (!manager.Running()) GTEST_SKIP() << "openbox missing: the chooser takes no keys without it";
    RecordingMessageSink sink;
    ScopedMessageSink scoped(sink);
    qrtest::ScratchDir dir;
    const struct {
        const char* extension;
        const char* typed;
        const char* filter;
    } cases[] = {{"txt", "notes", "Text Files(*.txt)|*.txt|All Files(*.*)|*.*||"},
                 {"qnl", "other", "Quarnel Documents (*.qnl)|*.qnl|All Files(*.*)|*.*||"}};
    for (const auto& c : cases) {
        const std::filesystem::path existing = dir / (std::string(c.typed) + "." + c.extension);
        std::ofstream(existing) << "keep\n";
        for (const int answer : {IDNO, IDYES}) {
            SCOPED_TRACE(std::string(c.typed) + (answer == IDYES ? ", Yes" : ", No"));
            sink.Clear();
            sink.QueueAnswers({answer});
            CFileDialogEx dialog(false, c.extension, (dir / "start.txt").string(),
                                 OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, c.filter, nullptr);
            // Each time the chooser shows, once it has settled: the first time the name typed, then Return
            // (again while the chooser stays: a completion of the name may take the first); Escape once the
            // question was asked (the chooser shows again at once, before this timer looks). A chooser that
            // never ends is cancelled after a minute.
            int shows = 0, ticks = 0, shownTicks = 0;
            size_t asked = 0;
            wxTimer user;
            user.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                if (++ticks > 600 && dialog.IsShown()) {
                    ADD_FAILURE() << "the chooser took no keys";
                    dialog.EndModal(wxID_CANCEL);
                    return;
                }
                if (sink.Boxes().size() != asked) {
                    asked = sink.Boxes().size();
                    shownTicks = 0;
                }
                if (!dialog.IsShown()) return;
                if (++shownTicks == 10) ++shows;
                wxUIActionSimulator sim;
                if (asked == 0 && shownTicks == 10) {
                    sim.Char('a', wxMOD_CONTROL);
                    sim.Text(c.typed);
                } else if (asked == 0 && shownTicks % 20 == 0) {
                    sim.Char(WXK_RETURN);
                } else if (asked > 0 && shownTicks % 20 == 10) {
                    sim.Char(WXK_ESCAPE);
                }
            });
            user.Start(100);
            const int result = dialog.DoModal();
            user.Stop();
            ASSERT_EQ(sink.Boxes().size(), 1u) << "the completed name was not asked about";
            EXPECT_NE(sink.Boxes()[0].text.find("\"" + existing.string() + "\" already exists"),
                      std::string::npos)
                << sink.Boxes()[0].text;
            if (answer == IDNO) {
                EXPECT_EQ(result, IDCANCEL);
                EXPECT_EQ(shows, 2) << "No shows the chooser again";
            } else {
                EXPECT_EQ(result, IDOK);
                EXPECT_EQ(dialog.GetPathWithExtension(), existing.string());
            }
            EXPECT_EQ(qrtest::ReadFile(existing), "keep\n");
        }
    }
}
