// What the driver tests read back: a file's bytes, everything a driver run said, its fields and its
// deviation lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/qrdriver/driver_core.h"

namespace qrdrivertest {

inline std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every message of a run and its error, one a line.
inline std::string AllSaid(const QrDriverResult& r) {
    std::string said;
    for (const std::string& m : r.messages) said += m + "\n";
    return said + r.error;
}

// The field of the run with that name, or null.
inline const QrDriverField* FindField(const QrDriverResult& r, const std::string& name) {
    for (const QrDriverField& f : r.fields)
        if (f.name == name) return &f;
    return nullptr;
}

// The lines QrPrintDeviationLines writes for `list`.
inline std::string PrintedLines(const QrDriverDeviationList& list) {
    char* bytes = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&bytes, &size);
    EXPECT_NE(out, nullptr);
    if (!out) return {};
    EXPECT_TRUE(QrPrintDeviationLines(out, list));
    std::fclose(out);
    std::string text(bytes, size);
    std::free(bytes);
    return text;
}

}  // namespace qrdrivertest
