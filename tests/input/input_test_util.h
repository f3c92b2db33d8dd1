// Small helpers of the reader tests: writing fixture files and reading them back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "input/ascii_settings.h"

namespace qrtest {

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// UTF-8 text -> UTF-16LE bytes (BMP and supplementary characters).
std::string Utf16Le(const std::u32string& text, bool bom);

// Makes `def` a definition split at ";" only (no complete parse) with the given columns (kind, name), each
// `width` characters wide in the layout.
void DefineSemicolonColumns(C_ASCII_File_Settings& def,
                            const std::vector<std::pair<uint8_t, std::string>>& columns, uint32_t width);

}  // namespace qrtest
