// Shared pieces of the setup programs' tests: a mkdtemp folder with HOME, the XDG folders, TMPDIR and the
// install root pointed into it (restored afterwards), file helpers, and a way to run a built program in
// that environment without a display, its standard error caught in a file of the folder.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

// Gives each test a fresh folder tree and points the process's own environment into it, so that
// programs started from the test find their home, install root and record files there. SetUp saves
// the variables before it overwrites them and TearDown puts them back, so a derived fixture has to
// call the base SetUp before it uses m_dir and the base TearDown once it is done with the folder.
// Run hands the current environment to a child and waits for its end; the test then reads the
// child's records through the file helpers.
extern char** environ;

namespace setup_test {

inline std::string ReadFile(const std::string& path) {
    return qrtest::ReadFile(path);
}

inline void WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
        // The inner block closes the stream before the chmod: the bytes are flushed, and a script
        // written here can be executed at once, where a file still open for writing would be
        // refused (ETXTBSY).
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    ::chmod(path.c_str(), mode);
}

// A copy of a built file with the given permission bits.
inline void CopyFile(const std::string& from, const std::string& to, mode_t mode = 0755) {
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    // Without overwrite_existing a second copy to the same place would throw. The copy takes over
    // the source's permission bits, so the mode is set afterwards.
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    ::chmod(to.c_str(), mode);
}

inline bool Exists(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // gone.
    return ::lstat(path.c_str(), &info) == 0;
}

// The lines of the argument recorder's file ("cwd=...", "argv=...", "--").
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts, and a final newline adds no empty entry:
        // "a\nb" and "a\nb\n" both give {"a", "b"}. Blank lines in between are kept.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

struct RunResult {
    // Stays -1 when the program could not be started; a real exit status is 0 to 255.
    int exitCode = -1;
    std::string errors;
};

class SetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Built before TMPDIR is redirected below, because temp_directory_path reads that
        // variable. mkdtemp writes the final name over the X's, hence the writable buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "qr-setup-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << errno;
        // Set only once the folder exists; TearDown takes an empty m_dir to mean that there is
        // nothing to remove.
        m_dir = pattern;
        m_root = m_dir + "/root";
        m_home = m_dir + "/home";
        std::filesystem::create_directories(m_root);
        std::filesystem::create_directories(m_home + "/.config");
        std::filesystem::create_directories(m_dir + "/run");
        // Every variable set below has to be in this list, or its test value would leak into the
        // tests that follow.
        for (const char* name :
             {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_DESKTOP_DIR", "TMPDIR",
              "QUARNEL_INSTALL_ROOT", "QR_ARGV_RECORD", "QR_REGISTER_RECORD"}) {
            const char* value = std::getenv(name);
            // nullopt marks a variable that was not set, so that TearDown unsets it instead of
            // leaving it empty.
            m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        ::setenv("HOME", m_home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_home + "/.config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_home + "/.local/share").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (m_dir + "/run").c_str(), 1);
        ::setenv("XDG_DESKTOP_DIR", (m_home + "/Desktop").c_str(), 1);
        ::setenv("TMPDIR", (m_dir + "/run").c_str(), 1);
        ::setenv("QUARNEL_INSTALL_ROOT", m_root.c_str(), 1);
        ::setenv("QR_ARGV_RECORD", ArgvRecord().c_str(), 1);
        ::setenv("QR_REGISTER_RECORD", RegisterRecord().c_str(), 1);
    }

    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        if (!m_dir.empty()) {
            // With an error code, a folder that cannot be removed does not throw out of TearDown.
            std::error_code ignored;
            std::filesystem::remove_all(m_dir, ignored);
        }
    }

    std::string ArgvRecord() const { return m_dir + "/argv.txt"; }
    std::string RegisterRecord() const { return m_dir + "/registered.txt"; }

    // Runs `program` with `arguments` (argument 0 included) in `folder`, without a display and with $PATH
    // set to `path`; standard error is caught.
    RunResult Run(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& folder, const std::string& path = "/usr/bin:/bin") const {
        std::vector<std::string> variables;
        for (char** entry = environ; *entry; ++entry) {
            const std::string variable = *entry;
            const std::string name = variable.substr(0, variable.find('='));
            if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "PATH")
                variables.push_back(variable);
        }
        variables.push_back("PATH=" + path);
        std::vector<char*> envp;
        // The pointers refer into `variables`, so they are taken only after its last push_back,
        // which could have moved the strings.
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::vector<std::string> copies = arguments;
        std::vector<char*> argv;
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);

        const std::string errors = m_dir + "/stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The actions run in order in the child, before the program is executed, so a relative
        // `program` would be looked up from `folder`.
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        pid_t pid = 0;
        RunResult result;
        // posix_spawn does not search PATH, so `path` affects only what the child itself looks up.
        const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return result;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A child killed by a signal has no exit status and is reported as -1, like one that never
        // started.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.errors = ReadFile(errors);
        return result;
    }

    std::string m_dir;
    std::string m_root;
    std::string m_home;

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

}  // namespace setup_test
