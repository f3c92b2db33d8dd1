// The dominance rules of the formula pruning over many three-field laws (the pruning runs after every test
// pass): n laws of the types the rules scan backward for (SAS, ASM, AMA, MMA, MDA, MDM) over 60 fields,
// with identity lines among them, all under one condition, in type order. Argument: the number of laws.
#include "laws/formula_pruning.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "laws/law_types.h"
#include "model/field_quantity.h"

namespace {

struct Laws {
    std::vector<std::unique_ptr<CQrQuantityField>> fields;
    std::vector<int32_t> valid;
    std::vector<CQrPrunedLaw> laws;
};

Laws MakeLaws(size_t count) {
    Laws l;
    for (int i = 0; i < 61; ++i)
        l.fields.push_back(std::make_unique<CQrQuantityField>("f" + std::to_string(i), i, 1, 0, 1, 1, 1));
    const CQrField* dummy = l.fields[60].get();
    const uint16_t types[] = {QrLawLinear,   QrLawMultiSAS, QrLawMultiASM, QrLawMultiAMA,
                              QrLawMultiMMA, QrLawMultiMDA, QrLawMultiMDM};
    l.valid.assign(count, 1);
    uint64_t state = 12345;
    const auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((state >> 33) % 60);
    };
    for (size_t i = 0; i < count; ++i) {
        CQrPrunedLaw law;
        law.valid = &l.valid[i];
        law.type = types[i % 7];
        law.accLevel = 0.95 + (i % 50) * 0.001;
        law.y = l.fields[static_cast<size_t>(next())].get();
        law.x1 = l.fields[static_cast<size_t>(next())].get();
        // Two-field laws have no further positions; three-field laws here have a single second term.
        law.x2 = law.type == QrLawLinear ? nullptr : l.fields[static_cast<size_t>(next())].get();
        law.x3 = law.type == QrLawLinear ? nullptr : l.fields[static_cast<size_t>(next())].get();
        law.x4 = law.type == QrLawLinear ? nullptr : dummy;
        law.flags1 = i % 3 == 0 ? 0 : kQrTermSingle;
        law.slope = i % 11 == 0 ? 1 : 2;
        law.intercept = 0;
        l.laws.push_back(law);
    }
    std::stable_sort(l.laws.begin(), l.laws.end(),
                     [](const CQrPrunedLaw& a, const CQrPrunedLaw& b) { return a.type < b.type; });
    return l;
}

void BM_DominanceRules(benchmark::State& state) {
    Laws l = MakeLaws(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::fill(l.valid.begin(), l.valid.end(), 1);
        QrApplyDominanceRules(l.laws);
    }
    size_t kept = 0;
    for (const int32_t v : l.valid) kept += v != 0;
    state.counters["kept"] = static_cast<double>(kept);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ExplainedThreeFieldLaws(benchmark::State& state) {
    Laws l = MakeLaws(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::fill(l.valid.begin(), l.valid.end(), 1);
        QrDropExplainedThreeFieldLaws(l.laws);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ExplainedThreeFieldLaws)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DominanceRules)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
