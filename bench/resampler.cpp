// The image scalers on icon-like pictures with thin lines: the edge-preserving resampler at 1.25 on a
// toolbar strip and on a picture just below its 2000-pixel limit, bilinear on the same picture, and
// replication by 2.
#include "common/resampler.h"

#include <benchmark/benchmark.h>

namespace {

// White with black diagonals, red horizontals and blue verticals every few pixels.
WorkBitmap LinePicture(int width, int height) {
    WorkBitmap p(width, height, 0xFFFFFF);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            if ((x + row) % 11 == 0)
                p.At(x, row) = 0x000000;
            else if (row % 7 == 3)
                p.At(x, row) = WorkPixel(200, 0, 0);
            else if (x % 13 == 5)
                p.At(x, row) = WorkPixel(0, 0, 200);
        }
    return p;
}

void BM_EdgePreserving(benchmark::State& state) {
    const WorkBitmap source = LinePicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ScaleBitmapEdgePreserving(source, 1.25, 1.25, kRenderSnap, 0xC0C0C0));
    state.SetItemsProcessed(state.iterations() * source.width * source.height);
}
BENCHMARK(BM_EdgePreserving)->Args({16 * 40, 16})->Args({1999, 1999})->Unit(benchmark::kMillisecond);

void BM_Bilinear(benchmark::State& state) {
    const WorkBitmap source = LinePicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(ScaleBitmapBilinear(source, 1.25, 1.25));
    state.SetItemsProcessed(state.iterations() * source.width * source.height);
}
BENCHMARK(BM_Bilinear)->Args({1999, 1999})->Unit(benchmark::kMillisecond);

void BM_Replication(benchmark::State& state) {
    const WorkBitmap source = LinePicture(1000, 1000);
    for (auto _ : state) benchmark::DoNotOptimize(ScaleBitmapByReplication(source, 2, kRenderSnap, 0xC0C0C0));
    state.SetItemsProcessed(state.iterations() * source.width * source.height);
}
BENCHMARK(BM_Replication)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
