// The product's installation sequence end to end in a temporary root with the scripted interface: a
// medium with the description files, stub uninstaller programs, the built Regwell and a self-registering
// library; the files, log, control list, registry store, shortcuts and Regwell's run afterwards; the
// abort question, an empty component list, Back to a new target, and an unsafe program-folder name.
#include "installer/product_install.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "installer/install_log.h"
#include "installer/install_names.h"
#include "installer/install_strings.h"
#include "installer/page_logic.h"
#include "installer/registry_store.h"
#include "setup/uninstaller.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/built_files.h"

using namespace setup_test;

namespace {

// Every file and symbolic link below `folder`, as paths relative to it.
std::set<std::string> FilesBelow(const std::string& folder) {
    std::set<std::string> files;
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (!entry.is_directory()) files.insert(entry.path().string().substr(folder.size()));
    return files;
}

// Every file, link and folder below `folder` with its bytes (a folder as "<folder>"), to compare a tree
// byte for byte.
std::map<std::string, std::string> TreeBytes(const std::string& folder) {
    std::map<std::string, std::string> tree;
    if (!std::filesystem::exists(folder)) return tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string().substr(folder.size());
        tree[path] = entry.is_directory() ? std::string("<folder>") : ReadFile(entry.path().string());
    }
    return tree;
}

// The regular files below `folder` (links not followed), as paths relative to it, without what the test's
// runs write there (the programs' standard error and records, the lock) and the desktop's databases, which
// its tools make anew.
std::set<std::string> RegularFilesBelow(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.is_symlink()) continue;
        const std::string path = entry.path().string().substr(folder.size());
        const std::string name = entry.path().filename().string();
        const bool database =
            name == "mimeinfo.cache" || name == "icon-theme.cache" ||
            (path.find("/mime/") != std::string::npos && path.find("/mime/packages/") == std::string::npos);
        if (!database && path.rfind("/run/", 0) != 0 && path != "/stderr.txt" && path != "/argv.txt" &&
            path != "/registered.txt")
            files.insert(path);
    }
    return files;
}

