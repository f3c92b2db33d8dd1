/*
 * Plays each way of closing the cancel box and checks what the print model does at its next step.
 * A callback stands in for the user: it sets a radio button and returns the code with which the
 * dialog would end. The model then goes on, throws for fewer rules, or throws for a cancel.
 */
#include "output/ui/cancelling_printing_dialog.h"

#include <gtest/gtest.h>

#include "tests/common/ui/gui_fixture.h"

namespace {

class PrintCancelDialogTest : public qrtest::GuiTest {};

TEST_F(PrintCancelDialogTest, ChoicesContinueReduceOrCancelPrinting) {
    const struct {
        int button;  // radio button chosen, -1 for closing with Cancel/Esc
        bool stepsGoOn;
        bool reduce;
    } cases[] = {{0, true, false}, {1, false, true}, {2, false, false}, {-1, false, false}};
    for (const auto& c : cases) {
        CQrPrintPercentModel model(10, 2, true);
        QrConfirmPrintCancel(nullptr, model, [&](CQrPrintingCanceledDialog& d) {
            d.TransferDataToWindow();
            // Continue is preselected, so OK without a choice does not stop the printing.
            EXPECT_TRUE(d.Choice(0)->GetValue());
            if (c.button < 0) return static_cast<int>(wxID_CANCEL);
            // Shown for this one case only, because a picture is taken of it.
            if (c.button == 1) d.Show();
            d.Choice(c.button)->SetValue(true);
            if (c.button == 1) {
                Pump(200);
                EXPECT_TRUE(SaveWindowShot(&d, ScreenshotPath("print_cancel_dialog")));
            }
            d.TransferDataFromWindow();
            return static_cast<int>(wxID_OK);
        });
        EXPECT_EQ(model.IsReduceRequested(), c.reduce) << c.button;
        if (c.stepsGoOn) {
            EXPECT_TRUE(model.StepItem(1));
        } else if (c.reduce) {
            EXPECT_THROW(model.StepItem(1), CQrReduceRulesException);
        } else {
            EXPECT_THROW(model.StepItem(1), CQrPrintPercentDialogException);
        }
    }
}

}  // namespace
