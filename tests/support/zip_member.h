// One member of a zip package (a workbook's part) read whole, or replaced, through libzip.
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

// Replaces the member's bytes in the package (written anew); false when it cannot.
inline bool ReplaceZipMember(const std::filesystem::path& package, const std::string& member,
                             const std::string& bytes) {
    zip_t* archive = zip_open(package.c_str(), 0, nullptr);
    if (!archive) return false;
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (!source || zip_file_add(archive, member.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
        if (source) zip_source_free(source);
        zip_discard(archive);
        return false;
    }
    return zip_close(archive) == 0;
}

}  // namespace qrtest
