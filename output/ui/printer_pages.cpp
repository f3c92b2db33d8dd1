/*
 * Measures, draws and prints page journals in layout units of a hundredth of an inch.
 * QrPrinterFonts does the text through Pango, and QrDrawJournalPage draws a page on any Cairo
 * context; the PDF file, the printer and the preview bitmap each scale their context and call it,
 * so they share one drawing. QrWxPrinterReplay also takes over the GTK print dialog's Preview and
 * opens the program's own window after the dialog has ended. The page setup is one shared object
 * that supplies the paper and receives the printer settings after a print.
 */
#include "output/ui/printer_pages.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <glib-object.h>
#include <pango/pangocairo.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/cmndata.h>
#include <wx/dcclient.h>
#include <wx/dcgraph.h>
#include <wx/dialog.h>
#include <wx/graphics.h>
#include <wx/paper.h>
#include <wx/print.h>
#include <wx/printdlg.h>
#include <wx/rawbmp.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>

#include "common/canvas.h"
#include "common/ui/toolkit_entry.h"
#include "common/ui/wx_canvas.h"
#include "output/output_services.h"
#include "output/printui.h"
#include "output/ui/print_preview_dialog.h"

namespace {

// Layout units: a hundredth of an inch.
constexpr double kUnitsPerInch = 100.0;

// For example, 210 mm becomes 827 units and 297 mm becomes 1169.
int ToUnits(double millimetres) {
    return static_cast<int>(std::lround(millimetres / 25.4 * kUnitsPerInch));
}

}  // namespace

// ---- fonts
// ----------------------------------------------------------------------------------------------------------

struct QrPrinterFonts::Impl {
    // Each pointer here holds a reference or an object of its own, which the destructor of
    // QrPrinterFonts releases.
    PangoFontMap* map = nullptr;
    PangoContext* context = nullptr;
    PangoLayout* layout = nullptr;
    PangoFontDescription* fonts[8] = {};
    PangoAttrList* underline = nullptr;
};

