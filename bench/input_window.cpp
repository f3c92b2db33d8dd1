// The input window's Main page on a wide table (under Xvfb: run with `xvfb-run -a`): the field grid filled
// from a field list of 2,000 and of 20,000 columns (every fourth a text column, the others numbers) and the
// page shown and painted, then every row stored back into its field. The grid keeps one row of texts per
// field and gives its cell kinds per column, so both should grow with the field count alone and stay well
// below what a user notices.
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <memory>
#include <string>

#include "app/ui/input_sheet.h"
#include "bench/window_bench_main.h"
#include "input/field_list.h"
#include "input/input_result.h"
#include "model/field.h"

namespace {

// A context whose field list has `columns` fields.
std::unique_ptr<CQr2InputResult> WideContext(int columns) {
    auto context = std::make_unique<CQr2InputResult>();
    CQrFieldListHolder& holder = context->GetHolder();
    holder.Reset(false);
    COdbcFieldList* list = holder.GetList();
    for (int i = 0; i < columns; ++i) {
        const std::string name = "Column" + std::to_string(i);
        list->AddColumn(i % 4 == 0 ? list->CreateCharColumn(name, 1) : list->CreateDoubleColumn(name, 8));
        list->GetAnalysisField(i)->SetDisplayName(name);
    }
    context->SetSourceName("wide.txt");
    return context;
}

struct PageHost {
    PageHost() {
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(900, 700));
        page = new CQrTabMainDialog(frame, nullptr);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(page, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
    }
    ~PageHost() { frame->Destroy(); }
    wxFrame* frame;
    CQrTabMainDialog* page;
};

void BM_MainPageFillsTheGrid(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0));
    auto context = WideContext(columns);
    auto empty = WideContext(0);
    PageHost host;
    int rows = 0;
    for (auto _ : state) {
        host.page->LoadFromContext(*context);
        host.frame->Layout();
        host.frame->Update();  // the visible rows painted
        wxTheApp->Yield(true);
        state.PauseTiming();
        rows = host.page->GetGrid()->GetNumberRows();
        host.page->LoadFromContext(*empty);
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.SetItemsProcessed(state.iterations() * columns);
}

void BM_MainPageStoresAllRows(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0));
    auto context = WideContext(columns);
    PageHost host;
    host.page->LoadFromContext(*context);
    for (auto _ : state) host.page->StoreToContext(*context);
    state.SetItemsProcessed(state.iterations() * columns);
}

BENCHMARK(BM_MainPageFillsTheGrid)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainPageStoresAllRows)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) {
    return QrRunWindowBenchmarks(argc, argv);
}
