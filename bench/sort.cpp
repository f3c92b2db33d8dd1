// COrvSort on 100,000 keys: already sorted (the linear in-order check), all equal, random, and reverse
// sorted (quadratic by the algorithm's nature; a smaller size shows the growth).
#include "common/sort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Sorts the caller's vector in place through a reference, so the vector must outlive the sorter.
class CKeySort : public COrvSort {
public:
    explicit CKeySort(std::vector<int>& keys) : COrvSort(static_cast<int>(keys.size())), m_keys(keys) {}
    // The difference of two comparisons gives -1, 0 or 1: keys 3 and 8 give 0 - 1 = -1.
    // Subtracting the keys themselves could overflow, as random keys span the whole int range.
    int Compare(int i, int j) override { return (m_keys[i] > m_keys[j]) - (m_keys[i] < m_keys[j]); }
    void Swap(int i, int j) override { std::swap(m_keys[i], m_keys[j]); }

private:
    std::vector<int>& m_keys;
};

std::vector<int> MakeKeys(int n, int kind) {
    std::vector<int> keys(n);
    // The fixed seed gives the same random keys in every run.
    std::mt19937 random(1);
    for (int i = 0; i < n; ++i) {
        switch (kind) {
        case 0: keys[i] = i; break;
        case 1: keys[i] = n - i; break;
        case 2: keys[i] = 42; break;
        default: keys[i] = static_cast<int>(random()); break;
        }
    }
    return keys;
}

void SortKeys(benchmark::State& state, int kind) {
    const std::vector<int> original = MakeKeys(static_cast<int>(state.range(0)), kind);
    for (auto _ : state) {
        // Sort leaves the keys in order, so each iteration needs a fresh copy; the copying is kept
        // out of the time.
        state.PauseTiming();
        std::vector<int> keys = original;
        state.ResumeTiming();
        CKeySort(keys).Sort();
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SortSorted(benchmark::State& state) { SortKeys(state, 0); }
void BM_SortReverse(benchmark::State& state) { SortKeys(state, 1); }
void BM_SortEqual(benchmark::State& state) { SortKeys(state, 2); }
void BM_SortRandom(benchmark::State& state) { SortKeys(state, 3); }

BENCHMARK(BM_SortSorted)->Arg(100000);
BENCHMARK(BM_SortEqual)->Arg(100000);
BENCHMARK(BM_SortRandom)->Arg(100000);
// Ten times the keys should take about a hundred times as long, so one iteration per size is
// enough.
BENCHMARK(BM_SortReverse)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
