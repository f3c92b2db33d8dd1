// "Cancelling Printing " (dialog 168): asked when the user presses Cancel in the print box. Its choice
// goes on printing, asks to reduce the number of rules and print again, or cancels printing.
#pragma once

#include <wx/radiobut.h>

#include <functional>

#include "common/ui/orv_dialog.h"
#include "output/printprogress.h"

class CQrPrintingCanceledDialog : public COrvDialog {
public:
    explicit CQrPrintingCanceledDialog(wxWindow* parent);

    // 0 "C&ontinue Printing", 1 "&Reduce the Number of Rules...", 2 "&Cancel Printing".
    int m_nChoice = 0;
    wxRadioButton* Choice(int index) const { return m_buttons[index]; }

protected:
    bool DoDataExchange(bool save) override;
    void OnInitDialog() override;

private:
    wxRadioButton* m_buttons[3];
};

// The print box's cancel confirmation: shows the dialog modally (through `run`, ShowModal by default)
// starting on "C&ontinue Printing" and hands the answer to the model (Cancel or Esc counts as "&Cancel
// Printing").
void QrConfirmPrintCancel(wxWindow* parent, CQrPrintPercentModel& model,
                          const std::function<int(CQrPrintingCanceledDialog&)>& run = {});