// Sets up one layout and the fonts for every style. Hinting is turned off because it would fit
// glyphs to one device's pixels; without it, widths measured here still hold when a page is scaled
// for a screen, a printer or a PDF file.
QrPrinterFonts::QrPrinterFonts(const std::string& face, int sizeTenths) : m_impl(std::make_unique<Impl>()) {
    Impl& p = *m_impl;
    p.map = pango_cairo_font_map_new();
    p.context = pango_font_map_create_context(p.map);
    // At this resolution one Pango device unit equals one layout unit: a 10 point font is about
    // 13.9 units high.
    pango_cairo_context_set_resolution(p.context, kUnitsPerInch);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(p.context, options);
    cairo_font_options_destroy(options);
    p.layout = pango_layout_new(p.context);
    // Tenths of a point to Pango's units of 1/1024 point: 100 gives 10240, that is 10 points.
    // Multiplying first keeps the tenths, and sizes below one point are raised to it.
    const int size = std::max(10, sizeTenths) * PANGO_SCALE / 10;
    // The index is the style value itself, so a run's style picks its font directly. Underline is
    // no property of a font description and comes from the attribute list instead.
    for (int style = 0; style < 8; ++style) {
        PangoFontDescription* font = pango_font_description_new();
        pango_font_description_set_family(font, face.empty() ? "Sans" : face.c_str());
        pango_font_description_set_size(font, size);
        pango_font_description_set_weight(font, style & kQrPrnBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(font,
                                         style & kQrPrnItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        p.fonts[style] = font;
    }
    p.underline = pango_attr_list_new();
    // The list takes over the attribute, so the destructor frees the list alone.
    pango_attr_list_insert(p.underline, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    PangoFontMetrics* metrics = pango_context_get_metrics(p.context, p.fonts[0], nullptr);
    const int height = pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics);
    pango_font_metrics_unref(metrics);
    // Rounded up to whole units so that lines don't overlap: 14200 Pango units, about 13.9, become
    // 14. The result is at least 1, so lines always advance.
    m_lineHeight = std::max(1, (height + PANGO_SCALE - 1) / PANGO_SCALE);
}

QrPrinterFonts::~QrPrinterFonts() {
    Impl& p = *m_impl;
    for (PangoFontDescription* font : p.fonts) pango_font_description_free(font);
    pango_attr_list_unref(p.underline);
    g_object_unref(p.layout);
    g_object_unref(p.context);
    g_object_unref(p.map);
}

// The layout is shared by measuring and drawing, so font, underline and text are all set anew here
// and nothing of the previous text remains. Null attributes remove an earlier underline.
void QrPrinterFonts::Prepare(const std::string& text, int style) {
    Impl& p = *m_impl;
    pango_layout_set_font_description(p.layout, p.fonts[style & 7]);
    pango_layout_set_attributes(p.layout, style & kQrPrnUnderline ? p.underline : nullptr);
    pango_layout_set_text(p.layout, text.c_str(), static_cast<int>(text.size()));
}

int QrPrinterFonts::TextWidth(const std::string& text, int style) {
    if (text.empty()) return 0;
    Prepare(text, style);
    PangoRectangle logical;
    // The logical rectangle counts spaces at the ends, which the ink rectangle would leave out.
    pango_layout_get_extents(m_impl->layout, nullptr, &logical);
    // Rounded up, so text isn't reported narrower than it is: 20500 Pango units give 21.
    return (logical.width + PANGO_SCALE - 1) / PANGO_SCALE;
}

// The point given is the top left corner of the text, not its baseline, because Pango places a
// layout by its corner.
void QrPrinterFonts::Draw(cairo_t* cr, const std::string& text, int style, double x, double y) {
    if (text.empty()) return;
    Prepare(text, style);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, m_impl->layout);
}

// ---- drawing
// --------------------------------------------------------------------------------------------------------

void QrDrawJournalPage(cairo_t* cr, QrPrinterFonts& fonts, const QrPageJournal& journal, size_t page) {
    // A page beyond the end draws nothing.
    if (page >= journal.pages.size()) return;
    const QrJournalPage& content = journal.pages[page];
    cairo_save(cr);
    // Positions in the journal count from the corner of the margins, not of the paper.
    cairo_translate(cr, journal.paper.marginLeft, journal.paper.marginTop);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (const QrJournalRun& run : content.runs) fonts.Draw(cr, run.text, run.style, run.x, run.y);
    const QrRuleChartPainter& painter = journal.chartPainter;
    // Text needs Cairo alone, but charts go through wx, so they are left out when no application
    // object exists.
    if (painter && !content.charts.empty() && wxTheApp) {
        // The chart layout draws through a wx device context on the same Cairo context.
        wxGraphicsContext* context =
            wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cr);
        if (context) {
            // The wxGCDC owns the graphics context and deletes it at the end of this block, before
            // the Cairo state is restored.
            wxGCDC dc(context);
            QrWxCanvas canvas(dc);
            for (const QrJournalChart& chart : content.charts) {
                const QrRect slot{chart.slot.left, chart.slot.top, chart.slot.right, chart.slot.bottom};
                painter(canvas, slot, chart.chart, chart.values);
            }
        }
    }
    for (const QrJournalFigure& figure : content.figures) {
        // The test is written as a negated comparison so that a NaN scale is skipped too, along
        // with zero and negative ones.
        if (!figure.draw || !wxTheApp || !(figure.pixelsPerUnit > 0)) continue;
        // The figure draws in its device pixels: the context is scaled down to them for it.
        cairo_save(cr);
        // With 4 pixels to the unit, a figure 400 pixels wide covers 100 units, one inch.
        cairo_scale(cr, 1.0 / figure.pixelsPerUnit, 1.0 / figure.pixelsPerUnit);
        if (wxGraphicsContext* context =
                wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cr)) {
            wxGCDC dc(context);
            QrWxCanvas canvas(dc);
            figure.draw(canvas);
        }
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

// Writes the journal as a PDF file, one journal page to a PDF page, and reports Printed only if
// both the drawing and the writing went through.
QrReplayResult QrPdfReplay::Replay(const QrPageJournal& journal) {
    // A PDF is measured in points, so a unit is 0.72 point and paper 827 units wide is 595.44
    // points.
    const double points = 72.0 / kUnitsPerInch;
    cairo_surface_t* surface = cairo_pdf_surface_create(m_path.c_str(), journal.paper.paperWidth * points,
                                                        journal.paper.paperHeight * points);
    // Cairo answers a path it can't open with a surface in an error state rather than null, and
    // that surface must be destroyed as well.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return QrReplayResult::Failed;
    }
    if (!journal.jobName.empty())
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, journal.jobName.c_str());
    cairo_t* cr = cairo_create(surface);
    QrPrinterFonts fonts(journal.fontFace, journal.fontSizeTenths);
    for (size_t page = 0; page < journal.pages.size(); ++page) {
        // The scale is set and undone for each page; otherwise it would multiply from page to
        // page.
        cairo_save(cr);
        cairo_scale(cr, points, points);
        QrDrawJournalPage(cr, fonts, journal, page);
        cairo_restore(cr);
        cairo_show_page(cr);
    }
    // The status has to be read while the context still exists.
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    // Finishing writes out the rest of the file, so a full disk may show up just here; the
    // surface's status is therefore read afterwards.
    cairo_surface_finish(surface);
    const bool written = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return drawn && written ? QrReplayResult::Printed : QrReplayResult::Failed;
}