// The uninstaller's list of what it left ("path: reason" lines after the heading, whether the removal was
// whole or not), by path.
std::map<std::string, std::string> ReportedLeft(const std::string& errors) {
    std::map<std::string, std::string> left;
    const char* const kHeading = "These were left in place:";
    const size_t heading = errors.find(kHeading);
    if (heading == std::string::npos) return left;
    for (const std::string& line : Lines(errors.substr(heading + std::strlen(kHeading)))) {
        const size_t colon = line.rfind(": ");
        if (colon != std::string::npos) left[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return left;
}

// The installation sequence with a store that cannot be rewritten while the product's entries are written,
// after the document type was installed (a folder stands where the store writes its next version, and is
// gone again before the run takes back what it wrote).
class StoreFailsAtTheProductEntries : public CQuarnelInstallManager {
public:
    using CQuarnelInstallManager::CQuarnelInstallManager;
    bool WriteProductRegistry() override {
        const std::string blocker = GetEnvironment().MachineStoreFile() + ".new";
        std::filesystem::create_directory(blocker);
        const bool written = CQuarnelInstallManager::WriteProductRegistry();
        std::filesystem::remove(blocker);
        return written;
    }
};

class ProductInstallTest : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        m_medium = m_dir + "/medium/Quarnel";
        m_target = m_root + "/opt/Orvane/Quarnel";
        m_programs = m_home + "/.local/share/applications/Quarnel";
        WriteFile(m_medium + "/payload/Quarnel", "#!/bin/sh\nexit 0\n", 0755);
        WriteFile(m_medium + "/payload/readme.txt", "read me");
        WriteFile(m_medium + "/payload/shared.txt", "shared");
        WriteFile(m_medium + "/payload/nt.txt", "nt only");
        WriteFile(m_medium + "/payload/old95.txt", "95 only");
        WriteFile(m_medium + "/payload/sample.txt", "sample");
        WriteFile(m_medium + "/payload/AccessDatabaseEngine.exe", "engine");
        WriteFile(m_medium + "/payload/quarnel.svg", "<svg/>");
        WriteFile(m_medium + "/payload/USERGUIDE.PDF", "%PDF");
        CopyFile(qrtest::BuiltFile("qr_test_register_ok"), m_medium + "/controls/ctl.so");
        CopyFile(qrtest::BuiltFile("Regwell"), m_medium + "/Regwell");
        WriteFile(m_medium + "/UnInstall", "#!/bin/sh\n", 0755);
        WriteFile(m_medium + "/CleanUp", "#!/bin/sh\n", 0755);
        WriteFile(m_medium + "/Version.txt", "4.0 SP2 English ONLY");
        WriteFile(m_medium + "/TREEINFO.DAT", "; components\r\nCore\tMain files\tcore\t1000\tx\r\n");
        WriteFile(
            m_medium + "/FilesList.dat",
            "SOURCEPATH = INSTALLDIR\\payload\r\nTARGETPATH = TARGETDIR\r\nCOPYMODE = NORMAL\r\n"
            "FILE = Quarnel\r\nFILE = readme.txt\r\nFILE = AccessDatabaseEngine.exe\r\nFILE = quarnel.svg\r\n"
            "FILE = USERGUIDE.PDF\r\n;\r\n"
            "TARGETPATH = WINSYSDIR\\orvane\r\nCOPYMODE = SHARED_FILE VERSION_CHECKING\r\n"
            "FILE = shared.txt\r\n;\r\n"
            "SOURCEPATH = INSTALLDIR\\controls\r\nTARGETPATH = DAODIR\r\n"
            "COPYMODE = SHARED_FILE SELF_REGISTER\r\nFILE = ctl.so\r\n;\r\n"
            "SOURCEPATH = INSTALLDIR\\payload\r\nTARGETPATH = PUBLICDIR\\samples\r\nCOPYMODE = NORMAL\r\n"
            "FILE = sample.txt\r\n;\r\n"
            "TARGETPATH = TARGETDIR\\nt\r\nSYSTEM = NT\r\nFILE = nt.txt\r\n;\r\n"
            "TARGETPATH = TARGETDIR\\old\r\nSYSTEM = 95\r\nFILE = old95.txt\r\n;\r\n");
    }

    // Runs the sequence; Regwell runs as a child program without a display, its messages caught.
    // `systemWide`: an administrator's installation, for every user of the system.
    // `storeFailsAtTheProductEntries`: see StoreFailsAtTheProductEntries.
    bool RunInstall(std::shared_ptr<InstallFileSystem> files = nullptr, bool systemWide = false,
                    bool storeFailsAtTheProductEntries = false) {
        InstallEnvironment environment = InstallEnvironment::FromProcess(m_root);
        if (systemWide) environment.UseSystemFolders();
        environment.executable = m_medium + "/Install";
        std::unique_ptr<CQuarnelInstallManager> made =
            storeFailsAtTheProductEntries
                ? std::make_unique<StoreFailsAtTheProductEntries>(m_ui, environment, std::move(files))
                : std::make_unique<CQuarnelInstallManager>(m_ui, environment, std::move(files));
        CQuarnelInstallManager& manager = *made;
        manager.SetBrowserCheck([this] { return m_browser; });
        manager.SetProgramRunner(
            [this](const std::string& program, const std::vector<std::string>& arguments) {
                m_regwellRuns.push_back(arguments);
                const RunResult result = Run(program, arguments, m_dir);
                m_regwellErrors += result.errors;
                return result.exitCode;
            });
        const bool done = manager.Install();
        m_daoFolder = manager.GetDaoFolder();
        return done;
    }

    // The document type and an icon on the medium, which the installation puts into the data folder.
    void AddTypeAndIconToMedium() {
        WriteFile(m_medium + "/payload/quarnel.xml",
                  "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\"/>");
        WriteFile(m_medium + "/payload/icon/quarnel.png", "png");
        WriteFile(m_medium + "/FilesList.dat",
                  ReadFile(m_medium + "/FilesList.dat") +
                      "SOURCEPATH = INSTALLDIR\\payload\r\nTARGETPATH = TARGETDIR\\mime\\packages\r\n"
                      "COPYMODE = NORMAL\r\nSYSTEM = ALL\r\nFILE = quarnel.xml\r\n;\r\n"
                      "SOURCEPATH = INSTALLDIR\\payload\\icon\r\n"
                      "TARGETPATH = TARGETDIR\\icons\\hicolor\\48x48\\apps\r\nFILE = quarnel.png\r\n;\r\n");
    }

    // A user's installation, made by the real programs run as the user nobody (setpriv, which needs root)
    // into a root and home of that user's own; skips the test where that cannot be done.
    void InstallAsNobody() {
        if (::geteuid() != 0) GTEST_SKIP() << "another user's installation needs root";
        if (!Exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is not installed";
        CopyFile(qrtest::BuiltFile("Install"), m_medium + "/Install");
        CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
        ::chmod(m_dir.c_str(), 0755);
        ::chmod((m_dir + "/run").c_str(), 01777);
        for (const std::string& folder : {m_root, m_home}) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
                ::lchown(entry.path().c_str(), 65534, 65534);
            ::chown(folder.c_str(), 65534, 65534);
        }
        const RunResult installed = Run(
            "/usr/bin/setpriv",
            {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", m_medium + "/Install"}, m_medium);
        if (installed.errors.find("setpriv:") != std::string::npos) GTEST_SKIP() << installed.errors;
        ASSERT_EQ(installed.exitCode, 0) << installed.errors;
        struct stat info {};
        ASSERT_EQ(::stat((m_target + "/INSTALL.LOG").c_str(), &info), 0);
        ASSERT_EQ(info.st_uid, 65534u);
    }

    std::string Machine(const std::string& key, const std::string& name) {
        RegistryStore machine(InstallEnvironment::FromProcess(m_root).MachineStoreFile(),
                              install_names::kLocalMachine);
        std::string text;
        return machine.GetString(key, name, text) == RegistryStatus::Ok ? text : "<missing>";
    }

    uint32_t SharedCount(const std::string& path) {
        RegistryStore machine(InstallEnvironment::FromProcess(m_root).MachineStoreFile(),
                              install_names::kLocalMachine);
        uint32_t count = 0;
        machine.GetDword(install_names::kSharedDllsKey, path, count);
        return count;
    }

    static time_t ModificationTime(const std::string& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return info.st_mtime;
    }

    ScriptedProductUi m_ui;
    bool m_browser = true;
    std::string m_medium;
    std::string m_target;
    std::string m_programs;
    std::string m_daoFolder;
    std::vector<std::vector<std::string>> m_regwellRuns;
    std::string m_regwellErrors;
};

TEST_F(ProductInstallTest, InstallsTheMediumIntoTheRootAndHandsOverToRegwell) {
    // Older modification times on the medium, so that a copy stamped "now" would show.
    for (const char* name : {"Quarnel", "readme.txt"}) {
        const std::string path = m_medium + "/payload/" + name;
        const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    ASSERT_TRUE(RunInstall()) << ::testing::PrintToString(m_ui.Messages());
    EXPECT_EQ(m_ui.Messages(), std::vector<std::string>{});
    EXPECT_EQ(m_ui.Pages(), (std::vector<uint32_t>{129, 133, 134}));

    // The files, with the medium's modification times; the 95 record is not installed.
    EXPECT_EQ(ReadFile(m_target + "/readme.txt"), "read me");
    EXPECT_EQ(ModificationTime(m_target + "/readme.txt"), 1000000000);
    EXPECT_EQ(ModificationTime(m_target + "/Quarnel"), 1000000000);
    EXPECT_EQ(ReadFile(m_root + "/usr/local/lib/orvane/shared.txt"), "shared");
    EXPECT_EQ(m_daoFolder, m_root + "/usr/local/share/Microsoft Shared/DAO");
    const std::string control = m_daoFolder + "/ctl.so";
    EXPECT_TRUE(Exists(control));
    EXPECT_EQ(ReadFile(m_target + "/samples/sample.txt"), "sample");
    EXPECT_EQ(ReadFile(m_target + "/nt/nt.txt"), "nt only");
    EXPECT_FALSE(Exists(m_target + "/old"));
    EXPECT_TRUE(Exists(m_target + "/UnInstall"));
    EXPECT_TRUE(Exists(m_target + "/CleanUp"));
    // There is no database engine to install: its installer is not left in the folder.
    EXPECT_FALSE(Exists(m_target + "/AccessDatabaseEngine.exe"));

    // The log: the header, then the records in the order of the sequence.
    const std::string log = ReadFile(m_target + "/INSTALL.LOG");
    EXPECT_EQ(log.rfind(InstallString(install_msg::kLogHeader), 0), 0u);
    const std::vector<std::string> inOrder = {
        "CopyFile\t" + m_target + "/INSTALL.LOG\r\n",
        "CopyFile\t" + m_target + "/UnInstall\t",
        "AddRegValue\tHKEY_LOCAL_MACHINE\tSOFTWARE\tMicrosoft\tWindows\tCurrentVersion\tUninstall\tQuarnel\t"
        "UninstallString\t\r\n",
        "CopyFile\t" + m_target + "/REBOOT.DAT\r\n",
        // A file's record gives its size and modification time after its path.
        "CopyFile\t" + m_target + "/Quarnel\t" + CInstallLog::FileIdentity(m_target + "/Quarnel") + "\r\n",
        "RegisterOCX\t" + control + "\r\n",
        "CopyFile\t" + m_target + "/Regwell\t",
        "CopyFile\t" + m_programs + "/Quarnel.desktop\t",
        "AddRegValue\tHKEY_LOCAL_MACHINE\tSOFTWARE\tOrvane\tQuarnel\tVersion\t\r\n",
    };
    size_t at = 0;
    for (const std::string& line : inOrder) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\nin\n" << log;
        at = found + line.size();
    }
    EXPECT_EQ(ReadFile(m_target + "/REBOOT.DAT"), "CONTROL = " + control + "\r\n");

    // The registry store.
    EXPECT_EQ(Machine("SOFTWARE\\Orvane\\Quarnel", "Version"), "4.0 SP2 English");
    EXPECT_EQ(Machine("SOFTWARE\\Orvane\\Quarnel\\Directories", "TARGETDIR"), m_target);
    const std::string uninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quarnel";
    EXPECT_EQ(Machine(uninstallKey, "DisplayName"), "Quarnel");
    EXPECT_EQ(Machine(uninstallKey, "UninstallString"),
              "\"" + m_target + "/UnInstall\" \"" + m_target + "/INSTALL.LOG\"");
    const std::string appPaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Quarnel.exe";
    EXPECT_EQ(Machine(appPaths, ""), m_target + "/Quarnel");
    EXPECT_EQ(Machine(appPaths, "Path"), m_target);
    EXPECT_EQ(Machine("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "CommonFilesDir"),
              m_root + "/usr/local/share");
    EXPECT_EQ(SharedCount(m_target + "/INSTALL.LOG"), 1u);

    // The shortcuts: the program's, opening documents with its icon, and one for each guide the medium
    // carries; the desktop one as chosen by default.
    EXPECT_EQ(FilesBelow(m_programs), (std::set<std::string>{"/Quarnel.desktop", "/User Guide.desktop"}));
    const std::string entry = ReadFile(m_programs + "/Quarnel.desktop");
    EXPECT_NE(entry.find("Type=Application\nExec=\"" + m_target + "/Quarnel\" %f\n"), std::string::npos)
        << entry;
    EXPECT_NE(entry.find("\nIcon=" + m_target + "/quarnel.svg\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=application/x-quarnel;\n"), std::string::npos) << entry;
    EXPECT_NE(
        ReadFile(m_programs + "/User Guide.desktop").find("URL=file://" + m_target + "/USERGUIDE.PDF\n"),
        std::string::npos);
    EXPECT_EQ(ReadFile(m_home + "/Desktop/Quarnel.desktop"), entry);

    // Regwell ran at once with the control list, registered the control and reported the end.
    ASSERT_EQ(m_regwellRuns.size(), 1u);
    EXPECT_EQ(m_regwellRuns[0], (std::vector<std::string>{"Regwell", m_target + "/REBOOT.DAT"}));
    EXPECT_NE(m_regwellErrors.find("The installation process was completed."), std::string::npos)
        << m_regwellErrors;
    EXPECT_EQ(ReadFile(RegisterRecord()), "DllRegisterServer 0\n");
    EXPECT_FALSE(Exists(m_target + "/PROBLEMS.LOG"));
}

TEST_F(ProductInstallTest, PublicFolderTakesThePlaceOfTheProgramFilesFolder) {
    const std::string publicFolder = m_dir + "/public";
    ::setenv("PUBLIC", publicFolder.c_str(), 1);
    const bool done = RunInstall();
    ::unsetenv("PUBLIC");
    ASSERT_TRUE(done);
    EXPECT_EQ(ReadFile(publicFolder + "/Orvane/Quarnel/samples/sample.txt"), "sample");
    EXPECT_FALSE(Exists(m_target + "/samples"));

    EXPECT_EQ(MakePublicDir("/r/opt/Orvane/Quarnel", "/r/opt", std::nullopt), "/r/opt/Orvane/Quarnel");
    EXPECT_EQ(MakePublicDir("/elsewhere/Quarnel", "/r/opt", std::string("/pub")), "/elsewhere/Quarnel");
}

TEST_F(ProductInstallTest, CancelOnTheWelcomePageAsksWhetherToAbort) {
    m_ui.pages = {{PAGE_CANCEL, {}, {}}};
    m_ui.answers = {true};
    EXPECT_FALSE(RunInstall());
    EXPECT_EQ(m_ui.Messages(), (std::vector<std::string>{"Q136", "W137"}));
    EXPECT_EQ(m_ui.calls.back().text, "Setup was aborted.");
    // Nothing was written: no folder, no registry store.
    EXPECT_FALSE(Exists(m_root + "/opt"));
    EXPECT_FALSE(Exists(m_root + "/var"));
    EXPECT_TRUE(m_regwellRuns.empty());

    // No, on any page: the same page again; only its Next moves on.
    for (const size_t page : {0u, 1u, 2u}) {
        SCOPED_TRACE("page " + std::to_string(page));
        std::filesystem::remove_all(m_root);
        m_ui = ScriptedProductUi();
        m_ui.pages.assign(page, {PAGE_NEXT, {}, {}});
        m_ui.pages.push_back({PAGE_CANCEL, {}, {}});
        m_ui.answers = {false};
        EXPECT_TRUE(RunInstall());
        EXPECT_EQ(m_ui.Messages(), (std::vector<std::string>{"Q136"}));
        std::vector<uint32_t> shown = {129, 133, 134};
        shown.insert(shown.begin() + std::ptrdiff_t(page), shown[page]);
        EXPECT_EQ(m_ui.Pages(), shown);
        EXPECT_TRUE(Exists(m_target + "/readme.txt"));
    }
}

TEST_F(ProductInstallTest, StartFailuresEndTheSequence) {
    // Components summing to 0.
    WriteFile(m_medium + "/TREEINFO.DAT", "Core\tMain files\tcore\t0\tx\r\n");
    EXPECT_FALSE(RunInstall());
    EXPECT_EQ(m_ui.Messages(), (std::vector<std::string>{"W56", "W137"}));
    EXPECT_FALSE(Exists(m_target + "/readme.txt"));

    // A component file that is not valid: the long message, with a stop icon, before any page.
    m_ui = ScriptedProductUi();
    WriteFile(m_medium + "/TREEINFO.DAT", "Core\tMain files\r\n");
    EXPECT_FALSE(RunInstall());
    EXPECT_EQ(m_ui.Messages(), (std::vector<std::string>{"E135"}));
    EXPECT_NE(m_ui.calls[0].text.find("The happened due to"), std::string::npos);
    EXPECT_TRUE(m_ui.Pages().empty());
}

TEST_F(ProductInstallTest, BackToANewTargetAppendsTheRecordsToItsLog) {
    const std::string second = m_root + "/srv/Quarnel";
    const std::string earlier = InstallString(install_msg::kLogHeader) + "CopyFile\t/earlier/file\r\n;\r\n";
    WriteFile(second + "/INSTALL.LOG", earlier);
    m_ui.pages = {{PAGE_NEXT, {}, {}},           {PAGE_NEXT, {}, {}},     {PAGE_BACK, {}, {}},
                  {PAGE_NEXT, "relative/x", {}}, {PAGE_NEXT, second, {}}, {PAGE_NEXT, {}, false}};
    ASSERT_TRUE(RunInstall()) << ::testing::PrintToString(m_ui.Messages());
    EXPECT_EQ(m_ui.Messages(), (std::vector<std::string>{"W153"}));
    EXPECT_EQ(m_ui.Pages(), (std::vector<uint32_t>{129, 133, 134, 133, 134}));
    EXPECT_EQ(ReadFile(second + "/readme.txt"), "read me");

    // The earlier installation's records stay; this run's records follow them after one separator.
    const std::string log = ReadFile(second + "/INSTALL.LOG");
    ASSERT_EQ(log.rfind(earlier + "\r\n", 0), 0u) << log;
    EXPECT_EQ(log.find(InstallString(install_msg::kLogHeader), 1), std::string::npos);
    EXPECT_NE(log.find("CopyFile\t" + m_target + "/INSTALL.LOG\r\n"), std::string::npos);
    EXPECT_NE(log.find("CopyFile\t" + second + "/UnInstall\t"), std::string::npos);
    EXPECT_NE(log.find("CopyFile\t" + second + "/readme.txt\t"), std::string::npos);
    // Steps 10 to 13 ran for both folders.
    EXPECT_EQ(SharedCount(m_target + "/UnInstall"), 1u);
    EXPECT_EQ(SharedCount(second + "/UnInstall"), 1u);
    EXPECT_EQ(Machine("SOFTWARE\\Orvane\\Quarnel\\Directories", "TARGETDIR"), second);
    // The desktop choice was cleared on the page.
    EXPECT_FALSE(Exists(m_home + "/Desktop/Quarnel.desktop"));
}

TEST_F(ProductInstallTest, ProgramFolderNameLeavingTheApplicationsFolderIsRefused) {
    m_ui.pages = {
        {PAGE_NEXT, {}, {}}, {PAGE_NEXT, {}, {}}, {PAGE_NEXT, "../x", {}}, {PAGE_NEXT, "Tools", {}}};
    ASSERT_TRUE(RunInstall());
    EXPECT_EQ(m_ui.Messages(), (std::vector<std::string>{"W142"}));
    EXPECT_EQ(m_ui.Pages(), (std::vector<uint32_t>{129, 133, 134, 134}));
    EXPECT_FALSE(Exists(m_home + "/.local/share/x"));
    EXPECT_TRUE(Exists(m_home + "/.local/share/applications/Tools/Quarnel.desktop"));
    // The warning names the folder and why it was not made.
    const auto warning = [this] {
        for (const auto& call : m_ui.calls)
            if (call.what == "warn" && call.id == 142) return call.text;
        return std::string();
    };
    EXPECT_NE(
        warning().find("\"../x\": a folder of " + m_home + "/.local/share/applications is named without"),
        std::string::npos)
        << warning();

    // A file where the folder is to be made.
    std::filesystem::remove_all(m_root);
    WriteFile(m_home + "/.local/share/applications/Blocked", "a file");
    m_ui = ScriptedProductUi();
    m_ui.pages = {
        {PAGE_NEXT, {}, {}}, {PAGE_NEXT, {}, {}}, {PAGE_NEXT, "Blocked/x", {}}, {PAGE_NEXT, "Tools", {}}};
    ASSERT_TRUE(RunInstall());
    EXPECT_EQ(m_ui.Messages(), (std::vector<std::string>{"W142"}));
    EXPECT_NE(warning().find(m_home + "/.local/share/applications/Blocked: " + std::strerror(EEXIST)),
              std::string::npos)
        << warning();
}

TEST_F(ProductInstallTest, AFolderThatCannotBeMadeIsReportedAndTheScriptStops) {
    // Once the script's answers are used up, a page the sequence shows again unchanged ends the sequence
    // instead of being answered the same way for ever.
    struct Case {
        const char* name;
        const char* blocker;  // a file where a folder is needed
        std::deque<ScriptedProductUi::PageAnswer> pages;
        std::vector<std::string> messages;
        std::vector<uint32_t> shown;
    };
    const Case cases[] = {
        {"target", "/opt", {}, {"W139"}, {129, 133}},
        {"program folder", "/home/.local/share/applications", {}, {"W142"}, {129, 133, 134}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_root);
        std::filesystem::remove_all(m_home + "/.local");
        if (*c.blocker) WriteFile(m_dir + (std::string(c.blocker) == "/opt" ? "/root/opt" : c.blocker), "x");
        m_ui = ScriptedProductUi();
        m_ui.pages = c.pages;
        EXPECT_FALSE(RunInstall());
        EXPECT_EQ(m_ui.Messages(), c.messages);
        EXPECT_EQ(m_ui.Pages(), c.shown);
        EXPECT_EQ(m_ui.calls.back().what, "stop");
        EXPECT_FALSE(Exists(m_target + "/readme.txt"));
    }
    // The message names the folder and the reason.
    std::filesystem::remove_all(m_home + "/.local");
    std::filesystem::remove_all(m_root);
    WriteFile(m_root + "/opt", "x");
    m_ui = ScriptedProductUi();
    EXPECT_FALSE(RunInstall());
    ASSERT_FALSE(m_ui.calls.empty());
    const std::string warning = m_ui.calls[m_ui.calls.size() - 2].text;
    EXPECT_EQ(warning,
              InstallString(install_msg::kTargetNotCreated) + "\r\n\r\n" + m_target + ": File exists");

    // A target the page itself refuses, with no other answer left.
    m_ui = ScriptedProductUi();
    std::string relative = "relative/x";
    EXPECT_EQ(m_ui.RunDirectoryPage(relative, 0), PAGE_OTHER);
    EXPECT_EQ(m_ui.Messages(), std::vector<std::string>{"W153"});

    // Another folder typed after the refusal is taken.
    m_ui = ScriptedProductUi();
    m_ui.pages = {{PAGE_NEXT, {}, {}}, {PAGE_NEXT, {}, {}}, {PAGE_NEXT, m_dir + "/elsewhere", {}}};
    EXPECT_TRUE(RunInstall());
    EXPECT_EQ(m_ui.Messages(), std::vector<std::string>{"W139"});
    EXPECT_EQ(ReadFile(m_dir + "/elsewhere/readme.txt"), "read me");
}

TEST_F(ProductInstallTest, ADamagedDescriptionFileStopsTheInstallationAndNamesTheFileAndLine) {
    std::string noise(4096, '\0');
    uint32_t state = 12345;
    for (char& byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 16);
    }
    struct Case {
        const char* file;
        std::string content;
        std::string message;
        std::string where;
    };
    // An earlier installation is there, with its store, log and shortcuts: a refused run changes nothing
    // of it, under the root or in the user's folders.
    ASSERT_TRUE(RunInstall());
    const auto rootBefore = TreeBytes(m_root);
    const auto homeBefore = TreeBytes(m_home);
    const Case cases[] = {
        {"FilesList.dat", noise, "W114", ", line 1: "},
        {"FilesList.dat", "", "W114", ": empty"},
        {"FilesList.dat",
         "SOURCEPATH = INSTALLDIR\\payload\r\nTARGETPATH = TARGETDIR\r\nFILE = readme.txt\r\n"
         "FILE  Quarnel\r\n",
         "W114", ", line 4: "},
        {"FilesList.dat", "; nothing\r\n", "W114", ": no file is listed"},
        {"TREEINFO.DAT", "Core\tMain files\tcore\t1000\tx\r\nHelp\tbroken\r\n", "E135", ", line 2: "},
        // A file the list names that the medium lacks, and a size that is not a number of bytes: both found
        // before the first page.
        {"FilesList.dat",
         "SOURCEPATH = INSTALLDIR\\payload\r\nTARGETPATH = TARGETDIR\r\nFILE = readme.txt\r\n"
         "FILE = missing.txt\r\n",
         "W114", ": " + m_medium + "/payload/missing.txt is not on the medium"},
        {"TREEINFO.DAT", "Core\tMain files\tcore\tlots\tx\r\n", "E135",
         ", component \"Core\": the size \"lots\""},
        {"TREEINFO.DAT", "Core\tMain files\tcore\t-5\tx\r\n", "E135",
         ", component \"Core\": the size \"-5\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + (", " + c.message));
        m_ui = ScriptedProductUi();
        m_regwellRuns.clear();
        const std::string path = m_medium + "/" + c.file;
        const std::string good = ReadFile(path);
        WriteFile(path, c.content);
        EXPECT_FALSE(RunInstall());
        WriteFile(path, good);
        const std::vector<std::string> messages = m_ui.Messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages[0], c.message);
        const ScriptedProductUi::Call* shown = nullptr;
        for (const auto& call : m_ui.calls)
            if (call.id == std::stoul(c.message.substr(1)) && !shown) shown = &call;
        ASSERT_NE(shown, nullptr);
        EXPECT_NE(shown->text.find(path + c.where), std::string::npos) << shown->text;
        // Nothing was written: the root and the user's folders are as they were, byte for byte.
        EXPECT_TRUE(TreeBytes(m_root) == rootBefore);
        EXPECT_TRUE(TreeBytes(m_home) == homeBefore);
        EXPECT_TRUE(m_regwellRuns.empty());
    }
    // Nothing is written into a fresh root either.
    std::filesystem::remove_all(m_root);
    std::filesystem::remove_all(m_home + "/.local");
    WriteFile(m_medium + "/FilesList.dat", "FILE = a\r\nnonsense\r\n");
    m_ui = ScriptedProductUi();
    EXPECT_FALSE(RunInstall());
    EXPECT_TRUE(FilesBelow(m_root).empty());
    EXPECT_FALSE(Exists(m_home + "/.local"));
}

TEST_F(ProductInstallTest, AFileListWithLineFeedLineEndsIsInstalled) {
    std::string list = ReadFile(m_medium + "/FilesList.dat");
    for (size_t at = list.find("\r\n"); at != std::string::npos; at = list.find("\r\n", at))
        list.erase(at, 1);
    WriteFile(m_medium + "/FilesList.dat", list);
    ASSERT_TRUE(RunInstall()) << ::testing::PrintToString(m_ui.Messages());
    EXPECT_TRUE(m_ui.Messages().empty()) << ::testing::PrintToString(m_ui.Messages());
    EXPECT_EQ(ReadFile(m_target + "/readme.txt"), "read me");
    EXPECT_EQ(ReadFile(m_target + "/samples/sample.txt"), "sample");
    EXPECT_TRUE(Exists(m_root + "/usr/local/lib/orvane/shared.txt"));
}

TEST_F(ProductInstallTest, MissingBrowserIsReportedAndPassedOver) {
    m_browser = false;
    ASSERT_TRUE(RunInstall());
    EXPECT_EQ(m_ui.Messages(), std::vector<std::string>{"W107"});
    EXPECT_NE(m_ui.calls[0].text.find("5.00"), std::string::npos);
    EXPECT_TRUE(Exists(m_target + "/readme.txt"));
}

// A file layer on which an installed file cannot be replaced, as if a program held it.
class LockedReadme : public InstallFileSystem {
public:
    bool Rename(const std::string& from, const std::string& to) override {
        if (to.size() >= 11 && to.compare(to.size() - 11, 11, "/readme.txt") == 0) return false;
        return InstallFileSystem::Rename(from, to);
    }
};

// A file layer on which the disk is full when a file whose path holds `part` is written; or, with
// `breakStore`, on which the store cannot be rewritten any more once that file was made (a folder stands
// where the store writes its next version).
class FullWhenWriting : public InstallFileSystem {
public:
    explicit FullWhenWriting(std::string part, std::string breakStore = {})
        : m_part(std::move(part)), m_breakStore(std::move(breakStore)) {}
    int Create(const std::string& path, mode_t mode) override {
        const int fd = InstallFileSystem::Create(path, mode);
        if (path.find(m_part) == std::string::npos) return fd;
        if (m_breakStore.empty())
            m_full = fd;
        else
            std::filesystem::create_directory(m_breakStore + ".new");
        return fd;
    }
    ssize_t Write(int fd, const void* buffer, size_t count) override {
        if (fd == m_full) {
            errno = ENOSPC;
            return -1;
        }
        return InstallFileSystem::Write(fd, buffer, count);
    }

private:
    std::string m_part;
    std::string m_breakStore;
    int m_full = -2;
};

// The disk full when one file (the program's by default) is written.
class FullWhenWritingTheProgram : public FullWhenWriting {
public:
    explicit FullWhenWritingTheProgram(const std::string& name = "Quarnel")
        : FullWhenWriting("/." + name + ".") {}
};

TEST_F(ProductInstallTest, AWriteFailingAfterTheCopyFailsTheInstallationAndLeavesTheMachineAsItWas) {
    // The document type is carried by the installation and copied into the user's data folder.
    WriteFile(
        m_medium + "/payload/quarnel.xml",
        "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
        "<mime-type type=\"application/x-quarnel\"><comment>Quarnel Document</comment>"
        "<glob pattern=\"*.qnl\"/></mime-type></mime-info>\n");
    WriteFile(m_medium + "/FilesList.dat",
              ReadFile(m_medium + "/FilesList.dat") +
                  "SOURCEPATH = INSTALLDIR\\payload\r\nTARGETPATH = TARGETDIR\\mime\\packages\r\n"
                  "COPYMODE = NORMAL\r\nSYSTEM = ALL\r\nFILE = quarnel.xml\r\n;\r\n");
    const std::string store = InstallEnvironment::FromProcess(m_root).MachineStoreFile();
    const std::string data = m_home + "/.local/share";
    struct Case {
        const char* name;
        std::string part;  // "": the store fails at the product's entries, after the document type
        bool breakStore;
        std::string file;
        const char* cause;
    };
    const Case cases[] = {
        {"Regwell", "/.Regwell.partial", false, m_target + "/Regwell", "No space left on device"},
        {"a shortcut", "/applications/Quarnel/.Quarnel.desktop.partial", false,
         m_programs + "/Quarnel.desktop", "No space left on device"},
        {"the document type", "/share/mime/packages/.quarnel.xml.partial", false,
         data + "/mime/packages/quarnel.xml", "No space left on device"},
        {"the store", "/.Regwell.partial", true, store, "Is a directory"},
        // The desktop's tools are on PATH: a database refreshed with the type would keep it after the run
        // took the type back.
        {"the store after the document type", "", true, store, "Is a directory"},
    };
    for (const bool earlier : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (earlier ? " over an earlier installation" : ""));
            std::filesystem::remove_all(m_root);
            std::filesystem::remove_all(m_home);
            std::filesystem::create_directories(m_home + "/.config");
            if (earlier) {
                m_ui = ScriptedProductUi();
                ASSERT_TRUE(RunInstall());
                // A whole installation taught the desktop the type.
                EXPECT_NE(ReadFile(data + "/mime/globs2").find("application/x-quarnel:"), std::string::npos);
            } else if (c.breakStore && !c.part.empty()) {
                continue;  // the store's folder is the run's own: the planted folder would keep it
            }
            const auto rootBefore = TreeBytes(m_root);
            const auto homeBefore = TreeBytes(m_home);
            m_ui = ScriptedProductUi();
            m_regwellRuns.clear();
            if (c.part.empty())
                EXPECT_FALSE(RunInstall(nullptr, false, true));
            else
                EXPECT_FALSE(
                    RunInstall(std::make_shared<FullWhenWriting>(c.part, c.breakStore ? store : "")));
            std::filesystem::remove(store + ".new");
            const std::vector<std::string> messages = m_ui.Messages();
            ASSERT_EQ(messages, (std::vector<std::string>{"W163", "W137"}));
            const std::string& warning = m_ui.calls[m_ui.calls.size() - 2].text;
            EXPECT_NE(warning.find(InstallString(install_msg::kCannotWrite) + c.file), std::string::npos)
                << warning;
            EXPECT_NE(warning.find(c.cause), std::string::npos) << warning;
            EXPECT_NE(warning.find(earlier ? "the earlier installation of the application is kept"
                                           : "nothing of the application is left"),
                      std::string::npos)
                << warning;
            // The machine as it was: under the root and in the user's folders, byte for byte.
            EXPECT_TRUE(TreeBytes(m_root) == rootBefore) << ::testing::PrintToString(FilesBelow(m_root));
            EXPECT_TRUE(TreeBytes(m_home) == homeBefore) << ::testing::PrintToString(FilesBelow(m_home));
            EXPECT_TRUE(m_regwellRuns.empty());
        }
    }
}

