/*
 * Runs the built tabrix program and looks at what it leaves behind: entries under /dev/shm, exit
 * codes and the rows of SQLite files. RunServerProgram waits for one run to end, while StartClient
 * hands the caller a started client to own. Tables goes through Query, so both give their rows as
 * joined text.
 */
#include "tests/tableserver/tabrix_support.h"
#include "tests/support/built_files.h"

#include <dirent.h>
#include <spawn.h>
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
    std::vector<std::string> args = {qrtest::BuiltFile("tabrix")};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // argv points into the strings of args, so args must stay unchanged from here until the spawn;
    // the null pointer ends the list.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, qrtest::BuiltFile("tabrix"), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A run ended by a signal has no exit code and gives -1, as a failed spawn does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Query(const std::filesystem::path& file, const std::string& sql) {
    std::vector<std::string> rows;
    for (const std::vector<std::string>& columns : qrtest::SqliteRows(file, sql, "NULL")) {
        std::string row;
        // The bar goes before each column but the first: a, NULL, c becomes a|NULL|c.
        for (size_t i = 0; i < columns.size(); ++i) row += (i ? "|" : "") + columns[i];
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> Tables(const std::filesystem::path& file) {
    return Query(file, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
}

std::unique_ptr<COrvIPComClient> StartClient() {
    auto client = std::make_unique<COrvIPComClient>();
    client->SetProgramPath(qrtest::BuiltFile("tabrix"));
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