// ---- the wx printer
// -------------------------------------------------------------------------------------------------

namespace {

// Feeds the journal's pages to the wx printing framework. It keeps a reference to the journal,
// which must outlive it.
class JournalPrintout : public wxPrintout {
public:
    explicit JournalPrintout(const QrPageJournal& journal)
        : wxPrintout(journal.jobName.empty() ? wxString("Quarnel") : wxString::FromUTF8(journal.jobName)),
          m_journal(journal),
          m_fonts(journal.fontFace, journal.fontSizeTenths) {}

    // The framework counts pages from 1, the journal from 0; OnPrintPage converts.
    bool HasPage(int page) override { return page >= 1 && page <= PageCount(); }
    void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override {
        *minPage = *from = 1;
        *maxPage = *to = PageCount();
    }
    // Returning false stops the job, which happens when the device gives no Cairo context or no
    // usable size.
    bool OnPrintPage(int page) override {
        wxDC* dc = GetDC();
        cairo_t* cr = dc ? static_cast<cairo_t*>(dc->GetHandle()) : nullptr;
        if (!cr) return false;
        int width = 0, height = 0;
        dc->GetSize(&width, &height);
        const wxSize ppi = dc->GetPPI();
        if (width <= 0 || height <= 0 || ppi.x <= 0 || ppi.y <= 0) return false;
        // Another paper than the one laid out for: the pages are scaled to fit it.
        const double paperWidth = width * kUnitsPerInch / ppi.x;
        const double paperHeight = height * kUnitsPerInch / ppi.y;
        // The smaller ratio wins, so the page fits both ways: a journal laid out for 827 by 1169
        // units on paper of 850 by 1100 is scaled by 0.941. On larger paper the page grows.
        const double fit = std::min(paperWidth / std::max(1, m_journal.paper.paperWidth),
                                    paperHeight / std::max(1, m_journal.paper.paperHeight));
        cairo_save(cr);
        // Device pixels to the unit times the fit: at 600 pixels to the inch and a fit of 0.941
        // the scale is about 5.65.
        cairo_scale(cr, ppi.x / kUnitsPerInch * fit, ppi.y / kUnitsPerInch * fit);
        QrDrawJournalPage(cr, m_fonts, m_journal, static_cast<size_t>(page - 1));
        cairo_restore(cr);
        return true;
    }

private:
    int PageCount() const { return static_cast<int>(m_journal.pages.size()); }
    const QrPageJournal& m_journal;
    QrPrinterFonts m_fonts;
};

}  // namespace

// ---- the print dialog's Preview: the pages go to the program's own window
// (output/ui/print_preview_dialog.h)

// The GTK entry points of the preview, looked up in the toolkit's library that wxWidgets has loaded.
namespace {

using GetTypeFn = GType (*)();
using SetCairoFn = void (*)(gpointer, cairo_t*, double, double);
using EndPreviewFn = void (*)(gpointer);

}  // namespace