// A file layer with no room on any file system.
class NoRoom : public InstallFileSystem {
public:
    bool SpaceAt(const std::string& path, uint64_t& device, uint64_t& available) override {
        if (!InstallFileSystem::SpaceAt(path, device, available)) return false;
        available = 4096;
        return true;
    }
};

TEST_F(ProductInstallTest, ACancelledOrRefusedInstallationLeavesNothing) {
    struct Case {
        const char* name;
        std::deque<ScriptedProductUi::PageAnswer> pages;
        bool cancelDuringCopy;
        bool noRoom;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"Cancel on the folder page",
         {{PAGE_NEXT, {}, {}}, {PAGE_NEXT, {}, {}}, {PAGE_CANCEL, {}, {}}},
         false,
         false,
         {"Q136", "W137"}},
        {"Cancel during the copy", {}, true, false, {"Q61", "W137"}},
        {"no room", {}, false, true, {"W160", "W137"}},
    };
    const auto homeBefore = TreeBytes(m_home);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_ui = ScriptedProductUi();
        m_ui.pages = c.pages;
        m_ui.answers = {true};
        if (c.cancelDuringCopy)
            m_ui.onProgress = [](ScriptedProductUi& ui) {
                if (ui.cancelRequest) *ui.cancelRequest = true;
            };
        EXPECT_FALSE(RunInstall(c.noRoom ? std::make_shared<NoRoom>() : nullptr));
        EXPECT_EQ(m_ui.Messages(), c.messages);
        // No uninstaller, log, control list or uninstall entry: nothing at all.
        EXPECT_EQ(FilesBelow(m_root), std::set<std::string>{});
        EXPECT_TRUE(TreeBytes(m_root).empty()) << ::testing::PrintToString(TreeBytes(m_root).size());
        EXPECT_TRUE(TreeBytes(m_home) == homeBefore);
    }
    // A file list that is a FIFO is refused at once, not waited on for a writer.
    std::filesystem::remove(m_medium + "/FilesList.dat");
    ASSERT_EQ(::mkfifo((m_medium + "/FilesList.dat").c_str(), 0644), 0);
    m_ui = ScriptedProductUi();
    EXPECT_FALSE(RunInstall());
    EXPECT_EQ(m_ui.Messages(), (std::vector<std::string>{"W114", "W137"}));
    ASSERT_FALSE(m_ui.calls.empty());
    EXPECT_NE(m_ui.calls.front().text.find(m_medium + "/FilesList.dat: not a regular file"),
              std::string::npos)
        << m_ui.calls.front().text;
    EXPECT_TRUE(TreeBytes(m_root).empty());
}

TEST_F(ProductInstallTest, TwoUninstallersDoNotRunAtOnce) {
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    ASSERT_TRUE(RunInstall());
    const auto rootBefore = TreeBytes(m_root);
    {
        // Another installer or uninstaller holds the lock.
        CInstanceLock other(m_dir + "/run", install_names::kInstanceLock);
        ASSERT_EQ(other.GetErrorCode(), 0);
        const RunResult refused =
            Run(m_target + "/UnInstall", {"UnInstall", m_target + "/INSTALL.LOG"}, m_dir);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_NE(refused.errors.find(uninstall_text::kAnotherRuns), std::string::npos) << refused.errors;
        EXPECT_TRUE(TreeBytes(m_root) == rootBefore);
    }
    const RunResult removed = Run(m_target + "/UnInstall", {"UnInstall", m_target + "/INSTALL.LOG"}, m_dir);
    EXPECT_EQ(removed.exitCode, 0) << removed.errors;
    EXPECT_FALSE(Exists(m_target));
}

TEST_F(ProductInstallTest, UninstallRemovesOnlyTheHiddenCopiesOfFilesItsLogLists) {
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    // The user's own files named like the installer's hidden copies, on the desktop, in the menu's folder
    // and in the folder the user picks as the target, before the installation.
    const std::string desktop = m_home + "/Desktop";
    const std::string menu = m_home + "/.local/share/applications";
    const std::string picked = m_home + "/Documents/Quarnel";
    const std::vector<std::string> mine = {desktop + "/.thesis.previous", desktop + "/.budget.ods.partial",
                                           menu + "/.notes.previous", picked + "/.report.previous",
                                           picked + "/report"};
    for (const std::string& file : mine) WriteFile(file, "mine: " + file);
    const auto homeBefore = TreeBytes(m_home);
    m_ui.pages = {{PAGE_NEXT, {}, {}}, {PAGE_NEXT, picked, {}}, {PAGE_NEXT, {}, {}}};
    ASSERT_TRUE(RunInstall()) << ::testing::PrintToString(m_ui.Messages());
    ASSERT_TRUE(Exists(desktop + "/Quarnel.desktop"));
    // What an installation killed half way leaves beside the files it lists: earlier files kept under their
    // second name, copies being written, in the target, its subfolders, the program folder and the desktop.
    const std::vector<std::string> installers = {
        picked + "/.Quarnel.previous", picked + "/.readme.txt.partial",
        picked + "/samples/.sample.txt.previous", m_programs + "/.Quarnel.desktop.partial",
        desktop + "/.Quarnel.desktop.partial"};
    for (const std::string& leftover : installers) WriteFile(leftover, "left by the installer");
    // Named like one, beside a file the log does not list in that folder.
    WriteFile(picked + "/.Tabrix.partial", "mine too");

    const RunResult removed = Run(picked + "/UnInstall", {"UnInstall", picked + "/INSTALL.LOG"}, m_dir);
    EXPECT_EQ(removed.exitCode, 0) << removed.errors;
    for (const std::string& leftover : installers) EXPECT_FALSE(Exists(leftover)) << leftover;
    // The user's files stay, each listed; the home is as it was before the installation, byte for byte
    // (the menu's database, refreshed, aside).
    std::map<std::string, std::string> expected;
    for (const std::string& file : mine) expected[file] = "not installed by Quarnel";
    expected[picked + "/.Tabrix.partial"] = "not installed by Quarnel";
    EXPECT_EQ(ReportedLeft(removed.errors), expected) << removed.errors;
    std::filesystem::remove(picked + "/.Tabrix.partial");
    auto homeAfter = TreeBytes(m_home);
    homeAfter.erase("/.local/share/applications/mimeinfo.cache");
    EXPECT_TRUE(homeAfter == homeBefore) << ::testing::PrintToString(FilesBelow(m_home));
}

TEST_F(ProductInstallTest, UninstallFollowsNoLinkAndRemovesOnlyTheFilesItInstalled) {
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    ASSERT_TRUE(RunInstall()) << ::testing::PrintToString(m_ui.Messages());
    // The user's folders, holding files named like the installation's and its hidden copies.
    const std::string data = m_home + "/mydata";
    const std::string menu = m_home + "/mymenu";
    WriteFile(data + "/sample.txt", "my sample");
    WriteFile(data + "/.sample.txt.partial", "my partial");
    WriteFile(data + "/staff.csv", "my staff");
    WriteFile(menu + "/Quarnel.desktop", "my entry");
    WriteFile(m_home + "/important.txt", "important");
    WriteFile(m_home + "/thesis.txt", "my thesis");
    // Links in place of an installed folder, of the shortcuts' folder and of an installed file; an installed
    // file written over; a record of a file the installation never made.
    std::filesystem::remove_all(m_target + "/samples");
    std::filesystem::create_directory_symlink(data, m_target + "/samples");
    std::filesystem::remove_all(m_programs);
    std::filesystem::create_directory_symlink(menu, m_programs);
    std::filesystem::remove(m_target + "/readme.txt");
    std::filesystem::create_symlink(m_home + "/important.txt", m_target + "/readme.txt");
    WriteFile(m_target + "/USERGUIDE.PDF", "%PDF my own edition", 0644);
    const std::string log = m_target + "/INSTALL.LOG";
    WriteFile(log, ReadFile(log) + "\r\nCopyFile\t" + m_home + "/thesis.txt\r\n;\r\n");
    std::map<std::string, std::map<std::string, std::string>> mineBefore;
    for (const std::string& mine : {data, menu}) mineBefore[mine] = TreeBytes(mine);

    // Started as "cd U && ./UnInstall INSTALL.LOG".
    const RunResult removed = Run(m_target + "/UnInstall", {"./UnInstall", "INSTALL.LOG"}, m_target);
    EXPECT_EQ(removed.exitCode, 0) << removed.errors;
    // The user's files behind the links, the linked file and the forged record's file are as they were, and
    // every one of what stayed is listed.
    for (const auto& [mine, bytes] : mineBefore) EXPECT_TRUE(TreeBytes(mine) == bytes) << mine;
    EXPECT_EQ(ReadFile(m_home + "/thesis.txt"), "my thesis");
    EXPECT_EQ(ReadFile(m_home + "/important.txt"), "important");
    EXPECT_EQ(ReportedLeft(removed.errors),
              (std::map<std::string, std::string>{
                  {m_target + "/samples", "a link, not made by Quarnel"},
                  {m_programs, "a link, not made by Quarnel"},
                  {m_target + "/readme.txt", "a link, not made by Quarnel"},
                  {m_target + "/USERGUIDE.PDF", "not the file Quarnel installed there"},
                  {m_home + "/thesis.txt", "not installed by Quarnel"}}))
        << removed.errors;
    // What was the installation's is gone.
    EXPECT_FALSE(Exists(m_target + "/Quarnel"));
    EXPECT_FALSE(Exists(m_target + "/UnInstall"));
    EXPECT_EQ(FilesBelow(m_target), (std::set<std::string>{"/USERGUIDE.PDF", "/readme.txt"}));
    EXPECT_TRUE(std::filesystem::is_symlink(m_target + "/samples"));
    EXPECT_TRUE(std::filesystem::is_symlink(m_programs));
}

TEST_F(ProductInstallTest, LinksAtOrAboveTheInstallationsFoldersAreFollowedAndEverythingIsRemoved) {
    // The real programs, as the medium holds them, with the document type and an icon.
    CopyFile(qrtest::BuiltFile("Install"), m_medium + "/Install");
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    AddTypeAndIconToMedium();
    const std::string medium = m_dir + "/medium";
    struct Layout {
        const char* name;
        // The folder linked (below the scratch folder S) and where it is kept; made before or after
        // installing (moved there and linked back).
        const char* linked;
        const char* keptAt;
        bool beforeInstalling;
    };
    // "D": the data folder the installation's menu entries, type and icons go to.
    const Layout layouts[] = {
        {"the root's opt linked before installing", "root/opt", "big/opt", true},
        {"the installation folder moved and linked back", "root/opt/Orvane/Quarnel", "Apps/Quarnel", false},
        {"the data folder's applications moved and linked back", "D/applications", "dotfiles/applications",
         false},
        {"the data folder's icons moved and linked back", "D/icons", "dotfiles/icons", false},
        {"the data folder's mime moved and linked back", "D/mime", "dotfiles/mime", false},
        {"one size of the icon theme moved and linked back", "D/icons/hicolor/48x48", "dotfiles/48x48",
         false},
    };
    int number = 0;
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const std::string scratch = m_dir + "/layout" + std::to_string(++number);
        const std::string root = scratch + "/root";
        const std::string home = scratch + "/home";
        ::setenv("QUARNEL_INSTALL_ROOT", root.c_str(), 1);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        ::setenv("XDG_DESKTOP_DIR", (home + "/Desktop").c_str(), 1);
        std::filesystem::create_directories(root);
        std::filesystem::create_directories(home + "/Desktop");
        // An administrator's installation is the system's, into the data folder under the root.
        const std::string data = ::geteuid() == 0 ? "root/usr/local/share" : "home/.local/share";
        std::string linked = layout.linked;
        if (linked.rfind("D/", 0) == 0) linked = data + linked.substr(1);
        const std::string link = scratch + "/" + linked;
        const std::string kept = scratch + "/" + layout.keptAt;
        const auto makeLink = [&] {
            std::filesystem::create_directories(std::filesystem::path(kept).parent_path());
            if (std::filesystem::exists(link))
                std::filesystem::rename(link, kept);
            else
                std::filesystem::create_directories(kept);
            std::filesystem::create_directory_symlink(kept, link);
        };
        if (layout.beforeInstalling) makeLink();
        const std::set<std::string> before = RegularFilesBelow(scratch);
        const RunResult installed = Run(m_medium + "/Install", {"Install"}, medium);
        ASSERT_EQ(installed.exitCode, 0) << installed.errors;
        if (!layout.beforeInstalling) makeLink();
        ASSERT_TRUE(std::filesystem::is_symlink(link));
        const std::string store = root + "/var/lib/orvane/registry/HKEY_LOCAL_MACHINE.reg";
        std::string command;
        ASSERT_EQ(RegistryStore(store, install_names::kLocalMachine)
                      .GetString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quarnel",
                                 "UninstallString", command),
                  RegistryStatus::Ok);

        const RunResult removed = Run("/bin/sh", {"sh", "-c", command}, m_dir);
        EXPECT_EQ(removed.exitCode, 0) << removed.errors;
        EXPECT_NE(removed.errors.find(uninstall_text::kDone), std::string::npos) << removed.errors;
        // Nothing of Quarnel is left, registration and store included; the layout stays.
        EXPECT_EQ(RegularFilesBelow(scratch), before) << removed.errors;
        EXPECT_FALSE(Exists(store));
        EXPECT_TRUE(std::filesystem::is_symlink(link));
    }
}

