// The log psqlODBC writes of a process's last disconnect is removed after it only when the disconnect made
// it as a regular file holding nothing else: never a link planted under the log's name, whatever it points
// to, nor a file that was there before.
#include "database/odbc/psqlodbc_log.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::string NoteName(const std::string& program) {
    const passwd* user = getpwuid(getuid());
    return "psqlodbc_" + program + "_" + (user ? user->pw_name : "") + std::to_string(getpid()) + ".log";
}

TEST(PsqlOdbcDisconnectNote, OnlyARegularFileTheDisconnectMadeIsRemoved) {
    qrtest::ScratchDir dir;
    const fs::path logs = dir / "logs", elsewhere = dir / "elsewhere";
    fs::create_directories(logs);
    fs::create_directories(elsewhere);
    const std::string disconnect = "PQfinish: 0x5581c0a0\n";
    const fs::path before = logs / NoteName("before"), planted = logs / NoteName("planted");
    const fs::path made = logs / NoteName("made"), other = logs / NoteName("other");
    const fs::path linked = logs / NoteName("linked");
    std::ofstream(before) << disconnect;
    // A link planted before the disconnect, dangling then; what it names is made during the disconnect.
    fs::create_symlink(elsewhere / "target", planted);
    {
        CPsqlOdbcDisconnectNote note(std::vector<std::string>{logs.string()});
        std::ofstream(elsewhere / "target") << disconnect;
        std::ofstream(made) << disconnect;
        std::ofstream(other) << "PQfinish: 0x1\nsomething else\n";
        std::ofstream(elsewhere / "second") << disconnect;
        fs::create_symlink(elsewhere / "second", linked);
    }
    EXPECT_FALSE(fs::exists(made));
    EXPECT_TRUE(fs::exists(before));
    EXPECT_TRUE(fs::is_symlink(planted));
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(elsewhere / "target"));
    EXPECT_TRUE(fs::exists(elsewhere / "second"));
}

}  // namespace
