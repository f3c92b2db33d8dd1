// The deviation report window with 100,000 deviating records (one deviation each, 20 fields, levels spread
// over (0.5, 1)): the index pane's model opened at the first deviation (field and record lists built, the
// value list of the first field filled), the switch between the three modes and a ">>" step, the record
// list's 100,000 padded texts put into an owner-drawn combo box, and the level strip's paint on a 600 x 80
// bitmap with 100,000 and 1,000,000 shown deviations (every point, and the min/max pair per pixel column).
//
// Needs a display: run under xvfb-run -a.
#include <benchmark/benchmark.h>
#include <wx/dcmemory.h>
#include <wx/odcombo.h>
#include <wx/wx.h>

#include <memory>
#include <random>
#include <string>

#include "bench/window_bench_main.h"
#include "common/ui/wx_canvas.h"
#include "reports/deviation_index_model.h"
#include "reports/level_strip_geometry.h"

namespace {

// Times the deviation index model, a combo box fill and the level strip's drawing on synthetic
// data. MakeSummary builds the deviations and Fields answers the model's questions about them,
// while Host passes each change back to the model as a selection. The host must exist before the
// model and receives its pointer afterwards. The application class only lets wxWidgets initialise;
// main hands control to the shared window benchmark runner.
class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

class Fields : public CQrDeviationFieldSource {
public:
    int GetFieldCount() const override { return 20; }
    std::string GetDisplayName(int field) const override { return "Field" + std::to_string(field); }
    bool IsCategoricalKind(int field) const override { return field % 2 == 0; }
    // Code 3 gives "30 ... 39".
    std::string GetIntervalText(int, int code) const override {
        return std::to_string(code * 10) + " ... " + std::to_string(code * 10 + 9);
    }
    std::string GetValueText(int, int code) const override { return "value " + std::to_string(code); }
    std::string GetValuePartText(int, int part) const override { return "P" + std::to_string(part); }
    int GetPartLength(int) const override { return 2; }
    std::string GetExpectedValueText(const CQrRecordSummary&) override { return {}; }
    // Resets all 20 marks to 255 and sets the deviating field's to 1, so entry.field must stay
    // below 20, as MakeSummary ensures.
    void MarkDeviationFields(std::vector<uint8_t>& marks, const CQrRecordSummary& entry) const override {
        marks.assign(20, 255);
        marks[entry.field] = 1;
    }
    uint32_t GetRecordCount() const override { return 1000000; }
    int GetCaseLimit() const override { return 1; }
};

// Selects as the document does after writing each report.
class Host : public CQrDeviationIndexHost {
public:
    void OnDeviationChanged(const CQrRecordSummary& entry) override {
        if (model) model->SelectDeviation(&entry);
    }
    // Stays null until the model has been constructed, and changes reported before then are
    // ignored.
    CQrDeviationIndexModel* model = nullptr;
};

// The fixed seed gives the same summary in every run of one build, so timings stay comparable.
std::unique_ptr<CQrDeviationsSummary> MakeSummary(int count) {
    auto summary = std::make_unique<CQrDeviationsSummary>();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> level(0.5001, 0.9999);
    std::uniform_int_distribution<int> field(0, 19), value(1, 400);
    for (int i = 0; i < count; ++i) {
        CQrRecordSummary e;
        // Gives records 1, 8, 15 and so on; as 7 shares no factor with 1,000,000, no number
        // repeats within the first million entries.
        e.recordNumber = static_cast<uint32_t>(i * 7 % 1000000 + 1);
        e.field = static_cast<uint16_t>(field(random));
        e.value = static_cast<uint16_t>(value(random));
        e.level = e.shownLevel = level(random);
        e.rules.push_back({static_cast<uint32_t>(i % 50), false});
        summary->Add(std::move(e));
    }
    // The index is built once, after the last entry has been added.
    summary->BuildIndex();
    return summary;
}

constexpr int kDeviations = 100000;

void BM_OpenAtTheFirstDeviation(benchmark::State& state) {
    auto summary = MakeSummary(kDeviations);
    Fields fields;
    for (auto _ : state) {
        Host host;
        CQrDeviationIndexModel model(*summary, fields, host);
        host.model = &model;
        // The summary outlives each iteration's model, so the position is put back for every
        // opening to start alike.
        summary->navigationPosition = -1;
        model.InitialUpdate(false, false);
        model.SelectDeviation(model.CurrentEntry());
        benchmark::DoNotOptimize(model.RecordNumbers().size());
    }
}
BENCHMARK(BM_OpenAtTheFirstDeviation)->Unit(benchmark::kMillisecond);

void BM_SwitchModesAndStep(benchmark::State& state) {
    auto summary = MakeSummary(kDeviations);
    Fields fields;
    Host host;
    // One model serves all iterations, so each starts from the mode and position the previous one
    // left.
    CQrDeviationIndexModel model(*summary, fields, host);
    host.model = &model;
    model.InitialUpdate(false, false);
    for (auto _ : state) {
        model.OnRecordMode();
        model.OnLevelMode();
        model.OnNext();
        model.OnFieldMode();
        model.OnNext();
    }
}
BENCHMARK(BM_SwitchModesAndStep)->Unit(benchmark::kMillisecond);

void BM_FillRecordCombo(benchmark::State& state) {
    auto summary = MakeSummary(kDeviations);
    Fields fields;
    Host host;
    CQrDeviationIndexModel model(*summary, fields, host);
    host.model = &model;
    model.InitialUpdate(false, false);
    // The frame is the combo box's parent and deletes it when destroyed, so neither needs its own
    // delete.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
    auto* combo = new wxOwnerDrawnComboBox(frame, wxID_ANY, "", wxDefaultPosition, wxSize(120, -1), 0,
                                           nullptr, wxCB_READONLY);
    for (auto _ : state) {
        wxArrayString items;
        items.reserve(model.RecordNumbers().size());
        for (size_t i = 0; i < model.RecordNumbers().size(); ++i) items.push_back(model.RecordItemText(i));
        // Without clearing, each iteration would append to the previous items and the list would
        // keep growing.
        combo->Clear();
        combo->Append(items);
        combo->SetSelection(0);
    }
    state.counters["items"] = static_cast<double>(combo->GetCount());
    frame->Destroy();
}
BENCHMARK(BM_FillRecordCombo)->Unit(benchmark::kMillisecond);

// Arg 0: the deviations drawn; arg 1: 1 every point, 0 the compact curve.
void BM_PaintStrip(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool everyPoint = state.range(1) != 0;
    std::vector<double> levels(static_cast<size_t>(count));
    // The levels fall evenly from just under 1 to just over 0.5: with 100,000 points the first is
    // 0.9999975 and the last 0.5000025.
    for (int i = 0; i < count; ++i) levels[static_cast<size_t>(i)] = 1.0 - 0.5 * (i + 0.5) / count;
    wxBitmap bitmap(600, 80);
    // Drawing goes into the bitmap in memory, so no window has to be shown; the bitmap is declared
    // first and outlives the device context.
    wxMemoryDC dc(bitmap);
    QrWxCanvas canvas(dc);
    const QrLevelStripGeometry geometry{{0, 0, 600, 80}, count};
    const auto level = [&](int p) { return levels[static_cast<size_t>(p)]; };
    for (auto _ : state) {
        // The first branch clears the background itself and sends the full curve as one polyline;
        // the other leaves the drawing to QrDrawLevelStrip.
        if (everyPoint) {
            canvas.FillRect({0, 0, 600, 80}, QrBrush{{255, 255, 255}, QrBrushStyle::Solid});
            canvas.SetPen(QrPen{{0, 0, 0}, 2, QrPenStyle::Solid});
            canvas.DrawPolyline(geometry.Curve(level));
        } else {
            QrDrawLevelStrip(canvas, geometry, level, 0, false, false);
        }
    }
}
BENCHMARK(BM_PaintStrip)
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Args({1000000, 1})
    ->Args({1000000, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Registers the application class without generating a main function, which leaves room for the
// one below.
wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) {
    return QrRunWindowBenchmarks(argc, argv);
}
