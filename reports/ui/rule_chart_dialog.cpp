/*
 * Shows one rule as a chart in a resizable modal dialog. The dialog holds a scrolled form, the
 * form holds the chart window, and the chart window repaints itself through a canvas. The form
 * derives the chart's height from the pillar count and the font, so a short chart fills the form
 * and a long one scrolls. The context is held by reference and the rule by pointer, so both must
 * outlive the dialog.
 */
#include "reports/ui/rule_chart_dialog.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "common/ui/help_viewer.h"
#include "common/ui/wx_canvas.h"
#include "input/input_result.h"
#include "laws/law.h"
#include "reports/rule_chart.h"

namespace {

const QrHelpContextRegistration kChartHelp({qrchart::kHelpTopic});

QrColour ToQr(const wxColour& c) {
    return {c.Red(), c.Green(), c.Blue()};
}

}  // namespace

CZhRuleGraphWnd::CZhRuleGraphWnd(wxWindow* parent, const CQr2InputResult& context, const CQrLaw* rule)
    : wxWindow(parent, qrchart::kChartWindow, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE),
      m_context(context),
      m_info(&context, rule),
      m_style(std::make_unique<QrRuleChartStyle>()) {
    SetName("CZhRuleGraphWnd");
    // wxAutoBufferedPaintDC in OnPaint requires this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    m_style->font.face = font.GetFaceName().utf8_string();
    m_style->font.height = 0;
    m_style->background = ToQr(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    m_style->inactiveCaption = ToQr(wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION));
    m_style->tolerance = context.Thresholds().tolerance;
    // Filled here as well as in OnPaint, because NeededHeight counts the pillars before the first
    // paint.
    QrFillRulePillars(m_info, context, rule);
    Bind(wxEVT_PAINT, &CZhRuleGraphWnd::OnPaint, this);
}

CZhRuleGraphWnd::~CZhRuleGraphWnd() = default;

int CZhRuleGraphWnd::NeededHeight() {
    wxClientDC dc(this);
    // GetCharHeight measures the font selected into the DC, so the font is set first.
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    return QrRuleChartHeightFor(m_info.pillars.size(), dc.GetCharHeight());
}

void CZhRuleGraphWnd::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    QrWxCanvas canvas(dc);
    // The pillars are rebuilt at every paint.
    QrFillRulePillars(m_info, m_context, m_info.GetLaw());
    const wxSize size = GetClientSize();
    DrawRuleChart(canvas, {0, 0, size.x, size.y}, m_info, *m_style, m_values);
}

CZhRuleGraphCtrl::CZhRuleGraphCtrl(wxWindow* parent, const CQr2InputResult& context, const CQrLaw* rule)
    : wxScrolledWindow(parent, qrchart::kForm, wxDefaultPosition, wxSize(560, 420), wxVSCROLL),
      m_chart(new CZhRuleGraphWnd(this, context, rule)),
      m_rule(rule) {
    SetScrollRate(0, 10);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        SetChartHeight();
        event.Skip();
    });
}

void CZhRuleGraphCtrl::SetChartHeight() {
    const wxSize client = GetClientSize();
    // With a client height of 400, rows needing 600 give a chart of 600 that scrolls, and rows
    // needing 300 give one of 400 that fills the form.
    const int height = std::max(client.y, m_chart->NeededHeight());
    m_chart->SetSize(0, 0, client.x, height);
    SetVirtualSize(client.x, height);
    m_chart->Refresh();
}

CZhRuleGraphDlg::CZhRuleGraphDlg(wxWindow* parent, const CQr2InputResult& context, const CQrLaw* rule)
    : COrvDialog(parent, qrchart::kDialog, "Rule Chart", wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_form(new CZhRuleGraphCtrl(this, context, rule)) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_form, 1, wxEXPAND | wxALL, 10);
    auto* close = new wxButton(this, wxID_CANCEL, "Close");
    top->Add(close, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    SetEscapeId(wxID_CANCEL);
    Centre();
    // The height depends on the form's client size, so this follows the sizer's layout.
    m_form->SetChartHeight();
    // F1 and the context menu's only entry, "Help", open the chart's topic.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_F1)
            GetHelpViewer().ShowTopic(this, qrchart::kHelpTopic);
        else
            event.Skip();
    });
    Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
        wxMenu menu;
        menu.Append(wxID_HELP, "Help\tF1");
        // The popup takes client coordinates, while the event gives screen coordinates, or none
        // when it came from the keyboard.
        wxPoint at =
            event.GetPosition() == wxDefaultPosition ? wxPoint(5, 5) : ScreenToClient(event.GetPosition());
        const int chosen = GetPopupMenuSelectionFromUser(menu, at);
        if (chosen == wxID_HELP) GetHelpViewer().ShowTopic(this, qrchart::kHelpTopic);
    });
}
