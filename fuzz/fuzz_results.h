// The analysis context the results fuzz target reads its pieces against: a small table of two
// categorical and two numeric fields read through the text reader once per process, and the run driver
// built on it as the document builds it before it reads results. Shared with the seed maker.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "engine/algorythm.h"
#include "fuzz/fuzz_support.h"
#include "input/input_result.h"
#include "tests/laws/formula_run_support.h"

namespace qrfuzz {

inline std::string ResultsTableText() {
    std::ostringstream out;
    out << "A,B,X,Y\n";
    for (int r = 0; r < 60; ++r) {
        const int x = r % 20 + 1;
        out << (r < 40 ? "a1" : "a2") << ','
            << (r < 38   ? "b1"
                : r < 42 ? "b2"
                         : "b3")
            << ',' << x << ',' << (r == 7 ? 5 * x : 2 * x + 3) << '\n';
    }
    return out.str();
}

// The context, read once; null when the table cannot be read. It lives as long as the process and is never
// destroyed: its stores must not outlive the program-wide objects of the mapped files, which are made
// after it and so would be destroyed before it.
inline CQr2InputResult* ResultsContext() {
    static CQr2InputResult* context = nullptr;
    static bool tried = false;
    if (tried) return context;
    tried = true;
    static CScratchFile file(".txt");
    const std::string text = ResultsTableText();
    const std::string& path = file.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    auto made = std::make_unique<CQr2InputResult>();
    std::string error;
    if (!qrtest::ReadGeneratedTable(path, *made, error)) return nullptr;
    made->Thresholds().minCases = 5;
    made->Thresholds().probability = 0.9;
    context = made.release();
    return context;
}

// A driver ready to read results, as the document makes it.
inline std::unique_ptr<CQrAlgorythm> LoadingDriver(CQr2InputResult& context) {
    auto run = std::make_unique<CQrAlgorythm>(&context);
    run->PruneRules();
    run->EndSearch();
    return run;
}

}  // namespace qrfuzz
