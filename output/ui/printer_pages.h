// The printer target's window side: text measured with Pango, the page journal drawn on a Cairo context
// (the toolkit's print job through wxPrinter and the GTK print dialog, or a PDF file), the page setup of
// the program (File > Print Setup...) and the factory of printer targets.
//
// Rule charts are drawn into their slots by the services' chart painter (output/print_printer.h) through a
// wxGCDC on the same Cairo context, so they need a running wx application.
//
// Interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "output/print_printer.h"

class wxWindow;
class wxPageSetupDialogData;
typedef struct _cairo cairo_t;

// The eight fonts of the report font (index: 1 bold + 2 italic + 4 underline) on a Pango context laid out
// in hundredths of an inch, with hinted metrics off so that widths do not depend on the device.
class QrPrinterFonts {
public:
    QrPrinterFonts(const std::string& face, int sizeTenths);
    ~QrPrinterFonts();
    QrPrinterFonts(const QrPrinterFonts&) = delete;
    QrPrinterFonts& operator=(const QrPrinterFonts&) = delete;

    int TextWidth(const std::string& text, int style);
    int LineHeight() const { return m_lineHeight; }
    // Draws text with its top left corner at (x, y) of the context's user space.
    void Draw(cairo_t* cr, const std::string& text, int style, double x, double y);

private:
    void Prepare(const std::string& text, int style);
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    int m_lineHeight = 0;
};

class QrPangoTextMetrics : public QrTextMetrics {
public:
    QrPangoTextMetrics(const std::string& face, int sizeTenths) : m_fonts(face, sizeTenths) {}
    int TextWidth(const std::string& text, int style) override { return m_fonts.TextWidth(text, style); }
    int LineHeight() override { return m_fonts.LineHeight(); }

private:
    QrPrinterFonts m_fonts;
};

// Draws one page of the journal on a context whose user unit is a hundredth of an inch with the origin at
// the paper's top left corner.
void QrDrawJournalPage(cairo_t* cr, QrPrinterFonts& fonts, const QrPageJournal& journal, size_t page);

// Writes the journal as a PDF file of the journal's paper size. Failed when the file cannot be written.
class QrPdfReplay : public QrPageReplay {
public:
    explicit QrPdfReplay(std::string path) : m_path(std::move(path)) {}
    QrReplayResult Replay(const QrPageJournal& journal) override;

private:
    std::string m_path;
};

// Prints the journal through wxPrinter with the GTK print dialog (CUPS printers, "Print to File"). Another
// paper chosen there scales the pages to fit. Cancel in the dialog is Cancelled. The dialog's Preview shows
// the journal's pages in the program's preview window (output/ui/print_preview_dialog.h) and writes no file;
// it counts as Printed.
class QrWxPrinterReplay : public QrPageReplay {
public:
    explicit QrWxPrinterReplay(wxWindow* parent) : m_parent(parent) {}
    QrReplayResult Replay(const QrPageJournal& journal) override;

private:
    wxWindow* m_parent;
};

// The program's page setup (paper, orientation, margins); process-wide.
wxPageSetupDialogData& QrPageSetupData();
// The paper of the page setup in hundredths of an inch.
QrPaperLayout QrCurrentPaperLayout();
// File > Print Setup...: the page setup dialog; OK keeps its choices for the next print.
void QrShowPageSetup(wxWindow* parent);

// What a printer target for a report is made of: Pango metrics of the context's report font, the page
// setup's paper, the wx printer (or the replay the services make) and the printer's name.
struct QrPrinterParts {
    std::unique_ptr<QrTextMetrics> metrics;
    QrPaperLayout paper;
    std::unique_ptr<QrPageReplay> replay;
    std::string device;
};
QrPrinterParts QrMakePrinterParts(CQrPrintContext* context, wxWindow* parent);
// A printer target for a report, of these parts. Its pages go to the wx printer, or to the replay the
// services make (QrServices::printerReplay) when they hold a maker.
std::unique_ptr<CQrPrintToPrinter> QrMakePrinterTarget(CQrPrintContext* context, wxWindow* parent);
