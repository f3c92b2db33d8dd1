// The "Deviation Record Filtering" dialog driven as a user does, by mouse and keyboard under the display.
#include <gtest/gtest.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include "common/message_sink.h"
#include "common/ui/commands.h"
#include "reports/ui/record_filtering_dlg.h"
#include "tests/support/analysed_sample.h"
#include "tests/support/modal_hook.h"

namespace {

// Opens the analysed sample in a scratch directory for each test, with messages going to a
// recording sink from construction to destruction. The document pointer stays null if opening
// fails.
class RecordFilterWindow : public ::testing::Test {
protected:
    RecordFilterWindow() : m_sinkScope(sink) {}
    void SetUp() override {
        std::string error;
        doc = qrtest::OpenAnalysedSample(scratch.path(), error);
        // A fatal failure here skips the test body but not TearDown, which therefore checks the
        // pointer again.
        ASSERT_NE(doc, nullptr) << error;
    }
    void TearDown() override {
        // Clearing the modified flag keeps the close from asking whether to save.
        if (doc) doc->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }
    // The middle of a cell on the screen.
    static wxPoint CellCentre(wxGrid& grid, int row, int column) {
        // CellToRect gives unscrolled coordinates, so a cell at y 100 in a grid scrolled by 40 is
        // at 60 in the grid window. That window, not the whole grid, is the origin, as the labels
        // lie outside it.
        const wxRect rect = grid.CellToRect(row, column);
        const wxPoint scrolled = grid.CalcScrolledPosition(rect.GetPosition());
        return grid.GetGridWindow()->ClientToScreen(scrolled + wxPoint(rect.width / 2, rect.height / 2));
    }
    static wxRect CellOnScreen(wxGrid& grid, int row, int column) {
        const wxRect rect = grid.CellToRect(row, column);
        return wxRect(grid.GetGridWindow()->ClientToScreen(grid.CalcScrolledPosition(rect.GetPosition())),
                      rect.GetSize());
    }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;
    CQrDocument* doc = nullptr;

private:
    // Declared after the sink, so it is destroyed first and never outlives what it refers to.
    ScopedMessageSink m_sinkScope;
};

// The command from the document, the modal dialog driven by mouse and keys: each list cell's editor opens
// on its own cell, a field name and an operator typed in lower case are kept as the list's entries, and
// "Issue Report" gives the document the condition.
TEST_F(RecordFilterWindow, TypedConditionIsKeptAndEditorsOpenOnTheirCells) {
    // Filled while the dialog runs and checked after it closes, so one run reports every mismatch.
    std::vector<std::string> problems;
    std::string operatorText;
    bool driven = false;
    qrtest::ModalDialogAnswers::Get().Queue([&](wxDialog* shown) {
        auto* dialog = dynamic_cast<CQrSelectRecordsDlg*>(shown);
        if (!dialog) return static_cast<int>(wxID_CANCEL);
        // Deferred until the dialog's own event loop runs, since input sent now would come before
        // it is shown. The pointer is captured by value because this handler will have returned by
        // then.
        dialog->CallAfter([&, dialog] {
            driven = true;
            qrtest::PumpEvents(300);
            wxGrid& grid = *dialog->Grid();
            wxUIActionSimulator sim;
            const auto click = [&](int row, int column) {
                sim.MouseMove(CellCentre(grid, row, column));
                qrtest::PumpEvents(50);
                sim.MouseClick();
                qrtest::PumpEvents(150);
            };
            const auto type = [&](const std::string& text) {
                sim.Text(text.c_str());
                qrtest::PumpEvents(150);
                // Tab ends the edit, so the cell takes the typed text before the next click.
                sim.Char(WXK_TAB);
                qrtest::PumpEvents(300);
            };
            // Each list editor, opened by a second click, lies on its cell.
            for (const int column : {0, 1, 3}) {
                click(0, column);
                click(0, column);
                if (!grid.IsCellEditControlShown()) {
                    problems.push_back("no editor in column " + std::to_string(column));
                    continue;
                }
                wxGridCellEditor* editor = grid.GetCellEditor(0, column);
                // An editor without a control gives an empty rectangle at 0,0, which falls outside
                // the cell and is reported.
                const wxRect control =
                    editor->GetControl() ? editor->GetControl()->GetScreenRect() : wxRect();
                // GetCellEditor hands out a counted reference that the caller must release.
                editor->DecRef();
                // Allows one pixel on each side: a cell at 100,50 of 80x20 accepts a control
                // within 99,49 of 82x22.
                const wxRect cell = CellOnScreen(grid, 0, column).Inflate(1);
                if (!cell.Contains(control))
                    problems.push_back("column " + std::to_string(column) + " editor at " +
                                       std::to_string(control.x) + "," + std::to_string(control.y) + " " +
                                       std::to_string(control.width) + "x" + std::to_string(control.height) +
                                       ", cell at " + std::to_string(cell.x) + "," + std::to_string(cell.y) +
                                       " " + std::to_string(cell.width) + "x" + std::to_string(cell.height));
                grid.DisableCellEditControl();
                qrtest::PumpEvents(150);
            }
            operatorText = dialog->Model().OperatorChoices(true).at(1);
            click(0, 0);
            type("city");
            click(0, 1);
            // Typed in upper case, yet the cell must end up with the list's own spelling.
            type(wxString::FromUTF8(operatorText).Upper().utf8_string());
            click(0, 2);
            type("Leeds");
            if (grid.GetCellValue(0, 0) != "City")
                problems.push_back("field cell: " + grid.GetCellValue(0, 0).utf8_string());
            if (grid.GetCellValue(0, 1).utf8_string() != operatorText)
                problems.push_back("operator cell: " + grid.GetCellValue(0, 1).utf8_string());
            wxButton* issue = dialog->OkButton();
            if (!issue->IsEnabled()) {
                problems.push_back("Issue Report stays disabled");
                // Without this the modal loop would go on and the command below would never
                // return.
                dialog->EndModal(wxID_CANCEL);
                return;
            }
            sim.MouseMove(issue->GetScreenRect().GetPosition() + issue->GetSize() / 2);
            qrtest::PumpEvents(50);
            sim.MouseClick();
            qrtest::PumpEvents(100);
            if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
        });
        // wxID_NONE lets the dialog run instead of answering for it.
        return static_cast<int>(wxID_NONE);
    });
    wxCommandEvent command(wxEVT_MENU, qrcmd::WxId(qrcmd::kRecordFiltering));
    // Returns only once the modal dialog has ended, which keeps the locals captured by reference
    // alive.
    doc->ProcessEvent(command);
    qrtest::PumpEvents(50);
    // Without this check, a dialog that never opened would leave no problems and look like a pass
    // there.
    ASSERT_TRUE(driven);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    const CQrDeviationFilterLines& filter = doc->Core().GetContext().DeviationFilter();
    ASSERT_EQ(filter.fields.size(), 1u);
    // The filter stores field indexes, so the name is looked up through the context.
    EXPECT_EQ(doc->Core().GetContext().GetFieldAt(filter.fields[0])->GetName(), "City");
    ASSERT_EQ(filter.texts.size(), 1u);
    EXPECT_EQ(filter.texts[0], "Leeds");
}

}  // namespace