TEST_F(ProductInstallTest, AnInstalledFolderMovedAndLinkedBackBelowTheInstallationIsNotRemoved) {
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    ASSERT_TRUE(RunInstall());
    // The samples, installed below the installation folder, moved out and linked back.
    const std::string samples = m_target + "/samples";
    const std::string moved = m_dir + "/elsewhere/samples";
    std::filesystem::create_directories(m_dir + "/elsewhere");
    std::filesystem::rename(samples, moved);
    std::filesystem::create_directory_symlink(moved, samples);
    const auto movedBefore = TreeBytes(moved);
    const std::string uninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quarnel";
    const std::string command = Machine(uninstallKey, "UninstallString");

    // What the link leads to is untouched and named; the removal is not whole, and the uninstaller, its
    // log and the uninstall entry stay for a run again.
    const RunResult first = Run("/bin/sh", {"sh", "-c", command}, m_dir);
    EXPECT_EQ(first.exitCode, 1) << first.errors;
    EXPECT_NE(first.errors.find(uninstall_text::kNotRemoved), std::string::npos) << first.errors;
    const auto left = ReportedLeft(first.errors);
    ASSERT_TRUE(left.count(samples)) << first.errors;
    EXPECT_NE(left.at(samples).find("a link, not made by Quarnel, to files Quarnel installed"),
              std::string::npos)
        << first.errors;
    EXPECT_TRUE(TreeBytes(moved) == movedBefore);
    EXPECT_TRUE(Exists(m_target + "/UnInstall"));
    EXPECT_TRUE(Exists(m_target + "/INSTALL.LOG"));
    EXPECT_EQ(Machine(uninstallKey, "UninstallString"), command);
    EXPECT_FALSE(Exists(m_target + "/readme.txt"));

    // Put back in its place, the rest goes.
    std::filesystem::remove(samples);
    std::filesystem::rename(moved, samples);
    const RunResult again = Run("/bin/sh", {"sh", "-c", command}, m_dir);
    EXPECT_EQ(again.exitCode, 0) << again.errors;
    EXPECT_TRUE(ReportedLeft(again.errors).empty()) << again.errors;
    EXPECT_EQ(FilesBelow(m_root), std::set<std::string>{}) << again.errors;
    EXPECT_EQ(Machine(uninstallKey, "UninstallString"), "<missing>");
}

TEST_F(ProductInstallTest, AForgedLogRemovesNothingOutsideTheInstallationsFolders) {
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    const std::string secret = m_dir + "/Secret/top.txt";
    const std::string picture = m_dir + "/Pics/p.jpg";
    const std::string header = InstallString(install_msg::kLogHeader);
    const auto record = [](const std::string& path) {
        return CInstallLog::FormatRecord(LOGRECORD_FILE, path, CInstallLog::FileIdentity(path));
    };
    struct Forged {
        const char* name;
        std::function<std::string(const std::string& log)> edit;
    };
    const Forged forgeries[] = {
        // Taken for an earlier version's record, which names its file by the path alone.
        {"a record right after the header",
         [&](const std::string& log) {
             return header + CInstallLog::FormatRecord(LOGRECORD_FILE, secret, "") +
                    log.substr(header.size());
         }},
        // Anyone who can see the file knows its size and time.
        {"a record giving the file's identity",
         [&](const std::string& log) { return log + record(picture); }},
        {"a path climbing out of the installation folder",
         [&](const std::string& log) {
             return log + CInstallLog::FormatRecord(LOGRECORD_FILE, m_target + "/../../../../Secret/top.txt",
                                                    CInstallLog::FileIdentity(secret));
         }},
    };
    for (const Forged& forged : forgeries) {
        SCOPED_TRACE(forged.name);
        WriteFile(secret, "secret");
        WriteFile(picture, "picture");
        m_ui = ScriptedProductUi();
        ASSERT_TRUE(RunInstall());
        const std::string log = m_target + "/INSTALL.LOG";
        WriteFile(log, forged.edit(ReadFile(log)));
        const RunResult removed = Run(m_target + "/UnInstall", {"UnInstall", log}, m_dir);
        EXPECT_EQ(ReadFile(secret), "secret") << removed.errors;
        EXPECT_EQ(ReadFile(picture), "picture") << removed.errors;
        // The installation itself is removed.
        EXPECT_EQ(removed.exitCode, 0) << removed.errors;
        EXPECT_EQ(FilesBelow(m_root), std::set<std::string>{}) << removed.errors;
    }
}

TEST_F(ProductInstallTest,
       AnAdministratorRemovingAUsersInstallationRemovesNoFileOfTheAdministratorsItsLogNames) {
    ASSERT_NO_FATAL_FAILURE(InstallAsNobody());
    if (IsSkipped()) return;
    // The administrator's file, which the user can see but not read, named in the user's log.
    const std::string shadow = m_dir + "/sys/shadow";
    WriteFile(shadow, "root's secrets", 0600);
    const std::string log = m_target + "/INSTALL.LOG";
    WriteFile(log, ReadFile(log) +
                       CInstallLog::FormatRecord(LOGRECORD_FILE, shadow, CInstallLog::FileIdentity(shadow)));
    ::chown(log.c_str(), 65534, 65534);

    // The administrator runs the registered command.
    const std::string command =
        Machine("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quarnel", "UninstallString");
    const RunResult removed = Run("/bin/sh", {"sh", "-c", command}, m_dir);
    EXPECT_EQ(ReadFile(shadow), "root's secrets") << removed.errors;
    EXPECT_EQ(removed.errors.find("removed " + shadow), std::string::npos) << removed.errors;
    EXPECT_EQ(removed.exitCode, 0) << removed.errors;
    // (the administrator's lock aside, in the root's run folder: the user's runtime folder is shared)
    EXPECT_EQ(RegularFilesBelow(m_root), std::set<std::string>{}) << removed.errors;
}

