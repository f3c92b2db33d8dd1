// What a window test program sets up before its toolkit starts: the display it opens and user folders of
// its own.
//
// The display. The test script runs the window tests on several virtual
// displays at once (scripts/virtual-displays.sh): ctest gives each window test one display of the resource
// "displays" (ids d0, d1, ...) in CTEST_RESOURCE_GROUP_<n>_DISPLAYS, and QR_TEST_DISPLAYS lists the displays
// in the order of those ids. Without them the program keeps DISPLAY.
//
// Whatever display it takes, the program holds that display's lock (a file in the temporary folder named
// after the display) while it runs, so that window tests started side by side on one display (a ctest run
// without the resource file) run one after another rather than stealing each other's focus. The
// processes it starts inherit QR_TEST_DISPLAY_LOCKED and do not wait for the lock their parent holds.
//
// The user folders (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME) are made in a temporary
// folder of the process's own and removed when it ends: window tests that run at once on two displays never
// share a settings file, and none writes to the user's home.
//
// Called once, first thing in main, before the toolkit starts; not thread-safe.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace qrtest {

// The display the ctest resource allotment names ("id:d1,slots:1" with QR_TEST_DISPLAYS ":200 :201" gives
// ":201"), or "" when there is none.
inline std::string AllottedDisplay() {
    const char* groups = std::getenv("CTEST_RESOURCE_GROUP_COUNT");
    const char* listed = std::getenv("QR_TEST_DISPLAYS");
    if (!groups || !listed) return "";
    std::vector<std::string> displays;
    std::istringstream words(listed);
    for (std::string word; words >> word;) displays.push_back(word);
    const int count = std::atoi(groups);
    for (int group = 0; group < count; ++group) {
        const std::string name = "CTEST_RESOURCE_GROUP_" + std::to_string(group);
        const char* type = std::getenv(name.c_str());
        if (!type || std::string(type) != "displays") continue;
        const char* given = std::getenv((name + "_DISPLAYS").c_str());
        if (!given) continue;
        const std::string text(given);
        const size_t id = text.find("id:d");
        if (id == std::string::npos) continue;
        const size_t index = std::strtoul(text.c_str() + id + 4, nullptr, 10);
        if (index < displays.size()) return displays[index];
    }
    return "";
}

// Sets DISPLAY to the allotted display, if any, and takes the display's lock (waiting for another window
// test program on it to end). The lock is released when the process ends.
inline void TakeTestDisplay() {
    const std::string allotted = AllottedDisplay();
    if (!allotted.empty()) setenv("DISPLAY", allotted.c_str(), 1);
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return;
    // A process the test program started (a death test's child runs this main again) works under the lock
    // its parent holds.
    if (const char* held = std::getenv("QR_TEST_DISPLAY_LOCKED"); held && std::string(held) == display) return;
    std::string name = "qr-window-tests-display-";
    for (const char* c = display; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    std::error_code ec;
    const std::filesystem::path lock = std::filesystem::temp_directory_path(ec) / (name + ".lock");
    if (ec) return;
    int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fd = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "cannot open the display's lock %s; running without it\n", lock.c_str());
        return;
    }
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    setenv("QR_TEST_DISPLAY_LOCKED", display, 1);
    // Kept open (and locked) until the process ends.
}

// User folders of the process's own while it lives (see above).
class OwnUserFolders {
public:
    OwnUserFolders() {
        std::error_code ec;
        const std::string pattern = (std::filesystem::temp_directory_path(ec) / "quarnel-window-test-XXXXXX").string();
        std::vector<char> folder(pattern.begin(), pattern.end());
        folder.push_back('\0');
        if (ec || !mkdtemp(folder.data())) return;
        m_home = folder.data();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            std::filesystem::create_directories(m_home / name, ec);
            setenv(name, (m_home / name).c_str(), 1);
        }
    }
    ~OwnUserFolders() {
        std::error_code ignored;
        if (!m_home.empty()) std::filesystem::remove_all(m_home, ignored);
    }
    OwnUserFolders(const OwnUserFolders&) = delete;
    OwnUserFolders& operator=(const OwnUserFolders&) = delete;
    bool Made() const { return !m_home.empty(); }

private:
    std::filesystem::path m_home;
};

}  // namespace qrtest
