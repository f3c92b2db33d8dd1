// A saved document with results whose data file moved, opened as a double-click opens it: the program asks
// once whether to look for the file; declined, the document opens without its source, says nothing more
// and has nothing to save; found elsewhere, it shows its results over the moved file and has that change
// to save.
#include <gtest/gtest.h>
#include <wx/wx.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/analysed_sample.h"
#include "app/ui/data_binding.h"
#include "app/ui/input_sheet.h"
#include "app/ui/input_view.h"
#include "common/shell.h"
#include "common/ui/commands.h"
#include "common/ui/zoom_wx.h"
#include "common/message_sink.h"
#include "reports/ui/overview_frame.h"
#include "tests/support/modal_hook.h"
#include "tests/support/service_answers.h"

namespace {

class MovedDataFile : public ::testing::Test {
protected:
    MovedDataFile() : m_sinkScope(sink) {}
    void SetUp() override {
        std::string error;
        CQrDocument* analysed = qrtest::OpenAnalysedSample(scratch.path(), error);
        ASSERT_NE(analysed, nullptr) << error;
        ASSERT_TRUE(analysed->Core().HasResults());
        analysed->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
        std::filesystem::create_directory(scratch.path() / "moved");
        std::filesystem::rename(table, moved);
        sink.Clear();
    }
    void TearDown() override {
        qrtest::Answer(QrDataFileDialogSlot(), nullptr);
        for (wxDocument* doc : QrApp()->GetDocManager()->GetDocumentsVector()) doc->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const RecordedMessage& m : sink.Boxes()) texts.push_back(m.text);
        return texts;
    }
    CQrDocument* Reopen() {
        CQrDocument* doc = QrApp()->OpenDocumentFile((scratch.path() / "staff.qnl").string());
        qrtest::PumpEvents(50);
        return doc;
    }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;
    const std::filesystem::path table = scratch.path() / "staff.csv";
    const std::filesystem::path moved = scratch.path() / "moved" / "staff.csv";
    const std::string question =
        "Cannot find the \"" + table.string() + "\" file. Do you want to try to find this file yourself?";

private:
    ScopedMessageSink m_sinkScope;
};

TEST_F(MovedDataFile, DeclinedAsksOnceAndLeavesNothingToSave) {
    sink.QueueAnswers({IDNO});
    CQrDocument* doc = Reopen();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{question});
    EXPECT_FALSE(doc->Core().HasResults());
    EXPECT_EQ(doc->Core().GetContext().GetSourceName(), "<No Data Source chosen>");
    EXPECT_FALSE(doc->IsModified()) << "nobody changed the document";
}

TEST_F(MovedDataFile, FoundElsewhereShowsTheResultsAndIsAChange) {
    std::vector<std::string> prompted;
    qrtest::Answer(QrDataFileDialogSlot(), [&](const QrDataFilePromptSetup& setup, std::string& name) {
        prompted.push_back(setup.fileName);
        name = moved.string();
        return true;
    });
    sink.QueueAnswers({IDYES});
    CQrDocument* doc = Reopen();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{question});
    EXPECT_EQ(prompted.size(), 1u);
    EXPECT_TRUE(doc->Core().HasResults());
    EXPECT_EQ(doc->Core().GetContext().GetSourceName().rfind(moved.string(), 0), 0u);
    EXPECT_TRUE(doc->IsModified()) << "the document now names the moved file";
}

// The labels under a window that are cut: narrower than their text, or covered by a control beside them.
std::vector<std::string> CutLabels(wxWindow* window) {
    std::vector<std::string> cut;
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel()) continue;
        for (const std::string& inner : CutLabels(child)) cut.push_back(inner);
        auto* label = wxDynamicCast(child, wxStaticText);
        if (!label || !label->IsShown() || label->GetLabelText().empty()) continue;
        const wxRect rect = label->GetRect();
        const std::string text = label->GetLabelText().utf8_string();
        if (rect.width < label->GetTextExtent(label->GetLabelText()).x)
            cut.push_back(text + " narrower than its text");
        for (wxWindow* other : window->GetChildren())
            if (other != label && other->IsShown() && !wxDynamicCast(other, wxStaticBox) &&
                other->GetRect().Intersects(rect))
                cut.push_back(text + " under " + other->GetName().utf8_string());
    }
    return cut;
}

// With the largest zoom chosen (Window > Zoom through the main window), the windows opened behind the
// chooser are in the zoom as when opened without it: the input window's page tabs in the zoom's font, as
// its pages, and the Overview's labels whole beside their controls.
TEST_F(MovedDataFile, TheWindowsOpenedBehindTheChooserAreInTheZoom) {
    wxFrame* main = CQrApp::GetMainFrame();
    ASSERT_NE(main, nullptr);
    const auto zoom = [main](int command) {
        wxCommandEvent event(wxEVT_MENU, qrcmd::WxId(command));
        event.SetEventObject(main);
        main->GetEventHandler()->ProcessEvent(event);
        qrtest::PumpEvents(200);
    };
    zoom(ID_ZOOM_LARGE);
    qrtest::Answer(QrDataFileDialogSlot(), [&](const QrDataFilePromptSetup&, std::string& name) {
        name = moved.string();
        return true;
    });
    sink.QueueAnswers({IDYES});
    CQrDocument* doc = Reopen();
    ASSERT_NE(doc, nullptr);
    qrtest::PumpEvents(300);
    auto* input = wxDynamicCast(doc->FindView(CLASSINFO(CQrInputView)), CQrInputView);
    ASSERT_NE(input, nullptr);
    const wxFont* font = GetZoomFont(input->GetSheet());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(input->GetSheet()->GetFont().GetFractionalPointSize(), font->GetFractionalPointSize())
        << "the page tabs' font";
    EXPECT_EQ(input->GetSheet()->GetPage(0)->GetFont().GetFractionalPointSize(), font->GetFractionalPointSize())
        << "the Main page's font";
    CQrTrendRptSplitFrame* overview = QrFindOverviewFrame(*doc);
    ASSERT_NE(overview, nullptr);
    EXPECT_EQ(CutLabels(overview->GetIndexPane()), std::vector<std::string>{});
    doc->Modify(false);
    zoom(ID_ZOOM_MEDIUM);
}

}  // namespace
