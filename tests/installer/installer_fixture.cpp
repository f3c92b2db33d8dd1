/*
 * Gives each installer test a temporary folder tree and process variables that point into it,
 * along with file helpers and a version source that answers from a table. SetUp saves the
 * variables before it changes the first one; TearDown puts them back and removes the tree.
 * Environment reads the process as it stands, so it has to be called after SetUp.
 */
#include "tests/installer/installer_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "tests/support/test_support.h"

namespace installer_test {

namespace {
// A variable that SetUp changes must be listed here, or its test value would outlive the test.
const char* const kVariables[] = {
    "HOME",   "XDG_CONFIG_HOME",     "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_DESKTOP_DIR",
    "TMPDIR", "QUARNEL_INSTALL_ROOT"};
}

std::string ReadFile(const std::string& path) {
    return qrtest::ReadFile(path);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// lstat does not follow links, so a dangling symbolic link counts as existing.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void MakeFolders(const std::string& path) {
    std::filesystem::create_directories(path);
}

void InstallerTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qr-installer-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << errno;
    m_dir = pattern;
    m_root = m_dir + "/root";
    m_home = m_dir + "/home";
    MakeFolders(m_root);
    MakeFolders(m_home);
    MakeFolders(m_dir + "/run");
    for (const char* name : kVariables) {
        const char* value = std::getenv(name);
        // nullopt marks a variable that was unset, which TearDown unsets again; one set to "" is
        // restored as "".
        m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    ::setenv("HOME", m_home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (m_home + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (m_home + "/.local/share").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (m_dir + "/run").c_str(), 1);
    ::setenv("XDG_DESKTOP_DIR", (m_home + "/Desktop").c_str(), 1);
    ::setenv("TMPDIR", (m_dir + "/run").c_str(), 1);
    ::unsetenv("QUARNEL_INSTALL_ROOT");
    CInstallLog::DiscardPendingText();
}

void InstallerTest::TearDown() {
    CInstallLog::DiscardPendingText();
    for (const auto& [name, value] : m_saved) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    // m_dir is still empty when mkdtemp failed.
    if (!m_dir.empty()) {
        std::error_code ignored;
        // A test may have taken rights away from the folder, and remove_all needs them to empty
        // it.
        std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_dir, ignored);
    }
}

InstallEnvironment InstallerTest::Environment(bool namedRoot) const {
    return InstallEnvironment::FromProcess(namedRoot ? std::optional<std::string>(m_root) : std::nullopt);
}

std::string FakeVersions::GetFileVersion(const std::string& path) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0: the whole path is the name.
    const std::string name = path.substr(path.rfind('/') + 1);
    const auto found = versions.find(name);
    return found == versions.end() ? std::string() : found->second;
}

}  // namespace installer_test
