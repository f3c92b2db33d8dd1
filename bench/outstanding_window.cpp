// The Outstanding Rules window's order: the field table built once and the ordered list sorted again on
// every change of measure, kind or field, for up to 100,000 groups of three rules.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "input/deviated_rule_index.h"
#include "reports/outstanding_model.h"

namespace {

// Rule r: type 5 or 6, a probability and error probability spread over many equal values, an If side of
// one or two of 200 fields.
class Rules : public CQrOutstandingRuleSource {
public:
    int GetRuleType(int32_t rule) const override { return rule % 7 == 0 ? 6 : 5; }
    double GetProbability(int32_t rule) const override { return 0.6 + (rule % 397) * 0.001; }
    uint32_t GetCaseCount(int32_t rule) const override { return static_cast<uint32_t>(20 + rule % 5000); }
    double GetErrorProbability(int32_t rule) const override { return (rule % 101) * 1e-4; }
    void GetIfFields(int32_t rule, std::vector<int>& fields) const override {
        fields = {rule % 200};
        if (rule % 3 == 0) fields.push_back((rule / 3) % 200);
    }
};

void Fill(CDeviatedRuleIndex& groups, int count) {
    for (int g = 0; g < count; ++g) {
        auto group = std::make_unique<CDeviatedRuleNumber>();
        group->ruleNumbers = {3 * g, 3 * g + 1, 3 * g + 2};
        groups.Add(std::move(group));
    }
}

void BM_OutstandingFirstBuild(benchmark::State& state) {
    Rules rules;
    CDeviatedRuleIndex groups;
    Fill(groups, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CQrDRRulesSorter sorter;
        sorter.Build(groups, rules, {0, -1, 2});
        benchmark::DoNotOptimize(sorter.List().data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OutstandingFirstBuild)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The rebuilds a user makes: every measure, then a field filter and a kind filter.
void BM_OutstandingRebuilds(benchmark::State& state) {
    Rules rules;
    CDeviatedRuleIndex groups;
    Fill(groups, static_cast<int>(state.range(0)));
    CQrDRRulesSorter sorter;
    sorter.Build(groups, rules, {0, -1, 2});
    for (auto _ : state) {
        for (int measure = 2; measure <= 4; ++measure) sorter.Build(groups, rules, {0, -1, measure});
        sorter.Build(groups, rules, {0, 5, 3});
        sorter.Build(groups, rules, {1, -1, 2});
        benchmark::DoNotOptimize(sorter.List().data());
    }
}
BENCHMARK(BM_OutstandingRebuilds)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