TEST_F(ProductInstallTest, TheFoldersARemovalCleansAreTheInstallationsWhateverTheRemoversEnvironment) {
    // A user's installation, with the menu entries, the desktop's shortcut, the document type, an icon and
    // a public folder, removed by someone whose variables name other folders than the installation's.
    AddTypeAndIconToMedium();
    const std::string adminHome = m_dir + "/adminhome";
    const std::string publicFolder = m_dir + "/public";
    struct Remover {
        const char* name;
        bool asAdministrator;
        std::map<std::string, std::string> variables;  // set for the removal ("" unsets)
    };
    const Remover removers[] = {
        {"an administrator with the home of his own",
         true,
         {{"HOME", adminHome}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""}, {"XDG_DESKTOP_DIR", ""}}},
        {"the user with another data folder", false, {{"XDG_DATA_HOME", m_home + "/other"}}},
        {"the user without the public folder's variable", false, {{"PUBLIC", ""}}},
    };
    for (const Remover& remover : removers) {
        SCOPED_TRACE(remover.name);
        std::filesystem::remove_all(m_root);
        std::filesystem::remove_all(m_home);
        std::filesystem::remove_all(publicFolder);
        std::filesystem::create_directories(m_root);
        std::filesystem::create_directories(m_home + "/.config");
        std::filesystem::create_directories(m_home + "/Desktop");
        std::filesystem::create_directories(publicFolder);
        ::chown(publicFolder.c_str(), 65534, 65534);
        std::filesystem::create_directories(adminHome);
        ::chmod(adminHome.c_str(), 0700);
        const auto homeBefore = TreeBytes(m_home);
        ::setenv("PUBLIC", publicFolder.c_str(), 1);
        InstallAsNobody();
        ::unsetenv("PUBLIC");
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(Exists(m_home + "/Desktop/Quarnel.desktop"));
        ASSERT_TRUE(Exists(m_home + "/.local/share/icons/hicolor/48x48/apps/quarnel.png"));
        ASSERT_TRUE(Exists(publicFolder + "/Orvane/Quarnel/samples/sample.txt"));

        const std::map<std::string, std::optional<std::string>> saved = {
            {"HOME", m_home},
            {"XDG_CONFIG_HOME", m_home + "/.config"},
            {"XDG_DATA_HOME", m_home + "/.local/share"},
            {"XDG_DESKTOP_DIR", m_home + "/Desktop"},
            {"PUBLIC", std::nullopt}};
        for (const auto& [name, value] : remover.variables) {
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
        const std::string log = m_target + "/INSTALL.LOG";
        const RunResult removed =
            remover.asAdministrator
                ? Run("/bin/sh", {"sh", "-c", "cd / && \"$0\" \"$1\"", m_target + "/UnInstall", log}, m_dir)
                : Run("/usr/bin/setpriv",
                      {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", m_target + "/UnInstall",
                       log},
                      m_dir);
        for (const auto& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // Nothing of Quarnel is left: the home is as it was, the root and the public folder hold no file.
        EXPECT_EQ(removed.exitCode, 0) << removed.errors;
        EXPECT_NE(removed.errors.find(uninstall_text::kDone), std::string::npos) << removed.errors;
        auto homeAfter = TreeBytes(m_home);
        std::erase_if(homeAfter, [](const auto& entry) {
            return entry.first.find("/mime/") != std::string::npos ||
                   entry.first.find("mimeinfo.cache") != std::string::npos;
        });
        auto homeExpected = homeBefore;
        for (const auto& [path, bytes] : TreeBytes(m_home))
            if (bytes == "<folder>" && !homeBefore.count(path) && homeAfter.count(path))
                homeExpected[path] = bytes;
        EXPECT_TRUE(homeAfter == homeExpected) << ::testing::PrintToString(FilesBelow(m_home));
        EXPECT_EQ(RegularFilesBelow(m_root), std::set<std::string>{}) << removed.errors;
        EXPECT_EQ(FilesBelow(publicFolder), std::set<std::string>{}) << removed.errors;
        EXPECT_EQ(FilesBelow(adminHome), std::set<std::string>{}) << removed.errors;
    }
}

TEST_F(ProductInstallTest,
       TheRestartHandOverARemovalTakesBackIsTheInstallationsWhateverTheRemoversEnvironment) {
    // A user's installation waiting for the next login, removed before it by someone whose variables name
    // another configuration folder: the entry goes from the autostart folder the installation wrote it
    // into, and the remover's own autostart folder stays as it was, even an entry there of the same name
    // that starts this installation's Regwell.
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    const std::string other = m_dir + "/otherhome";
    struct Remover {
        const char* name;
        std::map<std::string, std::string> variables;  // set for the removal ("" unsets)
        std::string autostart;                         // the remover's own autostart folder
    };
    const Remover removers[] = {
        {"a remover with another home",
         {{"HOME", other}, {"XDG_CONFIG_HOME", ""}},
         other + "/.config/autostart"},
        {"a remover with another configuration folder",
         {{"XDG_CONFIG_HOME", other + "/config"}},
         other + "/config/autostart"},
    };
    const std::string runKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    for (const Remover& remover : removers) {
        SCOPED_TRACE(remover.name);
        for (const std::string& folder : {m_root, m_home, other}) std::filesystem::remove_all(folder);
        std::filesystem::create_directories(m_root);
        std::filesystem::create_directories(m_home + "/.config");
        WriteFile(m_target + "/readme.txt", "old");
        m_ui = ScriptedProductUi();
        m_ui.answers = {false};
        ASSERT_TRUE(RunInstall(std::make_shared<LockedReadme>()));
        const std::string entry = m_home + "/.config/autostart/quarnel-regwell.desktop";
        ASSERT_TRUE(Exists(entry));
        WriteFile(remover.autostart + "/backup.desktop", "[Desktop Entry]\nType=Application\nExec=backup\n");
        WriteFile(remover.autostart + "/quarnel-regwell.desktop", ReadFile(entry));
        const auto removersBefore = TreeBytes(other);

        for (const auto& [name, value] : remover.variables) {
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
        const RunResult removed =
            Run(m_target + "/UnInstall", {"UnInstall", m_target + "/INSTALL.LOG"}, m_dir);
        ::setenv("HOME", m_home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_home + "/.config").c_str(), 1);

        EXPECT_EQ(removed.exitCode, 0) << removed.errors;
        EXPECT_EQ(Machine(runKey, "Regwell.exe"), "<missing>");
        // The entry went, with the autostart folder the installation made for it.
        EXPECT_FALSE(Exists(entry)) << removed.errors;
        EXPECT_FALSE(Exists(m_home + "/.config/autostart")) << removed.errors;
        EXPECT_TRUE(TreeBytes(other) == removersBefore) << ::testing::PrintToString(FilesBelow(other));
    }
}

TEST_F(ProductInstallTest, RecordsWithoutAnIdentityInALogThatGivesIdentitiesRemoveNothing) {
    // The administrator's own files, named by records without an identity put right after the log's
    // header, where an earlier version's records would stand.
    if (::geteuid() != 0) GTEST_SKIP() << "the administrator's files need root";
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    AddTypeAndIconToMedium();
    const std::string header = InstallString(install_msg::kLogHeader);
    const auto forge = [&](const std::string& log, const std::vector<std::string>& files) {
        std::string records;
        for (const std::string& file : files) records += CInstallLog::FormatRecord(LOGRECORD_FILE, file, "");
        const std::string text = ReadFile(log);
        ASSERT_EQ(text.compare(0, header.size(), header), 0);
        WriteFile(log, header + records + text.substr(header.size()));
    };
    const std::string command = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quarnel";

    {
        SCOPED_TRACE("a user's log, removed by the administrator");
        const std::string adminHome = m_dir + "/adminhome";
        const std::vector<std::string> files = {
            adminHome + "/Desktop/report.odt", adminHome + "/.config/autostart/backup.desktop",
            adminHome + "/.local/share/applications/tool.desktop",
            adminHome + "/.local/share/icons/hicolor/48x48/apps/tool.png"};
        for (const std::string& file : files) WriteFile(file, "the administrator's", 0600);
        ::chmod(adminHome.c_str(), 0700);
        const auto adminBefore = TreeBytes(adminHome);
        ASSERT_NO_FATAL_FAILURE(InstallAsNobody());
        if (IsSkipped()) return;
        forge(m_target + "/INSTALL.LOG", files);
        ::setenv("HOME", adminHome.c_str(), 1);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DESKTOP_DIR"}) ::unsetenv(name);
        const RunResult removed = Run("/bin/sh", {"sh", "-c", Machine(command, "UninstallString")}, m_dir);
        ::setenv("HOME", m_home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_home + "/.config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_home + "/.local/share").c_str(), 1);
        ::setenv("XDG_DESKTOP_DIR", (m_home + "/Desktop").c_str(), 1);
        EXPECT_TRUE(TreeBytes(adminHome) == adminBefore) << removed.errors;
        for (const std::string& file : files)
            EXPECT_EQ(removed.errors.find("removed " + file), std::string::npos) << removed.errors;
        EXPECT_EQ(removed.exitCode, 0) << removed.errors;
        EXPECT_EQ(RegularFilesBelow(m_root), std::set<std::string>{}) << removed.errors;
    }
    {
        SCOPED_TRACE("the administrator's own log");
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
        const std::vector<std::string> files = {m_root + "/usr/local/lib/libsystem.so",
                                                m_root + "/usr/local/etc/system.conf",
                                                m_root + "/usr/local/share/applications/tool.desktop",
                                                m_root + "/usr/local/share/icons/hicolor/48x48/apps/tool.png",
                                                m_root + "/etc/xdg/autostart/backup.desktop"};
        for (const std::string& file : files) WriteFile(file, "the system's");
        m_ui = ScriptedProductUi();
        ASSERT_TRUE(RunInstall(nullptr, true));
        forge(m_target + "/INSTALL.LOG", files);
        const RunResult removed = Run("/bin/sh", {"sh", "-c", Machine(command, "UninstallString")}, m_dir);
        for (const std::string& file : files) EXPECT_EQ(ReadFile(file), "the system's") << file;
        EXPECT_EQ(removed.exitCode, 0) << removed.errors;
        EXPECT_FALSE(Exists(m_target)) << removed.errors;
    }
}

TEST_F(ProductInstallTest, ALogWhoseEndIsCutOffIsRefusedAndNothingIsRemoved) {
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    const std::string log = m_target + "/INSTALL.LOG";
    struct Cut {
        const char* name;
        std::function<size_t(const std::string& log)> at;
    };
    const Cut cuts[] = {
        {"at half the log", [](const std::string& text) { return text.size() / 2; }},
        {"inside a path",
         [&](const std::string& text) { return text.find(m_target + "/readme.txt") + m_target.size() + 5; }},
        {"inside an identity",
         [&](const std::string& text) {
             return text.find('\t', text.find("CopyFile\t" + m_target + "/Quarnel\t") + 10) + 4;
         }},
        {"after a line of a record, before its end",
         [&](const std::string& text) { return text.find("\r\n", text.find("CopyFile\t" + m_target)) + 2; }},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
        m_ui = ScriptedProductUi();
        ASSERT_TRUE(RunInstall());
        const std::string text = ReadFile(log);
        const size_t at = cut.at(text);
        ASSERT_LT(at, text.size());
        WriteFile(log, text.substr(0, at));
        const auto rootBefore = TreeBytes(m_root);
        const std::string command =
            Machine("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quarnel", "UninstallString");
        const RunResult removed = Run("/bin/sh", {"sh", "-c", command}, m_dir);
        EXPECT_EQ(removed.exitCode, 1) << removed.errors;
        EXPECT_NE(removed.errors.find("the log is damaged"), std::string::npos) << removed.errors;
        EXPECT_TRUE(TreeBytes(m_root) == rootBefore) << removed.errors;
    }
}

TEST_F(ProductInstallTest, AnAdministratorsSetupTakesItsLockWhereNoOtherUserWrites) {
    // As under sudo: no runtime folder, and a temporary folder every user writes in (as /tmp), where
    // another user put the lock's file first.
    if (::geteuid() != 0) GTEST_SKIP() << "an administrator's setup needs root";
    CopyFile(qrtest::BuiltFile("Install"), m_medium + "/Install");
    const std::string shared = m_dir + "/tmp";
    std::filesystem::create_directories(shared);
    ::chmod(shared.c_str(), 01777);
    ::chmod(m_dir.c_str(), 0755);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", shared.c_str(), 1);
    const std::string lock = shared + "/" + install_names::kInstanceLock + ".lock";
    const std::string planted = m_dir + "/planted";
    struct Case {
        const char* name;
        bool held;  // the user's file, held; else a link to `planted`
    };
    for (const Case& made :
         {Case{"the user holds the lock", true}, Case{"the user's link to a file", false}}) {
        SCOPED_TRACE(made.name);
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
        std::filesystem::remove(lock);
        int holder = -1;
        if (made.held) {
            WriteFile(lock, "");
            ::chown(lock.c_str(), 65534, 65534);
            holder = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        } else {
            std::filesystem::create_symlink(planted, lock);
        }
        const RunResult installed = Run(m_medium + "/Install", {"Install"}, m_medium);
        if (holder >= 0) ::close(holder);
        EXPECT_EQ(installed.exitCode, 0) << installed.errors;
        EXPECT_TRUE(Exists(m_target + "/INSTALL.LOG")) << installed.errors;
        EXPECT_FALSE(Exists(planted));
    }

    // A lock folder another user could change: the setup ends before writing anything, and says why.
    std::filesystem::remove_all(m_root);
    std::filesystem::create_directories(m_root + "/run");
    ::chown((m_root + "/run").c_str(), 65534, 65534);
    const RunResult refused = Run(m_medium + "/Install", {"Install"}, m_medium);
    EXPECT_EQ(refused.exitCode, 1) << refused.errors;
    EXPECT_NE(refused.errors.find(InstallString(install_msg::kNoInstanceLock)), std::string::npos)
        << refused.errors;
    EXPECT_EQ(FilesBelow(m_root), std::set<std::string>{}) << refused.errors;
}

// A file layer on which the installer is killed once the hidden temporary file of a copy whose path holds
// `part` exists.
class KilledWhileCopying : public InstallFileSystem {
public:
    explicit KilledWhileCopying(std::string part) : m_part(std::move(part)) {}
    int Create(const std::string& path, mode_t mode) override {
        const int fd = InstallFileSystem::Create(path, mode);
        if (path.find(m_part) != std::string::npos) ::kill(::getpid(), SIGKILL);
        return fd;
    }

private:
    std::string m_part;
};

TEST_F(ProductInstallTest, AnInstallationKilledWhileItCopiesAnIconIntoTheDataFolderIsRemovedWhole) {
    AddTypeAndIconToMedium();
    const std::string partial = m_home + "/.local/share/icons/hicolor/48x48/apps/.quarnel.png.partial";
    const auto homeBefore = RegularFilesBelow(m_home);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RunInstall(std::make_shared<KilledWhileCopying>(partial));
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_TRUE(Exists(partial));
    const RunResult removed =
        Run(qrtest::BuiltFile("UnInstall"), {"UnInstall", m_target + "/INSTALL.LOG"}, m_dir);
    EXPECT_EQ(removed.exitCode, 0) << removed.errors;
    EXPECT_TRUE(ReportedLeft(removed.errors).empty()) << removed.errors;
    EXPECT_FALSE(Exists(partial)) << removed.errors;
    EXPECT_EQ(RegularFilesBelow(m_home), homeBefore) << removed.errors;
    EXPECT_EQ(RegularFilesBelow(m_root), std::set<std::string>{}) << removed.errors;
}

TEST_F(ProductInstallTest, AMediumFileWhoseNameTheLogCannotCarryIsRefusedBeforeAnythingIsWritten) {
    // The file is named by a pattern of the list; the log would name it cut at the character.
    const std::string list = ReadFile(m_medium + "/FilesList.dat");
    WriteFile(m_medium + "/FilesList.dat",
              list + "SOURCEPATH = INSTALLDIR\\odd\r\nTARGETPATH = TARGETDIR\\samples\r\nFILE = *\r\n;\r\n");
    const auto homeBefore = TreeBytes(m_home);
    for (const char character : {'\t', '\n', '\r'}) {
        SCOPED_TRACE(int(character));
        std::filesystem::remove_all(m_medium + "/odd");
        const std::string file = m_medium + "/odd/my" + character + "data.csv";
        WriteFile(file, "a,b\r\n");
        m_ui = ScriptedProductUi();
        EXPECT_FALSE(RunInstall());
        const std::vector<std::string> messages = m_ui.Messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages[0], "W114");
        EXPECT_NE(m_ui.calls[0].text.find(file), std::string::npos) << m_ui.calls[0].text;
        EXPECT_EQ(FilesBelow(m_root), std::set<std::string>{});
        EXPECT_TRUE(TreeBytes(m_home) == homeBefore);
    }
}

TEST_F(ProductInstallTest, FilesInstalledOnAFileSystemKeepingWholeSecondsAreRemoved) {
    // ext4 with 128-byte inodes keeps the files' times in whole seconds, as older file systems do; it is
    // made in an image mounted as the root, where the rights allow loop mounts.
    std::string mkfs;
    for (const char* candidate : {"/usr/sbin/mkfs.ext4", "/sbin/mkfs.ext4"})
        if (mkfs.empty() && Exists(candidate)) mkfs = candidate;
    if (mkfs.empty()) GTEST_SKIP() << "mkfs.ext4 is not installed";
    // The image holds the installation and the home beside it: room for the medium's files several times
    // over (the programs of a sanitizer build are several times larger).
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    uintmax_t medium = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_medium))
        if (entry.is_regular_file()) medium += entry.file_size();
    const std::string image = m_dir + "/seconds.img";
    WriteFile(image, "");
    std::filesystem::resize_file(image, std::max<uintmax_t>(16 << 20, 4 * medium + (8 << 20)));
    // (its warning that such inodes end in 2038 kept out of the test's output)
    const RunResult made =
        Run("/bin/sh", {"sh", "-c", "\"$0\" -q -F -I 128 \"$1\" >/dev/null", mkfs, image}, m_dir);
    if (made.exitCode != 0) GTEST_SKIP() << "mkfs.ext4 cannot make the image: " << made.errors;
    const RunResult mounted = Run("/bin/mount", {"mount", "-o", "loop", image, m_root}, m_dir);
    if (mounted.exitCode != 0) GTEST_SKIP() << "cannot mount an image here: " << mounted.errors;
    struct Unmount {
        std::string folder;
        ~Unmount() { ::umount(folder.c_str()); }
    } unmount{m_root};
    // The medium's files have times with fractions of a second, which the copies cannot keep.
    const struct timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_medium))
        if (entry.is_regular_file()) ::utimensat(AT_FDCWD, entry.path().c_str(), times, 0);
    WriteFile(m_root + "/probe", "");
    ::utimensat(AT_FDCWD, (m_root + "/probe").c_str(), times, 0);
    struct stat probe {};
    ::stat((m_root + "/probe").c_str(), &probe);
    std::filesystem::remove(m_root + "/probe");
    if (probe.st_mtim.tv_nsec != 0) GTEST_SKIP() << "the image's file system keeps fractions of a second";

    // The home, with the menu entries and the desktop's shortcuts, on the image as well.
    const std::string home = m_root + "/home";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_DESKTOP_DIR", (home + "/Desktop").c_str(), 1);
    std::filesystem::create_directories(home + "/Desktop");

    ASSERT_TRUE(RunInstall());
    ASSERT_TRUE(Exists(m_target + "/readme.txt"));
    ASSERT_TRUE(Exists(home + "/Desktop/Quarnel.desktop"));
    const RunResult removed = Run(m_target + "/UnInstall", {"UnInstall", m_target + "/INSTALL.LOG"}, m_dir);
    EXPECT_EQ(removed.exitCode, 0) << removed.errors;
    EXPECT_TRUE(ReportedLeft(removed.errors).empty()) << removed.errors;
    EXPECT_EQ(RegularFilesBelow(m_root), std::set<std::string>{}) << removed.errors;
}

TEST_F(ProductInstallTest, TheLogCarriesEveryByteAnAcceptedFolderMayHold) {
    // A file for every byte a path may hold, in a folder the target page accepts, listed in a log with its
    // identity: the uninstaller reads back every path and removes every file. The page refuses a folder
    // holding a byte the log cannot carry.
    const std::string folder = m_dir + "/bytes";
    std::string log = InstallString(install_msg::kLogHeader);
    std::vector<std::string> listed;
    for (int byte = 1; byte < 256; ++byte) {
        if (byte == '/') continue;
        const std::string path = folder + "/a" + char(byte) + "z";
        if (ValidateTargetPath(path) != 0) {
            EXPECT_TRUE(byte == '\\' || byte == '\t' || byte == '\r' || byte == '\n') << byte;
            continue;
        }
        WriteFile(path, path);
        log += CInstallLog::FormatRecord(LOGRECORD_FILE, path, CInstallLog::FileIdentity(path));
        listed.push_back(path);
    }
    for (const char refused : {'\t', '\r', '\n'})
        EXPECT_NE(ValidateTargetPath(folder + "/a" + refused + "z"), 0u) << int(refused);
    WriteFile(folder + "/INSTALL.LOG", log);
    CUninstaller uninstaller(InstallEnvironment::FromProcess(m_root));
    std::string error;
    ASSERT_TRUE(uninstaller.Load(folder + "/INSTALL.LOG", error)) << error;
    const UninstallResult result = uninstaller.Run();
    EXPECT_TRUE(result.complete);
    EXPECT_TRUE(result.left.empty()) << ::testing::PrintToString(result.left);
    std::set<std::string> removed(result.removed.begin(), result.removed.end());
    for (const std::string& path : listed) EXPECT_TRUE(removed.count(path)) << path;
    EXPECT_FALSE(Exists(folder));
}

TEST_F(ProductInstallTest, ALogWhoseRecordsGiveNoIdentitiesIsRemovedByItsPaths) {
    // A log written by an earlier version names its files by their paths alone: they go all the same (a
    // link in the place of one still stays).
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    ASSERT_TRUE(RunInstall());
    const std::string log = m_target + "/INSTALL.LOG";
    std::string text = ReadFile(log);
    for (size_t at = text.find("CopyFile\t"); at != std::string::npos; at = text.find("CopyFile\t", at + 1)) {
        const size_t end = text.find("\r\n", at);
        const size_t identity = text.find('\t', at + 9);
        if (identity < end) text.erase(identity, end - identity);
    }
    ASSERT_NE(text.find("CopyFile\t" + m_target + "/Quarnel\r\n"), std::string::npos) << text;
    WriteFile(log, text);
    WriteFile(m_home + "/important.txt", "important");
    std::filesystem::remove(m_target + "/readme.txt");
    std::filesystem::create_symlink(m_home + "/important.txt", m_target + "/readme.txt");
    const RunResult removed = Run(m_target + "/UnInstall", {"UnInstall", log}, m_dir);
    EXPECT_EQ(removed.exitCode, 0) << removed.errors;
    EXPECT_EQ(ReportedLeft(removed.errors),
              (std::map<std::string, std::string>{{m_target + "/readme.txt", "a link, not made by Quarnel"}}))
        << removed.errors;
    EXPECT_EQ(FilesBelow(m_root), std::set<std::string>{"/opt/Orvane/Quarnel/readme.txt"}) << removed.errors;
    EXPECT_EQ(ReadFile(m_home + "/important.txt"), "important");
}

TEST_F(ProductInstallTest, InstallThenUninstallLeavesOnlyTheUsersFiles) {
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    // A shared file another product installed before stays for it.
    WriteFile(m_root + "/usr/local/lib/orvane/shared.txt", "another product's");
    const std::set<std::string> storeFiles = {"/var/lib/orvane/registry/HKEY_LOCAL_MACHINE.reg",
                                              "/var/lib/orvane/registry/HKEY_LOCAL_MACHINE.reg.lock"};
    for (const int installs : {1, 2}) {
        SCOPED_TRACE(std::to_string(installs) + " installation(s)");
        for (int i = 0; i < installs; ++i) {
            m_ui = ScriptedProductUi();
            ASSERT_TRUE(RunInstall()) << ::testing::PrintToString(m_ui.Messages());
        }
        WriteFile(m_target + "/my notes.txt", "mine");
        WriteFile(m_target + "/samples/my table.csv", "mine too");

        // The uninstall entry names the program and the log.
        const std::string command =
            Machine("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quarnel", "UninstallString");
        ASSERT_EQ(command, "\"" + m_target + "/UnInstall\" \"" + m_target + "/INSTALL.LOG\"");
        const RunResult removed = Run("/bin/sh", {"sh", "-c", command}, m_dir);
        EXPECT_EQ(removed.exitCode, 0) << removed.errors;

        // Under the root: the user's files, the shared file of the other product, and the store.
        std::set<std::string> expected = {"/opt/Orvane/Quarnel/my notes.txt",
                                          "/opt/Orvane/Quarnel/samples/my table.csv",
                                          "/usr/local/lib/orvane/shared.txt"};
        expected.insert(storeFiles.begin(), storeFiles.end());
        EXPECT_EQ(FilesBelow(m_root), expected) << removed.errors;
        // The list of what was left names exactly those files (the store is the system's, not the
        // installation's), and "another installation" only for the file another product still counts.
        std::map<std::string, std::string> reported;
        for (const auto& [path, reason] : ReportedLeft(removed.errors))
            reported[path.compare(0, m_root.size(), m_root) == 0 ? path.substr(m_root.size()) : path] =
                reason;
        EXPECT_EQ(reported, (std::map<std::string, std::string>{
                                {"/opt/Orvane/Quarnel/my notes.txt", "not installed by Quarnel"},
                                {"/opt/Orvane/Quarnel/samples/my table.csv", "not installed by Quarnel"},
                                {"/usr/local/lib/orvane/shared.txt", "in use by another installation"}}))
            << removed.errors;
        EXPECT_EQ(SharedCount(m_root + "/usr/local/lib/orvane/shared.txt"), 1u);
        EXPECT_FALSE(Exists(m_daoFolder));
        // The shortcuts and their folder.
        EXPECT_FALSE(Exists(m_programs));
        EXPECT_FALSE(Exists(m_home + "/Desktop/Quarnel.desktop"));
        // The product's registry entries.
        for (const char* key :
             {"SOFTWARE\\Orvane\\Quarnel", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quarnel",
              "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Quarnel.exe"}) {
            RegistryStore machine(InstallEnvironment::FromProcess(m_root).MachineStoreFile(),
                                  install_names::kLocalMachine);
            EXPECT_EQ(machine.KeyExists(key), RegistryStatus::Missing) << key;
        }
        EXPECT_EQ(SharedCount(m_target + "/Quarnel.desktop"), 0u);
        // The other product's count keeps the key of the counts.
        EXPECT_EQ(RegistryStore(InstallEnvironment::FromProcess(m_root).MachineStoreFile(),
                                install_names::kLocalMachine)
                      .KeyExists(install_names::kSharedDllsKey),
                  RegistryStatus::Ok);
        EXPECT_EQ(SharedCount(m_target + "/INSTALL.LOG"), 0u);

        std::filesystem::remove(m_target + "/my notes.txt");
        std::filesystem::remove_all(m_target + "/samples");
    }
}

