// Sources and documents as a sender makes them: a small SQLite table, and a text stored in a document's
// strings replaced by another of any length, each string that held it written again with its new length.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace qrtest {

// A SQLite file holding the table people(city TEXT, amount REAL): 30 records, city "Oslo" for every third
// and "Bergen" for the others, amount 0..29. False when it could not be made.
inline bool MakePeopleDatabase(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    std::string sql = "CREATE TABLE people(city TEXT, amount REAL);";
    for (int i = 0; i < 30; ++i)
        sql += "INSERT INTO people VALUES('" + std::string(i % 3 ? "Bergen" : "Oslo") + "'," +
               std::to_string(i) + ");";
    const bool made = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return made;
}

// Replaces `from` by `to` in every stored string of `bytes` that holds it where a string may begin: the
// string `from` itself, one that begins with it (a source name), and a provider string around it
// ("Provider=MSDASQL.1;Extended Properties=\"" + from + "\""). The strings are the archive's: a length
// byte, or 0xFF and a 16-bit little-endian length, then the bytes. Answers how many strings were changed.
inline int ReplaceStoredText(std::string& bytes, const std::string& from, const std::string& to) {
    static const std::string provider = "Provider=MSDASQL.1;Extended Properties=\"";
    auto length = [](size_t n) {
        std::string out;
        if (n < 0xFF) return out + static_cast<char>(n);
        out += static_cast<char>(0xFF);
        out += static_cast<char>(n & 0xFF);
        return out + static_cast<char>((n >> 8) & 0xFF);
    };
    int changed = 0;
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1)) {
        for (const size_t before : {provider.size(), size_t{0}}) {
            if (at < before || (before && bytes.compare(at - before, before, provider) != 0)) continue;
            const size_t begin = at - before;
            size_t n = 0, prefix = 0;
            if (begin >= 1 && static_cast<uint8_t>(bytes[begin - 1]) != 0xFF) {
                n = static_cast<uint8_t>(bytes[begin - 1]);
                prefix = 1;
            }
            if (begin >= 3 && static_cast<uint8_t>(bytes[begin - 3]) == 0xFF) {
                const size_t wide = static_cast<uint8_t>(bytes[begin - 2]) |
                                    static_cast<size_t>(static_cast<uint8_t>(bytes[begin - 1])) << 8;
                if (wide >= 0xFF && wide < 0xFFFE) n = wide, prefix = 3;
            }
            if (prefix == 0 || begin + n > bytes.size() || n < before + from.size()) continue;
            std::string text = bytes.substr(begin, n);
            text.replace(before, from.size(), to);
            bytes.replace(begin - prefix, prefix + n, length(text.size()) + text);
            at = begin - prefix + length(text.size()).size() + before + to.size() - 1;
            ++changed;
            break;
        }
    }
    return changed;
}

}  // namespace qrtest
