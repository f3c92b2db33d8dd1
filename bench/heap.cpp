// Small zeroed allocations from N threads at once: a private heap against plain calloc/free. Each thread
// allocates a batch of 24-byte blocks and frees them again.
#include "common/privateheap.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int kBatch = 1000;
constexpr size_t kBlockBytes = 24;

CPrivateHeap g_benchHeap;

void BM_PrivateHeap(benchmark::State& state) {
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (void*& block : blocks)
            block = g_benchHeap.Alloc(kBlockBytes, HEAP_ZERO_MEMORY);
        for (void* block : blocks)
            g_benchHeap.Free(block);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Calloc(benchmark::State& state) {
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (void*& block : blocks) {
            block = std::calloc(1, kBlockBytes);
            benchmark::DoNotOptimize(block);
        }
        for (void* block : blocks)
            std::free(block);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(BM_PrivateHeap)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_Calloc)->ThreadRange(1, 8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