TEST_F(ProductInstallTest, AReinstallStoppedByAFullDiskIsUninstalledWithATrueList) {
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    ASSERT_TRUE(RunInstall());
    m_ui = ScriptedProductUi();
    EXPECT_FALSE(RunInstall(std::make_shared<FullWhenWritingTheProgram>()));
    const RunResult removed =
        Run(m_target + "/UnInstall", {"UnInstall", "/" + m_target + "/INSTALL.LOG"}, m_dir);
    EXPECT_EQ(removed.exitCode, 0) << removed.errors;
    EXPECT_NE(removed.errors.find(uninstall_text::kDone), std::string::npos) << removed.errors;
    EXPECT_TRUE(ReportedLeft(removed.errors).empty()) << removed.errors;
    EXPECT_FALSE(Exists(m_root + "/opt/Orvane"));
    // Nothing, not even the store, which no installation uses any more.
    EXPECT_EQ(FilesBelow(m_root), std::set<std::string>{});
    EXPECT_FALSE(Exists(m_root + "/var/lib/orvane"));
    EXPECT_FALSE(Exists(m_programs));
}

// The folders of the real system an installation under "/" would write to (its store, lock and pending
// renames, program files and system folders), each with what it holds, to see that none changes.
std::map<std::string, std::string> RealSystemPlaces() {
    std::map<std::string, std::string> places;
    for (const char* folder : {"/var/lib/orvane", "/opt/Orvane", "/usr/local/lib/orvane", "/usr/local/etc",
                               "/usr/local/share/Microsoft Shared", "/usr/local/share/mime"}) {
        places[folder] = Exists(folder) ? "exists" : "absent";
        for (const auto& [path, bytes] : TreeBytes(folder)) places[folder + path] = bytes;
    }
    return places;
}

TEST_F(ProductInstallTest, AnInstallationUnderAnotherRootIsRemovedInThatRootOnly) {
    // The programs as on the medium; neither the installer nor the uninstaller is told the root by the
    // environment: the installer by --root, the uninstaller by nothing but its registered command.
    CopyFile(qrtest::BuiltFile("Install"), m_medium + "/Install");
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    ::unsetenv("QUARNEL_INSTALL_ROOT");
    const std::string root = m_dir + "/chosen root";
    const std::string target = root + "/opt/Orvane/Quarnel";
    const auto realBefore = RealSystemPlaces();

    const RunResult installed = Run(m_medium + "/Install", {"Install", "--root", root}, m_medium);
    ASSERT_EQ(installed.exitCode, 0) << installed.errors;
    ASSERT_TRUE(Exists(target + "/readme.txt"));
    RegistryStore store(root + "/var/lib/orvane/registry/HKEY_LOCAL_MACHINE.reg",
                        install_names::kLocalMachine);
    const std::string uninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quarnel";
    std::string command;
    ASSERT_EQ(store.GetString(uninstallKey, "UninstallString", command), RegistryStatus::Ok);
    // Quoted: the blank in the root's name does not split the command a shell runs.
    ASSERT_EQ(command, "\"" + target + "/UnInstall\" \"" + target + "/INSTALL.LOG\"");
    WriteFile(target + "/my notes.txt", "mine");

    const RunResult removed = Run("/bin/sh", {"sh", "-c", command}, m_dir);
    EXPECT_EQ(removed.exitCode, 0) << removed.errors;
    EXPECT_EQ(ReportedLeft(removed.errors),
              (std::map<std::string, std::string>{{target + "/my notes.txt", "not installed by Quarnel"}}))
        << removed.errors;
    // The chosen root's store holds nothing of the installation: no uninstall entry, counts or version.
    for (const char* key :
         {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quarnel", "SOFTWARE\\Orvane\\Quarnel",
          install_names::kSharedDllsKey, install_names::kCountersKey})
        EXPECT_EQ(store.KeyExists(key), RegistryStatus::Missing) << key;
    EXPECT_EQ(FilesBelow(root), std::set<std::string>{"/opt/Orvane/Quarnel/my notes.txt"});
    EXPECT_FALSE(Exists(m_programs));
    // Nothing was written outside it: no installation under the default root, no store or lock of the
    // real system.
    EXPECT_TRUE(FilesBelow(m_home + "/.local/opt").empty());
    EXPECT_FALSE(Exists(m_home + "/.local/var"));
    EXPECT_TRUE(RealSystemPlaces() == realBefore);
}

TEST_F(ProductInstallTest, UninstallTakesBackTheRestartHandOver) {
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    WriteFile(m_target + "/readme.txt", "old");
    m_ui.answers = {false};
    ASSERT_TRUE(RunInstall(std::make_shared<LockedReadme>()));
    const std::string renames = InstallEnvironment::FromProcess(m_root).PendingRenamesFile();
    ASSERT_TRUE(Exists(renames));
    ASSERT_TRUE(Exists(m_home + "/.config/autostart/quarnel-regwell.desktop"));
    // Another product's pending rename stays.
    const std::string other = m_root + "/opt/Other/x.so=" + m_root + "/opt/Other/x.1\r\n";
    WriteFile(renames, ReadFile(renames) + other);

    const RunResult removed =
        Run(m_target + "/UnInstall", {"UnInstall", "/" + m_target + "/INSTALL.LOG"}, m_dir);
    EXPECT_EQ(removed.exitCode, 0) << removed.errors;
    EXPECT_EQ(Machine("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Regwell.exe"), "<missing>");
    EXPECT_FALSE(Exists(m_home + "/.config/autostart/quarnel-regwell.desktop"));
    EXPECT_EQ(ReadFile(renames), other);
    EXPECT_FALSE(Exists(m_target + "/readme.1"));
    // The readme was there before the installation and was never replaced: it is not the file installed,
    // and stays, listed; nothing else stays, not even the key of the shared counts.
    EXPECT_EQ(ReportedLeft(removed.errors),
              (std::map<std::string, std::string>{
                  {m_target + "/readme.txt", "not the file Quarnel installed there"}}))
        << removed.errors;
    EXPECT_EQ(FilesBelow(m_target), std::set<std::string>{"/readme.txt"});
    EXPECT_EQ(ReadFile(m_target + "/readme.txt"), "old");
    EXPECT_EQ(RegistryStore(InstallEnvironment::FromProcess(m_root).MachineStoreFile(),
                            install_names::kLocalMachine)
                  .KeyExists(install_names::kSharedDllsKey),
              RegistryStatus::Missing);
}

TEST_F(ProductInstallTest, UninstallRefusesAFileThatIsNotAnInstallationLog) {
    WriteFile(m_dir + "/notes.txt", "CopyFile\t" + m_dir + "/precious.txt\r\n");
    WriteFile(m_dir + "/precious.txt", "keep");
    const RunResult refused =
        Run(qrtest::BuiltFile("UnInstall"), {"UnInstall", "/" + m_dir + "/notes.txt"}, m_dir);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.errors.find("not an installation log"), std::string::npos) << refused.errors;
    EXPECT_EQ(ReadFile(m_dir + "/precious.txt"), "keep");
}

TEST_F(ProductInstallTest, AReinstallReplacesTheProgramAndAFullDiskKeepsTheEarlierOne) {
    ASSERT_TRUE(RunInstall());
    const std::string earlier = ReadFile(m_target + "/Quarnel");
    // The same medium again: every file replaced in its place, the folder holding nothing else.
    m_ui = ScriptedProductUi();
    WriteFile(m_medium + "/payload/readme.txt", "read me again");
    ASSERT_TRUE(RunInstall()) << ::testing::PrintToString(m_ui.Messages());
    EXPECT_EQ(ReadFile(m_target + "/readme.txt"), "read me again");
    std::vector<std::string> hidden;
    for (const auto& entry : std::filesystem::directory_iterator(m_target))
        if (entry.path().filename().string().front() == '.') hidden.push_back(entry.path().string());
    EXPECT_TRUE(hidden.empty()) << ::testing::PrintToString(hidden);

    // A newer program on a full disk: the installation stops, the cause is named, the program works on.
    m_ui = ScriptedProductUi();
    WriteFile(m_medium + "/payload/Quarnel", "#!/bin/sh\nexit 7\n", 0755);
    EXPECT_FALSE(RunInstall(std::make_shared<FullWhenWritingTheProgram>()));
    EXPECT_EQ(m_ui.Messages(), (std::vector<std::string>{"W59", "W137"}));
    std::string warning;
    for (const auto& call : m_ui.calls)
        if (call.what == "warn" && warning.empty()) warning = call.text;
    EXPECT_NE(warning.find(m_target + "/Quarnel"), std::string::npos) << warning;
    EXPECT_NE(warning.find("No space left on device"), std::string::npos) << warning;
    // The message says what is true: the earlier installation is kept, there is nothing faulty to remove.
    EXPECT_NE(warning.find("the earlier installation of the application is kept"), std::string::npos)
        << warning;
    EXPECT_EQ(warning.find("Please remove this faulty installation"), std::string::npos) << warning;
    EXPECT_EQ(ReadFile(m_target + "/Quarnel"), earlier);
    EXPECT_FALSE(Exists(m_target + "/.Quarnel.partial"));
    EXPECT_EQ(Run(m_target + "/Quarnel", {"Quarnel"}, m_dir).exitCode, 0);

    // The disk full at a later file, after the program, the readme and a file new to this version were
    // copied: the phase takes them back, and the installation's files are the earlier ones, nothing more.
    m_ui = ScriptedProductUi();
    const std::set<std::string> before = FilesBelow(m_target);
    const std::string earlierReadme = ReadFile(m_target + "/readme.txt");
    WriteFile(m_medium + "/payload/new.txt", "new in this version");
    WriteFile(m_medium + "/FilesList.dat",
              "SOURCEPATH = INSTALLDIR\\payload\r\nTARGETPATH = TARGETDIR\r\nCOPYMODE = NORMAL\r\n"
              "FILE = Quarnel\r\nFILE = readme.txt\r\nFILE = new.txt\r\nTARGETPATH = TARGETDIR\\more\r\n"
              "FILE = new.txt\r\nTARGETPATH = TARGETDIR\r\nFILE = USERGUIDE.PDF\r\n");
    WriteFile(m_medium + "/payload/readme.txt", "read me, third version");
    EXPECT_FALSE(RunInstall(std::make_shared<FullWhenWritingTheProgram>("USERGUIDE.PDF")));
    EXPECT_EQ(ReadFile(m_target + "/Quarnel"), earlier);
    EXPECT_EQ(ReadFile(m_target + "/readme.txt"), earlierReadme);
    EXPECT_EQ(FilesBelow(m_target), before);
}

TEST_F(ProductInstallTest, ASmallFileSystemIsFoundFullBeforeAnythingIsCopied) {
    // A real file system of 256 KB under the install root, where the rights allow mounting one.
    const std::string mounted = m_root + "/opt";
    std::filesystem::create_directories(mounted);
    if (::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    WriteFile(m_medium + "/payload/Quarnel", std::string(600 * 1024, 'p'), 0755);
    const bool done = RunInstall();
    const std::set<std::string> files = FilesBelow(m_root);
    ::umount(mounted.c_str());
    EXPECT_FALSE(done);
    EXPECT_EQ(m_ui.Messages(), (std::vector<std::string>{"W160", "W137"}));
    // A fresh installation: no earlier one to speak of.
    EXPECT_EQ(m_ui.calls[m_ui.calls.size() - 2].text.find("earlier"), std::string::npos);
    // What the sequence wrote before the copy phase (the log, the uninstaller and its entry) was taken back.
    EXPECT_EQ(files, std::set<std::string>{});
    EXPECT_FALSE(Exists(m_programs));
}

TEST_F(ProductInstallTest, ARestartLeavesRegwellToTheNextLogin) {
    WriteFile(m_target + "/readme.txt", "old");
    m_ui.answers = {false};
    ASSERT_TRUE(RunInstall(std::make_shared<LockedReadme>()));
    EXPECT_EQ(m_ui.Messages(), std::vector<std::string>{"Q150"});
    EXPECT_EQ(m_ui.calls.back().text,
              "The installation was completed. You must restart your computer before using the application. "
              "Would you like to restart now?");
    EXPECT_TRUE(m_regwellRuns.empty());
    EXPECT_EQ(ReadFile(m_target + "/readme.1"), "read me");
    EXPECT_EQ(Machine("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Regwell.exe"),
              m_target + "/Regwell " + m_target + "/REBOOT.DAT");
    EXPECT_TRUE(Exists(m_home + "/.config/autostart/quarnel-regwell.desktop"));
}

TEST_F(ProductInstallTest, AnAdministratorsRestartHandOverIsTheSystemsAndIsTakenBack) {
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    const std::string entry = m_root + "/etc/xdg/autostart/quarnel-regwell.desktop";
    const std::string runKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    WriteFile(m_target + "/readme.txt", "old");
    m_ui.answers = {false};
    ASSERT_TRUE(RunInstall(std::make_shared<LockedReadme>(), true));
    // The entry is where every user's session looks, and names the root: another user's default root is
    // that user's own.
    ASSERT_TRUE(Exists(entry));
    EXPECT_FALSE(Exists(m_home + "/.config/autostart"));
    std::string exec;
    for (const std::string& line : Lines(ReadFile(entry)))
        if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
    EXPECT_EQ(exec, "env \"QUARNEL_INSTALL_ROOT=" + m_root + "\" \"" + m_target + "/Regwell\" \"" + m_target +
                        "/REBOOT.DAT\"");

    // Another user logs in: the entry's command, in that user's session, applies the waiting rename and
    // takes the hand-over back.
    const std::string other = m_dir + "/another user";
    std::filesystem::create_directories(other + "/.config");
    ::setenv("HOME", other.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (other + "/.config").c_str(), 1);
    ::unsetenv("QUARNEL_INSTALL_ROOT");
    const RunResult handedOver = Run("/bin/sh", {"sh", "-c", exec}, m_dir);
    ::setenv("HOME", m_home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (m_home + "/.config").c_str(), 1);
    ::setenv("QUARNEL_INSTALL_ROOT", m_root.c_str(), 1);
    EXPECT_EQ(handedOver.exitCode, 0) << handedOver.errors;
    EXPECT_EQ(ReadFile(m_target + "/readme.txt"), "read me");
    EXPECT_FALSE(Exists(entry));
    EXPECT_EQ(Machine(runKey, "Regwell.exe"), "<missing>");

    // Once more with the rename waiting, then uninstalled before the next login: the entry goes with it.
    WriteFile(m_medium + "/payload/readme.txt", "read me again");
    m_ui = ScriptedProductUi();
    m_ui.answers = {false};
    ASSERT_TRUE(RunInstall(std::make_shared<LockedReadme>(), true));
    ASSERT_TRUE(Exists(entry));
    const RunResult removed =
        Run(m_target + "/UnInstall", {"UnInstall", "/" + m_target + "/INSTALL.LOG"}, m_dir);
    EXPECT_EQ(removed.exitCode, 0) << removed.errors;
    EXPECT_FALSE(Exists(entry));
    EXPECT_EQ(Machine(runKey, "Regwell.exe"), "<missing>");
    EXPECT_FALSE(Exists(m_home + "/.config/autostart"));
    // The folders the first installation made for the entry went with it.
    EXPECT_FALSE(Exists(m_root + "/etc")) << removed.errors;
}

TEST_F(ProductInstallTest, ASecondInstallerSaysWhyItEndsAndWritesNothing) {
    CInstanceLock first(m_dir + "/run", install_names::kInstanceLock);
    ASSERT_EQ(first.GetErrorCode(), 0);
    EXPECT_FALSE(RunInstall());
    EXPECT_EQ(m_ui.Messages(), std::vector<std::string>{"E161"});
    EXPECT_EQ(m_ui.calls[0].text, InstallString(install_msg::kAnotherSetupRuns));
    EXPECT_TRUE(FilesBelow(m_root).empty());
}

}  // namespace

