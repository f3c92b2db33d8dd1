// The Rule Chart command's side that reaches the document: the values of a formula rule collected on a
// worker while the interface waits, then the dialog. (The drawing side, rule_chart_dialog.cpp, stays free of
// the document's headers.)
#include <wx/evtloop.h>
#include <wx/utils.h>

#include <exception>
#include <thread>

#include "document/doc.h"
#include "common/message_sink.h"
#include "engine/quality_law.h"
#include "input/input_result.h"
#include "input/record_walks.h"
#include "laws/law.h"
#include "laws/law_types.h"
#include "reports/ui/rule_chart_dialog.h"

bool QrCanChartRule(const CQrLaw* rule) {
    if (!rule) return false;
    if (dynamic_cast<const CQrQualityLaw*>(rule)) return true;
    const uint16_t type = rule->GetType();
    return type == QrLawHyperb || type == QrLawLinear || type == QrLawParabola;
}

bool QrCollectChartValues(CQrDoc& doc, const CQrLaw* rule, QrRuleChartValues& values) {
    const auto* formula = dynamic_cast<const CQrQuantityLaw*>(rule);
    if (!formula) return true;
    CQrBusyScope busy(doc);
    if (!busy.Acquired()) return false;
    CQr2InputResult& context = doc.GetContext();
    const CQrRuleValueFields fields = formula->GetValueFields();
    std::atomic<bool> done{false};
    volatile int keepGoing = 1;
    std::vector<double> x, y;
    std::exception_ptr failure;
    wxWindowDisabler disabler;
    std::thread worker([&] {
        try {
            CQrRunScope scope(context);
            // (A document read from its file has no stores: the context reads the records from the source.)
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

bool QrShowRuleChart(CQrDoc& doc, const CQrLaw* rule, wxWindow* parent) {
    if (!rule) return false;
    QrRuleChartValues values;
    if (!QrCollectChartValues(doc, rule, values)) {
        QrMessageBeep(MB_ICONHAND);
        return false;
    }
    CZhRuleGraphDlg dialog(parent, doc.GetContext(), rule);
    dialog.GetForm()->GetChart()->Values() = std::move(values);
    dialog.ShowModal();
    return true;
}
