/*
 * Gives the tests their paths, temporary state, child commands and readers for SQLite files and
 * workbooks. The scope classes change something in their constructors and undo it in their
 * destructors. TMPDIR and LC_ALL belong to the whole process and are inherited by the commands it
 * starts, so nested scopes on one variable must end in reverse order of creation. Commands go
 * through ShellRun, whose exit status the openpyxl helpers judge by, and both SQLite readers go
 * through Rows. Failures in these readers are recorded with ADD_FAILURE, which does not stop the
 * test: the caller carries on with the rows or cells it got, possibly none.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <system_error>

#include "tests/support/built_files.h"
#include "tests/support/document_seal.h"
#include "tests/support/openpyxl_check.h"

namespace qrtest {

std::filesystem::path SharedDir() {
    // The environment variable wins over the path compiled in, and is read again at each call. A
    // variable that is set but empty still counts as set.
    if (const char* env = std::getenv("QR_SHARED_DIR")) return env;
    return QR_SHARED_DIR;
}

std::filesystem::path SharedFile(const std::string& relative) {
    std::filesystem::path p = SharedDir() / relative;
    std::error_code ec;
    // With the error_code overload, a path that cannot be examined counts as absent instead of
    // throwing.
    return std::filesystem::exists(p, ec) ? p : std::filesystem::path();
}

std::filesystem::path TestsDir() {
    return QR_TESTS_DIR;
}

ScratchDir::ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qrtest-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X's in place, so it needs the string's own
    // writable buffer. A throw here leaves no object, so the destructor does not run and there is
    // nothing to remove.
    if (!mkdtemp(tmpl.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    m_path = tmpl;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // A destructor must not throw, so a folder that cannot be removed completely is left without a
    // word.
    std::filesystem::remove_all(m_path, ec);
}

TempFolderOverride::TempFolderOverride() {
    // m_dir is built before this body runs, so its folder lies under the earlier temporary folder,
    // not under itself.
    if (const char* t = std::getenv("TMPDIR")) m_oldTmp = t, m_hadTmp = true;
    setenv("TMPDIR", m_dir.path().c_str(), 1);
}

TempFolderOverride::~TempFolderOverride() {
    // TMPDIR is put back before m_dir, a member, removes the folder, so the variable does not
    // point at a deleted folder.
    if (m_hadTmp)
        setenv("TMPDIR", m_oldTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

LocaleScope::LocaleScope(const std::string& name) {
    if (name.empty()) return;
    const char* old = std::getenv("LC_ALL");
    // Unset and set-but-empty are different states to restore: m_had tells them apart, since m_old
    // is "" for both.
    m_had = old != nullptr;
    m_old = old ? old : "";
    m_set = true;
    setenv("LC_ALL", name.c_str(), 1);
}

LocaleScope::~LocaleScope() {
    if (!m_set) return;
    if (m_had)
        setenv("LC_ALL", m_old.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

size_t TempFolderOverride::CountFilesStartingWith(const std::string& prefix) const {
    size_t n = 0;
    // The iterator visits folders as well as files, and a folder whose name starts with the prefix
    // is counted too.
    for (const auto& e : std::filesystem::recursive_directory_iterator(m_dir.path()))
        if (e.path().filename().string().rfind(prefix, 0) == 0) ++n;
    return n;
}

std::string ReadFile(const std::filesystem::path& path) {
    // Copied by the stream buffer in one go: a byte-at-a-time iterator in unoptimised test code takes
    // seconds for the installed programs some tests compare whole.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // For a file that did not open or is empty, nothing is inserted and the result is "".
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

std::string Shell(const std::string& command) {
    return ShellRun(command).output;
}

// Reads the pipe to its end before pclose waits for the shell; waiting first could block for good
// once a talkative command had filled the pipe. Only standard output is caught, so callers who
// want error text add 2>&1 to the command.
ShellResult ShellRun(const std::string& command) {
    ShellResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    const int status = pclose(pipe);
    // A shell ended by a signal gives -1, the same as a failed popen. A command the shell cannot
    // find is an ordinary exit, with 127.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::map<std::string, std::string> WorkbookCellsByOpenpyxl(const std::filesystem::path& book) {
    const std::string script =
        "import sys, openpyxl\n"
        "sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
        "for row in sheet.iter_rows():\n"
        "    for c in row:\n"
        "        if c.value is None: continue\n"
        "        f = '' if c.number_format == 'General' else ' [' + c.number_format + ']'\n"
        "        print(c.coordinate + '\\t' + type(c.value).__name__ + ' ' + str(c.value) + f)\n";
    // The "-" makes Python read the script from standard input, with the book's path as
    // sys.argv[1]. The quoted here-document word keeps the shell from expanding anything in the
    // script, and 2>&1 brings a traceback into the failure message.
    const ShellResult run = ShellRun("/usr/bin/python3 - '" + book.string() + "' 2>&1 <<'QR_SCRIPT_END'\n" +
                                     script + "QR_SCRIPT_END\n");
    std::map<std::string, std::string> cells;
    if (run.status != 0) {
        ADD_FAILURE() << "openpyxl could not read " << book << ": " << run.output;
        return cells;
    }
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        // Only the first tab divides: "E2", tab, "int 5" is stored as cells["E2"] = "int 5", and
        // later tabs stay in the value.
        if (tab != std::string::npos) cells[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return cells;
}

std::string WhyNoOpenpyxl() {
    // Asked once: a workbook written and read back again.
    static const std::string why = [] {
        const ShellResult run = ShellRun(
            "/usr/bin/python3 -c 'import io, openpyxl; b = io.BytesIO(); openpyxl.Workbook().save(b); "
            "openpyxl.load_workbook(b)' 2>&1");
        if (run.status == 0) return std::string();
        return "python3's openpyxl cannot read and write workbooks here: " +
               (run.output.empty() ? std::string("/usr/bin/python3 did not run") : run.output);
    }();
    return why;
}

std::string Words(const std::string& text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
            // A blank is only remembered here and written before the next visible character, so
            // none ends up at the end; while out is empty it is not even remembered. " a \n b "
            // gives "a b".
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

namespace {

std::vector<std::vector<std::string>> Rows(const std::filesystem::path& file, const std::string& sql,
                                           const std::string& null, bool mustOpen) {
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed as
        // well.
        sqlite3_close(db);
        if (mustOpen) ADD_FAILURE() << "cannot open " << file;
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        // Reported whatever mustOpen says, since that flag covers only the opening.
        ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
    } else {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                // The text belongs to SQLite and lasts only until the next step, so it is copied
                // into the row here.
                row.emplace_back(text ? text : null);
            }
            rows.push_back(std::move(row));
        }
    }
    // The statement goes first, because sqlite3_close refuses a connection that still has one.
    // After a failed prepare stmt is null, which finalize accepts.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

}  // namespace

std::vector<std::vector<std::string>> SqliteRows(const std::filesystem::path& file, const std::string& sql,
                                                 const std::string& null) {
    return Rows(file, sql, null, true);
}

std::vector<std::string> SqliteColumn(const std::filesystem::path& file, const std::string& sql) {
    std::vector<std::string> values;
    // NULL arrives as "" here, so it cannot be told from an empty text.
    for (std::vector<std::string>& row : Rows(file, sql, "", false))
        if (!row.empty()) values.push_back(std::move(row.front()));
    return values;
}

// GCC defines __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__; clang answers __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define QR_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QR_TEST_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QR_TEST_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QR_TEST_UNDER_TSAN 1
#endif
#endif

bool UnderAddressSanitizer() {
#if defined(QR_TEST_UNDER_ASAN)
    return true;
#else
    return false;
#endif
}

bool UnderThreadSanitizer() {
#if defined(QR_TEST_UNDER_TSAN)
    return true;
#else
    return false;
#endif
}

void ResealDocument(std::string& bytes) {
    // Works on the string's own buffer, so the length stays the same.
    ResealDocumentBytes(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace qrtest
