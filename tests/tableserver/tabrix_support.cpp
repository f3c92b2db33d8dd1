#include "tests/tableserver/tabrix_support.h"

#include <dirent.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

namespace tabrixtest {

std::vector<std::string> ShmNamesContaining(const std::string& part) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir("/dev/shm")) {
        while (const dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name).find(part) != std::string::npos) names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

int RunServerProgram(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = {QR_TABRIX_PATH};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, QR_TABRIX_PATH, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Query(const std::filesystem::path& file, const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << file;
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
    } else {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                row += (i ? "|" : "") + std::string(text ? text : "NULL");
            }
            rows.push_back(row);
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

std::vector<std::string> Tables(const std::filesystem::path& file) {
    return Query(file, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
}

std::unique_ptr<COrvIPComClient> StartClient() {
    auto client = std::make_unique<COrvIPComClient>();
    client->SetProgramPath(QR_TABRIX_PATH);
    if (!client->Start()) {
        ADD_FAILURE() << "the table server did not start";
        return nullptr;
    }
    return client;
}

std::string FirstBaseName(const COrvIPComClient* client) {
    char base[96];
    std::snprintf(base, sizeof base, "Quarnel3_%d_%lud_", int(::getpid()),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(client)));
    return base;
}

}  // namespace tabrixtest
