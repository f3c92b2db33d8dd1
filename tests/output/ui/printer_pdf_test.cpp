// The printer target with real fonts (Pango, DejaVu) replayed onto a PDF surface, read back with the
// poppler tools: page count, the header of page 2, a bold face, and a chart drawn where its slot is.
#include <gtest/gtest.h>
#include <wx/cmndata.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/canvas.h"
#include "laws/law.h"
#include "output/output_services.h"
#include "output/print_printer.h"
#include "output/ui/printer_pages.h"
#include "tests/common/ui/gui_fixture.h"
#include "tests/output/print_fakes.h"
#include "tests/support/shared_services.h"
#include "tests/support/test_support.h"

namespace {

using qrtest::Shell;

bool HavePoppler() {
    return !Shell("command -v pdfinfo pdftotext pdffonts pdftoppm").empty();
}

struct DejaVuContext : qrtest::FakePrintContext {
    // The same face as the one given to the text metrics below, so that lines are measured with
    // the font in which they are drawn.
    DejaVuContext() { fontFace = "DejaVu Sans"; }
};

// A law without content: its methods return constants or do nothing, which is enough to print a
// chart without any rule data.
class TwoFieldLaw : public CQrLaw {
public:
    uint16_t GetType() const override { return 35; }
    int TestRecord(const CQrRecordContext&) override { return 1; }
    int EndPass(int) override { return 1; }
    int CompareTo(const CQrGeneralLaw&) const override { return 0; }
    void AddFieldsTo(CQrPrintInfo&) override {}
    void AddFieldDependencyTo(CQrHiddenRulesArray&) override {}
    int MarkFields(std::vector<uint8_t>&) const override { return 1; }
    uint16_t GetThenValueCode() const override { return 0; }
};

// The grey level (0 black .. 255 white) of a pixel of a binary PGM (P5) file.
int GreyAt(const std::string& pgm, int x, int y) {
    std::ifstream in(pgm, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    // Reading the numbers stops before the single white space that ends the header; it has to be
    // skipped, or each pixel would be read one place off.
    in.get();
    if (magic != "P5" || x < 0 || y < 0 || x >= width || y >= height) return -1;
    // One byte a pixel, row after row: in a page 850 wide, the pixel x 10, y 2 lies 2 * 850 + 10 =
    // 1710 bytes on. Outside the picture the answer is -1.
    in.seekg(static_cast<std::streamoff>(y) * width + x, std::ios::cur);
    return in.get();
}

class PrinterPdfTest : public qrtest::GuiTest {
protected:
    // Letter paper in hundredths of an inch with margins of half an inch, which leaves 750 by 1000
    // for printing.
    const QrPaperLayout letter{850, 1100, 50, 50, 50, 50};
};

TEST_F(PrinterPdfTest, ThreePagesWithHeaderTitleBoldFaceAndAChart) {
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext, pdffonts, pdftoppm) not installed";
    qrtest::ScratchDir scratch;
    const std::string pdf = (scratch.path() / "report.pdf").string();
    // The stand-in chart: a black box filling its slot.
    int charts = 0;
    QrServiceValueScope<QrRuleChartPainter> painter(
        QrOutputServices::Of(qrtest::Services()).ruleChartPainter,
        [&charts](QrCanvas& canvas, const QrRect& slot, const CZhRulePillarsInfo&, const QrRuleChartValues&) {
            ++charts;
            canvas.FillRect(slot, QrBrush{});
        });

    DejaVuContext context;
    CQrPrintToPrinter target(&context, std::make_unique<QrPangoTextMetrics>("DejaVu Sans", 100), letter,
                             std::make_unique<QrPdfReplay>(pdf), "PDF");
    // A fixed text, so that the header checked on page 2 does not depend on the day of the run.
    target.SetDateText("13.12.2026");
    const int lineHeight = target.GetLineHeight();
    // A range and not a number, as the exact height depends on the installed font.
    ASSERT_GT(lineHeight, 10);
    ASSERT_LT(lineHeight, 30);
    target.BeginOutput();
    // Text closed by EndHeading before any other becomes the running title, looked for again in
    // the header of page 2.
    target.AppendText("Running Title");
    target.EndHeading();

    // A chart of a two-field law moves the text down by 14 line heights.
    CZhRulePillarsInfo chart(nullptr, nullptr);
    TwoFieldLaw law;
    const int before = target.GetY();
    ASSERT_EQ(target.PrintRuleGraph(chart, &law), 1);
    EXPECT_EQ(target.GetY() - before, 14 * lineHeight);
    // Taken from the record of the pages, relative to the printable area: the margins are added
    // below to get positions on the paper.
    const QrPageRect slot = target.Journal().pages.at(0).charts.at(0).slot;

    // 1000 is the printable height. With a line height of 16 this gives (1000 - 48) / 16 = 59
    // lines.
    const int perPage = (1000 - 3 * lineHeight) / lineHeight;
    for (int i = 0; target.GetPageNumber() < 3 || i < 2 * perPage; ++i) {
        target.AppendText(target.BoldOn() + "Rule " + std::to_string(i) + target.BoldOff() + "\tholds");
        target.AppendBreak(1);
        target.Flush();
        if (i > 4 * perPage) break;
    }
    ASSERT_EQ(target.GetPageNumber(), 3);
    ASSERT_EQ(target.EndOutput(), 1);
    // One chart was recorded, and it is painted once for the whole output.
    EXPECT_EQ(charts, 1);

    const std::string info = Shell("pdfinfo '" + pdf + "'");
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    // The 6 skips "Pages:"; std::stoi passes over the blanks before the number itself.
    EXPECT_EQ(std::stoi(info.substr(pages + 6)), 3) << info;
    const std::string page2 = Shell("pdftotext -layout -f 2 -l 2 '" + pdf + "' -");
    EXPECT_NE(page2.find("Page No.2"), std::string::npos) << page2;
    EXPECT_NE(page2.find("13.12.2026"), std::string::npos) << page2;
    EXPECT_NE(page2.find("Running Title"), std::string::npos) << page2;
    EXPECT_NE(page2.find("Rule "), std::string::npos) << page2;
    // The date stands right of the page number on the header line.
    const std::string header = page2.substr(0, page2.find('\n'));
    EXPECT_GT(header.find("13.12.2026"), header.find("Page No.2")) << header;
    EXPECT_NE(Shell("pdffonts '" + pdf + "'").find("Bold"), std::string::npos);

    // Page 1 at 100 dpi: one pixel a hundredth of an inch. The slot's middle is black, the text column
    // beside the chart (left of it, in the margin) white.
    const std::string prefix = (scratch.path() / "page").string();
    // With -singlefile the tool adds no page number to the name, so the picture is exactly the
    // prefix with ".pgm".
    Shell("pdftoppm -r 100 -gray -f 1 -l 1 -singlefile '" + pdf + "' '" + prefix + "'");
    const std::string pgm = prefix + ".pgm";
    ASSERT_TRUE(std::filesystem::exists(pgm));
    const int midX = letter.marginLeft + (slot.left + slot.right) / 2;
    const int midY = letter.marginTop + (slot.top + slot.bottom) / 2;
    // The limits 64 and 192 leave room for smoothed edges between black and white.
    EXPECT_LT(GreyAt(pgm, midX, midY), 64);
    EXPECT_GT(GreyAt(pgm, letter.marginLeft + slot.left - 10, midY), 192);
    // Half a line below the slot is still free of text, so a chart drawn too low would show here.
    EXPECT_GT(GreyAt(pgm, midX, letter.marginTop + slot.bottom + lineHeight / 2), 192);
}

TEST_F(PrinterPdfTest, AnUnwritablePathFailsTheOutput) {
    DejaVuContext context;
    CQrPrintToPrinter target(&context, std::make_unique<QrPangoTextMetrics>("DejaVu Sans", 100), letter,
                             std::make_unique<QrPdfReplay>("/nonexistent-folder/report.pdf"), "PDF");
    target.BeginOutput();
    target.AppendText("text");
    target.Flush();
    // The folder does not exist. The calls before this one are not checked; the failure is read
    // from the 0 given here and from the target's state.
    EXPECT_EQ(target.EndOutput(), 0);
    EXPECT_TRUE(target.IsFailed());
}

TEST_F(PrinterPdfTest, ThePageSetupGivesThePaperInHundredthsOfAnInch) {
    wxPrintData& data = QrPageSetupData().GetPrintData();
    // The page setup is one shared object. Paper and orientation are put back at the end, so that
    // tests run later find it unchanged.
    const wxPaperSize paperBefore = data.GetPaperId();
    const wxPrintOrientation orientationBefore = data.GetOrientation();
    struct Case {
        wxPaperSize paper;
        wxPrintOrientation orientation;
        int width, height;
    } cases[] = {
        {wxPAPER_A4, wxPORTRAIT, 827, 1169},
        {wxPAPER_LETTER, wxPORTRAIT, 850, 1100},
        {wxPAPER_LETTER, wxLANDSCAPE, 1100, 850},
    };
    for (const Case& c : cases) {
        data.SetPaperId(c.paper);
        data.SetOrientation(c.orientation);
        // A4 is 210 by 297 mm, that is 8.27 by 11.69 inches, so 827 by 1169. Landscape swaps the
        // two sides.
        const QrPaperLayout paper = QrCurrentPaperLayout();
        EXPECT_EQ(paper.paperWidth, c.width) << c.paper;
        EXPECT_EQ(paper.paperHeight, c.height) << c.paper;
        EXPECT_EQ(paper.marginLeft, 51);  // 13 mm until the user chooses other margins
        // The margin of 13 mm is 0.512 inch, cut to 51, and comes off on both sides: A4 upright
        // keeps 827 - 102 = 725.
        EXPECT_EQ(paper.PrintableWidth(), c.width - 102);
    }
    data.SetPaperId(paperBefore);
    data.SetOrientation(orientationBefore);
}

}  // namespace
