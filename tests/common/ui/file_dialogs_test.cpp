#include "common/ui/file_dialogs.h"
#include "common/ui/find_dialog.h"

#include "common/ui/progress_controls.h"
#include "tests/common/ui/gui_fixture.h"
#include "tests/support/test_support.h"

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
