// Shared pieces of the installer's tests: a fresh root made with mkdtemp with HOME and the XDG folders
// pointed into it (restored afterwards), file helpers, and a manager with the product's operations stubbed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "installer/install_manager.h"

namespace installer_test {

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
void MakeFolders(const std::string& path);

// The environment of one test: $T/home is HOME, $T/root the install root.
class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The environment as the installer sees it with the test's variables.
    InstallEnvironment Environment(bool namedRoot = true) const;

    std::string m_dir;   // the mkdtemp folder
    std::string m_root;  // the install root below it
    std::string m_home;

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

// A manager whose product operations do nothing.
class TestManager : public CInstallManager {
public:
    using CInstallManager::CInstallManager;
    bool BuildComponentTree() override { return true; }
    bool CreateShortcuts() override { return true; }
    bool WriteProductRegistry() override { return true; }
    bool Install() override { return true; }
};

// A version source answering from a table by file name (the part after the last "/"); "" when absent.
class FakeVersions : public VersionSource {
public:
    std::map<std::string, std::string> versions;
    std::string GetFileVersion(const std::string& path) override;
};

}  // namespace installer_test