TEST_F(ProductInstallTest, EveryProgramRefusesABadCommandLineBeforeWritingAnything) {
    // An installation to be left alone by the uninstaller's refusals.
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    ASSERT_TRUE(RunInstall());
    CopyFile(qrtest::BuiltFile("Install"), m_medium + "/Install");
    CopyFile(qrtest::BuiltFile("setup"), m_dir + "/medium/setup");
    // A user's default root is ~/.local; as root the default is the real system, so there the variable names
    // a root of the test's own: a refused option that slipped through would install into either.
    const std::string otherRoot = m_dir + "/default root";
    if (::geteuid() == 0)
        ::setenv("QUARNEL_INSTALL_ROOT", otherRoot.c_str(), 1);
    else
        ::unsetenv("QUARNEL_INSTALL_ROOT");
    const auto rootBefore = TreeBytes(m_root);
    const auto homeBefore = TreeBytes(m_home);
    const std::string chosen = m_dir + "/chosen";
    const std::string log = m_target + "/INSTALL.LOG";
    const struct {
        std::string program;
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {m_medium + "/Install", {"--root"}, "option --root needs a value"},
        {m_medium + "/Install", {"--ROOT", chosen}, "unknown option \"--ROOT\""},
        {m_medium + "/Install", {"--rot", chosen}, "unknown option \"--rot\""},
        {m_medium + "/Install", {"--root", chosen, "--root"}, "option --root needs a value"},
        {m_medium + "/Install",
         {"--root", chosen, "--root=" + m_root},
         "option --root is given more than once"},
        {m_medium + "/Install", {"--root="}, "option --root has an empty value"},
        {m_medium + "/Install", {"--root", ""}, "option --root has an empty value"},
        {m_medium + "/Install", {chosen}, "unexpected argument \"" + chosen + "\""},
        {m_target + "/UnInstall", {"--root"}, "option --root needs a value"},
        {m_target + "/UnInstall", {"--rot", m_root, log}, "unknown option \"--rot\""},
        {m_target + "/UnInstall", {log, log}, "unexpected argument \"" + log + "\""},
        // An option where the value belongs is not taken as the value.
        {m_medium + "/Install", {"--root", "--help"}, "option --root needs a value, not \"--help\""},
        {m_medium + "/Install", {"--root=-x"}, "option --root needs a value, not \"-x\""},
        {m_target + "/UnInstall", {"--root", "--help", log}, "option --root needs a value, not \"--help\""},
        {m_target + "/UnInstall", {"--root", "-", log}, "option --root needs a value, not \"-\""},
        {m_target + "/Regwell", {"--list", m_target + "/REBOOT.DAT"}, "unknown option \"--list\""},
        {m_target + "/Regwell", {}, "no list is named"},
        {m_dir + "/medium/setup", {"--root", chosen}, "unknown option \"--root\""},
        {m_dir + "/medium/setup", {"Quarnel"}, "unexpected argument \"Quarnel\""},
    };
    for (const auto& bad : cases) {
        std::vector<std::string> arguments = {bad.program.substr(bad.program.rfind('/') + 1)};
        arguments.insert(arguments.end(), bad.arguments.begin(), bad.arguments.end());
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const RunResult refused = Run(bad.program, arguments, m_dir);
        EXPECT_EQ(refused.exitCode, 2) << refused.errors;
        EXPECT_NE(refused.errors.find(arguments[0] + ": " + bad.error + "\nusage: "), std::string::npos)
            << refused.errors;
        EXPECT_FALSE(Exists(chosen));
        EXPECT_FALSE(Exists(m_dir + "/--help"));
        EXPECT_FALSE(Exists(otherRoot));
        EXPECT_FALSE(Exists(m_home + "/.local/opt"));
        EXPECT_TRUE(TreeBytes(m_root) == rootBefore);
        EXPECT_TRUE(TreeBytes(m_home) == homeBefore);
    }
}

TEST_F(ProductInstallTest, AnAdministratorsInstallationIsTheSystemsAndIsTakenBackWhole) {
    if (::geteuid() != 0) GTEST_SKIP() << "an administrator's installation needs root";
    CopyFile(qrtest::BuiltFile("Install"), m_medium + "/Install");
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    AddTypeAndIconToMedium();
    const auto homeBefore = TreeBytes(m_home);
    const RunResult installed = Run(m_medium + "/Install", {"Install", "--root", m_root}, m_medium);
    ASSERT_EQ(installed.exitCode, 0) << installed.errors;

    // The menu entry, the document type and the icon are in the system's data folder under the root, where
    // every user's desktop looks (their data folders list /usr/local/share), readable by all; root's own
    // folders get nothing, and there is no one user's desktop to put a shortcut on.
    const std::string data = m_root + "/usr/local/share";
    const std::string menu = data + "/applications/Quarnel";
    for (const std::string& file :
         {menu + "/Quarnel.desktop", menu + "/User Guide.desktop", data + "/mime/packages/quarnel.xml",
          data + "/icons/hicolor/48x48/apps/quarnel.png"}) {
        SCOPED_TRACE(file);
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0004, 0004u);
        for (std::string folder = file.substr(0, file.rfind('/')); folder.size() > m_root.size();
             folder = folder.substr(0, folder.rfind('/'))) {
            ASSERT_EQ(::stat(folder.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0005, 0005u) << folder;
        }
    }
    EXPECT_NE(ReadFile(menu + "/Quarnel.desktop").find("\nMimeType=application/x-quarnel;\n"),
              std::string::npos);
    EXPECT_TRUE(TreeBytes(m_home) == homeBefore) << ::testing::PrintToString(FilesBelow(m_home));

    // The registered command takes it all back, the store included.
    const std::string command =
        Machine("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quarnel", "UninstallString");
    const RunResult removed = Run("/bin/sh", {"sh", "-c", command}, m_dir);
    EXPECT_EQ(removed.exitCode, 0) << removed.errors;
    EXPECT_TRUE(ReportedLeft(removed.errors).empty()) << removed.errors;
    EXPECT_FALSE(Exists(menu));
    // Nothing but the desktop's databases, refreshed without the entry and the type.
    std::set<std::string> left = FilesBelow(m_root);
    std::erase_if(left, [](const std::string& path) {
        return (path.rfind("/usr/local/share/mime/", 0) == 0 &&
                path.find("/packages/") == std::string::npos) ||
               path == "/usr/local/share/applications/mimeinfo.cache";
    });
    EXPECT_EQ(left, std::set<std::string>{});
    EXPECT_FALSE(Exists(m_root + "/var/lib/orvane"));
    EXPECT_TRUE(TreeBytes(m_home) == homeBefore);
}

TEST_F(ProductInstallTest, AnAdministratorsUninstallRemovesTheAutostartFolderOnlyWhenItMadeIt) {
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    const std::string autostart = m_root + "/etc/xdg/autostart";
    for (const bool there : {false, true}) {
        SCOPED_TRACE(there ? "the folder was there" : "the installation made the folder");
        std::filesystem::remove_all(m_root);
        if (there) std::filesystem::create_directories(autostart);
        const auto rootBefore = TreeBytes(m_root);
        WriteFile(m_target + "/readme.txt", "old");
        m_ui = ScriptedProductUi();
        m_ui.answers = {false};
        ASSERT_TRUE(RunInstall(std::make_shared<LockedReadme>(), true));
        ASSERT_TRUE(Exists(autostart + "/quarnel-regwell.desktop"));
        // A record of a folder alone names only the autostart folder and those above it below the root:
        // one naming an empty folder of the user's, written into the log, removes nothing.
        std::filesystem::create_directories(m_home + "/Music");
        WriteFile(m_target + "/INSTALL.LOG",
                  ReadFile(m_target + "/INSTALL.LOG") + "\r\nCreateDirectory\t" + m_home + "/Music\r\n;\r\n");
        const RunResult removed =
            Run(m_target + "/UnInstall", {"UnInstall", m_target + "/INSTALL.LOG"}, m_dir);
        EXPECT_TRUE(Exists(m_home + "/Music"));
        EXPECT_EQ(removed.exitCode, 0) << removed.errors;
        // The readme the installation was to replace at the next login stays.
        EXPECT_EQ(ReportedLeft(removed.errors),
                  (std::map<std::string, std::string>{
                      {m_target + "/readme.txt", "not the file Quarnel installed there"}}))
            << removed.errors;
        EXPECT_EQ(Exists(autostart), there);
        EXPECT_EQ(Exists(m_root + "/etc"), there);
        // What was there before stays.
        const auto rootAfter = TreeBytes(m_root);
        for (const auto& [path, bytes] : rootBefore) EXPECT_TRUE(rootAfter.count(path)) << path;
    }
}

TEST_F(ProductInstallTest, UninstallRefusesARootThatIsNotTheInstallationsAndTakesARelativeOne) {
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    const std::string log = m_target + "/INSTALL.LOG";
    const std::string wrong = m_dir + "/x";
    const std::string uninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quarnel";
    // Removed once with the root named as it is, once relative to the current folder: the same tree stays.
    std::map<std::string, std::string> afterNamedAsItIs;
    for (const bool relative : {false, true}) {
        SCOPED_TRACE(relative ? "a relative root" : "the root as it is");
        std::filesystem::remove_all(m_root);
        std::filesystem::remove_all(m_home + "/.local");
        std::filesystem::create_directories(wrong);
        m_ui = ScriptedProductUi();
        ASSERT_TRUE(RunInstall());
        const auto rootBefore = TreeBytes(m_root);
        const auto homeBefore = TreeBytes(m_home);

        // A root whose store knows nothing of the installation: refused, nothing removed or written.
        const RunResult refused = Run(m_target + "/UnInstall", {"UnInstall", "--root", wrong, log}, m_dir);
        EXPECT_EQ(refused.exitCode, 1) << refused.errors;
        EXPECT_NE(refused.errors.find(wrong + ": the registry store of this root does not count " + log),
                  std::string::npos)
            << refused.errors;
        EXPECT_TRUE(TreeBytes(m_root) == rootBefore) << ::testing::PrintToString(FilesBelow(m_root));
        EXPECT_TRUE(TreeBytes(m_home) == homeBefore);
        EXPECT_TRUE(TreeBytes(wrong).empty()) << ::testing::PrintToString(FilesBelow(wrong));

        const RunResult removed =
            relative ? Run(m_target + "/UnInstall", {"UnInstall", "--root", "../root/", log}, m_home)
                     : Run(m_target + "/UnInstall", {"UnInstall", "--root", m_root, log}, m_dir);
        EXPECT_EQ(removed.exitCode, 0) << removed.errors;
        EXPECT_TRUE(ReportedLeft(removed.errors).empty()) << removed.errors;
        if (relative)
            EXPECT_TRUE(TreeBytes(m_root) == afterNamedAsItIs)
                << ::testing::PrintToString(FilesBelow(m_root));
        else
            afterNamedAsItIs = TreeBytes(m_root);
        EXPECT_FALSE(Exists(m_target));
        EXPECT_EQ(Machine(uninstallKey, "UninstallString"), "<missing>");
        std::filesystem::remove_all(wrong);
    }
}

