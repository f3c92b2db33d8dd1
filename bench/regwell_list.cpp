// Regwell's walk over a list file: line ends counted, the progress per line end, and each line dispatched.
// The lines here name nothing Regwell acts on (comment lines), so the figure is that of the walk itself;
// a real run's cost is that of the libraries it loads and the programs it waits for.
#include <benchmark/benchmark.h>

#include <string>

#include "installer/install_platform.h"
#include "setup/regwell.h"

namespace {

class SilentUi : public RegwellUi {
public:
    int last = 0;
    void ShowProgress() override {}
    void SetProgress(int percent) override { last = percent; }
    void ProcessMessages() override {}
    void Warning(const std::string&, const std::string&) override {}
    void Information(const std::string&, const std::string&) override {}
    void CloseProgress() override {}
};

void BM_RegwellListWalk(benchmark::State& state) {
    std::string text;
    const int64_t lines = state.range(0);
    for (int64_t i = 0; i < lines; ++i) text += "; installed library number " + std::to_string(i) + "\r\n";
    for (auto _ : state) {
        SilentUi ui;
        CRegwellApp app(ui, InstallEnvironment{}, "");
        app.ProcessListText(text);
        benchmark::DoNotOptimize(ui.last);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_RegwellListWalk)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
