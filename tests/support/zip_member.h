// One member of a zip package (a workbook's part) read whole through libzip.
#pragma once

#include <zip.h>

#include <filesystem>
#include <string>

namespace qrtest {

// The member's bytes; empty when the package or the member cannot be read.
inline std::string ZipMember(const std::filesystem::path& package, const std::string& member) {
    std::string out;
    zip_t* archive = zip_open(package.c_str(), ZIP_RDONLY, nullptr);
    if (!archive) return out;
    if (zip_file_t* file = zip_fopen(archive, member.c_str(), 0)) {
        char buffer[4096];
        zip_int64_t n;
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
        zip_fclose(file);
    }
    zip_discard(archive);
    return out;
}

}  // namespace qrtest
