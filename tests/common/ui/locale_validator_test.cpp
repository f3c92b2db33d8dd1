/*
 * Puts a number validator on a dialog field and runs the dialog's own transfer and validation
 * calls in both directions. Numbers are shown and read with the program's regional separators,
 * which the fixture pins to a comma for thousands and a point for decimals. Messages go to a
 * recording sink, so a refused entry is seen as a recorded box, a failed call and an unchanged
 * variable.
 */
#include "common/ui/locale_validator.h"

#include "common/intl.h"
#include "common/message_sink.h"
#include "tests/common/ui/gui_fixture.h"

namespace {

// A dialog with one number field before a second field, the focus on the second one.
class NumberDialog : public wxDialog {
public:
    // The type of the variable picks the validator, so one dialog serves double and float. The
    // variable must outlive the dialog, since accepted entries are written back to it.
    template <typename T>
    explicit NumberDialog(T* value) : wxDialog(nullptr, wxID_ANY, "Numbers") {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        number = new wxTextCtrl(this, 1000, "", wxDefaultPosition, wxDefaultSize, 0,
                                CLocaleNumberValidator<T>(value));
        other = new wxTextCtrl(this, 1001, "");
        sizer->Add(number, 0, wxALL, 8);
        sizer->Add(other, 0, wxALL, 8);
        SetSizerAndFit(sizer);
    }
    wxTextCtrl* number;
    wxTextCtrl* other;
};

class LocaleValidator : public qrtest::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The regional settings are shared by the process, so the old separators are kept and put
        // back in TearDown.
        savedThousand = QrProgramRegional().thousand;
        savedDecimal = QrProgramRegional().decimal;
        QrProgramRegional().thousand = ",";
        QrProgramRegional().decimal = ".";
    }
    void TearDown() override {
        QrProgramRegional().thousand = savedThousand;
        QrProgramRegional().decimal = savedDecimal;
        GuiTest::TearDown();
    }
    RecordingMessageSink sink;
    // Declared after the sink it installs, so it is taken out before that sink is destroyed.
    ScopedMessageSink scopedSink{sink};
    std::string savedThousand, savedDecimal;
};

}  // namespace

TEST_F(LocaleValidator, RejectsANonNumberWithTheMessageAndKeepsTheFocus) {
    double value = 1234567.891;
    NumberDialog dialog(&value);
    dialog.Show();
    Pump(50);
    EXPECT_TRUE(dialog.TransferDataToWindow());
    // The field shows two decimals, so .891 becomes .89, while the variable keeps its full value.
    EXPECT_EQ(dialog.number->GetValue(), "1,234,567.89");

    dialog.number->ChangeValue("12a");
    dialog.other->SetFocus();
    Pump(50);
    EXPECT_FALSE(dialog.Validate());
    EXPECT_FALSE(dialog.TransferDataFromWindow());
    Pump(50);
    const auto boxes = sink.Boxes();
    // Validate and TransferDataFromWindow both check the field, and both report it: two calls, two
    // boxes.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Please enter a number.");
    EXPECT_EQ(wxWindow::FindFocus(), dialog.number);
    EXPECT_EQ(value, 1234567.891);  // untouched by the failed exchange

    sink.Clear();
    dialog.number->ChangeValue("  1,234.5  ");
    EXPECT_TRUE(dialog.Validate());
    EXPECT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(value, 1234.5);
    EXPECT_TRUE(sink.Boxes().empty());
    dialog.Hide();
}

TEST_F(LocaleValidator, FloatFieldsRefuseValuesBeyondTheFloatRange) {
    float value = 2.0f;
    NumberDialog dialog(&value);
    EXPECT_TRUE(dialog.TransferDataToWindow());
    EXPECT_EQ(dialog.number->GetValue(), "2");
    // 1e39 fits a double but is above the largest float, about 3.4e38.
    dialog.number->ChangeValue("1e39");
    EXPECT_FALSE(dialog.TransferDataFromWindow());
    EXPECT_EQ(value, 2.0f);
    dialog.number->ChangeValue("0.25");
    EXPECT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(value, 0.25f);
    EXPECT_EQ(sink.Boxes().size(), 1u);
}
