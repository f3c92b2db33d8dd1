// The conjunction store's level step at its limit: three fields of 59 conditions with every pair of two
// fields in the level-two store make 205,379 candidate triples, of which the step keeps just over 200,000.
// Also the sort and index of a shuffled level-two store of 10,443 pairs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "model/condition_context.h"
#include "model/condition_value.h"
#include "model/conjunction_store.h"
#include "model/field_hashed.h"
#include "tests/support/fake_context.h"

namespace {

// Every rule-kind option on.
struct BenchContext : qrtest::FakeFieldContext {
    BenchContext() { kinds = QrRuleKinds::All(); }
};

struct Fixture {
    static constexpr int kFields = 3;
    static constexpr int kConditions = 59;

    Fixture() {
        for (int f = 0; f < kFields; ++f) {
            owned.push_back(
                std::make_unique<CQrQualityHashedField>("F" + std::to_string(f), f, QrOriginText, 0, 1, 1));
            for (int v = 0; v < kConditions; ++v)
                owned.back()->GetConditions().Add(
                    CQrSingleConditionPtr(new CQrQualityCondition(owned.back().get(), v)));
            context.fields.push_back(owned.back().get());
        }
    }
    // Every pair of conditions of two fields, shuffled.
    std::unique_ptr<CQrMltCndArr> Pairs(bool shuffled) {
        std::vector<std::pair<CQrConditionPtr, CQrConditionPtr>> pairs;
        for (int f = 0; f < kFields; ++f)
            for (int g = f + 1; g < kFields; ++g)
                for (int u = 0; u < kConditions; ++u)
                    for (int v = 0; v < kConditions; ++v)
                        pairs.emplace_back(owned[f]->GetConditions().GetAt(u),
                                           owned[g]->GetConditions().GetAt(v));
        if (shuffled) std::shuffle(pairs.begin(), pairs.end(), std::mt19937(1));
        auto store = std::make_unique<CQrMltCndArr>(context);
        for (auto& [a, b] : pairs) store->AddCondition(new CQrMulti2Condition(a, b));
        return store;
    }

    BenchContext context;
    std::vector<std::unique_ptr<CQrQualityHashedField>> owned;
};

void ExtendAtTheLimit(benchmark::State& state) {
    Fixture fixture;
    auto pairs = fixture.Pairs(false);
    pairs->BuildIndex();
    int64_t made = 0;
    for (auto _ : state) {
        auto triples = pairs->Extend(fixture.context);
        made = triples->GetSize();
        benchmark::DoNotOptimize(made);
    }
    state.counters["triples"] = static_cast<double>(made);
}
BENCHMARK(ExtendAtTheLimit)->Unit(benchmark::kMillisecond);

void SortAndIndexPairs(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) {
        state.PauseTiming();
        auto pairs = fixture.Pairs(true);
        state.ResumeTiming();
        pairs->BuildIndex();
        state.PauseTiming();
        pairs.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(SortAndIndexPairs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