namespace {

// Whether a journal is being printed through the dialog, and whether its Preview was asked for.
bool g_replaying = false;
// Set by OnPreview during the dialog and read by Replay once Print has returned.
bool g_previewAsked = false;
// Made at the first preview and kept for later ones.
cairo_surface_t* g_previewSurface = nullptr;
cairo_t* g_previewCairo = nullptr;

// Runs once from the idle loop, ends the preview and drops the reference OnPreview took for it.
gboolean EndPreview(gpointer preview) {
    if (const auto end = QrToolkitEntry<EndPreviewFn>("gtk_print_operation_preview_end_preview"))
        end(preview);
    g_object_unref(preview);
    return G_SOURCE_REMOVE;
}

// The dialog's Preview: instead of the toolkit's previewer (an outside program reading a temporary PDF
// file), the operation ends at once and the program shows the pages itself once the dialog is gone.
gboolean OnPreview(GObject* operation, GObject* preview, GObject* context, GObject* parent) {
    // The override applies to print operations across the whole program, so one that isn't a
    // journal's goes on to the toolkit's own handler.
    if (!g_replaying) {
        gboolean handled = FALSE;
        g_signal_chain_from_overridden_handler(operation, preview, context, parent, &handled);
        return handled;
    }
    g_previewAsked = true;
    // The operation wants a drawing context for its pages even though none is drawn.
    if (!g_previewCairo) {
        g_previewSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        g_previewCairo = cairo_create(g_previewSurface);
    }
    if (const auto set = QrToolkitEntry<SetCairoFn>("gtk_print_context_set_cairo_context"))
        set(context, g_previewCairo, 72, 72);
    // The preview can't be ended inside its own signal, so that waits for the idle loop; the extra
    // reference keeps the object alive until then. TRUE tells GTK the preview is handled, so its
    // own previewer doesn't start.
    g_idle_add(EndPreview, g_object_ref(preview));
    return TRUE;
}

// Replaces GTK's default preview handler once for the program, on the first call.
void InstallPreviewHandler() {
    static const bool installed = [] {
        const auto type = QrToolkitEntry<GetTypeFn>("gtk_print_operation_get_type");
        // All the entry points must be found before the handler is replaced: without the one that
        // ends a preview, the operation would wait for ever. If one is missing, the toolkit's
        // preview stays in place.
        const bool found = type && QrToolkitEntry<SetCairoFn>("gtk_print_context_set_cairo_context") &&
                           QrToolkitEntry<EndPreviewFn>("gtk_print_operation_preview_end_preview");
        // The class keeps its signals once it is made: it is made (and kept) first.
        if (found) {
            g_type_class_ref(type());
            g_signal_override_class_handler("preview", type(), G_CALLBACK(OnPreview));
        }
        return found;
    }();
    (void)installed;
}

// A page of the journal as a picture `width` pixels wide.
wxBitmap PagePicture(const QrPageJournal& journal, size_t page, int width) {
    // A width of 620 for paper of 827 by 1169 units gives a scale of about 0.75 and a height of
    // 876.
    const double scale = static_cast<double>(width) / std::max(1, journal.paper.paperWidth);
    const int height = std::max(1, static_cast<int>(journal.paper.paperHeight * scale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    // A new surface of this format is black and the page drawing paints no background, so the
    // paper is painted white first.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    QrPrinterFonts fonts(journal.fontFace, journal.fontSizeTenths);
    QrDrawJournalPage(cr, fonts, journal, page);
    cairo_destroy(cr);
    // Cairo may still hold back drawing; flushing brings it into memory before the pixels are read
    // directly.
    cairo_surface_flush(surface);
    wxBitmap bitmap(width, height, 24);
    wxNativePixelData data(bitmap);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    // Rows may be padded, so the step from row to row is the stride and not four times the width.
    const int stride = cairo_image_surface_get_stride(surface);
    wxNativePixelData::Iterator row(data);
    for (int y = 0; y < height; ++y) {
        wxNativePixelData::Iterator p = row;
        const uint32_t* source = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x, ++p) {
            // A pixel is a 32-bit word in the machine's byte order with red in bits 16 to 23, so
            // shifting works on either byte order where reading single bytes would not.
            p.Red() = static_cast<unsigned char>(source[x] >> 16);
            p.Green() = static_cast<unsigned char>(source[x] >> 8);
            p.Blue() = static_cast<unsigned char>(source[x]);
        }
        row.OffsetY(data, 1);
    }
    // The pixel pointer leads into the surface, so this has to wait until the copy is done.
    cairo_surface_destroy(surface);
    return bitmap;
}

}  // namespace

// Prints through the system's dialog, starting from the settings of the page setup. The outcome is
// a preview, a finished print, a cancelled dialog or a failure, tested in that order.
QrReplayResult QrWxPrinterReplay::Replay(const QrPageJournal& journal) {
    wxPrintDialogData data(QrPageSetupData().GetPrintData());
    data.SetMinPage(1);
    data.SetMaxPage(static_cast<int>(journal.pages.size()));
    data.SetAllPages(true);
    wxPrinter printer(&data);
    JournalPrintout printout(journal);
    InstallPreviewHandler();
    // Set just around Print, so that OnPreview can tell this print from others.
    g_replaying = true;
    g_previewAsked = false;
    const bool printed = printer.Print(m_parent, &printout, true);
    g_replaying = false;
    // Tested before the result of Print, since a preview ends the operation without printing. The
    // window opens here because the dialog is gone by now, and the journal counts as Printed.
    if (g_previewAsked) {
        QrShowJournalPreview(m_parent, journal,
                             [&](size_t page, int width) { return PagePicture(journal, page, width); });
        return QrReplayResult::Printed;
    }
    if (printed) {
        // The printer and options chosen in the dialog become the starting point for the next
        // print; after a cancel or a failure the old ones stay.
        QrPageSetupData().SetPrintData(printer.GetPrintDialogData().GetPrintData());
        return QrReplayResult::Printed;
    }
    return wxPrinter::GetLastError() == wxPRINTER_CANCELLED ? QrReplayResult::Cancelled
                                                            : QrReplayResult::Failed;
}

// ---- page setup
// -----------------------------------------------------------------------------------------------------

wxPageSetupDialogData& QrPageSetupData() {
    static wxPageSetupDialogData data = [] {
        wxPageSetupDialogData setup;
        // Half an inch on every side until the user chooses other margins.
        setup.SetMarginTopLeft(wxPoint(13, 13));
        // In millimetres: 13 mm is 51 layout units.
        setup.SetMarginBottomRight(wxPoint(13, 13));
        return setup;
    }();
    return data;
}

QrPaperLayout QrCurrentPaperLayout() {
    const wxPageSetupDialogData& setup = QrPageSetupData();
    // The paper in tenths of a millimetre: the known paper's exact size, else the page setup's size, else A4.
    const wxPrintPaperType* paper =
        wxThePrintPaperDatabase ? wxThePrintPaperDatabase->FindPaperType(setup.GetPrintData().GetPaperId())
                                : nullptr;
    double width = 2100, height = 2970;
    if (paper) {
        width = paper->GetWidth();
        height = paper->GetHeight();
    } else if (setup.GetPaperSize().x > 0 && setup.GetPaperSize().y > 0) {
        width = setup.GetPaperSize().x * 10.0;
        height = setup.GetPaperSize().y * 10.0;
    }
    // Sizes usually come upright, so landscape swaps them: 2100 by 2970 becomes 2970 by 2100. The
    // width test keeps a size that already lies on its side from being turned back.
    if (setup.GetPrintData().GetOrientation() == wxLANDSCAPE && width < height) std::swap(width, height);
    QrPaperLayout layout;
    layout.paperWidth = ToUnits(width / 10.0);
    layout.paperHeight = ToUnits(height / 10.0);
    layout.marginLeft = ToUnits(setup.GetMarginTopLeft().x);
    layout.marginTop = ToUnits(setup.GetMarginTopLeft().y);
    layout.marginRight = ToUnits(setup.GetMarginBottomRight().x);
    layout.marginBottom = ToUnits(setup.GetMarginBottomRight().y);
    // A printable area of at least an inch either way.
    if (layout.PrintableWidth() < 100 || layout.PrintableHeight() < 100)
        layout.marginLeft = layout.marginTop = layout.marginRight = layout.marginBottom = 0;
    return layout;
}

void QrShowPageSetup(wxWindow* parent) {
    wxPageSetupDialog dialog(parent, &QrPageSetupData());
    // Cancel leaves the shared settings as they were; OK changes what later layouts and prints
    // start from.
    if (dialog.ShowModal() == wxID_OK) QrPageSetupData() = dialog.GetPageSetupDialogData();
}

// ---- targets
// --------------------------------------------------------------------------------------------------------

QrPrinterParts QrMakePrinterParts(CQrPrintContext* context, wxWindow* parent) {
    const std::string face = context ? context->GetReportFontFace() : std::string("Sans");
    // In tenths of a point, so the default is 10 points.
    const int size = context ? context->GetReportFontSize() : 100;
    QrPrinterParts parts;
    parts.metrics = std::make_unique<QrPangoTextMetrics>(face, size);
    // The paper is taken as it is now; a later change in the page setup doesn't reach these parts.
    parts.paper = QrCurrentPaperLayout();
    const QrPrinterReplayFactory* replay = QrOutputServices::Of(QrPrintServices(context)).printerReplay.Get();
    // A factory registered in the services takes precedence; both a missing entry and an empty
    // function lead to the wx printer.
    parts.replay = replay && *replay ? (*replay)() : std::make_unique<QrWxPrinterReplay>(parent);
    parts.device = QrPageSetupData().GetPrintData().GetPrinterName().utf8_string();
    // No printer name is set until one has been chosen, so a general wording stands in.
    if (parts.device.empty()) parts.device = "the printer";
    return parts;
}

std::unique_ptr<CQrPrintToPrinter> QrMakePrinterTarget(CQrPrintContext* context, wxWindow* parent) {
    QrPrinterParts parts = QrMakePrinterParts(context, parent);
    // The metrics and the replay are held by unique pointers and pass to the target, which owns
    // them from here on.
    return std::make_unique<CQrPrintToPrinter>(context, std::move(parts.metrics), parts.paper,
                                               std::move(parts.replay), parts.device);
}
