#include "reports/ui/rule_chart_dialog.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/evtloop.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <thread>

#include "app/doc.h"
#include "app/ui/document.h"
#include "common/message_sink.h"
#include "common/ui/wx_canvas.h"
#include "input/input_result.h"
#include "laws/law.h"

namespace {

QrColour ToQr(const wxColour& c) {
    return {c.Red(), c.Green(), c.Blue()};
}

}  // namespace

CZhRuleGraphWnd::CZhRuleGraphWnd(wxWindow* parent, const CQr2InputResult& context, const CQrLaw* rule)
    : wxWindow(parent, qrchart::kChartWindow, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE),
      m_context(context),
      m_info(&context, rule) {
    SetName("CZhRuleGraphWnd");
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    m_style.font.face = font.GetFaceName().utf8_string();
    m_style.font.height = 0;
    m_style.background = ToQr(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    m_style.inactiveCaption = ToQr(wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION));
    m_style.tolerance = context.GetFormulaTolerance();
    QrFillRulePillars(m_info, context, rule);
    Bind(wxEVT_PAINT, &CZhRuleGraphWnd::OnPaint, this);
}

int CZhRuleGraphWnd::NeededHeight() {
    wxClientDC dc(this);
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
    DrawRuleChart(canvas, {0, 0, size.x, size.y}, m_info, m_style, m_values);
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
    m_form->SetChartHeight();
}

bool QrCollectChartValues(CQrDocument& doc, const CQrLaw* rule, QrRuleChartValues& values) {
    const auto* formula = dynamic_cast<const CQrQuantityLaw*>(rule);
    if (!formula) return true;
    CQrBusyScope busy(doc.Core());
    if (!busy.Acquired()) return false;
    CQr2InputResult& context = doc.Core().GetContext();
    const CQrRuleValueFields fields = formula->GetValueFields();
    std::atomic<bool> done{false};
    volatile int keepGoing = 1;
    std::vector<double> x, y;
    std::exception_ptr failure;
    wxWindowDisabler disabler;
    std::thread worker([&] {
        try {
            CQrRunScope scope(context);
            context.CollectRuleValues(fields, x, y, &keepGoing);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        wxWakeUpIdle();
    });
    // The interface waits in a nested loop; its windows stay painted but take no input.
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    while (!done) {
        if (loop) {
            while (loop->Pending()) loop->Dispatch();
            loop->YieldFor(wxEVT_CATEGORY_UI);
        }
        if (!done) wxMilliSleep(5);
    }
    worker.join();
    if (failure) return false;
    values.x = std::move(x);
    values.y = std::move(y);
    if (fields.xField < 0)
        values.x.assign(values.y.size(), 0.5);  // a constant rule: one column in the middle
    return true;
}

bool QrShowRuleChart(CQrDocument& doc, const CQrLaw* rule, wxWindow* parent) {
    if (!rule) return false;
    QrRuleChartValues values;
    if (!QrCollectChartValues(doc, rule, values)) {
        QrMessageBeep(MB_ICONHAND);
        return false;
    }
    CZhRuleGraphDlg dialog(parent, doc.Core().GetContext(), rule);
    dialog.GetForm()->GetChart()->Values() = std::move(values);
    dialog.ShowModal();
    return true;
}
