// The rules pane of a page of 9,999 rules without a window: the model built (text, runs and the rule output
// array turned into lines), Select All Rules and Deselect All Rules, MarkRecordNumber for a record that
// every rule lists, and the entry lookup of a line. Each rule is five lines, as the rule writers give them:
// number and If part, Then part, probability, the deviations label and a bold italic list of records.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/richtext_model.h"
#include "reports/rules_pane_model.h"

namespace {

const QrTextAttr kPlain{};
const QrTextAttr kBoldItalic{true, true};

const CQrLaw* FakeRule(int i) {
    static std::vector<char> rules(10000);
    return reinterpret_cast<const CQrLaw*>(&rules[static_cast<size_t>(i)]);
}

// A page of `rules` rules, loaded at once as the RTF reader hands a report to the pane; every rule lists the
// records 5, 12 and 500 + its number.
void FillPage(ReportText& text, RulesPaneModel& model, int rules) {
    ReportTextContent content;
    int paragraph = 1;
    auto add = [&](const std::string& part, const QrTextAttr& attr) {
        if (content.runs.empty() || !(content.runs.back().attr == attr))
            content.runs.push_back({content.text.size(), attr});
        content.text += part;
    };
    for (int i = 1; i <= rules; ++i) {
        add(std::to_string(i) + ") If Department is Sales\nThen Manager is Harper\n", kPlain);
        add("Rule's probability: 0.95  cases 40\n\tDeviations (records' serial numbers): \n\t", kPlain);
        add("5, 12, " + std::to_string(500 + i), kBoldItalic);
        add("\n", kPlain);
        model.AddRuleOutputInfo(FakeRule(i), paragraph, paragraph + 4);
        paragraph += 5;
    }
    text.Load(std::move(content));
    model.SetDeviationGroups([](const CQrLaw* rule) {
        const auto i = static_cast<uint32_t>(reinterpret_cast<const char*>(rule) -
                                             reinterpret_cast<const char*>(FakeRule(0)));
        return std::vector<std::vector<uint32_t>>{{5, 12, 500 + i}};
    });
    model.ConvertOffsetsToLines();
}

void BM_BuildPage(benchmark::State& state) {
    for (auto _ : state) {
        ReportText text;
        RulesPaneModel model(text);
        FillPage(text, model, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(model.Entries().GetSize());
    }
    state.SetLabel(std::to_string(state.range(0)) + " rules");
}
BENCHMARK(BM_BuildPage)->Arg(9999)->Unit(benchmark::kMillisecond);

void BM_SelectAllRules(benchmark::State& state) {
    ReportText text;
    RulesPaneModel model(text);
    FillPage(text, model, 9999);
    for (auto _ : state) {
        model.SelectAllRules(1);
        model.SelectAllRules(-1);
    }
    state.SetLabel("select and deselect 9999 rules");
}
BENCHMARK(BM_SelectAllRules)->Unit(benchmark::kMillisecond);

void BM_MarkRecordListedByEveryRule(benchmark::State& state) {
    ReportText text;
    RulesPaneModel model(text);
    FillPage(text, model, 9999);
    for (auto _ : state) model.MarkRecordNumber(12, QrRgb(50, 25, 180), false);
    state.SetLabel("record 12 in 9999 rules");
}
BENCHMARK(BM_MarkRecordListedByEveryRule)->Unit(benchmark::kMillisecond);

void BM_FindLine(benchmark::State& state) {
    ReportText text;
    RulesPaneModel model(text);
    FillPage(text, model, 9999);
    int line = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.Entries().FindLine(line));
        line = (line + 7919) % 50000;
    }
}
BENCHMARK(BM_FindLine);

}  // namespace

BENCHMARK_MAIN();
