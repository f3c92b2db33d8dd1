// Spill buffers as the sectioned stores use them: a store of many 2 MB sections, each in its own
// temporary file, filled record by record with only the current section mapped, then read back in a
// second pass that re-maps each section in turn. Run with TMPDIR on the disk the program will use.
// The store size is the benchmark's argument in MB: 64, 512 and 3,072 (about 1,500 sections, past the
// default soft limit of 1,024 open files were each section to keep its file open).
//
// Also: many small memory buffers growing through Reserve (the in-memory path), and the re-map of a closed
// section whose descriptor the pool had to give up.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/memmapbuffer.h"

namespace {

constexpr uint64_t kSection = 2u << 20;
constexpr uint64_t kRecord = 64;

void BM_SectionedStoreWriteThenRead(benchmark::State& state) {
    const uint64_t total = static_cast<uint64_t>(state.range(0)) << 20;
    const uint64_t sections = total / kSection;
    CMemMapOptions options;  // the stores' one-megabyte memory limit: every 2 MB section goes to a file
    options.memoryLimit = 1u << 20;
    uint8_t record[kRecord];
    std::memset(record, 0x5A, sizeof record);
    for (auto _ : state) {
        std::vector<std::unique_ptr<CMemMapBuffer>> store;
        store.reserve(sections);
        for (uint64_t s = 0; s < sections; ++s) {
            store.push_back(std::make_unique<CMemMapBuffer>(static_cast<uint32_t>(s), 0, kSection, &options));
            CMemMapBuffer& section = *store.back();
            for (uint64_t off = 0; off + kRecord <= kSection; off += kRecord)
                std::memcpy(section.Reserve(off, kRecord), record, kRecord);
            section.Close();
        }
        uint64_t sum = 0;
        for (auto& section : store) {
            section->Remap();
            const uint8_t* p = section->Data();
            for (uint64_t off = 0; off < kSection; off += 4096) sum += p[off];
            section->Close();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total * 2));
    state.counters["sections"] = static_cast<double>(sections);
}
BENCHMARK(BM_SectionedStoreWriteThenRead)->Arg(64)->Arg(512)->Arg(3072)->Unit(benchmark::kMillisecond);

void BM_MemoryBufferGrowth(benchmark::State& state) {
    for (auto _ : state) {
        CMemMapBuffer buffer(0, 0, 0);
        for (uint64_t off = 0; off + 8 <= 0x3FFFC; off += 8)
            *reinterpret_cast<uint64_t*>(buffer.Reserve(off, 8)) = off;
        benchmark::DoNotOptimize(buffer.Data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 0x3FFFC));
}
BENCHMARK(BM_MemoryBufferGrowth);

// Re-mapping closed sections round-robin over more sections than the descriptor pool keeps open: every
// re-map reopens its file by name.
void BM_RemapBeyondTheDescriptorPool(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    CMemMapOptions options;
    options.memoryLimit = 0;
    std::vector<std::unique_ptr<CMemMapBuffer>> store;
    for (int i = 0; i < count; ++i) {
        store.push_back(std::make_unique<CMemMapBuffer>(static_cast<uint32_t>(i), 0, 65536, &options));
        store.back()->Close();
    }
    int i = 0;
    for (auto _ : state) {
        CMemMapBuffer& s = *store[static_cast<size_t>(i++ % count)];
        s.Remap();
        benchmark::DoNotOptimize(s.Data()[0]);
        s.Close();
    }
}
BENCHMARK(BM_RemapBeyondTheDescriptorPool)->Arg(16)->Arg(1500);

}  // namespace

BENCHMARK_MAIN();
