/*
 * Lists the matching log names when the object is made and again when it is destroyed, then
 * deletes a name found only the second time if its content passes the line check. The folders are
 * settled once at construction and both listings use them, so the disconnect must fall between the
 * two. A failure to list, read or remove raises no error here.
 */
#include "database/odbc/psqlodbc_log.h"

#include <fcntl.h>
#include <odbcinst.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace {

// The text of a regular file that is no link, or false (a link, anything else, unreadable, over 4 KiB).
bool ReadRegularFile(const std::filesystem::path& path, std::string& text) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return false;
    // O_NOFOLLOW refuses a link that replaced the file after the lstat, and O_NONBLOCK keeps the
    // open from waiting on a FIFO. The device and inode comparison below confirms that the opened
    // file is the one examined.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened {};
    bool ok = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == named.st_dev &&
              opened.st_ino == named.st_ino && opened.st_size <= 4096;
    text.clear();
    // One byte more than the limit, so a file that grew after the fstat still shows as too long.
    char buffer[4097];
    while (ok) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) ok = false;
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
        if (text.size() > 4096) ok = false;
    }
    ::close(fd);
    return ok;
}

// Nothing but "PQfinish: <address>" lines.
bool OnlyDisconnects(const std::string& text) {
    if (text.empty()) return false;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        // A last line without its line break, as in a half-written file, fails the whole text.
        if (end == std::string::npos) return false;
        const std::string line = text.substr(at, end - at);
        const std::string address = line.rfind("PQfinish: ", 0) == 0 ? line.substr(10) : std::string();
        // At least one digit must follow "0x": "PQfinish: 0x55d0" passes, "PQfinish: 0x" does not.
        const bool hex = address.size() > 2 && address.compare(0, 2, "0x") == 0 &&
                         address.find_first_not_of("0123456789abcdef", 2) == std::string::npos;
        if (!hex && address != "(nil)") return false;
        at = end + 1;
    }
    return true;
}

std::vector<std::string> FoldersOf(const std::string& driver) {
    std::vector<std::string> folders = {"/tmp"};
    char logdir[4096] = {};
    if (!driver.empty())
        SQLGetPrivateProfileString(driver.c_str(), "Logdir", "", logdir, sizeof logdir, "odbcinst.ini");
    if (logdir[0] != 0) folders.emplace_back(logdir);
    return folders;
}

}  // namespace

CPsqlOdbcDisconnectNote::CPsqlOdbcDisconnectNote(const std::string& driver)
    : CPsqlOdbcDisconnectNote(FoldersOf(driver)) {}

// Names() reads m_folders, so m_folders must stay declared before m_before in the class.
CPsqlOdbcDisconnectNote::CPsqlOdbcDisconnectNote(std::vector<std::string> folders)
    : m_folders(std::move(folders)), m_before(Names()) {}

CPsqlOdbcDisconnectNote::~CPsqlOdbcDisconnectNote() {
    for (const std::filesystem::path& note : Names()) {
        std::string text;
        if (m_before.count(note) || !ReadRegularFile(note, text) || !OnlyDisconnects(text)) continue;
        std::error_code ignored;
        std::filesystem::remove(note, ignored);
    }
}

std::set<std::filesystem::path> CPsqlOdbcDisconnectNote::Names() const {
    const passwd* user = getpwuid(getuid());
    // For user "user" and process 412 this gives "user412.log".
    const std::string ending = std::string(user ? user->pw_name : "") + std::to_string(getpid()) + ".log";
    std::set<std::filesystem::path> names;
    for (const std::string& folder : m_folders) {
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.rfind("psqlodbc_", 0) == 0 && name.size() > ending.size() &&
                name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
                names.insert(it->path());
        }
    }
    return names;
}