TEST_F(ProductInstallTest, TheHandOverRunByAUserWhoCannotReplaceTheFilesSaysSoAndWaitsForAnAdministrator) {
    const std::string entry = m_root + "/etc/xdg/autostart/quarnel-regwell.desktop";
    const std::string runKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::string renames = InstallEnvironment::FromProcess(m_root).PendingRenamesFile();
    WriteFile(m_target + "/readme.txt", "old");
    m_ui.answers = {false};
    ASSERT_TRUE(RunInstall(std::make_shared<LockedReadme>(), true));
    std::string exec;
    for (const std::string& line : Lines(ReadFile(entry)))
        if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
    ASSERT_FALSE(exec.empty());
    const std::string waiting = ReadFile(renames);
    ASSERT_NE(waiting.find(m_target + "/readme.txt="), std::string::npos) << waiting;
    const auto rootBefore = TreeBytes(m_root);

    // A user who may not change the installation's files logs in: another user where the test runs as
    // root, else the installation's folder is read-only for the while.
    const bool administrator = ::geteuid() == 0;
    RunResult user;
    if (administrator) {
        ::chmod(m_dir.c_str(), 0755);
        user =
            Run("/usr/bin/setpriv",
                {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c", exec}, "/");
    } else {
        ::chmod(m_target.c_str(), 0555);
        user = Run("/bin/sh", {"sh", "-c", exec}, m_dir);
        ::chmod(m_target.c_str(), 0755);
    }
    EXPECT_NE(user.exitCode, 0) << user.errors;
    EXPECT_NE(user.errors.find("cannot replace " + m_target + "/readme.txt"), std::string::npos)
        << user.errors;
    EXPECT_NE(user.errors.find("an administrator must log in"), std::string::npos) << user.errors;
    EXPECT_EQ(user.errors.find("The installation process was completed."), std::string::npos) << user.errors;
    // Nothing changed: the rename waits in its list, the hand-over stays for the next login.
    EXPECT_TRUE(TreeBytes(m_root) == rootBefore) << ::testing::PrintToString(FilesBelow(m_root));
    EXPECT_EQ(ReadFile(m_target + "/readme.txt"), "old");

    // An administrator logs in: the file is replaced and the hand-over is done.
    const RunResult admin = Run("/bin/sh", {"sh", "-c", exec}, m_dir);
    EXPECT_EQ(admin.exitCode, 0) << admin.errors;
    EXPECT_NE(admin.errors.find("The installation process was completed."), std::string::npos)
        << admin.errors;
    EXPECT_EQ(ReadFile(m_target + "/readme.txt"), "read me");
    EXPECT_FALSE(Exists(renames));
    EXPECT_FALSE(Exists(entry));
    EXPECT_EQ(Machine(runKey, "Regwell.exe"), "<missing>");
}

TEST_F(ProductInstallTest, AnUnattendedInstallationThatCannotMakeItsLogStopsAndWritesNothing) {
    CopyFile(qrtest::BuiltFile("Install"), m_medium + "/Install");
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    std::filesystem::create_directories(m_target + "/INSTALL.LOG");
    const auto rootBefore = TreeBytes(m_root);
    const auto homeBefore = TreeBytes(m_home);
    ::unsetenv("QUARNEL_INSTALL_ANSWERS");
    // "Do you want to continue without a log?": nobody is there to say Yes.
    const RunResult run = Run(m_medium + "/Install", {"Install"}, m_medium);
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_NE(run.errors.find(InstallString(install_msg::kNoLogQuestion)), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("Setup was aborted."), std::string::npos) << run.errors;
    EXPECT_TRUE(TreeBytes(m_root) == rootBefore) << ::testing::PrintToString(FilesBelow(m_root));
    EXPECT_TRUE(TreeBytes(m_home) == homeBefore) << ::testing::PrintToString(FilesBelow(m_home));
}

TEST_F(ProductInstallTest, ARemovalThatMustLeaveAFileKeepsTheUninstallerAndIsRunAgainOnceMended) {
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    ASSERT_TRUE(RunInstall());
    const std::string uninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quarnel";
    const std::string command = Machine(uninstallKey, "UninstallString");
    const std::string samples = m_target + "/samples";
    // The samples' folder cannot be changed: read-only, or where the test runs as root (whom no mode stops)
    // a read-only mount of itself.
    const bool administrator = ::geteuid() == 0;
    if (administrator) {
        if (::mount(samples.c_str(), samples.c_str(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
        if (::mount(nullptr, samples.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            ::umount(samples.c_str());
            GTEST_SKIP() << "cannot make a mount read-only here: " << std::strerror(errno);
        }
    } else {
        ::chmod(samples.c_str(), 0555);
    }
    const RunResult first = Run("/bin/sh", {"sh", "-c", command}, m_dir);
    // Mended.
    if (administrator)
        ::umount(samples.c_str());
    else
        ::chmod(samples.c_str(), 0755);
    EXPECT_EQ(first.exitCode, 1) << first.errors;
    EXPECT_NE(first.errors.find("Quarnel could not be removed completely."), std::string::npos)
        << first.errors;
    const auto left = ReportedLeft(first.errors);
    ASSERT_TRUE(left.count(samples + "/sample.txt")) << first.errors;
    EXPECT_EQ(left.at(samples + "/sample.txt"), std::strerror(administrator ? EROFS : EACCES));
    // The uninstaller, its log and the registration stay; the rest is gone.
    EXPECT_TRUE(Exists(m_target + "/UnInstall"));
    EXPECT_TRUE(Exists(m_target + "/INSTALL.LOG"));
    EXPECT_FALSE(Exists(m_target + "/readme.txt"));
    EXPECT_FALSE(Exists(m_programs));
    EXPECT_EQ(SharedCount(m_target + "/INSTALL.LOG"), 1u);
    EXPECT_EQ(Machine(uninstallKey, "UninstallString"), command);

    // Run again: the rest goes, and nothing is undone twice.
    const RunResult again = Run("/bin/sh", {"sh", "-c", command}, m_dir);
    EXPECT_EQ(again.exitCode, 0) << again.errors;
    EXPECT_NE(again.errors.find(uninstall_text::kDone), std::string::npos) << again.errors;
    EXPECT_EQ(FilesBelow(m_root), std::set<std::string>{}) << again.errors;
    EXPECT_FALSE(Exists(m_root + "/opt/Orvane"));
    EXPECT_FALSE(Exists(m_root + "/var/lib/orvane"));
}

TEST_F(ProductInstallTest, ARemovalThatCannotChangeTheStoreIsFinishedByARunAgain) {
    // The store's folder mounted read-only: only root may mount (a user's read-only folder is one this
    // user cannot change, which the uninstaller refuses before anything is removed).
    if (::geteuid() != 0) GTEST_SKIP() << "a read-only mount needs root";
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    ASSERT_TRUE(RunInstall());
    const std::string store = m_root + "/var/lib/orvane/registry";
    if (::mount(store.c_str(), store.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
    if (::mount(nullptr, store.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        ::umount(store.c_str());
        GTEST_SKIP() << "cannot make a mount read-only here: " << std::strerror(errno);
    }
    const std::string command = "\"" + m_target + "/UnInstall\" \"" + m_target + "/INSTALL.LOG\"";
    const RunResult first = Run("/bin/sh", {"sh", "-c", command}, m_dir);
    ::umount(store.c_str());
    EXPECT_EQ(first.exitCode, 1) << first.errors;
    // No file whose count could not be lowered is gone.
    for (const std::string& counted : {m_target + "/Regwell", m_programs + "/Quarnel.desktop"}) {
        EXPECT_TRUE(Exists(counted)) << counted << "\n" << first.errors;
        EXPECT_EQ(SharedCount(counted), 1u) << counted;
    }

    // Mended, run again: nothing is left, counts included; installed and removed again, nothing either.
    for (const bool reinstalled : {false, true}) {
        SCOPED_TRACE(reinstalled ? "installed again" : "run again");
        if (reinstalled) {
            m_ui = ScriptedProductUi();
            ASSERT_TRUE(RunInstall());
        }
        const RunResult again = Run("/bin/sh", {"sh", "-c", command}, m_dir);
        EXPECT_EQ(again.exitCode, 0) << again.errors;
        EXPECT_TRUE(ReportedLeft(again.errors).empty()) << again.errors;
        EXPECT_EQ(FilesBelow(m_root), std::set<std::string>{})
            << again.errors << ReadFile(m_root + "/var/lib/orvane/registry/HKEY_LOCAL_MACHINE.reg");
        EXPECT_FALSE(Exists(m_programs));
    }
}

TEST_F(ProductInstallTest, AUserRemovingAnAdministratorsInstallationIsToldOnceAndNothingIsRemoved) {
    // Root installs; another user, who cannot change those files and the store, starts the uninstaller.
    if (::geteuid() != 0) GTEST_SKIP() << "the administrator's installation needs root";
    if (!Exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is not installed";
    CopyFile(qrtest::BuiltFile("UnInstall"), m_medium + "/UnInstall");
    ASSERT_TRUE(RunInstall(nullptr, true));
    ::chmod(m_dir.c_str(), 0755);
    const std::string lockFolder = m_dir + "/user-run";
    std::filesystem::create_directory(lockFolder);
    ::chmod(lockFolder.c_str(), 01777);
    ::setenv("XDG_RUNTIME_DIR", lockFolder.c_str(), 1);
    const auto rootBefore = TreeBytes(m_root);
    const RunResult removed = Run("/usr/bin/setpriv",
                                  {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                   m_target + "/UnInstall", m_target + "/INSTALL.LOG"},
                                  m_dir);
    if (removed.errors.find("setpriv:") != std::string::npos) GTEST_SKIP() << removed.errors;
    EXPECT_EQ(removed.exitCode, 1);
    // One message, saying who can, and not what this user cannot change.
    EXPECT_EQ(removed.errors.find(std::string(uninstall_text::kTitle) + ": ", 1), std::string::npos)
        << removed.errors;
    EXPECT_EQ(removed.errors.find(std::strerror(EACCES)), std::string::npos) << removed.errors;
    EXPECT_NE(removed.errors.find("Only an administrator can remove Quarnel"), std::string::npos)
        << removed.errors;
    EXPECT_TRUE(TreeBytes(m_root) == rootBefore) << "something was removed";
}

TEST_F(ProductInstallTest, AUserRemovingAnotherUsersInstallationIsToldWhoCanAndNothingIsRemoved) {
    ASSERT_NO_FATAL_FAILURE(InstallAsNobody());
    if (IsSkipped()) return;
    // The other user's runtime folder, which holds that user's lock.
    const std::string runtime = m_dir + "/run-4242";
    std::filesystem::create_directory(runtime);
    ::chown(runtime.c_str(), 4242, 4242);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const auto rootBefore = TreeBytes(m_root);
    const RunResult removed = Run("/usr/bin/setpriv",
                                  {"setpriv", "--reuid=4242", "--regid=4242", "--clear-groups",
                                   m_target + "/UnInstall", m_target + "/INSTALL.LOG"},
                                  m_dir);
    EXPECT_EQ(removed.exitCode, 1) << removed.errors;
    EXPECT_NE(
        removed.errors.find("Quarnel was installed by nobody: only nobody or an administrator can remove"),
        std::string::npos)
        << removed.errors;
    EXPECT_EQ(removed.errors.find("Only an administrator"), std::string::npos) << removed.errors;
    EXPECT_TRUE(TreeBytes(m_root) == rootBefore) << "something was removed";
}

TEST_F(ProductInstallTest, FilesInAFolderThatCannotBeOpenedKeepTheirRecordsForARunAgain) {
    // The user's menu folder cannot be read (by its mode: a user's, as root ignores modes).
    ASSERT_NO_FATAL_FAILURE(InstallAsNobody());
    if (IsSkipped()) return;
    const std::string menu = m_home + "/.local/share/applications";
    ASSERT_TRUE(Exists(m_programs + "/Quarnel.desktop"));
    const auto asNobody = [this] {
        return Run("/usr/bin/setpriv",
                   {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", m_target + "/UnInstall",
                    m_target + "/INSTALL.LOG"},
                   m_dir);
    };
    ::chmod(menu.c_str(), 0);
    const RunResult first = asNobody();
    ::chmod(menu.c_str(), 0755);
    EXPECT_EQ(first.exitCode, 1) << first.errors;
    EXPECT_EQ(ReportedLeft(first.errors)[menu], std::strerror(EACCES)) << first.errors;
    EXPECT_TRUE(Exists(m_programs + "/Quarnel.desktop"));

    // Mended, run again: the menu's entries go too.
    const RunResult again = asNobody();
    EXPECT_EQ(again.exitCode, 0) << again.errors;
    EXPECT_FALSE(Exists(m_programs)) << again.errors;
    EXPECT_EQ(RegularFilesBelow(m_root), std::set<std::string>{}) << again.errors;
}

TEST_F(ProductInstallTest, AFolderHoldingWhatTheLogCannotCarryIsRefusedBeforeAnythingIsWritten) {
    CopyFile(qrtest::BuiltFile("Install"), m_medium + "/Install");
    // A backslash separates the description files' folders; a tab ends a field of the log, a carriage
    // return or line feed its line.
    for (const char* character : {"\\", "\t", "\r", "\n"}) {
        SCOPED_TRACE(int(*character));
        std::filesystem::remove_all(m_root);
        std::filesystem::remove_all(m_home + "/.local");
        // Typed on the target page: refused there; the script's next answer, the proposed folder, is
        // taken.
        const std::string typed = m_dir + "/Programs" + character + "Quarnel";
        m_ui = ScriptedProductUi();
        m_ui.pages = {{PAGE_NEXT, {}, {}}, {PAGE_NEXT, typed, {}}};
        EXPECT_TRUE(RunInstall());
        EXPECT_EQ(m_ui.Messages(), (std::vector<std::string>{*character == '\\' ? "W156" : "W157"}));
        EXPECT_FALSE(Exists(m_dir + "/Programs"));
        EXPECT_FALSE(Exists(typed));
        EXPECT_TRUE(Exists(m_target + "/readme.txt"));

        // Typed as the program folder's name (a backslash is a name's own character there).
        if (*character != '\\') {
            std::filesystem::remove_all(m_root);
            std::filesystem::remove_all(m_home + "/.local");
            const std::string name = std::string("Tools") + character + "x";
            m_ui = ScriptedProductUi();
            m_ui.pages = {
                {PAGE_NEXT, {}, {}}, {PAGE_NEXT, {}, {}}, {PAGE_NEXT, name, {}}, {PAGE_NEXT, "Tools", {}}};
            EXPECT_TRUE(RunInstall());
            EXPECT_EQ(m_ui.Messages(), (std::vector<std::string>{"W142"}));
            EXPECT_FALSE(Exists(m_home + "/.local/share/applications/" + name));
            EXPECT_TRUE(Exists(m_home + "/.local/share/applications/Tools/Quarnel.desktop"));
        }

        // Named as the root, or as the home folder the menu and desktop are found in: the installer ends
        // with its reason before writing anything.
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
        std::filesystem::remove_all(m_home + "/.local");
        const auto homeBefore = TreeBytes(m_home);
        const std::string folder = m_dir + "/a" + character + "w";
        for (const char* source : {"--root", "QUARNEL_INSTALL_ROOT", "HOME"}) {
            SCOPED_TRACE(source);
            if (*character == '\\' && std::string(source) == "HOME") continue;
            const bool option = std::string(source) == "--root";
            if (!option) ::setenv(source, folder.c_str(), 1);
            if (std::string(source) == "HOME") {
                ::unsetenv("XDG_DATA_HOME");
                ::unsetenv("XDG_DESKTOP_DIR");
                ::unsetenv("XDG_CONFIG_HOME");
            }
            const RunResult run = Run(m_medium + "/Install",
                                      option ? std::vector<std::string>{"Install", "--root", folder}
                                             : std::vector<std::string>{"Install"},
                                      m_dir);
            ::setenv("QUARNEL_INSTALL_ROOT", m_root.c_str(), 1);
            ::setenv("HOME", m_home.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (m_home + "/.config").c_str(), 1);
            ::setenv("XDG_DATA_HOME", (m_home + "/.local/share").c_str(), 1);
            ::setenv("XDG_DESKTOP_DIR", (m_home + "/Desktop").c_str(), 1);
            EXPECT_EQ(run.exitCode, option ? 2 : 1) << run.errors;
            EXPECT_NE(run.errors.find(*character == '\\' ? "holds \"\\\"" : "holds a tab or a line break"),
                      std::string::npos)
                << run.errors;
            EXPECT_FALSE(Exists(m_dir + "/a")) << run.errors;
            EXPECT_FALSE(Exists(folder)) << run.errors;
            EXPECT_EQ(FilesBelow(m_root), std::set<std::string>{}) << run.errors;
            EXPECT_TRUE(TreeBytes(m_home) == homeBefore) << run.errors;
        }
    }
}

TEST_F(ProductInstallTest, AnInstallationWithoutItsProgramIsNotCompleteAndIsTakenBack) {
    // The medium lists no program: the shortcuts to it cannot be made.
    std::string list = ReadFile(m_medium + "/FilesList.dat");
    list.erase(list.find("FILE = Quarnel\r\n"), std::strlen("FILE = Quarnel\r\n"));
    WriteFile(m_medium + "/FilesList.dat", list);
    EXPECT_FALSE(RunInstall());
    EXPECT_EQ(m_ui.Messages(), (std::vector<std::string>{"W163", "W137"}));
    const auto warning = std::find_if(m_ui.calls.begin(), m_ui.calls.end(),
                                      [](const auto& call) { return call.what == "warn" && call.id == 163; });
    ASSERT_NE(warning, m_ui.calls.end());
    EXPECT_NE(warning->text.find(m_target + "/Quarnel"), std::string::npos) << warning->text;
    EXPECT_EQ(FilesBelow(m_root), std::set<std::string>{});
    EXPECT_FALSE(Exists(m_programs));
}

// The installation's log as it is on the disk when the copy of `name` starts.
class NotesTheLogAtTheCopyOf : public InstallFileSystem {
public:
    NotesTheLogAtTheCopyOf(std::string log, std::string name)
        : m_log(std::move(log)), m_name(std::move(name)) {}
    int Create(const std::string& path, mode_t mode) override {
        if (path.ends_with("/." + m_name + ".partial")) logged = ReadFile(m_log);
        return InstallFileSystem::Create(path, mode);
    }
    std::string logged;

private:
    std::string m_log, m_name;
};

TEST_F(ProductInstallTest, AFileIsLoggedBeforeItsCopyStarts) {
    // So that an installation stopped during the copy leaves a log naming the file and its hidden copy.
    const auto files = std::make_shared<NotesTheLogAtTheCopyOf>(m_target + "/INSTALL.LOG", "readme.txt");
    ASSERT_TRUE(RunInstall(files));
    EXPECT_NE(files->logged.find("CopyFile\t" + m_target + "/readme.txt"), std::string::npos)
        << files->logged;
}

TEST_F(ProductInstallTest, TheTargetPageShowsTheBytesTheSpaceCheckAsks) {
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "over an earlier installation" : "a fresh installation");
        if (earlier) {
            m_ui = ScriptedProductUi();
            ASSERT_TRUE(RunInstall());
        }
        m_ui = ScriptedProductUi();
        EXPECT_FALSE(RunInstall(std::make_shared<NoRoom>()));
        ASSERT_EQ(m_ui.Messages(), (std::vector<std::string>{"W160", "W137"}));
        const auto page = std::find_if(m_ui.calls.begin(), m_ui.calls.end(), [](const auto& call) {
            return call.what == "page" && call.id == 133;
        });
        ASSERT_NE(page, m_ui.calls.end());
        const auto warning = std::find_if(m_ui.calls.begin(), m_ui.calls.end(), [](const auto& call) {
            return call.what == "warn" && call.id == 160;
        });
        ASSERT_NE(warning, m_ui.calls.end());
        EXPECT_NE(warning->text.find(": " + std::to_string(page->done) + " bytes needed"), std::string::npos)
            << page->done << "\n"
            << warning->text;
    }
}

TEST_F(ProductInstallTest, TheDesktopChoiceIsTickedOnlyWhereADesktopShortcutIsMade) {
    for (const bool systemWide : {false, true}) {
        SCOPED_TRACE(systemWide ? "for every user" : "for the user");
        std::filesystem::remove_all(m_root);
        std::filesystem::remove_all(m_home + "/Desktop");
        m_ui = ScriptedProductUi();
        ASSERT_TRUE(RunInstall(nullptr, systemWide));
        const auto page = std::find_if(m_ui.calls.begin(), m_ui.calls.end(), [](const auto& call) {
            return call.what == "page" && call.id == 134;
        });
        ASSERT_NE(page, m_ui.calls.end());
        EXPECT_EQ(page->done, systemWide ? 0u : 1u);
        EXPECT_EQ(Exists(m_home + "/Desktop/Quarnel.desktop"), !systemWide);
    }
}
